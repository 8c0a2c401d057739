/*
 * Puts one collection under three threads: its own, started afresh each round, a loader that calls
 * LoadSADFiles once, and the test thread, which reads entries meanwhile. The totals are checked
 * only once the other two have ended.
 */
#include "tests/common/TestSupport.h"
#include "views/editors/AudioFileCollection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A language switch runs the collection's thread while the browser reads display values on the
// message thread and a content reload adds entries on the loading thread.
TEST (AudioFileCollectionThreads, TranslationRunsBesideReadersAndALoad)
{
    TempFolder temp;
    const auto folder = temp / "Drum Kits";
    ASSERT_TRUE (folder.createDirectory());

    juce::String sad ("<TinderboltFiles>");
    for (int i = 0; i < 200; ++i)
    {
        ASSERT_TRUE (folder.getChildFile ("Hit " + juce::String (i) + ".wav").replaceWithText ("audio"));
        // The remainder names packs 0 to 6, so 200 files share seven packs; file 199 lands in Pack
        // 3.
        sad << "<File FileName=\"Hit " << i << ".wav\" Pack=\"Pack " << (i % 7) << "\" InstrumentType=\"Tom\"/>";
    }
    sad << "</TinderboltFiles>";
    ASSERT_TRUE (folder.getChildFile ("kit.sad").replaceWithText (sad));

    AudioFileCollection collection;
    for (int i = 0; i < 50; ++i)
        collection.AddFile (std::make_unique<AudioFileEntry> ("/lib/Loop " + juce::String (i) + ".wav"), "Loop " + juce::String (i) + ".wav");

    std::atomic<bool> loaded { false };
    std::thread loader ([&] {
        collection.LoadSADFiles (folder);
        loaded = true;
    });

    for (int round = 0; round < 20; ++round)
    {
        collection.startThread();
        // The count is read again on each pass because the loader may still be adding entries.
        for (int i = 0; i < collection.GetNumEntries(); ++i)
            if (auto* entry = collection.GetEntry (i))
                (void) entry->MatchesText ("tom");
        (void) collection.ContainsFile ("hit 3.ogg");
        (void) collection.GetInstrumentTypeKeys();
        // The thread must end within ten seconds, before the next round starts it again.
        ASSERT_TRUE (collection.waitForThreadToExit (10000));
    }

    // The rounds can finish before the load does, so the counts wait for it.
    loader.join();
    EXPECT_TRUE (loaded);
    // 50 loops added by hand plus 200 hits from the folder.
    EXPECT_EQ (collection.GetNumEntries(), 250);
    EXPECT_EQ (collection.GetPacks().size(), 7);
    EXPECT_EQ (collection.FindFullPath ("HIT 199.wav"), folder.getFullPathName() + "/Hit 199.wav");
}
