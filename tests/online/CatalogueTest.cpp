/*
 * Sends numbered requests through the client to a local TLS server and judges them by what the
 * server logged and by the state the client holds afterwards. A table of requests with their
 * expected paths and form pairs is run twice, with a session and without one. The other tests
 * script the server's replies, keyed by path, and follow their effect on ids, online state,
 * messages and files. The steps keep one order: open the session, set the script or clear the log,
 * queue, drain, and only then read.
 */
#include "tests/online/OnlineFixture.h"

#include <juce_cryptography/juce_cryptography.h>

#include <mutex>

namespace
{
class Catalogue : public OnlineTest
{
};

// One request by number, with its arguments and what the server should log for it.
struct Row
{
    int number;
    // The arguments go to QueueRequest in this order, with "" where a request uses fewer. The
    // expected form need not repeat them as given: a path is cut to its last part, a single quote
    // is doubled, and an amount gets two decimals, so "2.5" is expected as "2.50".
    const char* a;
    const char* b;
    const char* c;
    // True where the pass without a session expects no request at all. Where it is false, one
    // request to the same path is still expected, but its pairs are not compared.
    bool needsSession;
    // Written without the leading "/prod", which the checks add.
    const char* path;
    const char* form;   // the decoded pairs, "k=v&k=v", in order
};

// Session 4242, user 77, device 31 (the full fixture).
const Row rows[] = {
    { 5, "C:\\Songs\\Rock 'n' Roll.song", "", "", true, "/metrics/LoadSong", "SessionID=4242&SongName=Rock ''n'' Roll.song" },
    { 6, "Plain.song", "", "", true, "/metrics/SaveSong", "SessionID=4242&SongName=Plain.song" },
    { 7, "12", "", "", true, "/metrics/RecordBannerClick", "SessionID=4242&BannerID=12&UserID=77" },
    { 11, "/home/u/mix/It's.wav", "Title's", "Desc", true, "/metrics/UploadSoundCloud", "SessionID=4242&SongName=It''s.wav&Title=Title''s&Description=Desc" },
    { 12, "44", "", "", false, "/store/RecordPackagePreview", "PackageID=44&UserID=77" },
    { 13, "3", "", "", false, "/metrics/RecordPacdevResult", "SessionID=4242&UserID=77&Winner=3" },
    { 15, "19", "1", "", false, "/store/RecordPackageDownloadFinish", "DownloadID=19&Success=1" },
    { 16, "D:\\mix\\Song.wav", "1", "0", true, "/metrics/MixdownSong", "SessionID=4242&SongName=Song.wav&EntireSong=1&SeparateTracks=0" },
    { 19, "Tumblr", "", "", true, "/metrics/SoundCloudSongShared", "SessionID=4242&SocialMediaPlatform=Tumblr" },
    { 21, "", "", "", true, "/store/resetStoreCreditsXML", "UserID=77&SessionID=4242" },
    { 22, "5", "2.5", "", true, "/store/redeemStoreCreditXML", "SessionID=4242&UserID=77&StoreCreditID=5&AmountToRedeem=2.50" },
    { 24, "", "", "", true, "/metrics/GetLanguageList", "SessionID=4242&UserID=77" },
    { 26, "de", "", "", true, "/metrics/GetTranslations", "SessionID=4242&UserID=77&LanguageCode=de" },
    { 29, "fr", "", "", true, "/metrics/GetStoreTranslations", "SessionID=4242&UserID=77&LanguageCode=fr" },
    { 32, "", "", "", true, "/metrics/GetTinderInvaderHighScores", "SessionID=4242&UserID=77" },
    { 33, "4", "1200", "", true, "/metrics/RecordTinderInvadersResult", "SessionID=4242&UserID=77&Level=4&Score=1200" },
    { 35, "0", "", "", false, "/metrics/GetLocalDevices", "SessionID=4242&DeviceID=31&UserID=77" },
    { 37, "C:\\a\\Tune.song", "8", "1", true, "/metrics/RecordSongTransfer", "SessionID=4242&FromDeviceID=31&ToDeviceID=8&SongName=Tune.song&Success=1" },
    { 38, "Spring", "Shop", "", true, "/metrics/SetCampaign", "SessionID=4242&DeviceID=31&CampaignName=Spring&VendorID=Shop" },
    { 3, "me@example.com", "", "", true, "/metrics/UserLogin", "SessionID=4242&UserName=me@example.com&DeviceID=31&Platform=Linux64" },
};

// Rebuilds the logged form as one string from its key and value pairs, keeping their order.
// Nothing is encoded again, so the table holds plain decoded text.
juce::String FormText (const juce::var& request)
{
    juce::StringArray parts;
    // A request logged without a form array gives an empty string, because getArray returns null
    // for any other kind of value.
    if (auto* pairs = request["form"].getArray())
        for (auto& pair : *pairs)
            parts.add (pair[0].toString() + "=" + pair[1].toString());
    return parts.joinIntoString ("&");
}
}

TEST_F (Catalogue, EachRequestSendsItsPathAndPairsInOrderAndNothingWithoutASessionWhereOneIsNeeded)
{
    OpenSession();
    for (const auto& row : rows)
    {
        // Clearing the log for each row lets the checks count one request and take entry 0 as this
        // row's own.
        TlsStandIn::Get().ClearLog();
        client->QueueRequest (row.number, row.a, row.b, row.c);
        Drain();
        const auto log = Log();
        // This has to stop the test on a wrong count, since the lines below index the first entry.
        ASSERT_EQ (log.size(), 1u) << row.number;
        EXPECT_EQ (log[0]["path"].toString(), juce::String ("/prod") + row.path) << row.number;
        EXPECT_EQ (FormText (log[0]), row.form) << row.number;
        // The arguments must travel in the form alone, so the address carries no query.
        EXPECT_EQ (log[0]["query_raw"].toString(), "") << row.number;
    }

    // Request 2 leaves the session id at 0. The second pass means nothing without that, so it is
    // asserted before the loop.
    client->QueueRequest (2, "0");
    Drain();
    ASSERT_EQ (client->GetSessionId(), 0);
    for (const auto& row : rows)
    {
        TlsStandIn::Get().ClearLog();
        client->QueueRequest (row.number, row.a, row.b, row.c);
        Drain();
        // A wrong count does not stop the test here, so the remaining rows still run. That is why
        // the next check first makes sure the log has an entry.
        EXPECT_EQ (Log().size(), row.needsSession ? 0u : 1u) << row.number;
        if (! row.needsSession && ! Log().empty())
            EXPECT_EQ (Log()[0]["path"].toString(), juce::String ("/prod") + row.path) << row.number;
    }
}

// The sections share one session and build on each other: the bad store access id takes the client
// offline, the offline checks use that state, and the heartbeat ends it before the credits are
// read. Moving a section changes what the later ones start from.
TEST_F (Catalogue, ResultFieldsAndMessagesFollowTheReplies)
{
    // The high-score replies go to the mini-game's lists: rows of the reply, -1 for none.
    std::mutex scoresLock;
    // Written by the callback and read by the test, both under scoresLock.
    std::vector<int> scoreReplies;
    environment.highScoreReply = [&] (const juce::XmlElement* reply) {
        const std::lock_guard<std::mutex> l (scoresLock);
        auto* all = reply != nullptr ? reply->getChildByName ("ALLHighScores") : nullptr;
        // Counts only the children of ALLHighScores. The scripted reply has two rows there and one
        // under UserHighScores, so it records 2; a reply without the ALLHighScores element would
        // record 0.
        scoreReplies.push_back (reply == nullptr ? -1 : all != nullptr ? all->getNumChildElements() : 0);
    };
    OpenSession();
    RecordingTarget store;
    ClientTargets::SetListener (ClientTargets::Window::store, &store);

    // The download id: -1 without a reply, 0 for a reply without it, the value otherwise.
    struct Case { const char* reply; int id; };
    // The last case has blanks around the number, which must still be read as 81.
    for (auto c : { Case { "{\"fault\": \"empty\"}", -1 }, Case { "{\"fixture\": \"ResultOne.xml\"}", 0 },
                    Case { "{\"body\": \"<R><DownloadID> 81 </DownloadID></R>\"}", 81 } })
    {
        // A script maps a path to a list of replies, used in turn by successive requests to that
        // path.
        SetScript (juce::String ("{\"store/RecordPackageDownloadStart\": [") + c.reply + "]}");
        client->QueueRequest (14, "3");
        Drain();
        EXPECT_EQ (client->GetDownloadId(), c.id) << c.reply;
    }
    const auto starts = TlsStandIn::Get().RequestsTo ("RecordPackageDownloadStart");
    ASSERT_FALSE (starts.empty());
    // StoreAccessID is 0 because request 8, which obtains one, is first queued further down.
    EXPECT_EQ (FormText (starts[0]), "PackageID=3&UserID=77&StoreAccessID=0");

    // The store access id, and going offline on a bad one.
    SetScript ("{\"store/RecordStoreAccess\": [{\"body\": \"<R><StoreAccessID>17</StoreAccessID></R>\"}, {\"body\": \"<R><StoreAccessID>0</StoreAccessID></R>\"}]}");
    client->QueueRequest (8);
    Drain();
    EXPECT_EQ (client->GetStoreAccessId(), 17);
    EXPECT_TRUE (client->IsOnline());
    // The last logged request is the one just drained.
    EXPECT_EQ (FormText (TlsStandIn::Get().RequestsTo ("RecordStoreAccess").back()),
               "SessionID=4242&UserID=77&VendorID=Quorvale&LanguageCode=en&PlatformID=Linux64&BuildNumber=6114");
    client->QueueRequest (8);
    Drain();
    EXPECT_TRUE (client->IsOffline());
    // Going offline is announced to the main window by this single message.
    EXPECT_EQ (mainWindow.Ids(), std::vector<int> { MessageId::ServiceOffline });

    // Redeeming reads Result; credits are read only online, with 55 to the store for "1".
    SetScript ("{\"store/redeemStoreCreditXML\": [{\"body\": \"<R><Result>3</Result></R>\"}],"
               " \"store/refreshStoreCreditsXML\": [{\"body\": \"<R><User_StoreCredits><Row><CreditRemaining>4</CreditRemaining></Row></User_StoreCredits></R>\"}],"
               " \"metrics/SessionHeartbeat\": [{\"fixture\": \"ResultOne.xml\"}],"
               " \"metrics/GetTinderInvaderHighScores\": [{\"body\": \"<R><AllScoresCount>2</AllScoresCount><UserScoresCount>0</UserScoresCount>"
               "<ALLHighScores><Row><Rank>1</Rank><Score>900</Score><FirstName>Al</FirstName></Row><Row><Rank>2</Rank><Score>800</Score></Row></ALLHighScores>"
               "<UserHighScores><Row><Rank>9</Rank></Row></UserHighScores></R>\"}, {\"fault\": \"nonxml\"}]}");
    // Redeeming is expected to work while the client is offline and to return the reply's 3,
    // whereas refreshing the credits on the next line is refused.
    EXPECT_EQ (client->RedeemStoreCreditAndWait (5, 2.5), 3);
    EXPECT_FALSE (client->RefreshStoreCreditsAndWait());   // offline
    // Called directly, so the test does not have to wait for the timer to fire.
    client->timerCallback();                                // the heartbeat brings it back
    Drain();
    ASSERT_TRUE (client->IsOnline());
    EXPECT_TRUE (client->RefreshStoreCreditsAndWait());
    client->QueueRequest (20, "1");
    Drain();
    EXPECT_EQ (UserInfo::GetInstance().GetTotalCreditRemaining(), 4.0);
    // The store gets 55 once, although the credits were read twice: by the waiting call, which
    // adds no message, and by request 20.
    EXPECT_EQ (store.Ids(), std::vector<int> { 55 });

    client->RequestHighScores();
    Drain();
    // Queued only after the first request has drained, so the recorded order is fixed: 2 for the
    // first reply, then -1.
    client->RequestHighScores();   // no XML reply: the lists hear of it as none
    Drain();
    {
        const std::lock_guard<std::mutex> l (scoresLock);
        EXPECT_EQ (scoreReplies, (std::vector<int> { 2, -1 }));
    }

    // The device list completes with or without a reply.
    SetScript ("{\"metrics/GetLocalDevices\": [{\"fault\": \"drop\"}]}");
    EXPECT_TRUE (client->RefreshLocalDevices());
}

TEST_F (Catalogue, AFullAddressIsSentOnlyWhenItLiesUnderTheService)
{
    OpenSession();
    SetScript ("{\"metrics/Any\": [{\"body\": \"<R><Value>7</Value></R>\"}]}");
    // Takes the text after the last colon and reads its leading digits, so a base ending in
    // ":4433/prod/" gives 4433. The refused addresses use this same port, so the port is not what
    // gets them refused.
    const auto port = juce::String (TlsStandIn::Get().Base().fromLastOccurrenceOf (":", false, false).getIntValue());
    struct Case { juce::String address; bool sent; };
    const Case cases[] = {
        { TlsStandIn::Get().Base() + "metrics/Any?A=1&B=x%20y", true },
        { "https://127.0.0.1:" + port + "/../metrics/Any?A=1", false },
        { "https://localhost:" + port + "/metrics/Any?A=1", false },
        { "http://127.0.0.1:" + port + "/metrics/Any?A=1", false },
    };
    for (const auto& c : cases)
    {
        TlsStandIn::Get().ClearLog();
        client->QueueRequest (18, c.address);
        Drain();
        // A refused address also counts as answered, so code waiting on this does not hang. The
        // refusal shows as a null reply.
        EXPECT_TRUE (client->IsAddressReplyReady()) << c.address;
        auto reply = client->TakeAddressReply();
        EXPECT_EQ (reply != nullptr, c.sent) << c.address;
        EXPECT_EQ (Log().size(), c.sent ? 1u : 0u) << c.address;
        if (c.sent && ! Log().empty())
        {
            // The query of the address arrives as form pairs with the values decoded, so "x%20y"
            // becomes "x y".
            EXPECT_EQ (FormText (Log()[0]), "A=1&B=x y");
            EXPECT_EQ (ClientServer::ReadReplyInt (reply.get(), "Value"), 7);
        }
    }
}

// Follows one report through both requests: the first sends facts read from its text and gets a
// CrashID back, the second uploads the file under a name containing that id. After that the file
// is deleted.
TEST_F (Catalogue, ACrashReportUploadsTheOriginalBytesUnderItsNumberedNameThenGoes)
{
    OpenSession();
    const auto dumps = library.Get().getChildFile ("DumpFiles");
    ASSERT_TRUE (dumps.createDirectory());
    const auto report = dumps.getChildFile ("crash_3.txt");
    // The SessionID and BuildNumber lines come back in the expected form below. The exception
    // fields have no line here and are expected as 0.
    const juce::String text ("Crash\nSessionID: 4242\nBuildNumber: 6114\nrest\n");
    ASSERT_TRUE (report.replaceWithText (text));
    // Read back from disk because replaceWithText can change the line ends, and read now because
    // the file is gone by the time its size and hash are compared.
    const auto bytes = report.loadFileAsString();
    // A folder named like a report beside it stays as it is.
    ASSERT_TRUE (dumps.getChildFile ("a.txt.d").createDirectory());

    SetScript ("{\"ReportCrash\": [{\"body\": \"<R><CrashID>812</CrashID></R>\"}]}");
    client->QueueRequest (34, report.getFullPathName());
    Drain();
    const auto reportLog = TlsStandIn::Get().RequestsTo ("/ReportCrash");
    ASSERT_EQ (reportLog.size(), 1u);
    EXPECT_EQ (FormText (reportLog[0]), "Module=Tinderbolt&SessionID=4242&ExceptionCode=0&ExceptionFlags=0&Address=0&DumpFile=crash_3.txt&BuildNumber=6114");
    const auto upload = TlsStandIn::Get().RequestsTo ("/UploadMiniDumpFile");
    ASSERT_EQ (upload.size(), 1u);
    const auto& part = upload[0]["parts"][0];
    EXPECT_EQ (part["name"].toString(), "DumpFile");
    // The id goes between the name and the extension: crash_3.txt with CrashID 812 becomes
    // crash_3_812.txt. The first request still carries the plain name.
    EXPECT_EQ (part["filename"].toString(), "crash_3_812.txt");
    EXPECT_EQ (part["content_type"].toString(), "application/octet-stream");
    EXPECT_EQ ((int) part["size"], (int) bytes.getNumBytesAsUTF8());
    juce::MemoryBlock raw (bytes.toRawUTF8(), bytes.getNumBytesAsUTF8());
    EXPECT_EQ (part["sha256"].toString(), juce::SHA256 (raw).toHexString());
    // Neither the original name nor the numbered one may remain after the upload.
    EXPECT_FALSE (report.exists());
    EXPECT_FALSE (dumps.getChildFile ("crash_3_812.txt").exists());
    EXPECT_TRUE (dumps.getChildFile ("a.txt.d").isDirectory());

    // A file outside the dump folder, or no CrashID, is left alone.
    const auto outside = library.Get().getChildFile ("other.txt");
    outside.replaceWithText (text);
    const auto kept = dumps.getChildFile ("crash_4.txt");
    kept.replaceWithText (text);
    // A CrashID of 0 counts as none. One reply is enough for the two queued reports, since the one
    // outside the folder must not be sent.
    SetScript ("{\"ReportCrash\": [{\"body\": \"<R><CrashID>0</CrashID></R>\"}]}");
    TlsStandIn::Get().ClearLog();
    client->QueueRequest (34, outside.getFullPathName());
    client->QueueRequest (34, kept.getFullPathName());
    Drain();
    // The single request is the one for crash_4.txt.
    EXPECT_EQ (TlsStandIn::Get().RequestsTo ("/ReportCrash").size(), 1u);
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (kept.existsAsFile());

    // A report whose text ends inside a character is still sent, without the facts read from it.
    const auto cut = dumps.getChildFile ("crash_5.txt");
    // The last two bytes begin a three-byte UTF-8 character whose third byte is absent, so the
    // text as a whole is not valid UTF-8.
    const std::string cutText = "Crash\nSessionID: 4242\nBuildNumber: 6114\nrest \xe2\x82";
    // Written as raw data so that the incomplete character reaches the disk unchanged.
    ASSERT_TRUE (cut.replaceWithData (cutText.data(), cutText.size()));
    SetScript ("{\"ReportCrash\": [{\"body\": \"<R><CrashID>0</CrashID></R>\"}]}");
    TlsStandIn::Get().ClearLog();
    client->QueueRequest (34, cut.getFullPathName());
    Drain();
    const auto cutLog = TlsStandIn::Get().RequestsTo ("/ReportCrash");
    ASSERT_EQ (cutLog.size(), 1u);
    // SessionID and BuildNumber are 0 although their lines are intact in the file; the invalid
    // ending discards every fact read from the text.
    EXPECT_EQ (FormText (cutLog[0]), "Module=Tinderbolt&SessionID=0&ExceptionCode=0&ExceptionFlags=0&Address=0&DumpFile=crash_5.txt&BuildNumber=0");
}
