// The reverb: its core and the whole chain beside JUCE's reverb and filters, pre-delay as whole
// samples, the decay time from the energy decay curve at two rates, the cuts measured after a
// re-prepare, broken output and blocks longer than prepared.

#include "effects/EffectGain.h"
#include "effects/ReverbCore.h"
#include "effects/ReverbProcessor.h"
#include "tests/common/AllocationCounter.h"
#include "tests/effects/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace EffectTest;

namespace
{
juce::AudioBuffer<float> Impulse (int n)
{
    juce::AudioBuffer<float> b (2, n);
    b.clear();
    b.setSample (0, 0, 1.0f);
    b.setSample (1, 0, 1.0f);
    return b;
}

void Set (ReverbProcessor& r, int index, double value)
{
    r.GetManagedParameter (index)->SetValue (value, ParameterValueObject::notifyAll);
}

/** RT60 from Schroeder's backward-integrated energy: the time the curve takes from -5 to
    -25 dB, times three. */
double ReverberationTime (const float* h, int n, double fs)
{
    std::vector<double> energy ((size_t) n + 1, 0.0);
    for (int i = n - 1; i >= 0; --i)
        energy[(size_t) i] = energy[(size_t) i + 1] + (double) h[i] * h[i];

    const double total = energy[0];
    int at5 = -1, at25 = -1;
    for (int i = 0; i < n; ++i)
    {
        const double db = 10.0 * std::log10 (energy[(size_t) i] / total);
        if (at5 < 0 && db <= -5.0)
            at5 = i;
        if (at25 < 0 && db <= -25.0)
        {
            at25 = i;
            break;
        }
    }
    return at5 >= 0 && at25 > at5 ? 3.0 * (at25 - at5) / fs : 0.0;
}

// Without fused multiply-adds the same float operations in the same order give the same bits.
#if defined(__FMA__)
constexpr float sameBits = 1.0e-5f;
#else
constexpr float sameBits = 0.0f;
#endif

juce::AudioBuffer<float> Noise (int n, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (2, n);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, random.nextFloat() - 0.5f);
    return b;
}

/** The largest difference between two buffers' first two channels. */
float LargestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return largest;
}

/** The analogue-prototype Butterworth high-pass of order 2 on the pre-warped axis. */
double HighPassMagnitude (double f, double fc, double fs)
{
    const double w = std::tan (pi * f / fs) / std::tan (pi * fc / fs);
    return w * w / std::sqrt (1.0 + std::pow (w, 4.0));
}
} // namespace

TEST (ReverbProcessor, ParametersAsTabled)
{
    ReverbProcessor reverb;
    EXPECT_EQ (reverb.getName(), "Reverb");
    EXPECT_EQ (reverb.GetPluginType(), 5);
    EXPECT_FALSE (reverb.hasEditor());
    EXPECT_EQ (reverb.createEditor(), nullptr);

    struct Row { const char* name; const char* units; float lo, hi; double value, skew; };
    const Row rows[] = {
        { "Size", "", 0, 1, 0.5, 1 }, { "Damping", "", 0, 1, 0.5, 1 }, { "Width", "", 0, 1, 0.5, 1 },
        { "High Cut", "Hz", 20, 20000, 20000, 0.3 }, { "Low Cut", "Hz", 20, 20000, 20, 0.3 },
        { "Pre-Delay", "ms", 0, 500, 0, 1 },
    };
    ASSERT_EQ (reverb.GetNumManagedParameters(), 6);
    for (int i = 0; i < 6; ++i)
    {
        const auto* p = reverb.GetManagedParameter (i);
        EXPECT_EQ (p->GetName(), rows[i].name);
        EXPECT_EQ (p->GetUnits(), rows[i].units);
        EXPECT_EQ (p->GetMinimum(), rows[i].lo);
        EXPECT_EQ (p->GetMaximum(), rows[i].hi);
        EXPECT_EQ (p->GetValueAsDouble(), rows[i].value);
        EXPECT_EQ (p->GetSkew(), rows[i].skew);
    }
}

TEST (ReverbCore, ComputesWhatJucesReverbComputes)
{
    // Uneven blocks (one sample, past a stretch, past the lines' room), settings changed while
    // the glides from the last change still run, freeze and back, a reset, at four rates.
    struct Step { int block; float size, damping, width, wet, dry, freeze; bool reset; };
    const Step steps[] = {
        { 512, 0.5f, 0.5f, 1.0f, 0.33f, 0.4f, 0.0f, false }, { 1, 0.9f, 0.1f, 0.3f, 1.0f, 0.0f, 0.0f, false },
        { 3, 0.9f, 0.1f, 0.3f, 1.0f, 0.0f, 0.0f, false },    { 777, 0.2f, 0.9f, 0.0f, 0.5f, 0.5f, 0.0f, false },
        { 100, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, false },  { 4099, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, false },
        { 333, 0.7f, 0.3f, 0.6f, 0.8f, 0.1f, 1.0f, false },  { 2500, 0.7f, 0.3f, 0.6f, 0.8f, 0.1f, 0.0f, false },
        { 256, 0.4f, 0.6f, 0.5f, 1.0f, 0.0f, 0.0f, true },   { 9000, 0.4f, 0.6f, 0.5f, 1.0f, 0.0f, 0.0f, false },
    };

    for (double fs : { 44100.0, 48000.0, 96000.0, 8000.0 })
    {
        ReverbCore ours;
        juce::Reverb theirs;
        ours.SetSampleRate (fs);
        theirs.setSampleRate (fs);

        int total = 0;
        for (const auto& s : steps)
            total += s.block;
        // Loud, so that the combs' sums leave the range where any order of adding is exact.
        auto input = Noise (total, 7);
        input.applyGain (8.0f);
        auto a = input, b = input;

        int at = 0;
        for (const auto& s : steps)
        {
            juce::Reverb::Parameters p;
            p.roomSize = s.size;
            p.damping = s.damping;
            p.width = s.width;
            p.wetLevel = s.wet;
            p.dryLevel = s.dry;
            p.freezeMode = s.freeze;
            ours.SetParameters (p);
            theirs.setParameters (p);
            if (s.reset)
            {
                ours.Reset();
                theirs.reset();
            }
            ours.ProcessStereo (a.getWritePointer (0, at), a.getWritePointer (1, at), s.block);
            theirs.processStereo (b.getWritePointer (0, at), b.getWritePointer (1, at), s.block);
            at += s.block;
        }
        EXPECT_LE (LargestDifference (a, b), sameBits) << fs << " Hz";
        EXPECT_GT (b.getMagnitude (0, 0, total), 0.1f);
    }
}

TEST (ReverbProcessor, IsJucesReverbFullyWetThenItsFilters)
{
    // Size, damping, width and both cuts moved between blocks; the reference runs the core and
    // JUCE's filters one after the other on the whole block.
    const double fs = 48000.0;
    const int block = 480;
    ReverbProcessor ours;
    ours.prepareToPlay (fs, block);
    ours.DisableAnalyser();

    // The processor's core starts at its knobs' defaults, fully wet, with no glide.
    juce::Reverb core;
    juce::Reverb::Parameters start;
    start.width = 0.5f;
    start.wetLevel = 1.0f;
    start.dryLevel = 0.0f;
    core.setParameters (start);
    core.setSampleRate (fs);
    juce::IIRFilter highCuts[2], lowCuts[2];

    const auto input = Noise (block * 40, 11);
    auto expected = input;
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    juce::MidiBuffer midi;
    for (int k = 0; k < 40; ++k)
    {
        const double size = 0.3 + 0.01 * k, damping = 0.8 - 0.015 * k, width = k % 7 / 7.0;
        const double high = 20000.0 - 400.0 * k, low = 20.0 + 15.0 * k;
        Set (ours, ReverbProcessor::sizeIndex, size);
        Set (ours, ReverbProcessor::dampingIndex, damping);
        Set (ours, ReverbProcessor::widthIndex, width);
        Set (ours, ReverbProcessor::highCutIndex, high);
        Set (ours, ReverbProcessor::lowCutIndex, low);

        juce::Reverb::Parameters p;
        p.roomSize = (float) size;
        p.damping = (float) damping;
        p.width = (float) width;
        p.wetLevel = 1.0f;
        p.dryLevel = 0.0f;
        core.setParameters (p);
        for (int c = 0; c < 2; ++c)
        {
            highCuts[c].setCoefficients (juce::IIRCoefficients::makeLowPass (fs, EffectCutFrequency (high, fs)));
            lowCuts[c].setCoefficients (juce::IIRCoefficients::makeHighPass (fs, EffectCutFrequency (low, fs)));
        }

        float* l = expected.getWritePointer (0, k * block);
        float* r = expected.getWritePointer (1, k * block);
        core.processStereo (l, r, block);
        for (int c = 0; c < 2; ++c)
        {
            highCuts[c].processSamples (c == 0 ? l : r, block);
            lowCuts[c].processSamples (c == 0 ? l : r, block);
        }

        juce::AudioBuffer<float> piece (2, block);
        for (int c = 0; c < 2; ++c)
            piece.copyFrom (c, 0, input, c, k * block, block);
        ours.processBlock (piece, midi);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, k * block, piece, c, 0, block);
    }
    EXPECT_LE (LargestDifference (output, expected), sameBits);
    EXPECT_GT (expected.getMagnitude (0, 0, expected.getNumSamples()), 0.1f);
}

TEST (ReverbProcessor, PreDelayShiftsTheWholeResponseByWholeSamples)
{
    struct Case { double fs, ms; int samples; int block; };
    for (const Case c : { Case { 44100.0, 500.0, 22050, 512 }, Case { 48000.0, 100.0, 4800, 480 }, Case { 48000.0, 0.0, 0, 256 } })
    {
        ReverbProcessor plain, delayed;
        for (auto* r : { &plain, &delayed })
            r->prepareToPlay (c.fs, c.block);
        Set (delayed, ReverbProcessor::preDelayIndex, c.ms);

        const int n = c.samples + 20000;
        const auto a = Render (plain, Impulse (n), c.block);
        const auto b = Render (delayed, Impulse (n), c.block);

        for (int i = 0; i < c.samples; ++i)
            ASSERT_EQ (b.getSample (0, i), 0.0f) << c.ms << " ms, sample " << i;
        double energy = 0.0;
        for (int i = 0; i + c.samples < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                ASSERT_EQ (b.getSample (ch, i + c.samples), a.getSample (ch, i)) << c.ms << " ms, sample " << i;
                energy += (double) a.getSample (ch, i) * a.getSample (ch, i);
            }
        EXPECT_GT (energy, 1.0e-3);
    }
}

TEST (ReverbProcessor, DecayTimeIsTheSameAtEveryRate)
{
    // Damping 0: each comb of the core is a plain feedback loop of gain 0.28 x 0.5 + 0.7, and
    // a loop of D samples falls 60 dB in 3 D / (fs |log10 g|); the core's loops are 1116 to
    // 1640 samples long at 44.1 kHz, scaled with the rate.
    const double g = 0.28 * 0.5 + 0.7;
    const double shortest = 3.0 * 1116.0 / (44100.0 * -std::log10 (g));
    const double longest = 3.0 * 1640.0 / (44100.0 * -std::log10 (g));

    double times[2] {};
    int k = 0;
    for (double fs : { 44100.0, 96000.0 })
    {
        ReverbProcessor reverb;
        reverb.prepareToPlay (fs, 512);
        Set (reverb, ReverbProcessor::dampingIndex, 0.0);

        const int n = (int) (fs * 4.0);
        const auto h = Render (reverb, Impulse (n), 512);
        times[k++] = ReverberationTime (h.getReadPointer (0), n, fs);
    }

    EXPECT_GE (times[0], shortest);
    EXPECT_LE (times[0], longest);
    EXPECT_NEAR (times[1], times[0], 0.1 * times[0]);
}

TEST (ReverbProcessor, CutsKeepTheirSettingsAcrossAPrepareAndSoundAsThey)
{
    // Two reverbs with the same core, one with Low Cut 300 Hz: the ratio of their responses is
    // the low cut alone.
    ReverbProcessor cut, open;
    Set (cut, ReverbProcessor::lowCutIndex, 300.0);
    for (auto* r : { &cut, &open })
    {
        Set (*r, ReverbProcessor::sizeIndex, 0.0);
        r->prepareToPlay (44100.0, 512);
        r->prepareToPlay (48000.0, 256);
    }
    EXPECT_EQ (cut.GetManagedParameter (ReverbProcessor::lowCutIndex)->GetValueAsDouble(), 300.0);
    EXPECT_EQ (cut.GetManagedParameter (ReverbProcessor::highCutIndex)->GetValueAsDouble(), 20000.0);

    const double fs = 48000.0;
    const int n = (int) (fs * 3.0);
    const auto a = Render (cut, Impulse (n), 256);
    const auto b = Render (open, Impulse (n), 256);

    for (double f : { 60.0, 150.0, 300.0, 1000.0, 4000.0 })
    {
        const double measured = SpectrumMagnitude (a.getReadPointer (0), n, f, fs) / SpectrumMagnitude (b.getReadPointer (0), n, f, fs);
        const double expected = HighPassMagnitude (f, 300.0, fs) / HighPassMagnitude (f, 20.0, fs);
        EXPECT_NEAR (Db (measured), Db (expected), 0.05) << f << " Hz";
    }
}

TEST (ReverbProcessor, BrokenOutputSilencesTheBlockAndTheReverbRecovers)
{
    ReverbProcessor reverb;
    reverb.prepareToPlay (44100.0, 256);

    juce::MidiBuffer midi;
    auto tone = Sine (256, 440.0, 44100.0);
    reverb.processBlock (tone, midi);

    for (int channel : { 0, 1 })
    {
        auto broken = Sine (256, 440.0, 44100.0);
        broken.setSample (channel, 100, std::numeric_limits<float>::quiet_NaN());
        reverb.processBlock (broken, midi);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (broken.getSample (channel, i), 0.0f);

        auto next = Sine (256, 440.0, 44100.0);
        reverb.processBlock (next, midi);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (next.getSample (0, i)) && std::isfinite (next.getSample (1, i)));
    }
}

TEST (ReverbProcessor, LongBlocksAndLongLoadedPreDelaysStayInTheMemoryWithoutAllocating)
{
    ReverbProcessor reverb;
    reverb.prepareToPlay (44100.0, 256);

    // A file's range can ask for more than the memory holds: the delay stops short of it.
    auto* preDelay = reverb.GetManagedParameter (ReverbProcessor::preDelayIndex);
    preDelay->SetRange (0.0, 5000.0);
    preDelay->SetValue (5000.0, ParameterValueObject::notifyAll);
    EXPECT_EQ (reverb.GetPreDelaySamples (256), 22050);

    // Blocks longer than prepared run in pieces; the result equals block-size rendering.
    ReverbProcessor reference;
    reference.prepareToPlay (44100.0, 256);
    reference.GetManagedParameter (ReverbProcessor::preDelayIndex)->SetValue (20.0, ParameterValueObject::notifyAll);
    preDelay->SetValue (20.0, ParameterValueObject::notifyAll);

    const auto input = Sine (4096, 330.0, 44100.0);
    const auto expected = Render (reference, input, 256);
    auto block = input;
    juce::MidiBuffer midi;
    int allocations = 0;
    {
        const ScopedAllocationCounter counter;
        reverb.processBlock (block, midi);
        allocations = counter.GetTotal();
    }
    EXPECT_EQ (allocations, 0);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (block.getSample (1, i), expected.getSample (1, i)) << i;
}
