#include "tests/app/ProgramRun.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

// The scan's crash guard across the whole program: a program killed while its scanner hangs
// in a plug-in leaves that file marked, and the next start lists it quarantined.
TEST (Program, AProgramKilledMidScanFindsTheFileQuarantinedAtItsNextStart)
{
    ASSERT_TRUE (GetProgramFile().existsAsFile());
    TempFolder home, vst;
    ScopedSettingsStore store;
    ScopedHome scopedHome (home.Get());
    ASSERT_TRUE (juce::File (TINDERBOLT_FAULT_HANG).createSymbolicLink (vst.Get().getChildFile ("Hang.so"), true));

    const auto user = home.Get().getChildFile ("Quorvale Library/User");
    {
        // The first start makes the library and its options; the plug-in folder goes in after.
        auto first = StartProgramAlone (juce::StringArray (GetProgramFile().getFullPathName()), 300000);
        ASSERT_TRUE (first->WaitForOutput ("created MainWindow", 60000)) << first->GetOutput();
        ASSERT_EQ (first->Terminate (60000), 0) << first->GetOutput();
    }
    auto options = juce::parseXML (user.getChildFile ("options.xml"));
    ASSERT_NE (options, nullptr);
    auto* plugins = options->getChildByName ("plugins");
    if (plugins == nullptr)
        plugins = options->createNewChildElement ("plugins");
    plugins->deleteAllChildElementsWithTagName ("vst_scan_directory_1");
    plugins->createNewChildElement ("vst_scan_directory_1")->addTextElement (vst.Get().getFullPathName());
    ASSERT_TRUE (options->writeTo (user.getChildFile ("options.xml")));
    user.getChildFile ("plugin_info.xml").deleteFile(); // a scan starts with the window

    // A killed program leaves its shared names behind, as a crash would; the test takes away
    // those that appeared while it ran (program tests run alone).
    const juce::File shm ("/dev/shm");
    const auto namesBefore = shm.findChildFiles (juce::File::findFiles, false);
    const auto badList = user.getChildFile ("bad_plugin_list.xml");
    {
        auto scanning = StartProgramAlone (juce::StringArray (GetProgramFile().getFullPathName()), 300000);
        ASSERT_TRUE (WaitUntil ([&] { return badList.loadFileAsString().contains ("Hang.so"); }, 60000))
            << scanning->GetOutput();
        EXPECT_TRUE (scanning->Signal (SIGKILL));
        EXPECT_EQ (scanning->WaitForExit (10000), 128 + SIGKILL);
        // The scanner would end itself once the heartbeat is stale; the test does not wait.
        RunTool ({ "pkill", "-KILL", "-f", "Tinderbolt Scanner64 harmony_core_shared_scan_memory" });
        for (const auto& name : shm.findChildFiles (juce::File::findFiles, false))
            if (! namesBefore.contains (name)
                && (name.getFileName().startsWith ("tb_ev_Tinderbolt") || name.getFileName() == "harmony_core_shared_scan_memory"))
                name.deleteFile();
    }
    EXPECT_TRUE (badList.loadFileAsString().contains ("Hang.so")) << "the mark outlives the program";

    auto next = StartProgramAlone (juce::StringArray (GetProgramFile().getFullPathName()), 300000);
    ASSERT_TRUE (next->WaitForOutput ("created MainWindow", 60000)) << next->GetOutput();
    const auto info = user.getChildFile ("plugin_info.xml");
    EXPECT_TRUE (WaitUntil ([&] { return info.loadFileAsString().contains ("Hang.so"); }, 30000)) << next->GetOutput();
    auto list = juce::parseXML (info);
    ASSERT_NE (list, nullptr);
    int found = 0;
    for (auto* entry : list->getChildIterator())
        if (entry->toString().contains ("Hang.so"))
        {
            ++found;
            EXPECT_TRUE (entry->toString().contains ("quarantined")) << entry->toString();
        }
    EXPECT_EQ (found, 1) << info.loadFileAsString();
    EXPECT_EQ (next->Terminate (60000), 0) << next->GetOutput();
    EXPECT_FALSE (badList.loadFileAsString().contains ("Hang.so"));
}
