// The gater and its chance sequences: openings on the beat against the transport, the free
// run while stopped, stereo patterns, chances with a fixed seed, the envelope's gain law and
// the saved patterns and step count.

#include "effects/ChanceSequence.h"
#include "effects/GaterProcessor.h"
#include "tests/common/AllocationCounter.h"
#include "tests/effects/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace EffectTest;

namespace
{
juce::AudioBuffer<float> Ones (int n)
{
    juce::AudioBuffer<float> b (2, n);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), 1.0f, n);
    return b;
}

/** The first sample of each rise of the gain through 0.5 (a gate opening). */
std::vector<int> Openings (const juce::AudioBuffer<float>& out, int channel)
{
    std::vector<int> at;
    for (int i = 1; i < out.getNumSamples(); ++i)
        if (out.getSample (channel, i - 1) < 0.5f && out.getSample (channel, i) >= 0.5f)
            at.push_back (i);
    return at;
}

/** The start of the first block at or after sample s. */
int BlockAtOrAfter (double s, int block)
{
    return (int) std::ceil (s / block) * block;
}
} // namespace

TEST (ChanceSequence, StepsPositionsAndChances)
{
    ChanceSequence s;
    EXPECT_EQ (s.GetNumSteps(), 16);
    s.SetStep (3, 0.75f);
    EXPECT_EQ (s.GetValueAt (3.5f / 16.0f), 0.75f);
    EXPECT_EQ (s.GetValueAt (2.0f), 0.0f) << "clamped to 0.99 of the row: the last step";
    EXPECT_EQ (s.GetStep (-1), 0.0f);
    EXPECT_EQ (s.GetStep (16), 0.0f);

    s.SetMode (true);
    s.ClearValueAt (3.5f / 16.0f);
    EXPECT_EQ (s.GetStep (3), 0.5f);

    // Setting past the end grows the row, up to its fixed capacity.
    s.SetStep (20, 1.0f);
    EXPECT_EQ (s.GetNumSteps(), 21);
    s.SetStep (ChanceSequence::maxSteps, 1.0f);
    EXPECT_EQ (s.GetNumSteps(), 21);
    s.ResetTo32();
    EXPECT_EQ (s.GetNumSteps(), 32);
    EXPECT_EQ (s.GetStep (20), 0.0f);

    // 0 never fires, 1 always, 0.5 about half the time; a seed repeats the draws.
    s.SetStep (0, 0.0f);
    s.SetStep (1, 1.0f);
    s.SetStep (2, 0.5f);
    s.SetSeed (42);
    int never = 0, always = 0, half = 0;
    std::vector<bool> draws;
    for (int i = 0; i < 2000; ++i)
    {
        never += s.Fires (0);
        always += s.Fires (1);
        const bool h = s.Fires (2);
        half += h;
        draws.push_back (h);
    }
    EXPECT_EQ (never, 0);
    EXPECT_EQ (always, 2000);
    EXPECT_NEAR (half, 1000, 100);
    EXPECT_EQ (s.GetLastIndex(), draws.back() ? 2 : 1);

    s.SetSeed (42);
    for (int i = 0; i < 2000; ++i)
    {
        s.Fires (0);
        s.Fires (1);
        ASSERT_EQ (s.Fires (2), draws[(size_t) i]);
    }
}

TEST (ChanceSequence, SavesAndLoadsEveryStepUnderProbNames)
{
    ChanceSequence a, b;
    a.ResetTo32();
    b.ResetTo32();
    a.SetStep (0, 1.0f);
    a.SetStep (31, 0.25f);

    juce::ValueTree tree ("row");
    a.SaveToValueTree (tree);
    EXPECT_EQ (tree.getNumProperties(), 32);
    EXPECT_EQ ((float) tree.getProperty ("prob31"), 0.25f);

    tree.removeProperty ("prob0", nullptr);
    b.SetStep (0, 0.9f);
    b.LoadFromValueTree (tree);
    EXPECT_EQ (b.GetStep (0), 0.0f) << "a missing step reads 0";
    EXPECT_EQ (b.GetStep (31), 0.25f);
}

TEST (GaterProcessor, ParametersAndDefaults)
{
    GaterProcessor gater;
    EXPECT_EQ (gater.getName(), "Gater");
    EXPECT_EQ (gater.GetPluginType(), 22);
    EXPECT_EQ (gater.GetNumOfSteps(), 16);
    EXPECT_EQ (gater.GetMixParameter()->GetNormalisedValue(), 1.0);

    ASSERT_EQ (gater.GetNumManagedParameters(), 3);
    const char* names[] = { "Attack", "Release", "Stereo" };
    const double values[] = { 1.0, 100.0, 0.0 };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (gater.GetManagedParameter (i)->GetName(), names[i]);
        EXPECT_EQ (gater.GetManagedParameter (i)->GetValueAsDouble(), values[i]);
    }
    EXPECT_EQ (gater.GetManagedParameter (0)->GetMaximum(), 5000.0f);
    EXPECT_EQ (gater.GetManagedParameter (0)->GetSkew(), 0.3);

    // The Release is the first envelope's own, which the second shares.
    EXPECT_EQ (gater.GetManagedParameter (1), gater.GetEnvelope (0).release.get());
    EXPECT_EQ (gater.GetEnvelope (1).release.get(), gater.GetEnvelope (0).release.get());

    for (auto* pattern : { &gater.GetLeftPattern(), &gater.GetRightPattern() })
    {
        ASSERT_EQ (pattern->GetNumSteps(), 32);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ (pattern->GetStep (i), i % 8 == 0 ? 1.0f : 0.0f) << i;
    }
}

TEST (GaterProcessor, OpensOncePerBeatAtTheBlockThatCrossesIt)
{
    const double fs = 44100.0;
    for (int steps : { 8, 16, 32 })
    {
        for (int block : { 512, 1000 })
        {
            GaterProcessor gater;
            PluginPlayHead head;
            gater.setPlayHead (&head);
            gater.prepareToPlay (fs, block);
            gater.SetNumOfSteps (steps);

            Transport t;
            const int n = 22050 * 9;
            const auto out = Render (gater, Ones (n), block, &head, &t);
            const auto opened = Openings (out, 0);

            // The first block decides beat 0; each later opening lands within the block that
            // starts at or after its beat.
            ASSERT_EQ (opened.size(), 9u) << steps << " steps, blocks of " << block;
            EXPECT_LT (opened[0], block);
            for (int k = 1; k <= 8; ++k)
            {
                const int start = BlockAtOrAfter (22050.0 * k, block);
                EXPECT_GE (opened[(size_t) k], start) << k;
                EXPECT_LT (opened[(size_t) k], start + block) << k;
            }
        }
    }
}

TEST (GaterProcessor, EachBeatsFirstTwoSixteenthsPassAndTheOthersAreClosed)
{
    // The default pattern through sixteenth-note steps at 120 bpm (5512.5 samples): a beat's
    // step opens, the next closes, and the release (100 ms) is over before the third.
    GaterProcessor gater;
    PluginPlayHead head;
    gater.setPlayHead (&head);
    gater.prepareToPlay (44100.0, 512);
    Transport t;
    const auto out = Render (gater, Ones (88200 * 2), 512, &head, &t);

    const auto peaks = FxFacts::PeaksPerStep (out.getReadPointer (0), out.getNumSamples(), 88200.0 / 16.0);
    ASSERT_EQ (peaks.size(), 32u);
    for (size_t k = 0; k < peaks.size(); ++k)
    {
        if (k % 4 < 2)
            EXPECT_GT (peaks[k], 0.99) << k;
        else
            EXPECT_LT (peaks[k], 2.0e-4) << k;
    }
}

TEST (GaterProcessor, GainFollowsTheEnvelopeInDecibels)
{
    // Release 100 ms: from the open gain 1, the level falls by 1000 / (100 fs) a sample and the
    // gain is 10^((1 - level) x -80 / 20) at each block's end, ramped linearly in between.
    const double fs = 44100.0;
    const int block = 441;
    GaterProcessor gater;
    PluginPlayHead head;
    gater.setPlayHead (&head);
    gater.prepareToPlay (fs, block);

    // Blocks of 0.02 beats from beat 0.995: block 1 starts past beat 1 and opens, the gate
    // closes at the block past the next step (beat 1.25).
    Transport t;
    t.ppq = 0.995;
    const auto out = Render (gater, Ones (block * 40), block, &head, &t);

    // The gain at each block's end, ramped linearly from the previous block's: the last
    // sample of a block of n carries previous + (gain - previous) x (n - 1) / n.
    auto lastSample = [&] (double previous, double gain) { return previous + (gain - previous) * (block - 1) / block; };
    const double closedGain = std::pow (10.0, -80.0 / 20.0);

    EXPECT_NEAR (out.getSample (0, block - 1), lastSample (0.0, closedGain), 1.0e-7);
    EXPECT_NEAR (out.getSample (0, 2 * block - 1), lastSample (closedGain, 1.0), 1.0e-5);
    const int closing = (int) std::ceil ((1.25 - 0.995) / 0.02 - 1.0e-9);
    for (int b = 2; b < closing; ++b)
        EXPECT_EQ (out.getSample (0, b * block + block - 1), 1.0f) << b;

    double level = 1.0, previous = 1.0;
    for (int b = closing; b < 40; ++b)
    {
        for (int i = 0; i < block; ++i)
            level = level >= 0.0005 ? level - 1000.0 / (100.0 * fs) : 0.0;
        const double gain = std::pow (10.0, (1.0 - level) * -80.0 / 20.0);
        const double expected = lastSample (previous, gain);
        EXPECT_NEAR (out.getSample (0, b * block + block - 1), expected, 1.0e-4 * expected + 1.0e-7) << b;
        previous = gain;
    }
    EXPECT_LT (out.getSample (0, 40 * block - 1), 1.0e-3f);
}

TEST (GaterProcessor, StoppedItKeepsSteppingAtTheTempoFromWhereItWas)
{
    // 90 bpm at 48 kHz: a beat every 32000 samples. Playing for 24000 samples (three quarters
    // of a beat), then stopped: the gate keeps opening on the beats, each in the block that
    // starts at or after it: the free run starts from the last played block's start, so it
    // runs one block behind the song.
    const double fs = 48000.0;
    const int block = 448;
    GaterProcessor gater;
    PluginPlayHead head;
    gater.setPlayHead (&head);
    gater.prepareToPlay (fs, block);

    Transport t;
    t.sampleRate = fs;
    t.bpm = 90.0;
    const auto out = Render (gater, Ones (48000 * 4), block, &head, &t, [&] (int index)
    {
        if (index * block >= 24000)
        {
            t.playing = false;
            t.Apply (head);
        }
    });
    const auto opened = Openings (out, 0);

    ASSERT_EQ (opened.size(), 6u);
    EXPECT_LT (opened[0], block) << "beat 0, while playing";
    for (size_t k = 1; k < opened.size(); ++k)
    {
        const int start = BlockAtOrAfter (32000.0 * (double) k, block);
        EXPECT_GE (opened[k], start) << k;
        EXPECT_LT (opened[k], start + block) << k;
    }
}

TEST (GaterProcessor, StereoGivesTheRightChannelItsOwnPattern)
{
    GaterProcessor gater;
    PluginPlayHead head;
    gater.setPlayHead (&head);
    gater.prepareToPlay (44100.0, 512);

    // Right: openings on the off-beats (slots 4, 12, 20, 28) instead.
    auto& right = gater.GetRightPattern();
    right.ResetTo32();
    for (int s : { 4, 12, 20, 28 })
        right.SetStep (s, 1.0f);

    for (bool stereo : { false, true })
    {
        gater.GetManagedParameter (GaterProcessor::stereoIndex)->SetValue (stereo ? 1.0 : 0.0, ParameterValueObject::notifyAll);
        Transport t;
        const auto out = Render (gater, Ones (22050 * 5), 512, &head, &t);
        const auto left = Openings (out, 0), rightOpenings = Openings (out, 1);
        ASSERT_FALSE (left.empty());
        if (! stereo)
        {
            EXPECT_EQ (left, rightOpenings);
            continue;
        }
        ASSERT_FALSE (rightOpenings.empty());
        for (int at : rightOpenings)
        {
            const double beats = at / 22050.0;
            EXPECT_NEAR (beats - std::floor (beats), 0.5, 0.05) << at;
        }
    }
}

TEST (GaterProcessor, StateKeepsPatternsAndAcceptsOnlyRealStepCounts)
{
    GaterProcessor a;
    a.SetNumOfSteps (32);
    a.GetLeftPattern().SetStep (5, 0.5f);
    a.GetRightPattern().SetStep (31, 1.0f);
    a.GetManagedParameter (0)->SetValue (20.0, ParameterValueObject::notifyAll);

    const auto xml = a.CreateStateXml();
    ASSERT_NE (xml, nullptr);
    ASSERT_NE (xml->getChildByName ("leftMatrix"), nullptr);
    EXPECT_EQ (xml->getChildByName ("leftMatrix")->getDoubleAttribute ("prob5"), 0.5);
    EXPECT_EQ (xml->getChildByName ("rightMatrix")->getDoubleAttribute ("prob31"), 1.0);
    EXPECT_EQ (xml->getIntAttribute ("numOfSteps"), 32);

    GaterProcessor b;
    b.LoadStateXml (*xml);
    EXPECT_EQ (StateText (b), StateText (a));
    EXPECT_EQ (b.GetNumOfSteps(), 32);

    // Same seeds, same output.
    PluginPlayHead head;
    for (auto* g : { &a, &b })
    {
        g->setPlayHead (&head);
        g->prepareToPlay (44100.0, 512);
        g->GetLeftPattern().SetSeed (7);
    }
    Transport ta, tb;
    const auto oa = Render (a, Ones (44100), 512, &head, &ta);
    const auto ob = Render (b, Ones (44100), 512, &head, &tb);
    for (int i = 0; i < 44100; ++i)
        ASSERT_EQ (oa.getSample (0, i), ob.getSample (0, i)) << i;

    // Step counts other than 8, 16 and 32 are ignored, from a file and from the setter.
    for (int bad : { 0, 7, -16, 64 })
    {
        auto copy = std::make_unique<juce::XmlElement> (*xml);
        copy->setAttribute ("numOfSteps", bad);
        b.LoadStateXml (*copy);
        EXPECT_EQ (b.GetNumOfSteps(), 32) << bad;
        b.SetNumOfSteps (bad);
        EXPECT_EQ (b.GetNumOfSteps(), 32) << bad;
    }

    // A state without patterns closes the gate for good.
    GaterProcessor c;
    juce::XmlElement bare ("Gater");
    c.LoadStateXml (bare);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (c.GetLeftPattern().GetStep (i), 0.0f);
}

TEST (GaterProcessor, BlocksNeverAllocateAcrossTemposMetersAndTransport)
{
    GaterProcessor gater;
    PluginPlayHead head;
    gater.setPlayHead (&head);
    gater.prepareToPlay (44100.0, 1024);

    juce::AudioBuffer<float> block (2, 1024);
    juce::MidiBuffer midi;
    Transport t;
    int allocations = 0, broken = 0;
    const ScopedAllocationCounter counter;
    for (int i = 0; i < 400; ++i)
    {
        t.bpm = i % 7 == 0 ? 0.0 : 20.0 + (i * 37) % 281;
        t.numerator = i % 11 == 0 ? 0 : 1 + i % 16;
        t.playing = (i / 50) % 2 == 0;
        t.Apply (head);
        const int n = 1 + (i * 131) % 1024;
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, 0, n);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (view.getWritePointer (c), 0.5f, n);
        gater.processBlock (view, midi);
        broken += ! std::isfinite (view.getSample (0, n - 1));
        t.Advance (n);
    }
    allocations = counter.GetTotal();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (broken, 0);
}
