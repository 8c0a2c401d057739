/*
 * Drives a probe processor from marked audio threads and ordinary threads, and checks when
 * parameter changes reach it: never in the middle of a block, at the next block while another
 * thread is still inside a change, and at once when the change comes from the block itself. The
 * probe's hooks (onBlock, onChange) steer the timing, and its atomic counters carry the results
 * back to the test thread. The last test runs a similar race on a preset list that reloads under a
 * reader.
 */
#include "platform/Threading.h"
#include "tests/common/TestSupport.h"
#include "tests/plugins/TestProcessors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Runs one silent stereo block on the calling thread. It doesn't mark that thread, so a caller
// standing in for the audio thread needs its own ScopedAudioThreadMarker first.
void runBlock (ProbeProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
} // namespace

TEST (ParameterHandOver, ChangesFromEveryThreadNeverReachTheProcessorMidBlock)
{
    ProbeProcessor probe;
    probe.NumberParameters();
    // The yield gives other threads a chance to run while the block is open, which makes a change
    // landing there more likely to show.
    probe.onBlock = [] { std::this_thread::yield(); };

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        const ScopedAudioThreadMarker marker;
        int i = 0;
        while (! stop.load())
        {
            runBlock (probe);
            // The audio thread changes values too, between blocks and from inside one.
            probe.GetManagedParameter (0)->SetValue ((i++ % 100) / 100.0, 1);
        }
    });

    // The changes start once the audio thread runs blocks, or a busy machine could let them all
    // finish before its first block.
    while (probe.blocks.load() == 0)
        std::this_thread::yield();

    // Two writers (t = 0 and 2) share parameter 1, and the third shares parameter 2 with the main
    // thread, so both are contended.
    std::vector<std::thread> others;
    for (int t = 0; t < 3; ++t)
        others.emplace_back ([&, t] {
            for (int i = 0; i < 3000; ++i)
                probe.GetManagedParameter (1 + (t % 2))->SetValue (20.0 + i, 1);
        });

    for (int i = 0; i < 3000; ++i)
        probe.GetManagedParameter (2)->SetValue (i % 10, 1);

    for (auto& t : others)
        t.join();
    // Set only after the writers have ended, so blocks keep running for as long as the changes
    // last.
    stop = true;
    audio.join();

    EXPECT_EQ (probe.changedMidBlock.load(), 0);
    EXPECT_GT (probe.changes.load(), 6000);
    EXPECT_GT (probe.blocks.load(), 0);
}

TEST (ParameterHandOver, AnAudioThreadChangeWhileAnotherThreadIsLatchedAppliesNextBlock)
{
    ProbeProcessor probe;
    probe.NumberParameters();

    std::atomic<bool> latched { false };
    juce::WaitableEvent release;
    // Only parameter 1 on an unmarked thread latches, so the audio thread's own change passes
    // through this hook. The 10 s limit lets the holder end even if no signal comes.
    probe.onChange = [&] (ParameterValueObject* p) {
        if (p->GetIndex() == 1 && ! IsAudioThread())
        {
            latched = true;
            release.wait (10000);
        }
    };
    probe.audioThreadProbe = [] { return IsAudioThread(); };

    std::thread holder ([&] { probe.GetManagedParameter (1)->SetValue (1000.0, 1); });
    while (! latched.load())
        std::this_thread::yield();

    std::atomic<bool> returned { false };
    std::atomic<double> tookMs { 0.0 };
    std::thread audio ([&] {
        const ScopedAudioThreadMarker marker;
        const auto start = std::chrono::steady_clock::now();
        probe.GetManagedParameter (2)->SetValue (6.0, 1);
        tookMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        returned = true;
    });
    audio.join();

    EXPECT_TRUE (returned.load()) << "the audio thread never waits for the latched thread";
    // One second is far below the holder's 10 s wait, so an audio thread that waited for the
    // holder would fail here.
    EXPECT_LT (tookMs.load(), 1000.0);
    EXPECT_EQ (probe.GetManagedParameter (2)->GetValueAsDouble(), 6.0) << "the value itself is set at once";
    // This count already includes the holder's change. It must not move when the holder is
    // released, and must rise by exactly one with the next block.
    const int changesWhileLatched = probe.changes.load();

    release.signal();
    holder.join();
    EXPECT_EQ (probe.changes.load(), changesWhileLatched + 0) << "the deferred change waits for the block";

    std::thread nextBlock ([&] {
        const ScopedAudioThreadMarker marker;
        probe.onBlock = [&] { EXPECT_EQ (probe.lastChangedIndex.load(), 2) << "applied before the block ran"; };
        runBlock (probe);
    });
    nextBlock.join();
    EXPECT_EQ (probe.changes.load(), changesWhileLatched + 1);
    EXPECT_TRUE (probe.lastChangedOnAudioThread.load());
    EXPECT_EQ (probe.changedMidBlock.load(), 0);
}

TEST (ParameterHandOver, AnAutomatorInsideTheBlockReachesTheProcessorAtOnce)
{
    // The processing lock is recursive: an automator advanced at the start of the block
    // changes its parameter on the same thread and the processor hears it there.
    ProbeProcessor probe;
    probe.NumberParameters();
    auto* gain = probe.GetManagedParameter (0);
    gain->GetOrCreateAutomator()->SetEnabled (true);
    gain->SetAutomatorValue (0.9);
    // Taken after the set-up, so the one extra change expected below can only come from the play
    // head update inside the block.
    const int before = probe.changes.load();
    probe.onBlock = [&] { probe.UpdatePlayHeadInfo (64); };

    std::thread audio ([&] {
        const ScopedAudioThreadMarker marker;
        runBlock (probe);
    });
    audio.join();
    EXPECT_NEAR (gain->GetValueAsDouble(), 0.9, 1e-6);
    EXPECT_EQ (probe.changes.load(), before + 1);
}

#include "plugins/InternalPresetListCollection.h"

TEST (PresetLists, ReadersKeepTheirPresetsWhileTheListReloads)
{
    TempFolder temp;
    auto folder = temp / "Plugin Presets";
    for (int i = 0; i < 20; ++i)
        folder.getChildFile ("Delay/P" + juce::String (i) + ".presets")
            .create(), folder.getChildFile ("Delay/P" + juce::String (i) + ".presets")
                           .replaceWithText ("<Delay name=\"P" + juce::String (i) + "\" pre_gain_x=\"0.5\"><Gain value=\"0.5\"/></Delay>");

    InternalPresetListCollection collection (folder);
    collection.LoadAll();
    auto* list = collection.Find (2);
    ASSERT_EQ (list->GetNumPresets(), 20);

    std::atomic<bool> stop { false };
    // Lets the reload loop see the reader's progress: it makes at least 20 reloads, goes on until
    // 100 reads are in, and gives up at 5000 reloads.
    std::atomic<int> reads { 0 };
    std::thread reader ([&] {
        while (! stop.load())
            for (int i = 0; i < 20; ++i)
                if (auto preset = list->GetPreset (i))
                {
                    EXPECT_EQ (preset->preGain, 0.5);
                    EXPECT_TRUE (preset->state != nullptr);
                    EXPECT_TRUE (list->GetPresetName (i).startsWith ("P"));
                    ++reads;
                }
    });
    // Reload until the reader has been at work alongside (bounded, for a loaded machine).
    for (int r = 0; r < 20 || (reads.load() < 100 && r < 5000); ++r)
        list->Reload();
    stop = true;
    reader.join();
    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (list->GetNumPresets(), 20);
}
