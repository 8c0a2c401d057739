// The plug-in scan job on the real server and sound manager, with real "Tinderbolt Scanner64"
// processes: Debian's VST 2 plug-ins, a plug-in that crashes the scanner, and a 32-bit binary
// while no 32-bit scanner exists.

#include "tests/common/ServerHarness.h"

#include "app/FileNames.h"
#include "app/WorkerThreadPool.h"
#include "platform/SharedMemoryBlock.h"
#include "plugins/PluginList.h"
#include "plugins/PluginScanManager.h"
#include "plugins/ProcessNotification.h"
#include "plugins/SoundManager.h"
#include "server/Server.h"
#include "server/ServerFacade.h"

#include <gtest/gtest.h>

namespace
{
// A header that reads as a 32-bit x86 ELF object (class 1, machine 3): enough to be sorted.
void WriteElf32 (const juce::File& file)
{
    juce::MemoryBlock bytes (64, true);
    auto* b = static_cast<uint8_t*> (bytes.getData());
    b[0] = 0x7f; b[1] = 'E'; b[2] = 'L'; b[3] = 'F';
    b[4] = 1;  // ELFCLASS32
    b[5] = 1;  // little-endian
    b[6] = 1;
    b[16] = 3; // ET_DYN
    b[18] = 3; // EM_386
    file.replaceWithData (bytes.getData(), bytes.getSize());
}

struct PluginScanManagerTest : ::testing::Test
{
    ServerHarness harness;
    TempFolder vst;
    WorkerThreadPool pool { "scan test pool" };
    std::atomic<int> missing { 0 };

    PluginScanManager::Settings Settings (const juce::String& scanner64 = TINDERBOLT_SCANNER64,
                                          const juce::String& scanner32 = "/nonexistent/Tinderbolt Scanner32")
    {
        PluginScanManager::Settings s;
        s.scanner64Path = scanner64;
        s.scanner32Path = scanner32;
        s.recordName = "Tinderbolt scan manager test " + ProcessNotification::MakeEventId();
        s.pool = &pool;
        s.scannerMissing = [this] { ++missing; };
        return s;
    }

    SoundManager& Sounds() { return *harness.GetServer().GetSoundManager(); }

    void Link (const juce::String& name, const juce::String& target)
    {
        ASSERT_TRUE (juce::File (target).createSymbolicLink (vst.Get().getChildFile (name), true)) << target;
    }

    void SetUp() override { Sounds().SetVstScanDirectories ({ vst.Get().getFullPathName(), "", "", "" }); }

    // The entries of the sound manager's list that came from these files, name: quarantined.
    juce::StringArray Listed()
    {
        juce::StringArray listed;
        auto& list = Sounds().GetPluginList();
        const juce::ScopedLock sl (list.GetLock());
        for (int i = 0; i < list.GetCount(); ++i)
            if (auto* entry = list.GetEntry (i); entry->full_filename.startsWith (vst.Get().getFullPathName()))
                listed.add (entry->filename + (entry->quarantined ? ": quarantined" : ": ok"));
        listed.sort (false);
        return listed;
    }

    juce::File UserFile (const juce::String& name) { return harness.GetLibrary().getChildFile ("User").getChildFile (name); }
};
} // namespace

TEST_F (PluginScanManagerTest, AScannerThatCrashesOnAFileIsRestartedAndTheFileQuarantined)
{
    Link ("1 MVerb.so", "/usr/lib/vst/MVerb-vst.so");
    Link ("2 Crash.so", TINDERBOLT_FAULT_CRASH);
    Link ("3 EQ.so", "/usr/lib/vst/3BandEQ-vst.so");
    WriteElf32 (vst.Get().getChildFile ("4 Old.so"));

    PluginScanManager manager (Settings());
    ASSERT_TRUE (manager.ScanAndWait());

    // The crash took only the scanner down; the next file went to a new one. The 32-bit file
    // found no scanner and left no entry.
    EXPECT_EQ (Listed(), juce::StringArray ({ "1 MVerb.so: ok", "2 Crash.so: quarantined", "3 EQ.so: ok" }));
    const auto results = manager.GetResults();
    ASSERT_EQ (results.size(), 3);
    EXPECT_EQ (results[0]->name, "1 MVerb"); // VST 2 types are named after their file
    EXPECT_EQ (results[1]->name, "2 Crash");
    EXPECT_TRUE (results[1]->quarantined);
    EXPECT_EQ (results[2]->name, "3 EQ");
    EXPECT_TRUE (results[2]->plugin_64_bit);

    // The list reached the disk, and no file is left marked.
    const auto saved = UserFile (FileNames::pluginInfo).loadFileAsString();
    EXPECT_TRUE (saved.contains ("1 MVerb.so") && saved.contains ("2 Crash.so") && saved.contains ("3 EQ.so"));
    EXPECT_FALSE (saved.contains ("4 Old.so"));
    EXPECT_FALSE (UserFile ("bad_plugin_list.xml").loadFileAsString().contains ("Crash"));

    // A second scan of new files only finds nothing more to probe (the 32-bit file again).
    ASSERT_TRUE (manager.ScanAndWait());
    EXPECT_EQ (manager.GetResults().size(), 0);
    EXPECT_EQ (Listed().size(), 3);
}

TEST_F (PluginScanManagerTest, EachFileGoesToTheScannerOfItsBuildAndAShellGivesEveryType)
{
    const juce::File fixtures (TINDERBOLT_FIXTURE_VST2_DIR);
    Link ("Gain32.so", fixtures.getChildFile ("Vst2-gain32.so").getFullPathName());
    Link ("Gain64.so", fixtures.getChildFile ("Vst2-gain64.so").getFullPathName());
    Link ("Shell.so", fixtures.getChildFile ("Vst2-shell.so").getFullPathName());
    const auto scanner32 = juce::File (TINDERBOLT_SCANNER64).getSiblingFile ("Tinderbolt Scanner32").getFullPathName();

    PluginScanManager manager (Settings (TINDERBOLT_SCANNER64, scanner32));
    ASSERT_TRUE (manager.ScanAndWait());
    juce::StringArray found;
    for (auto* entry : manager.GetResults())
        found.add (entry->name + (entry->plugin_64_bit ? " 64" : " 32") + (entry->quarantined ? " quarantined" : ""));
    EXPECT_EQ (found, juce::StringArray ({ "Gain32 32", "Gain64 64", "Tinderbolt Shell Gain A 64", "Tinderbolt Shell Gain B 64",
                                           "Tinderbolt Shell Gain C 64" }));
    EXPECT_EQ (Listed(), juce::StringArray ({ "Gain32.so: ok", "Gain64.so: ok", "Shell.so: ok", "Shell.so: ok", "Shell.so: ok" }));
}

TEST_F (PluginScanManagerTest, AFullRescanEmptiesTheListFirstAndOneJobRunsAtATime)
{
    Link ("MVerb.so", "/usr/lib/vst/MVerb-vst.so");
    PluginScanManager manager (Settings());
    ASSERT_TRUE (manager.ScanAndWait());
    ASSERT_EQ (Listed(), juce::StringArray ({ "MVerb.so: ok" }));

    // A quarantined entry survives a full rescan; a listed one is probed again.
    PluginInfo kept = MakeQuarantinedPluginInfo ("/elsewhere/Kept.so");
    Sounds().AddPluginInfo (kept);
    manager.StartScan (true);
    manager.StartScan (true); // ignored while the first job is queued or running
    EXPECT_TRUE (manager.IsScanning());
    for (int i = 0; i < 2000 && manager.IsScanning(); ++i)
        juce::Thread::sleep (10);
    ASSERT_FALSE (manager.IsScanning());
    EXPECT_EQ (manager.GetResults().size(), 1) << "the file was probed once";
    EXPECT_EQ (Listed(), juce::StringArray ({ "MVerb.so: ok" }));
    EXPECT_TRUE (UserFile (FileNames::pluginInfo).loadFileAsString().contains ("Kept.so"));
}

TEST_F (PluginScanManagerTest, WithoutItsScannerNoJobIsQueuedAndTheUserIsTold)
{
    Link ("MVerb.so", "/usr/lib/vst/MVerb-vst.so");
    PluginScanManager manager (Settings ("/nonexistent/Tinderbolt Scanner64"));
    EXPECT_FALSE (manager.ScanAndWait());
    manager.StartScan (true);
    EXPECT_EQ (missing.load(), 2);
    EXPECT_FALSE (manager.IsScanning());
    EXPECT_EQ (Listed(), juce::StringArray()) << "a full rescan that cannot run leaves the list alone";
    EXPECT_FALSE (pool.IsBusy());
}

TEST (PluginScanManagerText, TheProgressLineCountsFromOneAndNamesTheFile)
{
    EXPECT_EQ (PluginScanManager::MakeProgressText (2, 10, "/vst/Foo.dll"), "Scanning Plugin 3 / 10\nFoo");
    EXPECT_TRUE (PluginScanManager::GetDefaultScannerPath (true).endsWith ("/Tinderbolt Scanner64"));
    EXPECT_TRUE (PluginScanManager::GetDefaultScannerPath (false).endsWith ("/Tinderbolt Scanner32"));
}

TEST_F (PluginScanManagerTest, AFileScannedInProcessListsItsTypesFromAnyThread)
{
    PluginScanManager manager (Settings());
    juce::OwnedArray<PluginInfo> entries;
    EXPECT_TRUE (manager.ScanFileInProcessFromAnyThread ("/usr/lib/vst/MVerb-vst.so", entries));
    ASSERT_EQ (entries.size(), 1);
    EXPECT_EQ (entries[0]->name, "MVerb-vst");
    EXPECT_EQ (entries[0]->filename, "MVerb-vst.so");
    EXPECT_FALSE (entries[0]->quarantined);
    entries.clear();
    EXPECT_FALSE (manager.ScanFileInProcessFromAnyThread ("/usr/lib/vst/none.so", entries));
    EXPECT_TRUE (entries.isEmpty());
}
