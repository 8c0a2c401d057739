// My Stuff against the real download thread and the stand-in: the rows follow the thread's
// messages as the store window forwards them.
#include "tests/online/OnlineFixture.h"
#include "tests/ui/UiHarness.h"

#include "online/store/StoreLook.h"
#include "online/store/StoreMyStuffPage.h"
#include "online/store/StorePackageList.h"
#include "ui/CustomLookAndFeel.h"

#include <mutex>

namespace
{
// One package of the made-up catalogue. Its id also serves as the file's id, and bundleId matters
// for packages of type "Bundle". The defaults let a test's brace list stop after the fields it
// cares about.
struct Member
{
    int id;
    juce::String name, type;
    int bundleId = 0;
    juce::int64 fileSize = 0, downloadSize = 0;
    bool owned = true;
};

/** A session-start reply with one file per package (URL files/<id>) and the bundles' members. */
juce::String CatalogueReply (const std::vector<Member>& packages, const std::vector<std::pair<int, int>>& bundleMembers)
{
    const auto base = TlsStandIn::Get().Base();
    juce::String r ("<Reply><SessionID>4242</SessionID><UserID>77</UserID><DeviceID>31</DeviceID><Store_Files>");
    for (auto& p : packages)
        if (p.type != "Bundle")
            r << "<Row><FileID>" << p.id << "</FileID><FileName>f" << p.id << ".txt</FileName><FileURL>" << base << "files/" << p.id
              << "</FileURL><FileDirectory>Quorvale Library/Loops</FileDirectory><FileSubdirectory>P" << p.id
              << "</FileSubdirectory><FileSize>" << p.fileSize << "</FileSize><DownloadSize>" << p.downloadSize
              << "</DownloadSize><Compressed>0</Compressed><Installer>0</Installer></Row>";
    r << "</Store_Files><Store_Packages>";
    for (auto& p : packages)
        r << "<Row><PackageID>" << p.id << "</PackageID><BundleID>" << p.bundleId << "</BundleID><PackageName>" << p.name
          << "</PackageName><PackageType>" << p.type << "</PackageType><Enabled>1</Enabled><MaximumBuildNumber>7000</MaximumBuildNumber>"
          << "<ContentCheckPath>Loops/P" << p.id << "/f" << p.id << ".txt</ContentCheckPath><Price>1.99</Price></Row>";
    r << "</Store_Packages><Store_PackageFiles>";
    for (auto& p : packages)
        if (p.type != "Bundle")
            r << "<Row><PackageID>" << p.id << "</PackageID><FileID>" << p.id << "</FileID></Row>";
    r << "</Store_PackageFiles><Store_BundlePackages>";
    // Members hang on the bundle's BundleID, not its package id: the pair {5, 31} puts package 31
    // into package 30, whose bundleId is 5.
    for (auto& [bundle, member] : bundleMembers)
        r << "<Row><BundleID>" << bundle << "</BundleID><PackageID>" << member << "</PackageID></Row>";
    r << "</Store_BundlePackages><Store_PackagePurchases>";
    for (auto& p : packages)
        if (p.owned)
            r << "<Row><PackageID>" << p.id << "</PackageID><PricePaid>1.99</PricePaid></Row>";
    r << "</Store_PackagePurchases></Reply>";
    return r;
}

juce::var Replies (const juce::String& key, const juce::String& value)
{
    juce::DynamicObject::Ptr r (new juce::DynamicObject());
    r->setProperty (key, value);
    return juce::Array<juce::var> { juce::var (r.get()) };
}

/** What a row shows, in one line. */
juce::String Shown (MyStuffItem& row)
{
    // A finished package reads "installed|100|reload"; a failed one reads "failed|0
    // failed|download", where the second "failed" is the bar's flag and not the status text.
    auto& bar = row.GetProgressBar();
    return row.GetStatusText() + "|" + juce::String (bar.percent) + (bar.failed ? " failed" : "") + (bar.pending ? " pending" : "")
           + "|" + row.GetButtonText() + (row.IsButtonEnabled() ? "" : " off");
}

// Joins the download thread to the page. The list reports through postStore, which passes each
// message to the message thread, where the page updates its rows and the watched row is noted
// down. A test calls Start, picks watchedId, clicks, and then pumps in WaitForEnds before it looks
// at results.
class MyStuff : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        CreateCustomLookAndFeel ("DejaVu Sans");
        // Manual download: only the rows' buttons queue anything.
        GetOptions().download_content_method = 2;
    }

    void TearDown() override
    {
        // The page goes first because it was built on the list, and the look and feel goes after
        // the components that draw with it.
        page.reset();
        list.reset();
        DeleteCustomLookAndFeel();
        OnlineTest::TearDown();
    }

    /** The list with the thread, the session from the catalogue, and the page, which receives
        the thread's messages on the message thread as the store window hands them over. */
    void Start (const std::vector<Member>& packages, const std::vector<std::pair<int, int>>& members, juce::DynamicObject::Ptr script)
    {
        // These entries are added to the caller's script, so the test must put its own file
        // entries in before calling Start.
        script->setProperty ("metrics/StartSession", Replies ("body", CatalogueReply (packages, members)));
        script->setProperty ("store/RecordPackageDownloadStart", Replies ("body", "<Reply><DownloadID>9</DownloadID></Reply>"));
        script->setProperty ("store/RecordPackageDownloadFinish", Replies ("body", "<Reply><Result>1</Result></Reply>"));
        TlsStandIn::Get().SetScript (juce::var (script.get()));

        StorePackageList::Environment e;
        e.libraryRoot = [this] { return library.Get(); };
        e.programFolder = [this] { return program.Get(); };
        e.serviceBase = [] { return TlsStandIn::Get().Base(); };
        e.downloadMethod = [] { return 2; };   // manual: the rows' buttons start the downloads
        // Read from an atomic, so the download thread can ask while a test changes the value.
        e.freeSpace = [this] (const juce::File&) { return freeBytes.load(); };
        e.serverExists = [] { return true; };
        e.postMain = [] (int, int, const juce::String&) {};
        e.taskbarProgress = [] (int) {};
        // Counts the message as pending before it is posted. Counted later, a waiting test could
        // see zero while a message was still on its way.
        e.postStore = [this] (int id, int value, const juce::String& text) {
            {
                const std::lock_guard<std::mutex> l (lock);
                ++pending;
            }
            juce::MessageManager::callAsync ([this, id, value, text] {
                // The page is looked up on delivery, as messages may come before it exists. An
                // entry such as "34:31 downloading|50|download off" is the message id, the
                // package, and the watched row after the update.
                if (page != nullptr && page->HandleStoreMessage (id, value, text))
                    if (auto* watched = page->FindRow (watchedId))
                        seen.add (juce::String (id) + ":" + juce::String (value) + " " + Shown (*watched));
                // Lowered after the page has handled the message, so zero means the rows are up to
                // date. Messages 34 and 35 both end a package, the first with success and the
                // second with failure.
                const std::lock_guard<std::mutex> l (lock);
                --pending;
                if (id == 34 || id == 35)
                    ++ended;
            });
        };
        list = std::make_unique<StorePackageList> (e);
        StartClient();
        client->QueueRequest (1);
        Drain();
        // Built after the drain, when the session reply that carries the catalogue has been
        // handled.
        page = std::make_unique<StoreMyStuffPage> (*list);
        page->setSize (700, 400);
    }

    // The count is the total since the fixture was made, not since the last call, so a second wait
    // must add to the earlier total. It also needs no message in flight and an idle list, which
    // keeps a late update from changing rows during the checks.
    void WaitForEnds (int count)
    {
        ASSERT_TRUE (PumpMessagesUntil ([&] {
            const std::lock_guard<std::mutex> l (lock);
            return ended >= count && pending == 0 && ! list->IsBusy();
        }, 60000));
    }

    /** A click on the row's button label, as the mouse delivers it. */
    static void ClickButton (MyStuffItem& row)
    {
        // The event goes to the row, not to the label, so the position is the label's centre in
        // the row's coordinates.
        const auto at = row.GetButton().getBounds().getCentre().toFloat();
        const juce::MouseEvent up (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier, 0.0f,
                                   0.0f, 0.0f, 0.0f, 0.0f, &row, &row, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1,
                                   false);
        row.mouseUp (up);
    }

    juce::StringArray Rows() const
    {
        juce::StringArray rows;
        for (int i = 0; i < page->GetNumRows(); ++i)
            rows.add (page->GetRow (i)->IsHeading() ? "# " + page->GetRow (i)->GetNameText() : page->GetRow (i)->GetNameText());
        return rows;
    }

    TempFolder program;
    // 2^40 bytes, far more than any test package needs. The cast comes before the shift, as 40 is
    // too wide for an int.
    std::atomic<juce::int64> freeBytes { (juce::int64) 1 << 40 };
    std::unique_ptr<StorePackageList> list;
    std::unique_ptr<StoreMyStuffPage> page;
    // Guards the two counters below, which the posting side and the message thread both touch.
    std::mutex lock;
    int pending = 0, ended = 0;
    // Set before the click, or the first messages would be noted for no row.
    int watchedId = 0;
    juce::StringArray seen;
};
} // namespace

TEST_F (MyStuff, ABundleRowFollowsItsMembersThroughTheRealDownloadThread)
{
    juce::DynamicObject::Ptr script (new juce::DynamicObject());
    // Lies beside the library and not in it, so it cannot be mistaken for a downloaded file.
    const auto data = library.Get().getSiblingFile (library.Get().getFileName() + "-a.txt");
    // 3000 bytes, the same as the sizes the catalogue states for package 31.
    data.replaceWithText (juce::String::repeatedString ("a", 3000));
    script->setProperty ("files/31", Replies ("file", data.getFullPathName()));
    // Member 32's file is not served: its download fails.
    Start ({ { 30, "Duo", "Bundle", 5 }, { 31, "Kicks", "Loop", 0, 3000, 3000 }, { 32, "Snares", "Loop", 0, 3000, 3000 },
             { 40, "Pads", "Sound", 0, 1024, 1024 }, { 41, "Strings", "Sound", 0, 1024, 1024, false } },
           { { 5, 31 }, { 5, 32 } }, script);

    // 3000 / 1024 drops to 2KB, while the bundle adds bytes before dividing: 6000 / 1024 gives
    // 5KB, not 4KB. Strings has no row because it is not owned.
    EXPECT_EQ (Rows(), juce::StringArray ({ "# Bundles", "Duo (5KB)", "# Loops", "Kicks (2KB)", "Snares (2KB)", "# Sounds", "Pads (1KB)" }));
    auto* bundle = page->FindRow (30);
    ASSERT_NE (bundle, nullptr);
    EXPECT_EQ (Shown (*bundle), "download pending|0 pending|download");
    EXPECT_EQ (Shown (*page->FindRow (31)), "download pending|0 pending|download");

    watchedId = 30;
    ClickButton (*bundle);
    // No messages have been pumped since the click, so this is the click's own effect: the status
    // stays and the buttons go off, the members' included.
    EXPECT_EQ (Shown (*bundle), "download pending|0 pending|download off");
    EXPECT_EQ (Shown (*page->FindRow (32)), "download pending|0 pending|download off");
    // Both members were queued (the download thread may already have taken the first: the
    // messages below show both ran); the package outside the bundle was not.
    EXPECT_FALSE (list->FindPackage (40)->queued.load());
    WaitForEnds (2);

    // The first member's progress moves the bundle; its end leaves the bundle downloading while
    // the second is queued; the second's failure makes the bundle pending with its button on.
    ASSERT_GE (seen.size(), 4);
    EXPECT_TRUE (seen[0].startsWith ("33:31 downloading|")) << seen.joinIntoString ("\n");
    // One of two equally large members is done, hence 50. A missing entry gives -1 and fails the
    // check.
    const auto installed = seen.indexOf ("34:31 downloading|50|download off");
    EXPECT_GE (installed, 0) << seen.joinIntoString ("\n");
    EXPECT_EQ (seen[seen.size() - 1], "35:32 download pending|50 pending|download") << seen.joinIntoString ("\n");
    EXPECT_EQ (Shown (*page->FindRow (31)), "installed|100|reload");
    EXPECT_EQ (Shown (*page->FindRow (32)), "failed|0 failed|download");
    EXPECT_TRUE (library.Get().getChildFile ("Loops/P31/f31.txt").existsAsFile());
    data.deleteFile();

    // A rebuild reads the same state back from the flags and places its rows at the same size.
    page->setSize (900, 9 * StoreLook::Metrics().rowHeight);
    page->Rebuild();
    EXPECT_FALSE (page->FindRow (32)->getBounds().isEmpty());
    EXPECT_TRUE (page->FindRow (32)->isVisible());
    EXPECT_EQ (Shown (*page->FindRow (31)), "installed|100|reload");
    EXPECT_EQ (Shown (*page->FindRow (32)), "failed|0 failed|download");
    EXPECT_EQ (Shown (*page->FindRow (30)), "download pending|50 pending|download");

    // Failed is a red panel without text; 50 % is a blue bar of half the inner width.
    auto& failedBar = page->FindRow (32)->GetProgressBar();
    const auto red = UiHarness::Snapshot (failedBar);
    // The centre is where a text would show, and the second point near the left edge shows that
    // the red fills the panel.
    EXPECT_EQ (red.getPixelAt (red.getWidth() / 2, red.getHeight() / 2), juce::Colour (169, 85, 63));
    EXPECT_EQ (red.getPixelAt (10, red.getHeight() / 2), juce::Colour (169, 85, 63));
    auto& bundleBar = page->FindRow (30)->GetProgressBar();
    const auto half = UiHarness::Snapshot (bundleBar);
    // The frame takes one pixel on each side. A bar 102 wide has 100 inside, so the blue ends at 1
    // + 50 = 51; sampling three pixels to either side leaves room for rounding.
    const int edge = 1 + juce::roundToInt ((bundleBar.getWidth() - 2) * 0.5);
    EXPECT_EQ (half.getPixelAt (edge - 3, 3), juce::Colour (48, 90, 127));
    EXPECT_NE (half.getPixelAt (edge + 3, 3), juce::Colour (48, 90, 127));
    EXPECT_TRUE (UiHarness::ImageMatchesGolden (UiHarness::Snapshot (*page), GetSourceDirectory().getChildFile ("tests/online/golden"),
                                                "my_stuff_bundle_walk"));
}

TEST_F (MyStuff, APackageShortOfSpaceNamesTheSpaceItNeedsAndCanBeRetried)
{
    // Set before Start, so each question about free space is answered with a single byte.
    freeBytes = 1;
    juce::DynamicObject::Ptr script (new juce::DynamicObject());
    // A sound, as features download on every session start whatever the method.
    Start ({ { 50, "Big", "Sound", 0, 100 << 20, 40 << 20 } }, {}, script);
    EXPECT_EQ (Rows(), juce::StringArray ({ "# Sounds", "Big (100MB)" }));
    auto* row = page->FindRow (50);
    ASSERT_NE (row, nullptr);
    watchedId = 50;
    ClickButton (*row);
    EXPECT_EQ (Shown (*row), "download pending|0 pending|download off");
    WaitForEnds (1);
    // Fetched again, so the check does not rely on the row object outliving the messages handled
    // meanwhile.
    row = page->FindRow (50);
    // The 140MB is the installed size plus the download, 100 + 40.
    EXPECT_EQ (Shown (*row), "needs 140MB of space|0 failed|download") << seen.joinIntoString (" / ");

    // Nothing arrived at the file address; the retry queues it again.
    EXPECT_TRUE (TlsStandIn::Get().RequestsTo ("files/50").empty());
    int before = 0;
    {
        const std::lock_guard<std::mutex> l (lock);
        // One end has been counted already, so waiting for one again would return at once without
        // the retry having run.
        before = ended;
    }
    ClickButton (*row);
    EXPECT_EQ (Shown (*row), "download pending|0 pending|download off");
    WaitForEnds (before + 1);
    EXPECT_EQ (Shown (*page->FindRow (50)), "needs 140MB of space|0 failed|download");
}

// Division drops the remainder: 1048575 bytes is 1023KB and not 1MB. Below one kilobyte the suffix
// is empty, whereas the space text still names a figure, 0MB.
TEST (MyStuffTexts, SizesAndSpaceDropTheirRemainder)
{
    EXPECT_EQ (MyStuffItem::SizeSuffix (1023), "");
    EXPECT_EQ (MyStuffItem::SizeSuffix (1024), " (1KB)");
    EXPECT_EQ (MyStuffItem::SizeSuffix (1048575), " (1023KB)");
    EXPECT_EQ (MyStuffItem::SizeSuffix (1048576), " (1MB)");
    EXPECT_EQ (MyStuffItem::SizeSuffix (5242880), " (5MB)");
    EXPECT_EQ (StoreMyStuffPage::NoSpaceText (100 << 20, 40 << 20), "needs 140MB of space");
    EXPECT_EQ (StoreMyStuffPage::NoSpaceText ((1 << 20) - 1, 0), "needs 0MB of space");
}
