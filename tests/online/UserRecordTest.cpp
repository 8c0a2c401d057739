#include "tests/online/OnlineFixture.h"

#include "online/account/UserInfo.h"
#include "online/soundcloud/SoundCloudSettingsFile.h"
#include "platform/SettingsStore.h"

#include <random>
#include <vector>

namespace
{
class UserRecord : public OnlineTest
{
protected:
    // Callers pass .get() of the returned temporary, so the tree lives only until the end of that
    // statement; the reader has to be done with it when it returns.
    static std::unique_ptr<juce::XmlElement> Reply (const juce::String& text) { return juce::parseXML (text); }

    // Replaces the machine settings file with one holding only the vendor, which LoadFile falls
    // back on when the user file has no record. ASSERT_TRUE leaves just this helper, so after a
    // failed write the calling test still runs on.
    void SetMachineVendor (const juce::String& vendor)
    {
        juce::XmlElement machine ("settings");
        auto* value = machine.createNewChildElement ("value");
        value->setAttribute ("key", "Software\\Quorvale\\VendorID");
        value->setAttribute ("name", "");
        value->addTextElement (vendor);
        settings.MachineFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (machine.writeTo (settings.MachineFile()));
    }

    // A reference to the one instance, so changes made by a reply on the client's worker show up
    // here once the queue is drained.
    UserInfo& user = UserInfo::GetInstance();
};

// The rows differ where the reader has to cope. The first has blanks around its id, a positive
// pending amount and no expiry; the second sits in an element not called Row and has a negative
// pending amount and a date without a time. The tests count the first as cash and the second as
// reward.
const char* const twoCredits =
    "<R><User_StoreCredits>"
    "<Row><StoreCreditID> 5 </StoreCreditID><CreditAmount>6</CreditAmount><CreditRemaining>5.5</CreditRemaining>"
    "<PendingCreditUse>3.0</PendingCreditUse><DateObtained>2026-01-02 10:11:12</DateObtained><DateExpires></DateExpires></Row>"
    "<Other><StoreCreditID>6</StoreCreditID><CreditAmount>2</CreditAmount><CreditRemaining>2.0</CreditRemaining>"
    "<PendingCreditUse>-1</PendingCreditUse><DateObtained>2026-01-03</DateObtained><DateExpires>2027-01-03 00:00:00</DateExpires></Other>"
    "</User_StoreCredits></R>";

TEST_F (UserRecord, CreditsSplitIntoCashAndRewardAndAReplyWithoutTheTableKeepsThem)
{
    EXPECT_EQ (user.GetCashTotals(), nullptr) << "no totals before a reply carried the table";
    user.ReadUserStoreCredits (Reply (twoCredits).get());
    ASSERT_EQ (user.GetNumStoreCredits(), 2);
    EXPECT_DOUBLE_EQ (user.GetTotalCreditRemaining(), 7.5);
    EXPECT_DOUBLE_EQ (user.GetCashCreditRemaining(), 5.5);
    EXPECT_DOUBLE_EQ (user.GetRewardCreditRemaining(), 2.0);
    ASSERT_NE (user.GetCashTotals(), nullptr);
    EXPECT_DOUBLE_EQ (user.GetCashTotals()->creditRemaining, 5.5);
    EXPECT_DOUBLE_EQ (user.GetCashTotals()->creditAmount, 6.0);
    // The first row has 3.0 pending, yet the cash totals carry over only its amount and remainder
    // here; their own pending use stays 0.
    EXPECT_EQ (user.GetCashTotals()->GetPendingCreditUse(), 0.0);

    const auto first = user.GetStoreCredit (0);
    EXPECT_EQ (first->storeCreditId, 5) << "texts are trimmed";
    EXPECT_EQ (first->GetDateObtainedText(), "2026-01-02");
    EXPECT_EQ (first->GetDateExpiresText(), "");
    EXPECT_EQ (user.GetStoreCredit (1)->GetDateExpiresText(), "2027-01-03");
    EXPECT_EQ (user.GetStoreCredit (1)->GetDateObtainedText(), "2026-01-03") << "a text without a blank is whole";
    // With two credits the valid indices are 0 and 1; one below and one past give null.
    EXPECT_EQ (user.GetStoreCredit (-1), nullptr);
    EXPECT_EQ (user.GetStoreCredit (2), nullptr);

    // A reply without the table and a null reply both leave the list as it was. An empty table is
    // different: the step after this one shows that it clears the list.
    user.ReadUserStoreCredits (Reply ("<R><Other/></R>").get());
    user.ReadUserStoreCredits (nullptr);
    EXPECT_EQ (user.GetNumStoreCredits(), 2);
    EXPECT_DOUBLE_EQ (user.GetCashCreditRemaining(), 5.5);

    // A held credit outlives the rebuild that drops it from the list.
    user.ReadUserStoreCredits (Reply ("<R><User_StoreCredits/></R>").get());
    EXPECT_EQ (user.GetNumStoreCredits(), 0);
    EXPECT_EQ (user.GetTotalCreditRemaining(), 0.0);
    // Once a table has been read the totals stay non-null, even with no credits; null stands for
    // the time before the first table.
    ASSERT_NE (user.GetCashTotals(), nullptr);
    EXPECT_EQ (user.GetCashTotals()->creditRemaining, 0.0);
    EXPECT_DOUBLE_EQ (first->creditRemaining, 5.5);
}

// Clearing with false turns the first row's 3.0 into 0 locally and sends nothing. Clearing with
// true also sends the reset request, whose scripted reply holds an empty table and so leaves no
// credits.
TEST_F (UserRecord, ClearingPendingUseResetsPositiveAmountsAndOnlyTheStoreCloseTellsTheService)
{
    OpenSession();
    SetCurrentUserId (77);
    SetScript ("{\"store/resetStoreCreditsXML\": [{\"body\": \"<R><User_StoreCredits/></R>\"}]}");
    user.ReadUserStoreCredits (Reply (twoCredits).get());

    user.ClearPendingCreditUse (false);
    // Without this wait a request sent late by the worker would miss the check for an empty log
    // below.
    Drain();
    EXPECT_EQ (user.GetStoreCredit (0)->GetPendingCreditUse(), 0.0);
    EXPECT_EQ (user.GetStoreCredit (1)->GetPendingCreditUse(), -1.0) << "negative amounts stay";
    EXPECT_TRUE (Log().empty());

    user.ClearPendingCreditUse (true);
    Drain();
    EXPECT_EQ (TlsStandIn::Get().RequestsTo ("store/resetStoreCreditsXML").size(), 1u);
    EXPECT_EQ (user.GetNumStoreCredits(), 0) << "the reset's reply rebuilds the credits";
}

TEST_F (UserRecord, ProfilePartsNamesAndRewards)
{
    struct Birth { const char* text; int month, day, year; };
    // A birthday is taken whole or not at all: "1990-5-3" means the same day as the first row but
    // lacks the leading zeros, so month, day and year are all 0, as for empty text and letters.
    for (const auto& c : { Birth { "1990-05-03", 5, 3, 1990 }, Birth { "1990-5-3", 0, 0, 0 }, Birth { "", 0, 0, 0 },
                           Birth { "2000-02-29", 2, 29, 2000 }, Birth { "abcd-ef-gh", 0, 0, 0 } })
    {
        UserInfo::Profile p;
        p.birthday = c.text;
        user.SetProfile (p);
        EXPECT_EQ (user.GetBirthMonth(), c.month) << c.text;
        EXPECT_EQ (user.GetBirthDay(), c.day) << c.text;
        EXPECT_EQ (user.GetBirthYear(), c.year) << c.text;
    }

    struct Name { const char* first; const char* email; const char* want; };
    // A first name wins over the e-mail; without one the name is the part before the @. The first
    // row has no @, so the whole text is used, with its blanks gone.
    for (const auto& c : { Name { "", "no at sign", "noatsign" }, Name { "", "ann@x.io", "ann" }, Name { "Ann", "b@x.io", "Ann" } })
    {
        UserInfo::Profile p;
        p.firstName = c.first;
        user.SetProfile (p);
        user.SetEmail (c.email);
        EXPECT_EQ (user.GetUserDisplayName(), c.want) << c.email;
    }
    EXPECT_EQ (user.GetEmail(), "b@x.io");

    UserInfo::Profile all;
    all.rewardFirstName = all.rewardLastName = all.rewardBirthday = all.rewardGender = all.rewardGenre = all.rewardSkillLevel = true;
    user.SetProfile (all);
    EXPECT_FALSE (user.HasUnclaimedProfileRewards());
    // Each round starts from a profile with all six flags set and takes back one through a pointer
    // to member, so a flag that HasUnclaimedProfileRewards forgets fails in its own round.
    for (bool UserInfo::Profile::*flag : { &UserInfo::Profile::rewardFirstName, &UserInfo::Profile::rewardLastName,
                                           &UserInfo::Profile::rewardBirthday, &UserInfo::Profile::rewardGender,
                                           &UserInfo::Profile::rewardGenre, &UserInfo::Profile::rewardSkillLevel })
    {
        auto p = all;
        p.*flag = false;
        user.SetProfile (p);
        EXPECT_TRUE (user.HasUnclaimedProfileRewards());
    }
}

TEST_F (UserRecord, TheSessionStartDecodesTheProfileAndTheReferralLinkEndsInTheUserId)
{
    // Profile texts arrive percent-encoded inside the XML, with + for a blank. "R%26B+%2F+Soul"
    // therefore needs no bare ampersand in the reply and decodes to "R&B / Soul". The link ends in
    // "r=" and gains the UserID of the same reply, giving "r=12".
    SetScript ("{\"metrics/StartSession\": [{\"body\": \"<R><SessionID>4</SessionID><UserID>12</UserID>"
               "<FirstName>A%C3%A9+B</FirstName><Genre>R%26B+%2F+Soul</Genre><Gender>Female</Gender>"
               "<RewardGenre>1</RewardGenre><RewardGender>2</RewardGender>"
               "<UserReferralLink>https://refer.example/r=</UserReferralLink></R>\"}]}");
    StartClient();
    client->QueueRequest (1);
    Drain();
    const auto p = user.GetProfile();
    // The blank after \xa9 also ends the hex escape; a B directly behind it would be read as
    // another hex digit.
    EXPECT_EQ (p.firstName, juce::String::fromUTF8 ("A\xc3\xa9 B"));
    EXPECT_EQ (p.genre, "R&B / Soul");
    EXPECT_TRUE (p.rewardGenre);
    EXPECT_FALSE (p.rewardGender) << "only exactly 1 is a reward";
    EXPECT_EQ (user.GetReferralLink(), "https://refer.example/r=12");
}

TEST_F (UserRecord, TheUserFileIsAnXmlPropertiesFileAndComesBack)
{
    user.SetEmail ("a b@x.io");
    user.SetVendorId ("V1");
    ASSERT_TRUE (user.SaveFile());
    const auto file = user.GetFile();
    EXPECT_EQ (file.getFileName(), "TBUser");

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    {
        // Opened with the framework's own class, so the check covers the format on disk and not
        // just what UserInfo can read back. The scope closes the file before the record loads it
        // again.
        juce::PropertiesFile properties (file, options);
        auto record = properties.getXmlValue ("UserInfo");
        ASSERT_NE (record, nullptr);
        // Checked by position as well as by name, so the order of the attributes is part of the
        // expected format.
        EXPECT_EQ (record->getAttributeName (0), "Email");
        EXPECT_EQ (record->getAttributeName (1), "VendorID");
        EXPECT_EQ (record->getStringAttribute ("Email"), "ab@x.io");
        EXPECT_EQ (record->getStringAttribute ("VendorID"), "V1");
    }

    user.ResetForTest();
    user.LoadFile();
    EXPECT_EQ (user.GetEmail(), "ab@x.io");
    EXPECT_EQ (user.GetVendorId(), "V1");

    // A file the framework wrote, without the record: the registry's vendor id, written back.
    SetMachineVendor ("Acme");
    // PropertiesFile reads what already exists at its path, so without this the old UserInfo
    // record would be saved again beside the new value.
    file.deleteFile();
    {
        juce::PropertiesFile properties (file, options);
        properties.setValue ("Other", "x");
        ASSERT_TRUE (properties.save());
    }
    user.ResetForTest();
    // A load that finds no record has to clear this address, not leave it standing.
    user.SetEmail ("stale@x.io");
    user.LoadFile();
    EXPECT_EQ (user.GetEmail(), "");
    EXPECT_EQ (user.GetVendorId(), "Acme");
    // No SaveFile is called here, so the vendor in the raw text shows that LoadFile itself wrote
    // the file.
    EXPECT_TRUE (file.loadFileAsString().contains ("VendorID=\"Acme\""));
}

TEST_F (UserRecord, AnEarlierBuildsRecordMovesIntoTheUserFile)
{
    const auto earlier = user.GetFile().getSiblingFile ("userinfo.xml");
    // Nothing has been saved in this test yet, so the folder may not exist.
    earlier.getParentDirectory().createDirectory();
    earlier.replaceWithText ("<UserInfo UserName=\"old@x.io\" DeviceID=\"31\" VendorID=\"V9\" FirstName=\"Ann\"/>");
    user.LoadFile();
    EXPECT_EQ (user.GetEmail(), "old@x.io");
    EXPECT_EQ (user.GetDeviceId(), "31");
    EXPECT_EQ (user.GetVendorId(), "V9");
    // The move has two halves: the new file is there and the earlier one is gone, so the next
    // start has a single source.
    EXPECT_TRUE (user.GetFile().existsAsFile());
    EXPECT_FALSE (earlier.exists());

    earlier.replaceWithText ("<UserInfo UserName=");   // cut: nothing taken, nothing written
    // The first half of the test left a user file. It has to go, as the last check is that a cut
    // record writes none.
    user.GetFile().deleteFile();
    user.ResetForTest();
    user.LoadFile();
    EXPECT_EQ (user.GetEmail(), "");
    EXPECT_FALSE (user.GetFile().exists());
}

// Each case puts something without a usable record at the user file's path. The "foreign root"
// case does contain a UserInfo element, but under the wrong root, so its address must not be
// taken.
TEST_F (UserRecord, ACutOrForeignUserFileIsReplacedWithoutACrash)
{
    user.SetEmail ("me@x.io");
    user.SetVendorId ("V1");
    ASSERT_TRUE (user.SaveFile());
    const auto good = user.GetFile().loadFileAsString();
    juce::MemoryBlock binary;
    binary.append ("\xff\xff\xff\x7f", 4);   // the framework's binary layout with a huge count
    struct Case { const char* name; std::function<void (const juce::File&)> write; };
    // The lambdas hold good and binary by reference, so both are declared before the table and
    // outlive the loop.
    const Case cases[] = {
        { "cut", [&] (const juce::File& f) { f.replaceWithText (good.substring (0, good.length() / 2)); } },
        { "foreign root", [] (const juce::File& f) { f.replaceWithText ("<SC_user><UserInfo Email=\"x@y.z\"/></SC_user>"); } },
        { "binary count", [&] (const juce::File& f) { f.replaceWithData (binary.getData(), binary.getSize()); } },
        { "value not a record", [] (const juce::File& f) { f.replaceWithText ("<PROPERTIES><VALUE name=\"UserInfo\" val=\"&lt;Other/&gt;\"/></PROPERTIES>"); } },
        { "folder", [] (const juce::File& f) { f.createDirectory(); f.getChildFile ("inside").replaceWithText ("keep"); } },
    };
    for (const auto& c : cases)
    {
        const auto file = user.GetFile();
        // Removes a file or a whole folder, so each case starts from an empty path whatever the
        // round before left.
        file.deleteRecursively();
        c.write (file);
        user.ResetForTest();
        user.LoadFile();
        EXPECT_EQ (user.GetEmail(), "") << c.name;
        // This test sets no machine vendor, so the load ends at the default, which is also what
        // the new file holds.
        EXPECT_EQ (user.GetVendorId(), "Quorvale") << c.name;
        if (juce::String (c.name) != "folder")
            EXPECT_TRUE (file.loadFileAsString().contains ("VendorID=\"Quorvale\"")) << c.name;
        else
            EXPECT_FALSE (file.exists()) << "the folder went to the trash";
    }
}

TEST_F (UserRecord, TheSoundCloudFileReaderTakesOnlyWholeTreesAndDeletesTheRest)
{
    juce::ValueTree tree ("SC_user");
    juce::ValueTree account ("SoundCloud");
    account.setProperty ("login", "me@x.io", nullptr);
    tree.appendChild (account, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    // The framework's own bytes for the tree, kept unchanged as the sample from which the cuts and
    // altered copies below are made.
    const juce::MemoryBlock good (out.getData(), out.getDataSize());
    ASSERT_TRUE (SoundCloudSettingsFile::IsWellFormed (good.getData(), good.getSize()));

    const auto file = library / "SCUser";
    ASSERT_TRUE (SoundCloudSettingsFile::Save (file, tree));
    EXPECT_TRUE (SoundCloudSettingsFile::Load (file).isEquivalentTo (tree));

    // Every cut, and random changes, of a valid file: never read past, never a crash.
    std::mt19937 random (7);
    // Runs from the empty buffer to one byte short of the whole, so the complete sample, which is
    // valid, is left out.
    for (size_t cut = 0; cut < good.getSize(); ++cut)
        EXPECT_FALSE (SoundCloudSettingsFile::IsWellFormed (good.getData(), cut)) << cut;
    // Three random writes may hit the same byte or leave a tree that still parses, so a round
    // cannot demand failure. It demands agreement: the file remains exactly when Load returned a
    // valid tree. The fixed seed repeats the same changes on each run.
    for (int round = 0; round < 500; ++round)
    {
        juce::MemoryBlock bytes (good);
        for (int flips = 0; flips < 3; ++flips)
            bytes[(size_t) (random() % bytes.getSize())] = (char) (random() & 0xff);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        const auto loaded = SoundCloudSettingsFile::Load (file);
        EXPECT_EQ (loaded.isValid(), file.existsAsFile()) << "an unreadable file is deleted";
    }

    // Counts the framework would trust: a list with a huge count, a huge child count.
    const unsigned char hugeList[] = { 'S', 0, 1, 'p', 0, 6, 7, 4, 0xff, 0xff, 0xff, 0x7f, 0 };
    const unsigned char hugeChildren[] = { 'S', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f };
    EXPECT_FALSE (SoundCloudSettingsFile::IsWellFormed (hugeList, sizeof (hugeList)));
    EXPECT_FALSE (SoundCloudSettingsFile::IsWellFormed (hugeChildren, sizeof (hugeChildren)));

    // Names and texts whose bytes the framework's strings would misread.
    struct TextCase { const char* what; std::vector<unsigned char> bytes; bool wellFormed; };
    // The first row is accepted, which shows that the others are not refused merely because every
    // hand-made buffer is.
    const TextCase texts[] = {
        { "a well-formed text", { 'S', 0, 1, 1, 'p', 0, 1, 5, 5, 'x', 0xc3, 0xa9, 0, 0 }, true },
        { "a text cut inside a character", { 'S', 0, 1, 1, 'p', 0, 1, 4, 5, 'x', 0xe2, 0, 0 }, false },
        { "a name in an overlong form", { 'S', 0, 1, 1, 0xc0, 0xae, 0, 1, 1, 2, 0 }, false },
        { "a lone continuation byte", { 'S', 0x80, 0, 0, 0 }, false },
    };
    for (const auto& c : texts)
        EXPECT_EQ (SoundCloudSettingsFile::IsWellFormed (c.bytes.data(), c.bytes.size()), c.wellFormed) << c.what;

    // The last random round may have left a file here, and a folder cannot be created under a name
    // in use.
    file.deleteFile();
    file.createDirectory();
    EXPECT_FALSE (SoundCloudSettingsFile::Load (file).isValid());
    EXPECT_FALSE (file.exists()) << "a folder of that name goes to the trash";
}
} // namespace
