// Blocks on an audio thread while other threads move the effects' controls and read their
// displays: equalizer bands and responses, reverb settings, gater patterns and step counts.
// Run under ThreadSanitizer (label tsan); the audio side never allocates.

#include "effects/EqualizerProcessor.h"
#include "effects/GaterProcessor.h"
#include "effects/GrowableAudioBuffer.h"
#include "effects/ReverbProcessor.h"
#include "platform/Threading.h"
#include "plugins/PluginPlayHead.h"
#include "tests/common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
/** Runs blocks of noise through the processor on a marked audio thread while control() runs
    on this thread until the given number of blocks has passed; returns the audio side's
    allocations and the count of non-finite outputs. */
std::pair<int, int> BlocksAgainst (juce::AudioProcessor& processor, int blocks, const std::function<void (int)>& control)
{
    std::atomic<int> done { 0 };
    std::atomic<int> allocations { 0 }, broken { 0 };

    std::thread audio ([&]
    {
        const ScopedAudioThreadMarker marker;
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        juce::Random noise (3);
        const ScopedAllocationCounter counter;
        for (int i = 0; i < blocks; ++i)
        {
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 256; ++k)
                    block.setSample (c, k, noise.nextFloat() - 0.5f);
            processor.processBlock (block, midi);
            broken += ! std::isfinite (block.getSample (0, 255)) || ! std::isfinite (block.getSample (1, 255));
            done = i + 1;
        }
        allocations = counter.GetTotal();
    });

    for (int i = 0; done.load() < blocks; ++i)
        control (i);
    audio.join();
    return { allocations.load(), broken.load() };
}
} // namespace

TEST (EffectThreads, EqualizerBandsMoveAndAreReadWhileBlocksRun)
{
    EqualizerProcessor eq;
    eq.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::thread display ([&]
    {
        double sum = 0.0;
        while (! stop.load())
        {
            for (int i = 1; i < 64; ++i)
                sum += eq.GetMagnitudeResponse (i / 64.0);
            eq.GetAnalyser().DecayBands();
        }
        EXPECT_TRUE (std::isfinite (sum));
    });

    juce::Random random (5);
    const auto [allocations, broken] = BlocksAgainst (eq, 2000, [&] (int)
    {
        const int p = random.nextInt (10);
        auto* parameter = eq.GetManagedParameter (p);
        parameter->SetNormalisedValue (random.nextDouble());
    });
    stop = true;
    display.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (broken, 0);
}

TEST (EffectThreads, ReverbSettingsChangeWhileBlocksRun)
{
    ReverbProcessor reverb;
    reverb.prepareToPlay (44100.0, 256);
    juce::Random random (6);
    const auto [allocations, broken] = BlocksAgainst (reverb, 1000, [&] (int)
    {
        reverb.GetManagedParameter (random.nextInt (ReverbProcessor::numParameters))->SetNormalisedValue (random.nextDouble());
        reverb.GetAnalyser().DecayBands();
    });
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (broken, 0);
}

TEST (EffectThreads, GaterPatternsAndStepsChangeWhileBlocksRun)
{
    GaterProcessor gater;
    PluginPlayHead head;
    head.SetPlayingKeepPosition (true);
    gater.setPlayHead (&head);
    gater.prepareToPlay (44100.0, 256);

    juce::Random random (7);
    const auto [allocations, broken] = BlocksAgainst (gater, 1000, [&] (int i)
    {
        gater.GetLeftPattern().SetStep (random.nextInt (32), random.nextFloat());
        gater.GetRightPattern().ClearValueAt (random.nextFloat());
        gater.SetNumOfSteps (8 << random.nextInt (3));
        gater.GetManagedParameter (random.nextInt (3))->SetNormalisedValue (random.nextDouble());
        head.SetTempo (20.0 + random.nextInt (281));
        head.SetPosition (i * 0.01, 0.0);
    });
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (broken, 0);
}

TEST (EffectThreads, BarBuffersGrowBesideTheAudioThread)
{
    // Two buffers on one audio thread asking for lengths that jump about, writing and reading
    // what they have, while the background thread makes and frees buffers for both.
    GrowableAudioBuffer kept (GrowableAudioBuffer::Keep::contents), cleared (GrowableAudioBuffer::Keep::nothing);
    kept.Allocate (512);
    cleared.Allocate (512);

    std::atomic<int> allocations { 0 }, taken { 0 };
    std::thread audio ([&]
    {
        const ScopedAudioThreadMarker marker;
        juce::Random random (8);
        const ScopedAllocationCounter counter;
        const auto until = juce::Time::getMillisecondCounter() + 300;
        while (juce::Time::getMillisecondCounter() < until)
        {
            for (auto* b : { &kept, &cleared })
            {
                taken += b->RequestLength (256 + random.nextInt (200000));
                auto& buffer = b->Get();
                const int n = b->GetLength();
                buffer.setSample (0, n - 1, 1.0f);
                buffer.setSample (1, random.nextInt (n), buffer.getSample (0, 0) + 1.0f);
            }
        }
        allocations = counter.GetTotal();
    });
    audio.join();

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_GT (taken.load(), 0);
}
