// The delay: echo positions and levels against the tempo from the play head, the pan and gain
// laws and independently computed cut filters, tempo sync and its unit conversion, rings
// too short for a bar, linking, the state and the audio side's allocations.

#include "effects/DelayProcessor.h"
#include "effects/EffectRegistration.h"
#include "plugins/InternalPluginFactory.h"
#include "tests/common/AllocationCounter.h"
#include "tests/effects/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace EffectTest;

namespace
{
/** A second-order Butterworth section by the bilinear transform with a pre-warped edge. */
struct Section
{
    // The coefficients are already divided by a0, so Process needs no division; a1 and a2 are
    // subtracted there.
    double b0, b1, b2, a1, a2;
    // The last two inputs and outputs. They start at zero, so a new section begins at rest.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    // The tangent undoes the frequency warping of the bilinear transform, so the response is 3 dB
    // down right at fc. That needs fc below fs / 2; 20 kHz still fits at 44.1 kHz.
    static Section Make (bool highPass, double fc, double fs)
    {
        const double k = std::tan (pi * fc / fs), q = 1.0 / std::sqrt (2.0);
        const double norm = 1.0 / (1.0 + k / q + k * k);
        Section s {};
        s.b0 = highPass ? norm : k * k * norm;
        // The sign of b1 puts the double zero at 0 Hz for the high-pass and at fs / 2 for the
        // low-pass, which leaves unity gain at the opposite end of the spectrum.
        s.b1 = highPass ? -2.0 * s.b0 : 2.0 * s.b0;
        s.b2 = s.b0;
        s.a1 = 2.0 * (k * k - 1.0) * norm;
        s.a2 = (1.0 - k / q + k * k) * norm;
        return s;
    }

    double Process (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older values must move first; storing x in x1 before x2 has taken the old x1 would
        // lose a sample of history.
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
};

/** The impulse response of the default cuts (20 Hz high-pass, then 20 kHz low-pass). */
std::vector<double> CutResponse (int n, double fs, double lowCut = 20.0, double highCut = 20000.0)
{
    // Both sections are created per call, so no filter state carries over from one response to the
    // next.
    auto hp = Section::Make (true, lowCut, fs), lp = Section::Make (false, highCut, fs);
    std::vector<double> h ((size_t) n);
    for (int i = 0; i < n; ++i)
        h[(size_t) i] = lp.Process (hp.Process (i == 0 ? 1.0 : 0.0));
    return h;
}

// With a single 1.0 in one channel and silence elsewhere, an echo is the impulse response itself
// and can be compared with CutResponse sample by sample.
juce::AudioBuffer<float> Impulse (int n, int channel = 0)
{
    juce::AudioBuffer<float> b (2, n);
    b.clear();
    b.setSample (channel, 0, 1.0f);
    return b;
}

void Set (InternalPlugin& p, int index, double value)
{
    p.GetManagedParameter (index)->SetValue (value, ParameterValueObject::notifyAll);
}

/** The first sample where the output differs from the input (the delay adds only echoes). */
int FirstEcho (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in)
{
    const int n = out.getNumSamples();
    const auto onsets = FxFacts::EchoOnsets (in.getReadPointer (0), out.getReadPointer (0), n, 0.0, n);
    // The -1 stands for no echo. It also guards front(), which is undefined on an empty vector,
    // and fails any comparison with a positive delay.
    return onsets.empty() ? -1 : onsets.front();
}

// Goes through the registry and the factory instead of the constructor. The result is null when
// the created plugin is not a DelayProcessor. Callers declare the head before the delay, so the
// head is destroyed after it.
std::unique_ptr<DelayProcessor> NewDelay (PluginPlayHead& head)
{
    RegisterEffectPlugins();
    auto plugin = CreateInternalPlugin (2, &head, false);
    return std::unique_ptr<DelayProcessor> (dynamic_cast<DelayProcessor*> (plugin.release()));
}
} // namespace

TEST (DelayProcessor, ParametersAsTabled)
{
    DelayProcessor delay;
    ASSERT_EQ (delay.GetNumManagedParameters(), 12);
    const char* names[] = { "Gain 1", "Feedback1", "Rate1", "Pan1", "Low Cut1", "High Cut1",
                            "Gain 2", "Feedback2", "Rate2", "Pan2", "Low Cut2", "High Cut2" };
    const double values[] = { -10, 20, 0.5, 0, 20, 20000 };
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (delay.GetManagedParameter (i)->GetName(), names[i]);
        EXPECT_EQ (delay.GetManagedParameter (i)->GetValueAsDouble(), values[i % 6]) << names[i];
    }
    const auto* rate = delay.GetManagedParameter (2);
    EXPECT_EQ (rate->GetUnits(), "meas");
    EXPECT_EQ (rate->GetQIndex(), 3);
    EXPECT_EQ (rate->GetSecondaryUnits(), "1/");
    // 1/64 of a measure has an exact float value, so the equality check is sound.
    EXPECT_EQ (rate->GetMinimum(), 0.015625f);
    EXPECT_EQ (rate->GetMaximum(), 1.0f);
    EXPECT_EQ (delay.GetManagedParameter (4)->GetSkew(), 0.3);
    EXPECT_EQ (rate->GetSkew(), 0.4);
    EXPECT_TRUE (delay.GetTempoSync());
    EXPECT_FALSE (delay.IsLinking());
}

TEST (DelayProcessor, ANewDelayEchoesAtItsRateWithItsGainPanAndCuts)
{
    // 120 bpm in 4/4: half a measure is 44100 samples, a measure 88200. Both lines carry the
    // same settings, so each echo is twice a line's: gain -10 dB, pan -3 dB each side, the two
    // input channels summed, then the cuts; the second echo is the first times Feedback 20 %.
    const double fs = 44100.0;
    // -10 dB and -3 dB make a factor of about 0.224 per line. With both lines the first echo is
    // about 0.448 times the cut response and the second about 0.090 times.
    const double level = std::pow (10.0, -10.0 / 20.0) * std::pow (10.0, -3.0 / 20.0);
    const auto h = CutResponse (400, fs);

    for (double measures : { 0.5, 1.0 })
    {
        PluginPlayHead head;
        auto delay = NewDelay (head);
        ASSERT_NE (delay, nullptr);
        // Both rates have to change together. With only one set to a full measure, the other line
        // would still echo at sample 44100 and the doubled level would not hold.
        Set (*delay, 2, measures);
        Set (*delay, 8, measures);

        const int d = (int) (measures * 88200.0);
        // Leaves room for the second echo and the 400 samples checked after it, but ends before a
        // third echo at 3 * d.
        const auto in = Impulse (2 * d + 1000);
        Transport t;
        const auto out = Render (*delay, in, 512, &head, &t);

        const auto echoes = FxFacts::EchoOnsets (in.getReadPointer (0), out.getReadPointer (0), out.getNumSamples(), 1.0e-3, 2000);
        EXPECT_EQ (echoes, std::vector<int> ({ d, 2 * d })) << measures;
        EXPECT_EQ (FirstEcho (out, in), d) << measures;
        for (int echo = 1; echo <= 2; ++echo)
            for (int k = 0; k < 400; ++k)
            {
                // Both echoes are compared with the same h, so the cuts shape an echo once. If
                // they sat inside the feedback path, the second echo would need h convolved with
                // itself.
                const double expected = 2.0 * level * std::pow (0.2, echo - 1) * h[(size_t) k];
                for (int c = 0; c < 2; ++c)
                    ASSERT_NEAR (out.getSample (c, echo * d + k), expected, 1.0e-5) << measures << " echo " << echo << " " << k;
            }
    }
}

TEST (DelayProcessor, PanPlacesTheEchoAndTheCutsFollowTheirKnobsAcrossAPrepare)
{
    // One line hard left, the other off to the right at -40 dB; a Low Cut of 300 Hz set before
    // preparing at 48 kHz shapes the echo there.
    PluginPlayHead head;
    DelayProcessor delay;
    delay.setPlayHead (&head);
    delay.prepareToPlay (44100.0, 256);
    Set (delay, 0, 0.0);       // Gain 1
    Set (delay, 3, -100.0);    // Pan 1
    Set (delay, 4, 300.0);     // Low Cut 1
    Set (delay, 6, -40.0);     // Gain 2
    Set (delay, 9, 100.0);     // Pan 2
    Set (delay, 7, 0.0);       // Feedback 2
    Set (delay, 1, 0.0);       // Feedback 1
    // The second preparation is the point of the test: the knobs were set at 44.1 kHz, so
    // coefficients that were not recomputed would put the 300 Hz edge at about 327 Hz.
    delay.prepareToPlay (48000.0, 256);
    EXPECT_EQ (delay.GetManagedParameter (4)->GetValueAsDouble(), 300.0);

    Transport t;
    t.sampleRate = 48000.0;
    // Half a measure at 120 bpm lasts one second, hence 48000 samples at this rate.
    const int d = 48000;
    const auto in = Impulse (d + 600, 1);
    const auto out = Render (delay, in, 256, &head, &t);

    const auto h1 = CutResponse (500, 48000.0, 300.0);
    const auto h2 = CutResponse (500, 48000.0);
    const double far = std::pow (10.0, -24.0 / 20.0), g2 = std::pow (10.0, -40.0 / 20.0);
    for (int k = 0; k < 500; ++k)
    {
        ASSERT_NEAR (out.getSample (0, d + k), h1[(size_t) k] + g2 * far * h2[(size_t) k], 1.0e-6) << k;
        ASSERT_NEAR (out.getSample (1, d + k), far * h1[(size_t) k] + g2 * h2[(size_t) k], 1.0e-6) << k;
    }
}

TEST (DelayProcessor, TempoSyncOffTurnsMeasuresIntoSecondsAndBack)
{
    DelayProcessor delay;
    auto* rate = delay.GetManagedParameter (2);
    delay.SetTempoSync (false);
    EXPECT_FALSE (delay.GetTempoSync());
    EXPECT_EQ (rate->GetUnits(), "sec");
    // The default 0.5 measure becomes 1 s: with no play head set, the conversion takes a bar as 2
    // s, which is 4/4 at 120 bpm.
    EXPECT_DOUBLE_EQ (rate->GetValueAsDouble(), 1.0);
    EXPECT_EQ (rate->GetMinimum(), 0.1f);
    EXPECT_EQ (rate->GetMaximum(), 10.0f);
    EXPECT_EQ (rate->GetQIndex(), 0);

    // In seconds the echo no longer follows the tempo.
    PluginPlayHead head;
    head.SetTempo (90.0);
    delay.setPlayHead (&head);
    delay.prepareToPlay (44100.0, 512);
    rate->SetValue (0.75, ParameterValueObject::notifyAll);
    // The product of 44100 and 0.001 is taken in float on purpose, since EXPECT_DOUBLE_EQ allows
    // only a few units in the last place and a double product would round differently. 750 ms
    // gives about 33075 samples.
    EXPECT_DOUBLE_EQ (delay.GetDelaySamples (0), (double) (44100.0f * 0.001f) * 750.0);

    delay.SetTempoSync (true);
    EXPECT_EQ (rate->GetUnits(), "meas");
    // The head stands at 90 bpm, where a bar lasts 2.667 s and 0.75 s would be 0.28125. The
    // expected 0.375 is 0.75 / 2, so the conversion keeps to 120 bpm here; no block has run since
    // the tempo was set.
    EXPECT_DOUBLE_EQ (rate->GetValueAsDouble(), 0.375) << "0.75 s at 120 bpm, a dotted quarter of a bar";
}

TEST (DelayProcessor, BarsLongerThanTheRingStopABlockShortOfIt)
{
    // One measure at 20 bpm in 4/4, or 12/8 at 60 bpm, lasts 12 s; the ring holds 11 s.
    struct Case { double bpm; int numerator; };
    // Both cases reach 12 s in different ways: 4 beats of 3 s, and 12 beats of 1 s.
    for (const Case c : { Case { 20.0, 4 }, Case { 60.0, 12 } })
    {
        PluginPlayHead head;
        auto delay = NewDelay (head);
        Set (*delay, 2, 1.0);
        Set (*delay, 8, 1.0);

        Transport t;
        t.bpm = c.bpm;
        t.numerator = c.numerator;
        t.denominator = c.numerator == 12 ? 8 : 4;
        // 11 s is 485100 samples, and one block of 512 less leaves 484588 as the longest reachable
        // delay.
        const int longest = (int) (44100.0 * 11.0) - 512;
        const auto in = Impulse (longest + 2048);
        const auto out = Render (*delay, in, 512, &head, &t);
        // GetDelaySamples still reports the requested 12 s; the limit shows only in where the echo
        // lands.
        EXPECT_DOUBLE_EQ (delay->GetDelaySamples (0), (double) (44100.0f * 0.001f) * 12000.0);
        EXPECT_EQ (FirstEcho (out, in), longest) << c.bpm;
    }
}

TEST (DelayProcessor, WithoutTempoAndForShortRatesTheEchoIsOneBlockLate)
{
    // 441 is not a power of two, so a delay rounded to such a size would be noticed.
    for (int block : { 256, 441 })
    {
        // No play head at all; then a tempo of 0; then a rate shorter than a block.
        DelayProcessor alone;
        alone.prepareToPlay (44100.0, block);
        const auto in = Impulse (4 * block);
        EXPECT_EQ (FirstEcho (Render (alone, in, block), in), block);

        PluginPlayHead head;
        auto still = NewDelay (head);
        still->prepareToPlay (44100.0, block);
        Transport t;
        // A tempo of 0 gives a bar no finite length, and the delay must fall back to one block.
        t.bpm = 0.0;
        EXPECT_EQ (FirstEcho (Render (*still, in, block, &head, &t), in), block);

    }

    // 1/64 of a bar at 300 bpm is 551 samples: blocks of 1024 echo it a block late.
    PluginPlayHead head;
    auto quick = NewDelay (head);
    quick->prepareToPlay (44100.0, 1024);
    // A bar lasts 0.8 s at 300 bpm, and 1/64 of it 12.5 ms. Both lines are set, as either one
    // alone at the default rate would leave half the case untested.
    Set (*quick, 2, 0.015625);
    Set (*quick, 8, 0.015625);
    Transport fast;
    fast.bpm = 300.0;
    const auto in = Impulse (4096);
    EXPECT_EQ (FirstEcho (Render (*quick, in, 1024, &head, &fast), in), 1024);
}

TEST (DelayProcessor, ATempoChangeMovesTheEchoAtTheNextBlock)
{
    PluginPlayHead head;
    auto delay = NewDelay (head);
    Transport t;
    const auto in = Impulse (44100);
    Render (*delay, in, 512, &head, &t);
    EXPECT_DOUBLE_EQ (delay->GetDelaySamples (0), (double) (44100.0f * 0.001f) * 1000.0);

    t.bpm = 100.0;
    // A single block is enough for the new tempo: half a bar grows from 1000 ms to 1200 ms.
    Render (*delay, Impulse (512), 512, &head, &t);
    EXPECT_DOUBLE_EQ (delay->GetDelaySamples (0), (double) (44100.0f * 0.001f) * 1200.0);

    // A meter change alone waits for the next Rate change.
    t.numerator = 3;
    Render (*delay, Impulse (512), 512, &head, &t);
    // In 3/4 at 100 bpm half a bar would be 900 ms, so 1200 ms shows that the old meter is still
    // in use.
    EXPECT_DOUBLE_EQ (delay->GetDelaySamples (1), (double) (44100.0f * 0.001f) * 1200.0);
    Set (*delay, 8, 0.5);
    // This is the call that changes the value, as the rate already stood at 0.5. A third of the
    // 1.8 s bar in 3/4 is 600 ms; the old 4/4 bar of 2.4 s would give 800 ms.
    Set (*delay, 8, 1.0 / 3.0);
    EXPECT_NEAR (delay->GetDelaySamples (1), (double) (44100.0f * 0.001f) * 600.0, 1.0e-6);
}

TEST (DelayProcessor, LinkingCopiesLineOneAndKeepsPansApart)
{
    PluginPlayHead head;
    auto delay = NewDelay (head);
    Set (*delay, 0, -5.0);
    Set (*delay, 1, 55.0);
    Set (*delay, 5, 8000.0);
    delay->SetLinking (true);
    EXPECT_TRUE (delay->IsLinking());
    EXPECT_EQ (delay->GetManagedParameter (6)->GetValueAsDouble(), -5.0);
    EXPECT_EQ (delay->GetManagedParameter (7)->GetValueAsDouble(), 55.0);
    EXPECT_EQ (delay->GetManagedParameter (11)->GetValueAsDouble(), 8000.0);
    // Pan is the exception to the copying: switching linking on spreads the two lines to hard left
    // and hard right.
    EXPECT_EQ (delay->GetManagedParameter (3)->GetValueAsDouble(), -100.0);
    EXPECT_EQ (delay->GetManagedParameter (9)->GetValueAsDouble(), 100.0);

    Set (*delay, 7, 70.0);
    EXPECT_EQ (delay->GetManagedParameter (1)->GetValueAsDouble(), 70.0);
    Set (*delay, 9, 20.0);
    EXPECT_EQ (delay->GetManagedParameter (3)->GetValueAsDouble(), -100.0);

    delay->SetLinking (false);
    Set (*delay, 7, 10.0);
    EXPECT_EQ (delay->GetManagedParameter (1)->GetValueAsDouble(), 70.0);
}

TEST (DelayProcessor, StateKeepsQuantizeAndLinkingAndRatesInTheirUnits)
{
    PluginPlayHead head;
    auto a = NewDelay (head);
    // Sync goes off before the rate is set, so 0.3 means seconds and is not converted.
    a->SetTempoSync (false);
    Set (*a, 2, 0.3);
    a->SetLinking (true);
    Set (*a, 4, 150.0);

    const auto xml = a->CreateStateXml();
    ASSERT_NE (xml, nullptr);
    // The fallback of true makes a missing attribute fail the check; the next line gets the same
    // effect from the default fallback of false.
    EXPECT_FALSE (xml->getBoolAttribute ("Quantize", true));
    EXPECT_TRUE (xml->getBoolAttribute ("linking"));

    auto b = NewDelay (head);
    b->LoadStateXml (*xml);
    EXPECT_FALSE (b->GetTempoSync());
    EXPECT_TRUE (b->IsLinking());
    EXPECT_EQ (b->GetManagedParameter (2)->GetUnits(), "sec");
    // Guards the order of loading. If the rate were restored first and the units switched
    // afterwards, 0.3 would be taken as measures and converted to 0.6 s.
    EXPECT_DOUBLE_EQ (b->GetManagedParameter (2)->GetValueAsDouble(), 0.3);
    EXPECT_EQ (StateText (*b), StateText (*a));

    // One second of input covers three echoes at 0.3 s, so the exact comparison includes the
    // restored rate and feedback and not just the dry signal.
    const auto in = Sine (44100, 440.0, 44100.0);
    Transport ta, tb;
    const auto oa = Render (*a, in, 512, &head, &ta);
    const auto ob = Render (*b, in, 512, &head, &tb);
    for (int i = 0; i < 44100; ++i)
        ASSERT_EQ (oa.getSample (0, i), ob.getSample (0, i)) << i;
}

TEST (DelayProcessor, ABrokenOutputClearsTheRingsAndTheBlock)
{
    PluginPlayHead head;
    auto delay = NewDelay (head);
    Transport t;
    // Half a second of sine is shorter than the default delay of one second, so the rings are left
    // holding sound that has not been heard yet.
    Render (*delay, Sine (22050, 300.0, 44100.0), 512, &head, &t);

    auto broken = Sine (512, 300.0, 44100.0);
    broken.setSample (1, 7, std::numeric_limits<float>::infinity());
    t.Apply (head);
    juce::MidiBuffer midi;
    delay->processBlock (broken, midi);
    // The infinity sits at sample 7 of the right channel, but the whole left channel must be zero
    // too, including the samples before it.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (broken.getSample (0, i), 0.0f);

    // Two seconds outlast the one-second delay, so anything left in the rings would come out
    // within this buffer.
    juce::AudioBuffer<float> silence (2, 44100 * 2);
    silence.clear();
    const auto out = Render (*delay, silence, 512, &head, &t);
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << "the delay restarts silent, " << i;
}

TEST (DelayProcessor, BlocksNeverAllocateAcrossTemposMetersTransportAndBlockSizes)
{
    PluginPlayHead head;
    auto delay = NewDelay (head);
    // Prepared for the largest block used below, as buffers may only be sized here and not while
    // blocks run.
    delay->prepareToPlay (44100.0, 1024);

    juce::AudioBuffer<float> block (2, 1024);
    juce::MidiBuffer midi;
    Transport t;
    // Failures are counted and checked after the loop, because a failing expectation inside it
    // would allocate and spoil the count.
    int broken = 0;
    const ScopedAllocationCounter counter;
    for (int i = 0; i < 300; ++i)
    {
        // Runs through tempos from 20 to 300 bpm, including slow ones whose bars do not fit the
        // ring.
        t.bpm = 20.0 + (i * 37) % 281;
        t.numerator = 1 + i % 16;
        t.playing = (i / 40) % 2 == 0;
        t.Apply (head);
        // Block lengths vary from 1 to 1024. As 131 is odd, none repeats within the 300 blocks.
        const int n = 1 + (i * 131) % 1024;
        // The view refers to the memory of block and owns none, so building it inside the counted
        // loop costs no allocation.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, 0, n);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (view.getWritePointer (c), 0.25f, n);
        delay->processBlock (view, midi);
        broken += ! std::isfinite (view.getSample (1, n - 1));
        t.Advance (n);
    }
    EXPECT_EQ (counter.GetTotal(), 0);
    EXPECT_EQ (broken, 0);
}
