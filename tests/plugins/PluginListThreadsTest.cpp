/*
 * Three slot threads query two fixed entries through the global list functions while one thread
 * marks and clears the bad-file guard, another keeps republishing lists, and the test thread
 * edits, loads and saves its own list. Wrong answers are only counted in an atomic, and the count
 * is checked after every thread has joined.
 */
#include "app/OptionsData.h"
#include "plugins/PluginList.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
PluginInfo entry (const juce::String& name, bool quarantined = false)
{
    PluginInfo e;
    e.name = name;
    e.filename = name + ".dll";
    e.full_filename = "/vst/" + e.filename;
    e.quarantined = quarantined;
    e.format = PluginInfo::formatVst;
    e.description.pluginFormatName = "VST";
    return e;
}

// Holds the same two entries as the test's own list, so the right answers do not depend on which
// list is published at the moment of a query.
std::shared_ptr<PluginList> freshList()
{
    auto list = std::make_shared<PluginList>();
    list->AddPluginInfo (entry ("Stable"));
    list->AddPluginInfo (entry ("Held", true));
    return list;
}
} // namespace

// Processor slots ask the published list from job threads while the sound manager reloads,
// quarantines, releases and saves it, the scan job writes its guard file, and the list itself
// is replaced. Every answer about the untouched entries stays right.
TEST (PluginListThreads, SlotsAskWhileTheListChangesAndIsReplaced)
{
    TempFolder temp;
    GetOptions().SetDefaults();
    GetOptions().CreateLibraryFolders ((temp / "Library").getFullPathName());

    auto manager = freshList();
    // Saved before any thread starts, because the main loop already loads at i = 0, ahead of its
    // own first save.
    manager->SavePluginLists();
    PublishPluginList (manager);

    std::atomic<bool> done { false };
    std::atomic<int> wrongAnswers { 0 }, answers { 0 };

    std::vector<std::thread> slots;
    for (int t = 0; t < 3; ++t)
        slots.emplace_back ([&] {
            while (! done.load())
            {
                if (! IsPluginAllowedByList ("VST", "/vst/Stable.dll") || IsPluginAllowedByList ("VST", "/vst/Held.dll")
                    || ! GetPluginBlockCcs ("/vst/Stable.dll"))
                    ++wrongAnswers;
                ++answers;
            }
        });

    std::thread scanGuard ([&] {
        for (int i = 0; i < 200; ++i)
        {
            MarkPluginFileBad ("/vst/Scanned " + juce::String (i % 5) + ".dll");
            ClearBadPluginFile ({});
        }
    });

    std::thread replacer ([&] {
        // Odd rounds publish the shared list, so after i = 199 it is the published one again.
        for (int i = 0; i < 200; ++i)
            PublishPluginList (i % 2 == 0 ? freshList() : manager);
    });

    for (int i = 0; i < 100; ++i)
    {
        auto* added = manager->AddPluginInfo (entry ("Churn " + juce::String (i)));
        {
            const juce::ScopedLock sl (manager->GetLock());
            manager->QuarantineEntry (added);
        }
        manager->UnquarantineSound (0);
        manager->SetBlockCcs ("/vst/Churn " + juce::String (i) + ".dll", false);
        if (i % 10 == 0)
            manager->Load();
        manager->SavePluginLists();
    }

    scanGuard.join();
    replacer.join();
    // Without a minimum of answers the test could pass with slot threads that hardly ran.
    while (answers.load() < 1000)
        std::this_thread::yield();
    done = true;
    for (auto& t : slots)
        t.join();

    EXPECT_EQ (wrongAnswers.load(), 0);
    // Drops the global reference only after the slot threads have ended.
    PublishPluginList (nullptr);
    GetOptions().SetDefaults();
}
