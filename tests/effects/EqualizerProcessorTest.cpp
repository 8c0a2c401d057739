// The filter band as a processor and the four-band equalizer: parameter names and ranges,
// values in their own units, measured band gains at two rates, the display's frequency
// argument, glides without clicks, states before preparation and band states.

#include "effects/DynFilterProcessor.h"
#include "effects/EqualizerProcessor.h"
#include "dsp/Butterworth.h"
#include "dsp/SmoothedFilterDesign.h"
#include "tests/effects/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace EffectTest;

namespace
{
// The value is in the parameter's own unit, so 1000.0 on a frequency is 1000 Hz, not a normalised
// position. The index is not checked here.
void Set (InternalPlugin& p, int index, double value)
{
    p.GetManagedParameter (index)->SetValue (value, ParameterValueObject::notifyAll);
}

enum
{
    // The order must match the equalizer's managed parameters: freq1 is 0, freq2 is 2, bw2 is 4,
    // freq3 is 5 and gain4 is 9. The first and last bands have no width entry, so a band's number
    // cannot simply be multiplied to find its index.
    freq1 = 0, gain1, freq2, gain2, bw2, freq3, gain3, bw3, freq4, gain4
};
} // namespace

TEST (DynFilterProcessor, ANewBandIsAGlidingBandPassWithoutGainOrWidth)
{
    DynFilterProcessor band;
    EXPECT_EQ (band.getName(), "DynamicFilter");
    EXPECT_EQ (band.GetPluginType(), 29);
    EXPECT_EQ (band.GetStateTagName(), "DynamicFilter");
    ASSERT_EQ (band.GetNumManagedParameters(), 3);

    const auto* freq = band.GetManagedParameter (0);
    EXPECT_EQ (freq->GetName(), "Freq");
    EXPECT_EQ (freq->GetMinimum(), 20.0f);
    EXPECT_EQ (freq->GetMaximum(), 20000.0f);
    EXPECT_EQ (freq->GetSkew(), 0.2);
    EXPECT_EQ (freq->GetUnits(), "Hz");
    EXPECT_EQ (band.GetManagedParameter (1)->GetName(), "none");
    EXPECT_EQ (band.GetManagedParameter (2)->GetName(), "none");

    // With a shelf the band's gain is the parameter in dB, its width the parameter in Hz.
    band.SetFilter (std::make_unique<Dsp::SmoothedFilterDesign<Dsp::Butterworth::Design::BandShelf<2>, 2, Dsp::DirectFormI>> (1024));
    // The same two slots that read "none" under the band-pass are read again after this call,
    // because what they mean depends on the design that was just set.
    band.UpdateParameterLabels();
    EXPECT_EQ (band.GetManagedParameter (1)->GetName(), "Gain");
    EXPECT_EQ (band.GetManagedParameter (1)->GetUnits(), "dB");
    EXPECT_EQ (band.GetManagedParameter (2)->GetName(), "BW");
    EXPECT_EQ (band.GetManagedParameter (2)->GetMaximum(), 22040.0f);

    // All three values are set before preparing, so the magnitudes below can be read at once,
    // without running audio to finish a glide.
    Set (band, 0, 1000.0);
    Set (band, 1, 12.0);
    Set (band, 2, 500.0);
    band.prepareToPlay (44100.0, 512);
    EXPECT_NEAR (Db (band.GetMagnitudeResponse (1000.0 / 22050.0)), 12.0, 0.01);
    // With a centre of 1000 Hz and a width of 500 Hz the lower edge is 1000 - 250 = 750 Hz. Half
    // is meant in decibels: 6 of the 12 dB.
    EXPECT_NEAR (Db (band.GetMagnitudeResponse (750.0 / 22050.0)), 6.0, 1.0e-3) << "half the gain at the band edge";
    // The two checks above read the computed response. This one runs a tone through the band, so
    // it also covers the audio path and gets a wider tolerance.
    EXPECT_NEAR (ToneGainDb (band, 1000.0, 44100.0, 512), 12.0, 0.05);
}

TEST (EqualizerProcessor, TenParametersAreTheBandsOwnUnderNumberedNames)
{
    EqualizerProcessor eq;
    EXPECT_EQ (eq.getName(), "Equalizer");
    EXPECT_EQ (eq.GetPluginType(), 4);
    EXPECT_FALSE (eq.hasEditor());

    struct Row { const char* name; float lo, hi; double skew; const char* units; double value; };
    const Row rows[] = {
        { "Freq 1", 20, 200, 0.2, "Hz", 100 },     { "Gain 1", -20, 20, 1, "dB", 0 },
        { "Freq 2", 100, 10000, 0.2, "Hz", 1000 }, { "Gain 2", -20, 20, 1, "dB", 0 },
        { "BW 2", 10, 22040, 1, "Hz", 500 },       { "Freq 3", 100, 10000, 0.2, "Hz", 6000 },
        { "Gain 3", -20, 20, 1, "dB", 0 },         { "BW 3", 10, 22040, 1, "Hz", 500 },
        { "Freq 4", 8000, 12000, 0.2, "Hz", 12000 }, { "Gain 4", -20, 20, 1, "dB", 0 },
    };
    ASSERT_EQ (eq.GetNumManagedParameters(), 10);
    // The row order is the parameter order, so a parameter inserted in the middle shifts every
    // later row and also breaks the index enum above.
    for (int i = 0; i < 10; ++i)
    {
        const auto* p = eq.GetManagedParameter (i);
        EXPECT_EQ (p->GetDisplayName(), rows[i].name);
        EXPECT_EQ (p->GetMinimum(), rows[i].lo) << rows[i].name;
        EXPECT_EQ (p->GetMaximum(), rows[i].hi) << rows[i].name;
        EXPECT_EQ (p->GetSkew(), rows[i].skew) << rows[i].name;
        EXPECT_EQ (p->GetUnits(), rows[i].units) << rows[i].name;
        EXPECT_NEAR (p->GetValueAsDouble(), rows[i].value, 1.0e-9) << rows[i].name;
    }

    // Shared objects: the bands hold the same parameters; the shelves keep an unexposed third.
    EXPECT_EQ (eq.GetManagedParameter (bw2), eq.GetBand (1).GetManagedParameter (2));
    // These compare pointers, not values: a copy holding the same number would fail. Bands count
    // from 0 here, so "Freq 4" is slot 0 of band 3.
    EXPECT_EQ (eq.GetManagedParameter (freq4), eq.GetBand (3).GetManagedParameter (0));
    EXPECT_EQ (eq.GetBand (0).GetManagedParameter (2)->GetName(), "none");
    // The analysers must start switched off, since showing one changes how the equalizer runs its
    // bands, as the last test here uses on purpose.
    for (int b = 0; b < 4; ++b)
        EXPECT_FALSE (eq.GetBand (b).IsAnalyserEnabled());

    // All gains at 0 dB: flat everywhere.
    for (double f : { 20.0, 100.0, 1000.0, 6000.0, 12000.0, 20000.0 })
        EXPECT_NEAR (eq.GetMagnitudeResponse (f / 22050.0), 1.0, 1.0e-9) << f;
}

TEST (EqualizerProcessor, ABandGainMeasuresAsSetAndLeavesTheRestFlat)
{
    for (double fs : { 44100.0, 48000.0 })
    {
        EqualizerProcessor eq;
        // Preparing comes before the parameters are set, so the band has to move from its flat
        // default to 6 dB while it is live. The state test below takes the opposite order.
        eq.prepareToPlay (fs, 512);
        Set (eq, freq2, 1000.0);
        Set (eq, gain2, 6.0);

        EXPECT_NEAR (ToneGainDb (eq, 1000.0, fs, 512), 6.0, 0.5) << fs;
        // 100 Hz and 10 kHz lie a decade below and above the centre, far outside the default 500
        // Hz width, so the band should leave them almost alone.
        EXPECT_NEAR (ToneGainDb (eq, 100.0, fs, 512), 0.0, 0.1) << fs;
        EXPECT_NEAR (ToneGainDb (eq, 10000.0, fs, 512), 0.0, 0.1) << fs;

        // The display passes f / (fs / 2).
        EXPECT_NEAR (Db (eq.GetMagnitudeResponse (1000.0 / (fs / 2.0))), 6.0, 0.01) << fs;
        // The rate changes the argument for the same frequency: 1000 Hz is about 0.0454 at 44.1
        // kHz and 0.0417 at 48 kHz. A fixed divisor would read the wrong place at one of the two
        // rates.
        EXPECT_NEAR (Db (eq.GetMagnitudeResponse (100.0 / (fs / 2.0))), 0.0, 0.1) << fs;
    }
}

TEST (EqualizerProcessor, AStateLoadedBeforePreparingSoundsAsItsParameters)
{
    EqualizerProcessor source;
    Set (source, freq1, 150.0);
    Set (source, gain1, -12.0);
    Set (source, freq3, 3000.0);
    Set (source, gain3, 9.0);
    Set (source, bw3, 1000.0);
    // The source is never prepared, so the state has to come from the parameters alone and cannot
    // depend on a sample rate.
    const auto xml = source.CreateStateXml();

    EqualizerProcessor eq;
    eq.LoadStateXml (*xml);
    eq.prepareToPlay (48000.0, 256);

    // From the first block on (no glide after preparing), as the parameters read.
    EXPECT_NEAR (Db (eq.GetMagnitudeResponse (3000.0 / 24000.0)), 9.0, 0.05);
    // 20 Hz is far enough below the 150 Hz corner for the low shelf to be close to its full -12
    // dB; the wider tolerance covers what is left.
    EXPECT_NEAR (Db (eq.GetMagnitudeResponse (20.0 / 24000.0)), -12.0, 0.3);
    EXPECT_NEAR (ToneGainDb (eq, 3000.0, 48000.0, 256, 256), 9.0, 0.1);
}

TEST (EqualizerProcessor, StateHoldsEveryBandAndRoundTrips)
{
    EqualizerProcessor a;
    Set (a, gain2, 4.5);
    Set (a, bw2, 2000.0);
    Set (a, freq4, 9000.0);
    a.prepareToPlay (44100.0, 512);

    const auto xml = a.CreateStateXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Equalizer");
    // The state's children count from 0, "filter0" to "filter3", although the parameter names
    // count from 1. Each one wraps exactly one element, the band's own state.
    for (int i = 0; i < 4; ++i)
    {
        const auto* child = xml->getChildByName ("filter" + juce::String (i));
        ASSERT_NE (child, nullptr) << i;
        EXPECT_EQ (child->getNumChildElements(), 1);
        EXPECT_NE (child->getChildByName ("DynamicFilter"), nullptr) << i;
    }

    EqualizerProcessor b;
    b.LoadStateXml (*xml);
    b.prepareToPlay (44100.0, 512);
    // Both were prepared with the same rate and block size, so a difference in the text can only
    // come from saving or loading.
    EXPECT_EQ (StateText (b), StateText (a));

    const auto input = Sine (8192, 1700.0, 44100.0);
    const auto oa = Render (a, input, 512);
    const auto ob = Render (b, input, 512);
    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ (oa.getSample (0, i), ob.getSample (0, i)) << i;

    // A state without band children leaves the bands as the ten parameters set them.
    auto bare = std::make_unique<juce::XmlElement> (*xml);
    // The children are removed from a copy and deleted with it; the full state stays intact.
    for (int i = 0; i < 4; ++i)
        bare->removeChildElement (bare->getChildByName ("filter" + juce::String (i)), true);
    EqualizerProcessor c;
    c.LoadStateXml (*bare);
    EXPECT_EQ (c.GetManagedParameter (gain2)->GetValueAsDouble(), 4.5);
    EXPECT_EQ (c.GetManagedParameter (freq4)->GetValueAsDouble(), 9000.0);
}

TEST (EqualizerProcessor, AFrequencySweepMakesNoClick)
{
    // No sample-to-sample step may exceed 1.1 times the steps of the same sine at the band's
    // full gain.
    const double fs = 44100.0, f = 1000.0, a = 0.5, gainDb = 6.0;
    EqualizerProcessor eq;
    eq.prepareToPlay (fs, 64);
    Set (eq, gain2, gainDb);

    // Neighbouring samples of a sine with amplitude A differ by at most 2 A sin(pi f / fs). Here 6
    // dB is a factor of 1.995, so the bound is 1.995 * 0.5 * 2 * 0.0712, about 0.142, and the test
    // accepts up to about 0.156.
    const double fullGainStep = std::pow (10.0, gainDb / 20.0) * a * 2.0 * std::sin (pi * f / fs);
    const auto input = Sine (64 * 2000, f, fs, (float) a);
    float last = 0.0f;
    double largest = 0.0;
    const auto output = Render (eq, input, 64, nullptr, nullptr, [&] (int block)
    {
        // Each 500 blocks sweep from 100 Hz up to nearly 10 kHz, passing 1000 Hz, the tone itself,
        // at block 250. Then fmod wraps and the frequency jumps straight back to 100 Hz, so the
        // 2000 blocks also test three hard jumps.
        Set (eq, freq2, 100.0 * std::pow (100.0, std::fmod (block / 500.0, 1.0)));
    });
    // The first 40 blocks, 2560 samples, are left out; they include the start of the glide from 0
    // to 6 dB.
    for (int i = 64 * 40; i < output.getNumSamples(); ++i)
    {
        largest = std::max (largest, (double) std::abs (output.getSample (0, i) - last));
        last = output.getSample (0, i);
    }
    EXPECT_LE (largest, 1.1 * fullGainStep);
}

TEST (EqualizerProcessor, OnePassOverSteadyBandsGivesWhatBandAfterBandGives)
{
    // The second equalizer shows a band's analyser, which keeps it running band after band.
    // Gains and frequencies move now and then, so that blocks start, end and run inside glides.
    EqualizerProcessor together, oneByOne;
    for (auto* eq : { &together, &oneByOne })
        eq->prepareToPlay (48000.0, 480);
    oneByOne.GetBand (2).SetAnalyserEnabled (true);

    // The fixed seed gives the same noise on each run, so a mismatch can be reproduced at the same
    // block and sample.
    juce::Random random (5);
    juce::AudioBuffer<float> a (2, 480), b (2, 480);
    juce::MidiBuffer midi;
    for (int k = 0; k < 60; ++k)
    {
        // Changes come at blocks 0, 9, 18 and so on to 54. A block lasts 10 ms, which leaves 90 ms
        // between them, with room for both moving and steady blocks.
        if (k % 9 == 0)
            for (auto* eq : { &together, &oneByOne })
            {
                Set (*eq, gain1, 3.0 + k / 9);
                // k / 4 is an integer division, so gain3 moves in whole decibels: -12 at block 0,
                // -10 at block 9 and 1 at block 54.
                Set (*eq, gain3, -12.0 + k / 4);
                Set (*eq, freq2, 200.0 + 40.0 * k);
                Set (*eq, gain4, k % 2 == 0 ? 9.0 : -6.0);
            }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i)
                a.setSample (c, i, random.nextFloat() - 0.5f);
        // Processing overwrites its buffer, so the copy must be taken before either equalizer
        // runs.
        b.makeCopyOf (a);
        together.processBlock (a, midi);
        oneByOne.processBlock (b, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "block " << k << ", channel " << c << ", sample " << i;
    }
}
