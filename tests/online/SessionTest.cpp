#include "tests/online/OnlineFixture.h"
#include "tests/online/CapturedStderr.h"

#include "app/FileNames.h"
#include "platform/SettingsStore.h"

#include <fcntl.h>
#include <unistd.h>

namespace
{
class Session : public OnlineTest
{
};

}

TEST_F (Session, AFullReplyFillsTheFieldsTheUserRecordAndTheStoredUserId)
{
    OpenSession();
    EXPECT_EQ (client->GetSessionId(), 4242);
    EXPECT_EQ (GetCurrentUserId(), 77);
    EXPECT_TRUE (client->IsLanguageAdmin());
    EXPECT_EQ (client->GetStoreWidth(), 1100);
    EXPECT_EQ (client->GetStoreHeight(), 700);
    EXPECT_TRUE (client->GetShowReferral());
    EXPECT_TRUE (client->GetShowPromoCode());
    EXPECT_EQ (client->GetCurrentAndroidBuildNumber(), 512);
    // The period follows the state of the session: the next test reads the running timer and finds
    // 3600000 ms (an hour) when online and 60000 ms (a minute) when offline.
    EXPECT_EQ (client->GetTimerPeriod(), ClientServer::onlinePeriodMs);
    const auto texts = client->GetSessionTexts();
    EXPECT_EQ (texts.storeAddress, TlsStandIn::Get().Base() + "store/index.html");
    EXPECT_EQ (texts.helpUrl, "https://help.example/");
    EXPECT_EQ (texts.privacyUrl, "https://privacy.example/");
    EXPECT_EQ (texts.forumUrl, "https://forum.example/");
    EXPECT_EQ (texts.referralLink, "https://refer.example/77");

    auto& user = UserInfo::GetInstance();
    EXPECT_EQ (user.GetDeviceId(), "31");
    const auto p = user.GetProfile();
    EXPECT_EQ (p.firstName, "Ann Marie");      // "+" is a blank
    EXPECT_EQ (p.lastName, "O'Neil");
    EXPECT_EQ (p.birthday, "1990-04-07");
    EXPECT_EQ (p.gender, "Female+X");          // stored as received
    EXPECT_EQ (p.genre, "Hip Hop");
    EXPECT_EQ (p.skillLevel, "Pro Level");
    // The six flags alternate between set and unset, so a reader that mixed up two neighbouring
    // rewards would fail here.
    EXPECT_TRUE (p.rewardFirstName && ! p.rewardLastName && p.rewardBirthday && ! p.rewardGender && p.rewardGenre && ! p.rewardSkillLevel);
    EXPECT_EQ (user.GetNumStoreCredits(), 2);
    EXPECT_DOUBLE_EQ (user.GetTotalCreditRemaining(), 3.75);
    // The same id is kept twice, as the number 77 for the running program and as text in the
    // settings store.
    EXPECT_EQ (SettingsStore::GetValue (SettingsPaths::userId), "77");
    EXPECT_TRUE (user.GetFile().existsAsFile());

    const auto session = GetWebServiceSession();
    EXPECT_TRUE (session.up);
    EXPECT_EQ (session.helpUrl, "https://help.example/");
}

TEST_F (Session, ReplyFaultsStoreNothingAndTheStoreSizeFallsBack)
{
    struct Case { const char* fixture; bool online; int session, width; };
    // The first two replies must leave the client offline with session 0 and a width of 1020; the
    // third opens the session but yields a width of 900. The offline cases come first because
    // UserInfo is reset in SetUp and not in this loop: a profile filled by a good reply could
    // otherwise still be there when the empty first name is checked.
    for (auto c : { Case { "StartSessionZero.xml", false, 0, 1020 }, Case { "StartSessionNested.xml", false, 0, 1020 },
                    Case { "StartSessionFallbackSize.xml", true, 4242, 900 } })
    {
        SetCurrentUserId (0);
        // Emptied for each case, as the check below wants exactly one message per start.
        mainWindow.entries.clear();
        SetScript (juce::String ("{\"metrics/StartSession\": [{\"fixture\": \"") + c.fixture + "\"}]}");
        StartClient();
        client->QueueRequest (1);
        Drain();
        EXPECT_EQ (client->IsOnline(), c.online) << c.fixture;
        EXPECT_EQ (client->GetSessionId(), c.session) << c.fixture;
        EXPECT_EQ (client->GetStoreWidth(), c.width) << c.fixture;
        EXPECT_EQ (mainWindow.Ids(), std::vector<int> { c.online ? MessageId::SessionUp : MessageId::ServiceOffline }) << c.fixture;
        EXPECT_EQ (client->getTimerInterval(), c.online ? 3600000 : 60000) << c.fixture;
        if (! c.online)
        {
            EXPECT_EQ (GetCurrentUserId(), 0) << c.fixture;
            EXPECT_EQ (UserInfo::GetInstance().GetProfile().firstName, "") << c.fixture;
            EXPECT_EQ (client->GetSessionTexts().helpUrl, "") << c.fixture;
        }
    }
}

TEST_F (Session, TheReadersRunInOrderOnTheWorkerAndTheirListsAreSwappedInBeforeTheSessionMessage)
{
    using R = ClientTargets::Reader;
    // The readers run on the client's thread while the test waits on its own, so their list needs
    // a lock. The sequence has none, because the swaps and the messages are both expected on the
    // message thread.
    std::mutex lock;
    juce::StringArray readOrder;
    std::vector<juce::String> sequence;   // message thread: the swaps and the main window's messages
    // Stands in for the main window so that messages land in the same list as the swaps; two
    // separate lists could not show which came first.
    struct Recorder : juce::MessageListener
    {
        std::vector<juce::String>& sequence;
        explicit Recorder (std::vector<juce::String>& s) : sequence (s) {}
        void handleMessage (const juce::Message& m) override
        {
            if (auto* c = dynamic_cast<const CustomMessage*> (&m))
                sequence.push_back ("message " + juce::String (c->id));
        }
    } recorder (sequence);
    SetMainWindowMessageTarget (&recorder);

    // The order here differs from the order expected below: packages are registered first but must
    // be read fourth. The sequence therefore has to come from the client and not from the
    // registration.
    const std::pair<R, const char*> readers[] = {
        { R::storePackages, "packages" }, { R::banners, "banners" }, { R::storeTabs, "tabs" },
        { R::bannerImages, "images" }, { R::storePackageTables, "package tables" }, { R::storeFiles, "files" },
    };
    // A reader works in two steps. Its body parses the reply on the worker, and the function it
    // returns does the swap later on the message thread. The name is captured as a string of its
    // own, so both steps can use it after the loop has moved on.
    for (auto& [which, name] : readers)
        ClientTargets::SetReader (which, [&, name = juce::String (name)] (const juce::XmlElement& reply) -> std::function<void()>
        {
            const std::lock_guard<std::mutex> l (lock);
            readOrder.add (name + " on " + juce::Thread::getCurrentThread()->getThreadName()
                           + (reply.getChildByName ("Store_Packages") != nullptr ? "" : " (no reply)"));
            return [&sequence, name] { sequence.push_back ("swap " + name); };
        });
    SetScript ("{\"metrics/StartSession\": [{\"fixture\": \"StartSession.xml\"}]}");
    StartClient();
    client->QueueRequest (1);
    Drain();
    // The recorder is a local of this test while the client lives until TearDown, so the target
    // goes back to the fixture's window before the recorder is destroyed.
    SetMainWindowMessageTarget (&mainWindow);

    EXPECT_EQ (readOrder, juce::StringArray ({ "banners on ClientServer Thread", "tabs on ClientServer Thread",
                                               "files on ClientServer Thread", "packages on ClientServer Thread",
                                               "images on ClientServer Thread", "package tables on ClientServer Thread" }));
    EXPECT_EQ (sequence, (std::vector<juce::String> { "swap banners", "swap tabs", "swap files", "swap packages", "swap images",
                                                      "swap package tables", "message 19" }));
}

TEST_F (Session, OnlyTheFirstCampaignFileIsAppliedAndOnlyRegularFilesInsideTheLibraryAreTouched)
{
    const auto root = library.Get();
    const juce::String tracking ("<Tinderbolt_Tracking><Campaign><VendorID>Shop</VendorID><CampaignName>Spring</CampaignName></Campaign></Tinderbolt_Tracking>");
    // Without a VendorID the request must carry "Quorvale". If the second file were applied
    // instead, "Shop" and "Spring" would show up in the checks.
    const juce::String noVendor ("<Tinderbolt_Tracking><Campaign><CampaignName>Autumn</CampaignName></Campaign></Tinderbolt_Tracking>");
    TempFolder elsewhere;
    const auto outside = elsewhere / "outside.xml";
    outside.replaceWithText (tracking);
    root.getChildFile ("Campaigns").createDirectory();
    const auto linked = root.getChildFile ("Campaigns/link.xml");
    ASSERT_TRUE (outside.createSymbolicLink (linked, true));
    root.getChildFile ("Campaigns/folder.xml").createDirectory();
    const auto first = root.getChildFile ("Campaigns/first.xml");
    const auto second = root.getChildFile ("Campaigns/second.xml");
    first.replaceWithText (noVendor);
    second.replaceWithText (tracking);

    juce::String rows;
    // Three rows that must be passed over come first: a file outside the library, a link to it and
    // a folder. The first usable file is thus the fourth row. Its path has a backslash, so it is
    // found only if the separator is converted.
    for (auto* path : { "../outside.xml", "Campaigns\\link.xml", "Campaigns/folder.xml", "Campaigns\\first.xml", "Campaigns/second.xml" })
        rows << "<Row><CampaignID>1</CampaignID><CampaignName>x</CampaignName><CampaignFilePath>" << path << "</CampaignFilePath></Row>";
    // The first row's text is a placeholder; it becomes the absolute path of the outside file,
    // which is known only at run time.
    rows = rows.replace ("../outside.xml", outside.getFullPathName());
    const auto reply = "<R><SessionID>4242</SessionID><UserID>77</UserID><DeviceID>31</DeviceID><TinderBolt_Campaigns>" + rows + "</TinderBolt_Campaigns></R>";
    SetScript (juce::JSON::toString (juce::var (new juce::DynamicObject()), true).replace ("{}", "{\"metrics/StartSession\": [{\"body\": "
                                                                                               + juce::JSON::toString (reply) + "}]}"));
    StartClient();
    client->SetCampaignListEnabled (true);
    client->QueueRequest (1);
    Drain();
    // A second run finishes requests that were queued while the first one was delivering its
    // messages, so the log is complete when it is read.
    Drain();

    // All five rows stay in the list, including those whose files are passed over.
    EXPECT_EQ (client->GetCampaigns().size(), 5u);
    const auto set = TlsStandIn::Get().RequestsTo ("metrics/SetCampaign");
    ASSERT_EQ (set.size(), 1u);
    EXPECT_EQ (LoggedValue (set[0], "CampaignName"), "Autumn");
    EXPECT_EQ (LoggedValue (set[0], "VendorID"), "Quorvale");
    EXPECT_EQ (UserInfo::GetInstance().GetVendorId(), "Quorvale");
    // The applied file is deleted, while the second, equally usable one is left in place. The
    // outside file, the link and the folder must survive as well.
    EXPECT_FALSE (first.exists());
    EXPECT_TRUE (second.existsAsFile());
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (linked.isSymbolicLink());
    EXPECT_TRUE (root.getChildFile ("Campaigns/folder.xml").isDirectory());
}

TEST_F (Session, TheLogHoldsNoSecretsOfTheSessionTheAccountOrTheRequests)
{
    const auto captured = library.Get().getChildFile ("stderr.txt");
    juce::String text, mac;
    {
        CapturedStderr capture (captured);
        UserInfo::GetInstance().SetEmail ("secret.person@example.com");
        ClientServer::Environment environment;
        environment.deviceName = [] { return juce::String ("Secret Device Name"); };
        SetScript ("{\"metrics/StartSession\": [{\"fixture\": \"StartSession.xml\"}]}");
        StartClient (TlsStandIn::Get().Base(), environment);
        client->QueueRequest (1);
        client->QueueRequest (5, "/home/secret/Songs/Hidden Title.song");
        client->QueueRequest (7, "BannerSecret");
        client->QueueRequest (3, "secret.person@example.com");
        Drain();
        mac = client->GetMacAddressText();
        // The client is destroyed before the capture ends, so whatever it logs while shutting down
        // is searched too. Its MAC address has to be fetched before that.
        client.reset();
        text = capture.Restore();
    }
    // Shows that the capture worked: an empty text would pass every check for a missing secret.
    EXPECT_TRUE (text.contains ("ClientServer::StartSession")) << text;
    for (auto* secret : { "4242", "secret.person", "Secret Device", "Hidden Title", "/home/secret", "BannerSecret", "Ann", "O'Neil" })
        EXPECT_FALSE (text.contains (secret)) << secret;
    EXPECT_FALSE (text.contains (mac)) << mac;
}
