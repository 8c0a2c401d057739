/*
 * Runs the content installer on a temporary library folder, with a local TLS server supplying the
 * information reply and the archive. Install scripts both replies, runs the installer and collects
 * the progress it reports. The tests then compare those reports, the requests the server logged
 * and the files in the library. They read all of this as soon as Install returns, so the run has
 * to be complete by then.
 */
#include "tests/online/OnlineFixture.h"
#include "tests/online/ZipMaker.h"

#include "app/ServiceSettings.h"
#include "online/updater/ContentInstaller.h"

namespace
{
class ContentInstall : public OnlineTest
{
protected:
    // Keeps every (id, value) pair the installer reports, in order. The callback and the readers
    // take the same lock.
    struct Reports
    {
        std::mutex lock;
        std::vector<std::pair<int, int>> entries;
        // Gives the order of stages by merging neighbours with equal ids: (27, 0), (27, 50), (32,
        // 0) becomes 27, 32. An id that returns after a different one is listed again.
        std::vector<int> Ids()
        {
            const std::lock_guard<std::mutex> l (lock);
            std::vector<int> ids;
            for (auto& e : entries)
                if (ids.empty() || ids.back() != e.first)
                    ids.push_back (e.first);
            return ids;
        }
        // Gives (0, 0) when nothing was reported, which matches none of the expected failures, so
        // a silent run fails the check.
        std::pair<int, int> Last()
        {
            const std::lock_guard<std::mutex> l (lock);
            return entries.empty() ? std::make_pair (0, 0) : entries.back();
        }
    };

    /** Scripts the library information reply and the archive, then runs the install. */
    void Install (const juce::String& size, const juce::String& url, const juce::File& archive, Reports& reports)
    {
        // Size and address go into the XML as they are, so callers must pass text that needs no
        // escaping.
        auto reply = "<Reply><ContentSize>" + size + "</ContentSize><ContentURL>" + url + "</ContentURL></Reply>";
        // Built from objects instead of text, so the reply and the file path need no quoting for
        // JSON.
        juce::DynamicObject::Ptr script (new juce::DynamicObject());
        juce::DynamicObject::Ptr info (new juce::DynamicObject());
        info->setProperty ("body", reply);
        script->setProperty ("GetQuorvaleLibraryInfo", juce::Array<juce::var> { juce::var (info.get()) });
        juce::DynamicObject::Ptr file (new juce::DynamicObject());
        file->setProperty ("file", archive.getFullPathName());
        script->setProperty ("content/TB_QVL.zip", juce::Array<juce::var> { juce::var (file.get()) });
        TlsStandIn::Get().SetScript (juce::var (script.get()));
        ContentInstaller installer (library.Get(), TlsStandIn::Get().Base());
        installer.Run ([&reports] (int id, int value, const juce::String&)
                       {
                           const std::lock_guard<std::mutex> l (reports.lock);
                           reports.entries.emplace_back (id, value);
                       },
                       [] { return false; });
    }

    juce::String ArchiveUrl() const { return TlsStandIn::Get().Base() + "content/TB_QVL.zip"; }

    // Holds the source archives outside the library, so making them does not alter the tree that
    // is hashed.
    TempFolder work;
};
}

TEST_F (ContentInstall, TheArchiveIsUnpackedAndTheUsersOptionsFileSurvivesByteForByte)
{
    const auto options = library.Get().getChildFile ("User/options.xml");
    ASSERT_TRUE (options.replaceWithText ("<options mine=\"1\"/>\n"));
    juce::MemoryBlock mine;
    ASSERT_TRUE (options.loadFileAsData (mine));
    // The archive brings its own options file with different content, so overwriting the user's
    // copy would show.
    const auto zip = MakeZip (work / "content.zip", { { "User/options.xml", "<options theirs=\"1\"/>" },
                                                      { "Skins/Main/skin.txt", "skin" } });
    Reports reports;
    Install (juce::String (zip.getSize()), ArchiveUrl(), zip, reports);
    // The stages of a successful run. The failing runs below end in 29 instead.
    EXPECT_EQ (reports.Ids(), (std::vector<int> { 27, 32, 28 }));
    juce::MemoryBlock after;
    ASSERT_TRUE (options.loadFileAsData (after));
    EXPECT_EQ (after, mine);
    EXPECT_EQ (library.Get().getChildFile ("Skins/Main/skin.txt").loadFileAsString(), "skin");
    // Neither the downloaded archive nor the backup copy of the options may be left in the
    // library.
    EXPECT_FALSE (library.Get().getChildFile ("TB_QVL.zip").exists());
    EXPECT_FALSE (library.Get().getChildFile ("User/options_backup.xml").exists());
    const auto info = TlsStandIn::Get().RequestsTo ("GetQuorvaleLibraryInfo");
    ASSERT_EQ (info.size(), 1u);
    EXPECT_EQ (LoggedKeys (info[0]).joinIntoString (","), "VendorID,BuildNumber,Platform");
    EXPECT_EQ (LoggedValue (info[0], "Platform"), "Linux64");
}

TEST_F (ContentInstall, ABadSizeOrAnUntrustedAddressFailsWithoutUnpackingOrDownloading)
{
    const auto zip = MakeZip (work / "content.zip", { { "Skins/new.txt", "new" } });
    // Taken once before all the cases, so no case may leave a change behind.
    const auto before = TreeHash (library.Get());
    const auto port = juce::String (ParsedServiceUrl::Parse (TlsStandIn::Get().Base()).port);
    // Only the first case downloads: a positive but wrong size shows up once the archive has
    // arrived, while the other cases must be refused from the reply alone.
    struct Case { juce::String size, url; bool downloads; };
    const Case cases[] = {
        { juce::String (zip.getSize() + 1), ArchiveUrl(), true },     // one byte short of the announced size
        { "0", ArchiveUrl(), false },
        { "-5", ArchiveUrl(), false },
        { juce::String (zip.getSize()), "http://127.0.0.1:" + port + "/content/TB_QVL.zip", false },
        { juce::String (zip.getSize()), "https://trusted@127.0.0.1:" + port + "/content/TB_QVL.zip", false },
        { juce::String (zip.getSize()), "https://127.0.0.1.evil:" + port + "/content/TB_QVL.zip", false },
        { juce::String (zip.getSize()), "https://localhost:" + port + "/content/TB_QVL.zip", false },
    };
    for (const auto& c : cases)
    {
        TlsStandIn::Get().ClearLog();
        Reports reports;
        Install (c.size, c.url, zip, reports);
        // The value tells the failures apart: 0 here, 1 when unpacking fails.
        EXPECT_EQ (reports.Last(), std::make_pair (29, 0)) << c.size << " " << c.url;
        const auto ids = reports.Ids();
        // A successful run reports 32 between 27 and 28, so its absence shows that the run stopped
        // before that stage.
        EXPECT_EQ (std::find (ids.begin(), ids.end(), 32), ids.end()) << c.url;
        EXPECT_EQ (TlsStandIn::Get().RequestsTo ("TB_QVL.zip").size(), c.downloads ? 1u : 0u) << c.size << " " << c.url;
    }
    // The first case does download the archive, so any copy is removed before the rest of the tree
    // is compared.
    library.Get().getChildFile ("TB_QVL.zip").deleteFile();
    EXPECT_EQ (TreeHash (library.Get()), before);
}

TEST_F (ContentInstall, AHostileArchiveFailsAsAnUnpackErrorAndLeavesTheLibrary)
{
    // The good entry comes first, so the unchanged tree also proves that it was not left behind
    // when the second one was refused.
    const auto zip = MakeZip (work / "content.zip", { { "Skins/ok.txt", "ok" }, { "../escape.txt", "x" } });
    const auto before = TreeHash (library.Get());
    Reports reports;
    Install (juce::String (zip.getSize()), ArchiveUrl(), zip, reports);
    EXPECT_EQ (reports.Last(), std::make_pair (29, 1));
    EXPECT_EQ (TreeHash (library.Get()), before);
    // From the library's root, "../escape.txt" would land in the parent folder.
    EXPECT_FALSE (library.Get().getParentDirectory().getChildFile ("escape.txt").exists());
}
