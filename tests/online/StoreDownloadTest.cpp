/*
 * Runs the store's package list against a local TLS server and temporary folders, and checks what
 * reaches the disk, the log, the windows and the service. A test describes a catalogue, scripts
 * the server's replies and starts a session, whose reply sets the download thread going. The
 * thread's callbacks write into a locked record, which the test reads once the expected posts have
 * arrived. A second fixture hands catalogue tables straight to the readers, without a service, to
 * check ownership flags, queueing and sizes. The last test checks the path rules alone.
 */
#include "tests/online/OnlineFixture.h"
#include "tests/online/ZipMaker.h"

#include "online/store/StorePackageList.h"
#include "online/store/StorePaths.h"
#include "server/ServerFacade.h"

#include <juce_cryptography/juce_cryptography.h>

#include <mutex>

#include <unistd.h>

namespace
{
/** A catalogue for the session-start reply: packages with their files, and the user's purchases. */
struct CatalogueBuilder
{
    // Tests fill this in field order, so a new field belongs at the end, or the existing
    // initialisers shift.
    struct File
    {
        int id;
        juce::String name, url, directory, subdirectory;
        // The first is the size once installed, the second the number of bytes to transfer. They
        // differ for a zip, and a download size of 0 stands for an unknown length.
        juce::int64 size = 0, downloadSize = 0;
        bool compressed = false, installer = false;
    };
    struct Package
    {
        int id;
        juce::String name, type = "Loop";
        // Ids of entries in the builder's file list. An empty list makes a package with nothing to
        // download.
        std::vector<int> files;
        bool purchased = true;
        // An empty content check is replaced in the reply by "Installed/" and the package id, a
        // path the tests do not create, so the package starts as not installed.
        juce::String imageUrl {}, contentCheck {}, ownershipCheck {};
        // High enough for the package to be visible by default; the cover test sets lower values
        // to reach the limit.
        int maximumBuild = 7000;
        bool reloadPresets = false;
    };
    std::vector<File> files;
    std::vector<Package> packages;

    // The ampersand has to go first. Done last, it would escape the new entities again and turn
    // "<" into "&amp;lt;". Quotes stay as they are, because the text is placed only between tags
    // and never in an attribute.
    static juce::String Escaped (const juce::String& s)
    {
        return s.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;");
    }

    // Writes files and packages as separate tables and joins them by id in a third, as the readers
    // expect. Purchases form a fourth table. The package type goes in unescaped, so it has to be a
    // plain word.
    juce::String Reply() const
    {
        juce::String r ("<Reply><SessionID>4242</SessionID><UserID>77</UserID><DeviceID>31</DeviceID><Store_Files>");
        for (auto& f : files)
            r << "<Row><FileID>" << f.id << "</FileID><FileName>" << Escaped (f.name) << "</FileName><FileURL>" << Escaped (f.url)
              << "</FileURL><FileDirectory>" << Escaped (f.directory) << "</FileDirectory><FileSubdirectory>" << Escaped (f.subdirectory)
              << "</FileSubdirectory><FileSize>" << f.size << "</FileSize><DownloadSize>" << f.downloadSize
              << "</DownloadSize><Compressed>" << (f.compressed ? 1 : 0) << "</Compressed><Installer>" << (f.installer ? 1 : 0)
              << "</Installer></Row>";
        r << "</Store_Files><Store_Packages>";
        for (auto& p : packages)
            r << "<Row><PackageID>" << p.id << "</PackageID><PackageName>" << Escaped (p.name) << "</PackageName><PackageType>" << p.type
              << "</PackageType><Enabled>1</Enabled><MaximumBuildNumber>" << p.maximumBuild << "</MaximumBuildNumber><ImageURL>"
              << Escaped (p.imageUrl) << "</ImageURL><ContentCheckPath>"
              << Escaped (p.contentCheck.isNotEmpty() ? p.contentCheck : "Installed/" + juce::String (p.id)) << "</ContentCheckPath><OwnershipCheckPath>"
              << Escaped (p.ownershipCheck) << "</OwnershipCheckPath><ReloadPluginPresets>" << (p.reloadPresets ? 1 : 0)
              << "</ReloadPluginPresets><Price>1.99</Price></Row>";
        r << "</Store_Packages><Store_PackageFiles>";
        // One row for each pair of package and file, so a file used by two packages appears twice
        // here but once in the file table.
        for (auto& p : packages)
            for (int f : p.files)
                r << "<Row><PackageID>" << p.id << "</PackageID><FileID>" << f << "</FileID></Row>";
        r << "</Store_PackageFiles><Store_PackagePurchases>";
        // A package that was not purchased simply has no row; there is no flag for it.
        for (auto& p : packages)
            if (p.purchased)
                r << "<Row><PackageID>" << p.id << "</PackageID><PricePaid>1.99</PricePaid></Row>";
        r << "</Store_PackagePurchases></Reply>";
        return r;
    }
};

/** Records what the thread posts and asks of the desktop, from any thread. */
struct Posts
{
    // Guards the four lists below, which the download thread fills while the test reads them.
    std::mutex lock;
    std::vector<juce::String> store, main;
    std::vector<int> taskbar;
    std::vector<juce::File> started;

    // Progress of package 12 at 100 percent becomes "33:12:100" if it has no text. An empty text
    // still leaves the last colon, as in "50:0:".
    static juce::String Entry (int id, int value, const juce::String& text) { return juce::String (id) + ":" + juce::String (value) + ":" + text; }
    // Takes the lock itself. The mutex is not recursive, so a test that already holds it must not
    // call this or anything that polls through it.
    int CountStore (int id)
    {
        const std::lock_guard<std::mutex> l (lock);
        return (int) std::count_if (store.begin(), store.end(), [id] (auto& e) { return e.upToFirstOccurrenceOf (":", false, false).getIntValue() == id; });
    }
    /** The ids in order, with repeats of one id (the progress) folded. */
    static std::vector<int> Ids (const std::vector<juce::String>& list)
    {
        // Only neighbours are compared: 33, 33, 38, 33 gives 33, 38, 33. No lock is taken here, so
        // the caller has to hold it when passing one of the shared lists.
        std::vector<int> ids;
        for (auto& e : list)
        {
            const int id = e.upToFirstOccurrenceOf (":", false, false).getIntValue();
            if (ids.empty() || ids.back() != id)
                ids.push_back (id);
        }
        return ids;
    }
};

// Connects a package list to the local server, two temporary folders and the locked record. Its
// callbacks capture the fixture, so the list must not outlive the members they use.
class StoreDownload : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        GetOptions().download_content_method = 1;
    }

    void TearDown() override
    {
        // The list goes first, which ends its thread while the client, the folders and the record
        // it calls into still exist.
        list.reset();
        OnlineTest::TearDown();
    }

    juce::String Url (const juce::String& path) const { return TlsStandIn::Get().Base() + path; }

    // Builds the list's view of the outside world. The download thread calls into it, so whatever
    // a callback changes is atomic or taken under the record's lock.
    StorePackageList::Environment Environment()
    {
        StorePackageList::Environment e;
        e.libraryRoot = [this] { return library.Get(); };
        e.programFolder = [this] { return program.Get(); };
        e.serviceBase = [] { return TlsStandIn::Get().Base(); };
        e.downloadMethod = [] { return 1; };
        // The answer is whatever the test has set and does not shrink as files are written.
        e.freeSpace = [this] (const juce::File&) { return freeBytes.load(); };
        e.postStore = [this] (int id, int value, const juce::String& text)
        {
            const std::lock_guard<std::mutex> l (posts.lock);
            posts.store.push_back (Posts::Entry (id, value, text));
        };
        e.postMain = [this] (int id, int value, const juce::String& text)
        {
            const std::lock_guard<std::mutex> l (posts.lock);
            posts.main.push_back (Posts::Entry (id, value, text));
        };
        e.taskbarProgress = [this] (int percent)
        {
            const std::lock_guard<std::mutex> l (posts.lock);
            posts.taskbar.push_back (percent);
        };
        e.serverExists = [] { return true; };
        e.installerKey = [] { return TlsStandIn::Get().SigningPublicKey().loadFileAsString(); };
        e.startInstaller = [this] (const juce::File& f)
        {
            {
                const std::lock_guard<std::mutex> l (posts.lock);
                posts.started.push_back (f);
            }
            // Set only after the file has been recorded, so a test that sees the flag also finds
            // the entry. The lock is already released by then.
            installerStarted = true;
            return true;
        };
        return e;
    }

    /** Scripts the session start with the catalogue and the download-start reply, and the
        files, then starts the list and the session. */
    void Start (const CatalogueBuilder& catalogue, juce::DynamicObject::Ptr script = new juce::DynamicObject())
    {
        // The catalogue travels in the session start's reply, so a test needs no other request to
        // hand it to the list.
        juce::DynamicObject::Ptr session (new juce::DynamicObject());
        session->setProperty ("body", catalogue.Reply());
        script->setProperty ("metrics/StartSession", juce::Array<juce::var> { juce::var (session.get()) });
        // The defaults apply only where the test has not scripted its own reply, which is how one
        // test makes the download start stall.
        if (! script->hasProperty ("store/RecordPackageDownloadStart"))
            script->setProperty ("store/RecordPackageDownloadStart", Reply ("<Reply><DownloadID>77</DownloadID></Reply>"));
        if (! script->hasProperty ("store/RecordPackageDownloadFinish"))
            script->setProperty ("store/RecordPackageDownloadFinish", Reply ("<Reply><Result>1</Result></Reply>"));
        // The script must be in place before the client starts, or the first request would meet a
        // server without replies.
        TlsStandIn::Get().SetScript (juce::var (script.get()));
        // The list is created before the session request, because that request's reply is what
        // fills it.
        list = std::make_unique<StorePackageList> (Environment());
        StartClient();
        client->QueueRequest (1);
        Drain();
    }

    // The script holds an array of replies for each path; this makes one with a single entry.
    static juce::var Reply (const juce::String& body)
    {
        juce::DynamicObject::Ptr r (new juce::DynamicObject());
        r->setProperty ("body", body);
        return juce::Array<juce::var> { juce::var (r.get()) };
    }
    // Names a file as the reply's body. A fault adds a property whose value is the share of the
    // body that is sent: "cut" at 0.5 sends 524288 of 1048576 bytes.
    static juce::var FileReply (const juce::File& file, const char* fault = nullptr, double share = 0.5)
    {
        juce::DynamicObject::Ptr r (new juce::DynamicObject());
        r->setProperty ("file", file.getFullPathName());
        if (fault != nullptr)
            r->setProperty (fault, share);
        return juce::Array<juce::var> { juce::var (r.get()) };
    }

    /** Runs until every package has ended with 34 or 35 and the client is idle. */
    void Settle (int packages)
    {
        // Counting the end posts is not enough, because the thread may still be tidying up and the
        // client may still be sending the finish report. The count covers everything since the
        // store list was last cleared, so a test with two rounds has to clear it in between.
        ASSERT_TRUE (PumpMessagesUntil ([&] { return posts.CountStore (34) + posts.CountStore (35) >= packages && ! list->IsBusy()
                                                      && client->IsIdle(); }, 60000));
        DeliverPosted();
    }

    // Fills a file with a fixed pattern beginning 7, 38, 69. It repeats every 251 bytes, which
    // does not line up with the usual block sizes, so a lost or swapped block changes the hash.
    juce::File Data (const juce::String& name, size_t bytes)
    {
        juce::MemoryBlock block (bytes);
        for (size_t i = 0; i < bytes; ++i)
            static_cast<char*> (block.getData())[i] = (char) ((i * 31 + 7) % 251);
        const auto f = work / name;
        f.replaceWithData (block.getData(), block.getSize());
        return f;
    }

    // Gives an empty string when there is no log, so a test that cares about the file's absence
    // has to check for the file itself.
    juce::String LogText() const { return library.Get().getChildFile ("DownloadLog.txt").loadFileAsString(); }

    // One entry for each finish report, as download id and success: "77/1" for a completed
    // package, "77/0" for a failed one. The 77 comes from the default reply to the download start.
    std::vector<juce::String> FinishPairs()
    {
        std::vector<juce::String> pairs;
        for (auto& r : TlsStandIn::Get().RequestsTo ("RecordPackageDownloadFinish"))
            pairs.push_back (LoggedValue (r, "DownloadID") + "/" + LoggedValue (r, "Success"));
        return pairs;
    }

    TempFolder program, work;
    // 2 to the power of 40 bytes, so the space check passes unless a test lowers it.
    std::atomic<juce::int64> freeBytes { (juce::int64) 1 << 40 };
    std::atomic<bool> installerStarted { false };
    Posts posts;
    // Declared after everything its callbacks use, so it would be destroyed first even without the
    // reset in the tear-down.
    std::unique_ptr<StorePackageList> list;
};
} // namespace

TEST_F (StoreDownload, ATwoFilePackageLandsInItsSubfolderAndTheServiceHearsItsStartAndFinish)
{
    // Four and two bytes of content give the installed size of 6 used below. The second entry
    // needs a folder that the unpacking has to create.
    const auto zip = MakeZip (work / "pack.zip", { { "a.wav", "AAAA" }, { "deep/b.wav", "BB" } });
    const auto plain = Data ("read me.txt", 70000);
    CatalogueBuilder c;
    // The two files write the same target folder with different slashes, and both must end up
    // together under the library's Loops folder.
    c.files = { { 1, "pack.zip", Url ("files/pack.zip"), "Quorvale Library/Loops", "Pack1", 6, zip.getSize(), true },
                { 2, "read me.txt", Url ("files/readme"), "Quorvale Library\\Loops", "Pack1", 70000, 70000 } };
    c.packages = { { 12, "P", "Loop", { 1, 2 } } };
    // Points at a file inside the zip, so the package can count as installed only after the
    // unpacking.
    c.packages[0].contentCheck = "Loops\\Pack1\\a.wav";
    juce::DynamicObject::Ptr script (new juce::DynamicObject());
    script->setProperty ("files/pack.zip", FileReply (zip));
    script->setProperty ("files/readme", FileReply (plain));
    // The counter belongs to the process and may already have been raised by earlier tests, so
    // only the difference is checked.
    const int reloadsBefore = GetContentReloadCount();
    Start (c, script);
    Settle (1);

    const auto pack = library.Get().getChildFile ("Loops/Pack1");
    EXPECT_EQ (pack.getChildFile ("a.wav").loadFileAsString(), "AAAA");
    EXPECT_EQ (pack.getChildFile ("deep/b.wav").loadFileAsString(), "BB");
    EXPECT_EQ (pack.getChildFile ("read me.txt").getSize(), 70000);
    EXPECT_EQ (juce::SHA256 (pack.getChildFile ("read me.txt")).toHexString(), juce::SHA256 (plain).toHexString());
    EXPECT_EQ (library.Get().getChildFile ("DownloadTemp").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    // The log is created by the first failure, so a clean run leaves no file at all.
    EXPECT_FALSE (library.Get().getChildFile ("DownloadLog.txt").exists());

    auto* p = list->FindPackage (12);
    ASSERT_NE (p, nullptr);
    EXPECT_TRUE (p->owned.load());
    EXPECT_TRUE (p->installed.load());
    EXPECT_FALSE (p->failed.load());
    EXPECT_EQ (p->percent.load(), 100);

    const auto starts = TlsStandIn::Get().RequestsTo ("RecordPackageDownloadStart");
    ASSERT_EQ (starts.size(), 1u);
    EXPECT_EQ (LoggedValue (starts[0], "PackageID"), "12");
    EXPECT_EQ (FinishPairs(), std::vector<juce::String> { "77/1" });
    EXPECT_EQ (GetContentReloadCount(), reloadsBefore + 1);

    // Held to the end of the test, so nothing after this line may call CountStore.
    const std::lock_guard<std::mutex> l (posts.lock);
    // 33 is progress, 38 says that every byte has arrived, and 34 ends the package with success.
    EXPECT_EQ (Posts::Ids (posts.store), (std::vector<int> { 33, 38, 34 }));
    // The main window also hears of the content reload with 50, and gets the final 34 only after
    // it.
    EXPECT_EQ (Posts::Ids (posts.main), (std::vector<int> { 33, 38, 50, 80, 53, 34 }));
    EXPECT_EQ (posts.store.front(), "33:12:0");   // the zip's few bytes of 70000 and more
    // The last two posts are 38 and 34, so the third from the end is the last progress, which must
    // have reached 100.
    EXPECT_EQ (posts.store[posts.store.size() - 3], "33:12:100");
    // Both ends of the taskbar list are negative markers and not percentages: -1 opens the run and
    // -2 closes it.
    EXPECT_EQ (posts.taskbar.front(), -1);
    EXPECT_EQ (posts.taskbar.back(), -2);
}

// The first file breaks off halfway, and the package must end there without trying its second
// file.
TEST_F (StoreDownload, ABodyCutAtHalfIsLoggedWithBothCountsAndEndsThePackage)
{
    const auto big = Data ("big.bin", 1048576);
    const auto later = Data ("later.bin", 10);
    CatalogueBuilder c;
    c.files = { { 1, "big.bin", Url ("files/big"), "Quorvale Library/Loops", "", 1048576, 1048576 },
                { 2, "later.bin", Url ("files/later"), "Quorvale Library/Loops", "", 10, 10 } };
    c.packages = { { 5, "P", "Loop", { 1, 2 } } };
    juce::DynamicObject::Ptr script (new juce::DynamicObject());
    script->setProperty ("files/big", FileReply (big, "cut"));
    script->setProperty ("files/later", FileReply (later));
    Start (c, script);
    Settle (1);

    EXPECT_EQ (LogText(), "Package 'P': Failed to download. Received 524288 bytes, expected 1048576 bytes\r\n");
    // The second file has a working reply, so the absence of a request shows that the first
    // failure stopped the package.
    EXPECT_TRUE (TlsStandIn::Get().RequestsTo ("files/later").empty());
    EXPECT_FALSE (library.Get().getChildFile ("Loops/big.bin").exists());
    EXPECT_FALSE (library.Get().getChildFile ("DownloadTemp/big.bin").exists());
    // The download had already been announced to the service, so its failure is reported too, with
    // success 0.
    EXPECT_EQ (FinishPairs(), std::vector<juce::String> { "77/0" });
    EXPECT_TRUE (list->FindPackage (5)->failed.load());
    const std::lock_guard<std::mutex> l (posts.lock);
    EXPECT_EQ (Posts::Ids (posts.main).back(), 35);
}

TEST_F (StoreDownload, StreamsThatStallOrNeverEndFailWithoutFillingTheDisk)
{
    const auto file = Data ("f.bin", 200000);
    struct Case { const char* name; juce::var reply; juce::int64 downloadSize; };
    // Both endless cases share this reply and differ only in the download size the catalogue
    // gives.
    juce::DynamicObject::Ptr endless (new juce::DynamicObject());
    endless->setProperty ("endless", true);
    const Case cases[] = {
        { "stall", FileReply (file, "stall"), 200000 },
        { "endless, size known", juce::Array<juce::var> { juce::var (endless.get()) }, 200000 },
        { "endless, size unknown", juce::Array<juce::var> { juce::var (endless.get()) }, 0 },
    };
    CatalogueBuilder c;
    juce::DynamicObject::Ptr script (new juce::DynamicObject());
    int id = 1;
    // Ids count up from 1 in the order of the cases, so package i belongs to cases[i - 1] in the
    // checks below.
    for (auto& k : cases)
    {
        c.files.push_back ({ id, "f" + juce::String (id) + ".bin", Url ("files/" + juce::String (id)), "Quorvale Library/Loops", "", 0, k.downloadSize });
        c.packages.push_back ({ id, k.name, "Loop", { id } });
        script->setProperty ("files/" + juce::String (id), k.reply);
        ++id;
    }
    // 3145728 bytes. The callback repeats this figure however much has been written, so the stream
    // of unknown length ends only if the received bytes are counted against it.
    freeBytes = 3 << 20;   // room for the known sizes; the unknown one stops here
    Start (c, script);
    Settle (3);
    for (int i = 1; i <= 3; ++i)
    {
        EXPECT_TRUE (list->FindPackage (i)->failed.load()) << cases[i - 1].name;
        EXPECT_FALSE (library.Get().getChildFile ("Loops/f" + juce::String (i) + ".bin").exists()) << cases[i - 1].name;
    }
    EXPECT_TRUE (LogText().contains ("Package 'endless, size known': Failed to download. Received 200000 bytes, expected 200000 bytes")
                 || LogText().contains ("Package 'endless, size known': Failed to download.")) << LogText();
    EXPECT_TRUE (LogText().contains ("Package 'endless, size unknown': Failed to download.")) << LogText();
    // All three ended in the middle of a file, and none may leave its partial download behind.
    EXPECT_EQ (library.Get().getChildFile ("DownloadTemp").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (StoreDownload, TooLittleSpaceWritesOneLineAndAsksTheServiceNothing)
{
    CatalogueBuilder c;
    c.files = { { 1, "f.bin", Url ("files/f"), "Quorvale Library/Loops", "", 5 << 20, 5 << 20 } };
    c.packages = { { 3, "Big", "Loop", { 1 } } };
    // Exactly the file's own size, which is still too little: the 10485760 in the log equals the
    // file size and the download size added together.
    freeBytes = 5 << 20;
    Start (c);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return posts.CountStore (35) == 1; }, 30000));
    DeliverPosted();
    EXPECT_EQ (LogText(), "Package 'Big': Not enough space: 5242880 free, 10485760 needed.\r\n");
    // The space check comes before the first request, so the service never hears of a download
    // that could not begin.
    EXPECT_TRUE (TlsStandIn::Get().RequestsTo ("RecordPackageDownloadStart").empty());
    EXPECT_TRUE (TlsStandIn::Get().RequestsTo ("files/f").empty());
    auto* p = list->FindPackage (3);
    EXPECT_TRUE (p->failed.load());
    EXPECT_TRUE (p->outOfSpace.load());
    const std::lock_guard<std::mutex> l (posts.lock);
    // The main window shows progress only for downloads that begin, so this failure reaches the
    // store window alone.
    EXPECT_TRUE (posts.main.empty());
}

TEST_F (StoreDownload, ThreeQueuedPackagesReloadTheContentOnceAfterTheThirdAndFeaturesComeFirst)
{
    CatalogueBuilder c;
    juce::DynamicObject::Ptr script (new juce::DynamicObject());
    for (int i = 1; i <= 3; ++i)
    {
        const auto f = Data ("f" + juce::String (i), 100);
        c.files.push_back ({ i, "f" + juce::String (i), Url ("files/" + juce::String (i)), "Quorvale Library/Loops", "", 100, 100 });
        script->setProperty ("files/" + juce::String (i), FileReply (f));
    }
    // The feature comes last by position, by id and by name, so only its type can bring it to the
    // front.
    c.packages = { { 1, "A loop", "Loop", { 1 } }, { 2, "B loop", "Loop", { 2 } }, { 3, "Z feature", "Feature", { 3 } } };
    const int before = GetContentReloadCount();
    Start (c, script);
    Settle (3);
    EXPECT_EQ (GetContentReloadCount(), before + 1);
    const auto fetched = TlsStandIn::Get().RequestsTo ("files/");
    // Built from the server's log, which keeps the order in which the files were requested.
    juce::StringArray order;
    for (auto& r : TlsStandIn::Get().ReadLog())
        if (r["path"].toString().contains ("/files/"))
            order.add (r["path"].toString().fromLastOccurrenceOf ("/", false, false));
    EXPECT_EQ (order.joinIntoString (","), "3,1,2");
    const std::lock_guard<std::mutex> l (posts.lock);
    EXPECT_EQ (std::count (posts.main.begin(), posts.main.end(), "50:0:"), 1);
    // Everything from the reload onwards is searched for end posts. Finding just one there shows
    // that the first two packages ended without a reload of their own.
    const auto reload = std::find (posts.main.begin(), posts.main.end(), "50:0:");
    EXPECT_EQ (std::count (reload, posts.main.end(), "34:1:") + std::count (reload, posts.main.end(), "34:2:")
                   + std::count (reload, posts.main.end(), "34:3:"), 1);   // only the last package's 34 follows the reload
}

TEST_F (StoreDownload, AHostileCatalogueWritesNothingOutsideTheLibraryOrProgramFolderAndStartsNothing)
{
    TempFolder outside;
    const auto outsideFile = outside / "keep.txt";
    outsideFile.replaceWithText ("keep");
    // A hash over the whole folder shows a changed or added file without the test having to name
    // it.
    const auto outsideHash = TreeHash (outside.Get());
    const auto data = Data ("d.bin", 64);
    // The harmless entry stands before the link, so an unpacker that checked entries one at a time
    // would already have written it.
    const auto linkZip = MakeZip (work / "link.zip", { { "ok.txt", "ok" }, { "l", "link:" + outside.Get().getFullPathName() } });
    const auto upZip = MakeZip (work / "up.zip", { { "../../escape.txt", "x" } });
    const auto absZip = MakeZip (work / "abs.zip", { { outside.Get().getFullPathName() + "/abs.txt", "x" } });
    const auto installer = Data ("setup.run", 128);
    const auto base = TlsStandIn::Get().Base();
    // The refused addresses keep the server's real port, so only the scheme or the host can be the
    // reason for refusing them.
    const auto port = base.fromFirstOccurrenceOf ("127.0.0.1:", false, false).upToFirstOccurrenceOf ("/", false, false);
    const juce::String L ("Quorvale Library/Loops");

    CatalogueBuilder c;
    // The first four and the last reach for a place outside through name, folder or subfolder, or
    // lack the library prefix. Three zips do so through their entries: a link, a climbing path and
    // an absolute path. Then come plain http, a host that merely begins with the right address,
    // and an address whose right-looking part stands before the @ and is therefore user
    // information, not the host. Number 11 is an installer without a signature.
    c.files = {
        { 1, "../x.bin", Url ("files/d"), L, "", 64, 64 },
        { 2, "d.bin", Url ("files/d"), outside.Get().getFullPathName(), "", 64, 64 },
        { 3, "d.bin", Url ("files/d"), "Quorvale Library/../" + outside.Get().getFileName(), "", 64, 64 },
        { 4, "d.bin", Url ("files/d"), L, "../../..", 64, 64 },
        { 5, "link.zip", Url ("files/link"), L, "", 64, linkZip.getSize(), true },
        { 6, "up.zip", Url ("files/up"), L, "", 64, upZip.getSize(), true },
        { 7, "abs.zip", Url ("files/abs"), L, "", 64, absZip.getSize(), true },
        { 8, "d.bin", "http://127.0.0.1:" + port + "/prod/files/d?u=[UserID]&m=[MACAddress]", L, "", 64, 64 },
        { 9, "d.bin", "https://127.0.0.1.evil.example:" + port + "/prod/files/d", L, "", 64, 64 },
        { 10, "d.bin", "https://127.0.0.1:" + port + "@evil.example/prod/files/d", L, "", 64, 64 },
        { 11, "setup.run", Url ("files/setup"), L, "", 128, 128, false, true },
        { 12, "d.bin", Url ("files/d"), "Loops", "", 64, 64 },
    };
    // Each file gets a package of its own, because a failure ends the package and would hide the
    // cases after it.
    for (int i = 1; i <= 12; ++i)
        c.packages.push_back ({ i, "H" + juce::String (i), "Loop", { i } });
    // Check paths that leave the library count as absent: these stay unowned and uninstalled.
    c.packages.push_back ({ 20, "Check out", "Loop", {}, false, {}, "../" + outside.Get().getFileName() + "/keep.txt",
                            outside.Get().getFullPathName() + "/keep.txt" });
    juce::DynamicObject::Ptr script (new juce::DynamicObject());
    script->setProperty ("files/d", FileReply (data));
    script->setProperty ("files/link", FileReply (linkZip));
    script->setProperty ("files/up", FileReply (upZip));
    script->setProperty ("files/abs", FileReply (absZip));
    script->setProperty ("files/setup", FileReply (installer));   // and no ".sig"
    Start (c, script);
    // Twelve and not thirteen: package 20 is neither purchased nor owned, so no end post comes for
    // it.
    Settle (12);

    for (int i = 1; i <= 12; ++i)
        EXPECT_TRUE (list->FindPackage (i)->failed.load()) << i;
    EXPECT_FALSE (list->FindPackage (20)->owned.load());
    EXPECT_FALSE (list->FindPackage (20)->installed.load());
    EXPECT_EQ (TreeHash (outside.Get()), outsideHash);
    EXPECT_EQ (program.Get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    // The entry "../../escape.txt" unpacked in Loops would land in the library's parent folder, so
    // that is the place to look.
    EXPECT_FALSE (library.Get().getParentDirectory().getChildFile ("escape.txt").exists());
    EXPECT_FALSE (library.Get().getChildFile ("Loops/ok.txt").exists());   // refused before any write
    {
        const std::lock_guard<std::mutex> l (posts.lock);
        EXPECT_TRUE (posts.started.empty());
    }
    // The refused addresses are logged as the catalogue gave them, placeholders unfilled; none was fetched.
    const auto log = LogText();
    EXPECT_TRUE (log.contains ("Package 'H8': invalid URL: http://127.0.0.1:" + port + "/prod/files/d?u=[UserID]&m=[MACAddress]\r\n")) << log;
    EXPECT_TRUE (log.contains ("Package 'H9': invalid URL: ")) << log;
    EXPECT_TRUE (log.contains ("Package 'H10': invalid URL: ")) << log;
    EXPECT_EQ (TlsStandIn::Get().RequestsTo ("files/d").size(), 4u);   // packages 2, 3, 4 and 12; 1 has no plain name
}

TEST_F (StoreDownload, ASignedInstallerStartsAndAStopEndsItsPauseAtOnceWithoutAFinish)
{
    const auto installer = Data ("setup.run", 256);
    const auto signature = work / "setup.run.sig";
    // Signs the file's bytes themselves and not a digest of them, with the private half of the key
    // that the environment hands to the list.
    ASSERT_TRUE (TlsStandIn::Run ({ "openssl", "pkeyutl", "-sign", "-rawin", "-inkey", TlsStandIn::Get().SigningKey().getFullPathName(),
                                    "-in", installer.getFullPathName(), "-out", signature.getFullPathName() }));
    CatalogueBuilder c;
    c.files = { { 1, "setup.run", Url ("files/setup"), "Program Files", "", 256, 256, false, true } };
    c.packages = { { 1, "Tool", "Feature", { 1 } } };
    juce::DynamicObject::Ptr script (new juce::DynamicObject());
    script->setProperty ("files/setup", FileReply (installer));
    // The list looks for the signature at the installer's address with ".sig" added.
    script->setProperty ("files/setup.sig", FileReply (signature));
    Start (c, script);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return installerStarted.load(); }, 30000));
    list->StopStorePackageThread();   // returns long before the installer's pause would end
    EXPECT_FALSE (list->isThreadRunning());
    {
        const std::lock_guard<std::mutex> l (posts.lock);
        ASSERT_EQ (posts.started.size(), 1u);
        EXPECT_EQ (posts.started[0].getFileName(), "setup.run");
    }
    // Lets queued requests go out first, so the empty finish list below means that none was made
    // and not that one was still waiting.
    Drain();
    EXPECT_TRUE (FinishPairs().empty());
}

TEST_F (StoreDownload, AStopDuringADownloadOrTheDownloadIdWaitEndsTheThreadWithoutAFinish)
{
    // The first pass stops the thread in the middle of a file, the second while it waits for the
    // service to answer the download start.
    for (const bool stallTheStart : { false, true })
    {
        // Posts of the first pass would otherwise satisfy the wait of the second before its
        // download had begun.
        posts.store.clear();
        const auto file = Data ("s.bin", 400000);
        CatalogueBuilder c;
        c.files = { { 1, "s.bin", Url ("files/s"), "Quorvale Library/Loops", "", 400000, 400000 } };
        c.packages = { { 1, "S", "Loop", { 1 } } };
        juce::DynamicObject::Ptr script (new juce::DynamicObject());
        juce::DynamicObject::Ptr stall (new juce::DynamicObject());
        // The download start gets no complete answer, so the file can arrive in full while its
        // download id is still missing.
        stall->setProperty ("fault", "stall");
        if (stallTheStart)
        {
            script->setProperty ("files/s", FileReply (file));
            script->setProperty ("store/RecordPackageDownloadStart", juce::Array<juce::var> { juce::var (stall.get()) });
        }
        else
        {
            script->setProperty ("files/s", FileReply (file, "stall", 0.5));
        }
        Start (c, script);
        // Either the first block arrived and the rest stalls, or every byte is in and the id is awaited.
        ASSERT_TRUE (PumpMessagesUntil ([&] { return posts.CountStore (stallTheStart ? 38 : 33) >= 1; }, 30000)) << stallTheStart;
        list->StopStorePackageThread();
        EXPECT_FALSE (list->isThreadRunning());
        // The flag has to fall on a stop as well, or the package would look busy with no thread
        // behind it.
        EXPECT_FALSE (list->FindPackage (1)->downloading.load());
        // Ending the client here closes its stalled request, and the second pass starts a fresh
        // one.
        client.reset();
        EXPECT_TRUE (FinishPairs().empty()) << stallTheStart;
        list.reset();
        // The server outlives the pass and its log collects all requests, so the next check must
        // begin with an empty one.
        TlsStandIn::Get().ClearLog();
    }
}

TEST_F (StoreDownload, ARestartEndsTheDownloadInFlightEmptiesTheCatalogueAndTheNewThreadTakesTheNextOne)
{
    const auto file = Data ("s.bin", 400000);
    CatalogueBuilder c;
    c.files = { { 1, "s.bin", Url ("files/s"), "Quorvale Library/Loops", "", 400000, 400000 } };
    c.packages = { { 1, "S", "Loop", { 1 } } };
    juce::DynamicObject::Ptr script (new juce::DynamicObject());
    script->setProperty ("files/s", FileReply (file, "stall", 0.5));
    Start (c, script);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return posts.CountStore (33) >= 1; }, 30000));
    // Holding the old catalogue keeps its package readable after the restart has put an empty one
    // in its place.
    const auto old = list->GetCatalogue();

    list->RestartStorePackageThread();
    // The first start came with the list, the second from the restart.
    EXPECT_EQ (list->GetNumThreadStarts(), 2);
    EXPECT_TRUE (list->isThreadRunning());
    EXPECT_FALSE (list->IsBusy());
    EXPECT_EQ (list->GetNumPackages(), 0) << "the old language's catalogue is gone";
    EXPECT_FALSE (old->packages[0]->downloading.load()) << "the stopped download ended";
    EXPECT_FALSE (library.Get().getChildFile ("Loops/s.bin").exists());
    {
        const std::lock_guard<std::mutex> l (posts.lock);
        EXPECT_EQ (Posts::Ids (posts.main).back(), 35) << "the main window hides the stopped download's progress";
        // Settle counts every end post in the list, so the stopped download's must go or the next
        // wait could end too early.
        posts.store.clear();
        posts.main.clear();
    }
    Drain();
    EXPECT_TRUE (FinishPairs().empty()) << "a stopped download is not reported as finished";

    // The next session's catalogue is taken up by the new thread and downloads in full.
    script->setProperty ("files/s", FileReply (file));
    TlsStandIn::Get().SetScript (juce::var (script.get()));
    client->QueueRequest (1);
    Drain();
    Settle (1);
    // The new session hands its catalogue to the thread that is already running and does not start
    // a third.
    EXPECT_EQ (list->GetNumThreadStarts(), 2);
    EXPECT_EQ (posts.CountStore (34), 1);
    EXPECT_EQ (library.Get().getChildFile ("Loops/s.bin").getSize(), 400000);
    EXPECT_EQ (FinishPairs(), std::vector<juce::String> { "77/1" });
}

TEST_F (StoreDownload, CoversAreFetchedOnlyForPlainNamesFromTrustedAddressesAndKeptOnlyWhenTheyDecode)
{
    // One red pixel makes the picture recognisable, so the later check shows that this file was
    // decoded and not merely that some image exists.
    juce::Image picture (juce::Image::ARGB, 4, 3, true);
    picture.setPixelAt (1, 1, juce::Colours::red);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (picture, png);
    const auto pngFile = work / "a.png";
    pngFile.replaceWithData (png.getData(), png.getDataSize());
    const auto notImage = work / "c.png";
    notImage.replaceWithText ("this is no picture");

    CatalogueBuilder c;
    // The first cover has a query that must not become part of the file name. The second and third
    // leave ".." and nothing as a name, the fourth is on another host, and the fifth arrives but
    // is no picture.
    c.packages = { { 1, "A", "Loop", {}, false, "/img/a.png?v=2", {}, {}, 6115 },
                   { 2, "Dots", "Loop", {}, false, "/img/..?x=1", {}, {}, 6114 },
                   { 3, "Empty", "Loop", {}, false, "/img/?q=1" },
                   { 4, "Far", "Loop", {}, false, "https://evil.example/img/b.png" },
                   { 5, "Broken", "Loop", {}, false, "/img/c.png" } };
    juce::DynamicObject::Ptr script (new juce::DynamicObject());
    script->setProperty ("img/a.png", FileReply (pngFile));
    script->setProperty ("img/c.png", FileReply (notImage));
    // Nothing here is purchased, so no end posts will come. The draining inside Start is the only
    // wait, and the covers have to be there after it.
    Start (c, script);

    const auto store = library.Get().getChildFile ("Skins/Store");
    EXPECT_TRUE (store.getChildFile ("a.png").existsAsFile());
    EXPECT_TRUE (list->FindPackage (1)->GetImage().isValid());
    EXPECT_EQ (list->FindPackage (1)->GetImage().getPixelAt (1, 1), juce::Colours::red);
    // The text was downloaded but did not decode, so it must not stay in the folder and pass for a
    // cover later.
    EXPECT_FALSE (store.getChildFile ("c.png").exists());
    EXPECT_FALSE (list->FindPackage (5)->GetImage().isValid());
    juce::StringArray fetched;
    for (auto& r : TlsStandIn::Get().ReadLog())
        if (r["path"].toString().contains ("/img"))
            fetched.add (r["path"].toString());
    // Only the two usable names on the service's own host were requested; the logged path carries
    // no query.
    EXPECT_EQ (fetched.joinIntoString (","), "/prod/img/a.png,/prod/img/c.png");
    EXPECT_EQ (store.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    // All five packages name a cover, and one of them has an image.
    EXPECT_EQ (list->CountStorePackageImages(), std::make_pair (5, 1));

    // Visibility: 6114 is this build, so only a later maximum shows.
    EXPECT_EQ (list->CountVisiblePackagesOfType ("Loop"), 4);
    EXPECT_FALSE (list->FindPackage (2)->IsVisible());
    EXPECT_TRUE (list->FindPackage (1)->IsVisible());
}

namespace
{
class StoreCatalogue : public OnlineTest
{
protected:
    /** The readers of a session start, run here without a service; the new catalogue made current. */
    void Read (const juce::String& tables, int downloadMethod)
    {
        // The download thread waits at its first package's space check, before it clears that
        // package's queued flag, until the test has read the flags.
        release.signal();
        // The signal above frees the old thread from its wait, so destroying the list does not
        // have to sit it out. The event is reset only after that, ready to hold the new list's
        // thread.
        list.reset();
        release.reset();
        StorePackageList::Environment e;
        // Blocks the download thread until the test lets it go, for ten seconds at most, and then
        // reports ample space.
        e.freeSpace = [this] (const juce::File&) { release.wait (10000); return (juce::int64) 1 << 40; };
        e.libraryRoot = [this] { return library.Get(); };
        e.downloadMethod = [downloadMethod] { return downloadMethod; };
        e.serverExists = [] { return false; };
        e.postStore = [this] (int id, int value, const juce::String&) { storePosts.add (juce::String (id) + ":" + juce::String (value)); };
        list = std::make_unique<StorePackageList> (e);
        const auto reply = juce::parseXML ("<Reply>" + tables + "</Reply>");
        ASSERT_NE (reply, nullptr);
        // Files and packages are read first, because the tables that follow refer to both by id.
        // The last reader returns a function that makes the new catalogue current, or an empty one
        // if there is nothing to exchange.
        list->ReadStoreFiles (*reply);
        list->ReadStorePackages (*reply);
        if (auto swap = list->ReadStorePackageTables (*reply))
            swap();
    }
    void TearDown() override
    {
        // Without the signal the thread could still be blocked in the space check while the list
        // waits for it to end.
        release.signal();
        list.reset();
        OnlineTest::TearDown();
    }

    // The check path uses a backslash and the package id, so a test marks a package as installed
    // by creating Content/3 in the library. Further elements can be added through the last
    // argument.
    static juce::String Package (int id, const char* type, const char* name, const juce::String& extra = {})
    {
        return "<Row><PackageID>" + juce::String (id) + "</PackageID><PackageType>" + type + "</PackageType><PackageName>" + name
               + "</PackageName><ContentCheckPath>Content\\" + juce::String (id) + "</ContentCheckPath>" + extra + "</Row>";
    }
    static juce::String Purchases (std::initializer_list<int> ids)
    {
        juce::String r ("<Store_PackagePurchases>");
        for (int id : ids)
            r << "<Row><PackageID>" << id << "</PackageID><PricePaid>2.5</PricePaid></Row>";
        return r + "</Store_PackagePurchases>";
    }
    // Stays signalled until it is reset, so once released the thread passes this and all later
    // space checks.
    juce::WaitableEvent release { true };
    std::unique_ptr<StorePackageList> list;
    juce::StringArray storePosts;
};
} // namespace

TEST_F (StoreCatalogue, PurchasesQueueByTheDownloadMethodAndReadTwiceGiveTheSameFlags)
{
    // Four ways to be owned or not installed: 1 and 2 are purchased, 3 is found on disk, and 4 has
    // only its ownership file.
    const auto packages = "<Store_Packages>" + Package (1, "Loop", "Beats") + Package (2, "Feature", "Tuner") + Package (3, "Loop", "Owned on disk")
                          + Package (4, "Sound", "Left", "<OwnershipCheckPath>Own/4</OwnershipCheckPath>") + "</Store_Packages>";
    library.Get().getChildFile ("Content/3").createDirectory();
    library.Get().getChildFile ("Own").createDirectory();
    ASSERT_TRUE (library.Get().getChildFile ("Own/4").replaceWithText ("x"));
    for (int method : { 0, 1, 2 })
    {
        // Package 99 is not in the catalogue, and its purchase must be passed over without
        // disturbing the others.
        Read (packages + Purchases ({ 1, 2, 99 }), method);
        const auto flags = [&] {
            juce::StringArray out;
            for (int id = 1; id <= 4; ++id)
            {
                auto* p = list->FindPackage (id);
                out.add (juce::String (id) + (p->owned.load() ? "o" : "") + (p->installed.load() ? "i" : "") + (p->queued.load() ? "q" : ""));
            }
            return out.joinIntoString (" ");
        };
        const auto once = flags();
        // Method 1 queues both purchases. With 0 or 2 only the feature is queued, and the
        // purchased loop waits to be asked for. Packages 3 and 4 are owned without a purchase and
        // are never queued.
        EXPECT_EQ (once, method == 1 ? "1oq 2oq 3oi 4o" : "1o 2oq 3oi 4o") << method;
        const auto again = juce::parseXML ("<Reply>" + Purchases ({ 1, 2, 99 }) + "</Reply>");
        list->ReadStorePackageTables (*again);   // the account update's purchase table
        // Reading the same purchases again must neither queue the loop nor drop the feature from
        // the queue.
        EXPECT_EQ (flags(), once) << method;
        EXPECT_EQ (list->FindPackage (1)->pricePaid.load(), 2.5);
    }
}

TEST_F (StoreCatalogue, QueueingFromAnIdListNamesTheKnownPackagesAndSizesCountBundleMembersOnce)
{
    // Package 12 has file 1 and package 7 has file 2. The links to file 99 and package 98 lead
    // nowhere and must be ignored. Bundle 5 holds both packages, while bundle 6 holds package 31,
    // which is that bundle itself, and package 12.
    Read ("<Store_Files><Row><FileID>1</FileID><FileSize>100</FileSize><DownloadSize>10</DownloadSize></Row>"
          "<Row><FileID>2</FileID><FileSize>200</FileSize><DownloadSize>20</DownloadSize></Row></Store_Files>"
          "<Store_Packages>" + Package (12, "Loop", "Twelve") + Package (7, "Loop", "Seven")
              + Package (30, "Bundle", "Both", "<BundleID>5</BundleID>") + Package (31, "Bundle", "Loop back", "<BundleID>6</BundleID>")
              + "</Store_Packages>"
          "<Store_PackageFiles><Row><PackageID>12</PackageID><FileID>1</FileID></Row><Row><PackageID>7</PackageID><FileID>2</FileID></Row>"
          "<Row><PackageID>7</PackageID><FileID>99</FileID></Row><Row><PackageID>98</PackageID><FileID>1</FileID></Row></Store_PackageFiles>"
          "<Store_BundlePackages><Row><BundleID>5</BundleID><PackageID>12</PackageID></Row><Row><BundleID>5</BundleID><PackageID>7</PackageID></Row>"
          "<Row><BundleID>6</BundleID><PackageID>31</PackageID></Row><Row><BundleID>6</BundleID><PackageID>12</PackageID></Row></Store_BundlePackages>",
          2);
    // The names come back in the order of the list and not of the catalogue, and the unknown 99
    // leaves no gap.
    EXPECT_EQ (list->QueuePackagesFromIdList ("12,7,99"), "Twelve, Seven");
    EXPECT_TRUE (list->FindPackage (12)->queued.load());
    EXPECT_TRUE (list->FindPackage (7)->queued.load());
    // One post with 41 for each package queued, in the same order, and none for 99.
    EXPECT_EQ (storePosts, juce::StringArray ({ "41:12", "41:7" }));
    EXPECT_EQ (list->FindPackage (7)->GetNumFiles(), 1);
    // The bundle has no files of its own, so its sizes are those of its members: 10 + 20 to
    // download and 100 + 200 installed.
    EXPECT_EQ (list->GetDownloadSize (*list->FindPackage (30)), 30);
    EXPECT_EQ (list->GetInstalledSize (*list->FindPackage (30)), 300);
    // A bundle that names itself is counted once, and its state refresh ends.
    EXPECT_EQ (list->GetInstalledSize (*list->FindPackage (31)), 100);
    // The bundle that contains itself would keep a plain recursion going for ever, so merely
    // returning from this call is part of the test.
    list->RefreshStorePackageStates();
    // Sorted by name, the four are Both, Loop back, Seven and Twelve. An index past the end or
    // below zero gives null.
    EXPECT_EQ (list->GetSortedStorePackage (0)->packageName, "Both");
    EXPECT_EQ (list->GetSortedStorePackage (3)->packageName, "Twelve");
    EXPECT_EQ (list->GetSortedStorePackage (4), nullptr);
    EXPECT_EQ (list->GetStorePackage (-1), nullptr);
}

TEST (StorePathsInside, ALinkToANameThatIsNotWellFormedUtf8IsNeverInside)
{
    TempFolder t;
    const auto library = t / "library";
    ASSERT_TRUE (library.createDirectory());
    ASSERT_TRUE (library.getChildFile ("Sounds").createDirectory());
    // Folders inside the library whose names the framework's strings would misread, each reached
    // through a link: an overlong dot and a lone continuation byte followed by more text.
    for (const char* name : { "\xc0\xae\xc0\xae", "a\x80" "bcdefghijklmnop" })
    {
        // The second name is split after its escape, because the letters b to f are hexadecimal
        // digits and would be read as part of it.
        SCOPED_TRACE (name);
        // Joined as a byte string and passed straight to the system call, because a framework
        // string could alter the malformed bytes.
        const auto raw = library.getFullPathName().toStdString() + "/" + name;
        ASSERT_EQ (::mkdir (raw.c_str(), 0700), 0);
        const auto link = library.getChildFile ("link");
        link.deleteFile();
        ASSERT_EQ (::symlink (raw.c_str(), link.getFullPathName().toRawUTF8()), 0);
        // The target really lies inside the library, but its name cannot be read reliably, so the
        // answer must be no.
        EXPECT_FALSE (StorePaths::IsInside (library, link.getChildFile ("pack.zip")));
        // A refused path comes back as an empty file object.
        EXPECT_EQ (StorePaths::ChildInside (library, "link/pack.zip"), juce::File());
        // Removed here: the framework's own folder listing would misread the name too.
        ASSERT_TRUE (link.deleteFile());
        ASSERT_EQ (::rmdir (raw.c_str()), 0);
    }
    // The counterpart with an ordinary name: a file that does not exist yet, in a folder that
    // does, is accepted.
    EXPECT_TRUE (StorePaths::IsInside (library, library.getChildFile ("Sounds/pack.zip")));
}
