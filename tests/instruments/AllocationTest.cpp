// Steady-state blocks never touch the heap on the audio thread: notes inside blocks, the pitch
// wheel and controller 1, looping regions, drum hits and the swap of a new render.

#include "instruments/DrumSampler.h"
#include "instruments/DrumSamplerRenderThread.h"
#include "instruments/ElectroSamplerAP.h"
#include "platform/Threading.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/TestSupport.h"
#include "tests/instruments/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace InstrumentTests;

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 256;

/** Blocks of MIDI-rich playing on a thread marked as the audio thread: the heap use of the
    blocks after the warm-up ones. onBlock runs on the test thread between blocks. */
int HeapUseOfSteadyBlocks (InternalPlugin& p, int blocks, const std::function<void (int)>& between = {})
{
    // The -1 makes the test fail if the count is never taken. The audio thread writes this plain
    // int and the test thread reads it after the join, which orders the two.
    int heapUse = -1;
    std::atomic<int> next { 0 }, done { -1 };
    std::thread audio ([&] {
        const ScopedAudioThreadMarker marker;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        // The space is reserved up front so that adding events does not allocate in the counted
        // blocks.
        midi.ensureSize (4096);

        // Everything follows from n, so each run plays the same events. The note-off at block n
        // ends the note that the first note-on started 20 blocks earlier: block 20 releases note
        // 36 from block 0. Events are added out of time order, and the MidiBuffer sorts them by
        // position.
        auto play = [&] (int n) {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + n % 40, (juce::uint8) (60 + n % 60)), (n * 37) % block);
            midi.addEvent (juce::MidiMessage::noteOn (1, 37 + n % 20, (juce::uint8) 100), (n * 11) % block);
            midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (n + 20) % 40), (n * 5) % block);
            midi.addEvent (juce::MidiMessage::pitchWheel (1, (n * 997) % 16384), (n * 3) % block);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, n % 128), (n * 13) % block);
            midi.addEvent (juce::MidiMessage::aftertouchChange (1, 36 + n % 40, n % 128), (n * 17) % block);
            buffer.clear();
            p.processBlock (buffer, midi);
        };

        // 64 blocks go past the full cycle of 40 notes before counting starts.
        for (int n = 0; n < 64; ++n)   // warm-up: pools, first voices, first steals
            play (n);

        const ScopedAllocationCounter counter;
        for (int n = 64; n < 64 + blocks; ++n)
        {
            // The wait spins with yields, so the handshake adds no heap use of its own to the
            // count.
            while (next.load() < n - 64)
                std::this_thread::yield();
            play (n);
            done = n - 64;
        }
        heapUse = counter.GetTotal();
    });

    for (int n = 0; n < blocks; ++n)
    {
        // From n = 1 on, this runs while the audio thread waits for its next block, because next
        // still holds n - 1.
        if (between)
            between (n);
        next = n;
        while (done.load() < n)
            std::this_thread::yield();
    }
    next = blocks;
    audio.join();
    return heapUse;
}
} // namespace

TEST (AudioThreadHeap, SynthesiserBlocksNeverAllocate)
{
    for (int type : { 10, 23 })
    {
        SCOPED_TRACE (type);
        auto p = Create (type, rate, block);
        EXPECT_EQ (HeapUseOfSteadyBlocks (*p, 400), 0);
    }
}

TEST (AudioThreadHeap, SamplerBlocksWithLoopsNeverAllocate)
{
    TempFolder folder;
    // The second region loops over about twenty frames and so wraps many times within a block. The
    // third lies over both others for velocities from 90, so some notes start two voices at once.
    WriteAudioFile (folder / "tone.wav", MakeBuffer (2, 20000, [] (int c, int i) { return 0.2f * std::sin (0.03f * i + c); }), rate);
    (folder / "s.sfz").replaceWithText ("<region> sample=tone.wav lokey=0 hikey=60 loop_mode=loop_continuous loop_start=100 loop_end=9000\n"
                                        "<region> sample=tone.wav lokey=61 hikey=127 loop_mode=loop_continuous loop_start=10 loop_end=30\n"
                                        "<region> sample=tone.wav lokey=40 hikey=80 lovel=90\n");
    auto p = Create (11, rate, block);
    ASSERT_TRUE (dynamic_cast<ElectroSamplerAP&> (*p).LoadSampleBank (folder / "s.sfz"));
    EXPECT_EQ (HeapUseOfSteadyBlocks (*p, 400), 0);
}

TEST (AudioThreadHeap, DrumHitsAndSwapsNeverAllocate)
{
    // The render thread has to exist before the sampler and outlive it, hence the inner scope and
    // the reset of p before the deletion.
    CreateDrumSamplerRenderThread();
    {
        TempFolder folder;
        WriteAudioFile (folder / "hit.wav", MakeBuffer (1, 8000, [] (int, int i) { return 0.5f * std::exp (-i / 900.0f) * std::sin (0.2f * i); }), rate);
        auto p = Create (0, rate, block);
        auto& drums = dynamic_cast<DrumSampler&> (*p);
        // AddSound leaves the new pad selected, and LoadSoundFile fills the selected pad. Every
        // second pad joins the choke group, so hits also cut each other off.
        for (int i = 0; i < 8; ++i)
        {
            drums.AddSound();
            drums.LoadSoundFile ((folder / "hit.wav").getFullPathName());
            drums.GetSound (i)->SetChoke (i % 2 == 0);
        }
        drums.GetSound (3)->SetMute (true);

        int swaps = 0;
        EXPECT_EQ (HeapUseOfSteadyBlocks (*p, 300, [&] (int n) {
                       // New renders to swap in: the render thread works, the audio thread swaps.
                       if (n % 30 == 0)
                       {
                           // Ten rounds in 300 blocks visit pads 0 to 7 and then 0 and 1 again.
                           // The pitch differs in each round, so the settings really change.
                           drums.SetSelectedSoundIndex ((n / 30) % 8);
                           drums.SetSoundPitch (0.4 + 0.01 * (n / 30));
                           drums.SetSoundGain (0.9);
                           // Waiting here lets the render finish before block n starts, so the
                           // swap falls into a counted block.
                           auto layer = drums.GetSound ((n / 30) % 8)->GetFirstSample();
                           while (! layer->IsRenderSettled() && layer->NeedsRender())
                               std::this_thread::yield();
                           ++swaps;
                       }
                   }),
                   0);
        EXPECT_GT (swaps, 0);
        p.reset();
    }
    DeleteDrumSamplerRenderThread();
}
