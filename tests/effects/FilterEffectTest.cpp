// The filter effect and the auto-wah that embeds it: the cutoff at its formula on every path,
// the glide, stability at low rates, type changes, silence gating and the wah's envelope.

#include "app/EngineGlobals.h"
#include "dsp/RBJ.h"
#include "effects/AutoWahProcessor.h"
#include "effects/FilteringAudioProcessor.h"
#include "tests/effects/fxrender/FxFacts.h"
#include "tests/effects/fxrender/FxRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

/** The cookbook low-pass, written out afresh, at f / fs. */
std::complex<double> CookbookLowPass (double fs, double f0, double q, double f)
{
    const double w0 = 2.0 * pi * f0 / fs, cw = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
    const double b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = (1 - cw) / 2, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
    const auto z1 = std::polar (1.0, -2.0 * pi * f / fs), z2 = z1 * z1;
    // The coefficients are not divided by a0, since the factor cancels in the ratio. At f = 0 both
    // z terms are 1, and numerator and denominator are both 2 - 2 cw, a gain of exactly 1.
    return (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2);
}

std::unique_ptr<FilteringAudioProcessor> MakeFilter (double rate, int block)
{
    // The engine rate is global, so it is set before the filter is built and matches the rate
    // given to prepareToPlay.
    SetEngineSampleRate (rate);
    auto filter = std::make_unique<FilteringAudioProcessor>();
    filter->prepareToPlay (rate, block);
    return filter;
}

void ProcessOnce (InternalPlugin& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
} // namespace

TEST (FilteringAudioProcessor, AFreshFilterIsALowPassAtTenKilohertzWithQOne)
{
    auto filter = MakeFilter (44100.0, 512);
    auto block = FxRender::Noise (2, 512, 0.5f, 1);
    ProcessOnce (*filter, block);

    const auto* design = filter->GetDesign();
    EXPECT_STREQ (design->getName(), "RBJ Low Pass");
    EXPECT_EQ (design->getNumChannels(), 2);
    // Freq starts half way along a linear range: 20 + 19980 * 0.5 = 10010 Hz.
    EXPECT_DOUBLE_EQ (design->getParam (1), 10010.0);
    EXPECT_NEAR (design->getParam (2), 1.0, 1e-7) << "Res 1.05 is half way, within the range's float bounds";
    // This response takes f / fs, unlike the equalizer's magnitude, which takes f / (fs / 2).
    // Mixing them up would read an octave off.
    for (double f : { 100.0, 1000.0, 8000.0, 10010.0, 15000.0 })
        EXPECT_LT (std::abs (design->response (f / 44100.0) - CookbookLowPass (44100.0, 10010.0, 1.0, f)), 1e-7) << f;
}

TEST (FilteringAudioProcessor, AtQOfOneOverRootTwoTheCutoffIsThreeDecibelsDownAfterItsGlide)
{
    FxRender::Options options;
    options.effect = "3";
    options.configure = [] (InternalPlugin& e) {
        // Res maps to Q as 2^(8r - 4). With r = 3.5 / 8 the exponent is 3.5 - 4 = -0.5, a Q of
        // about 0.7071.
        e.GetManagedParameter (1)->SetNormalisedValueWithNotification (3.5 / 8.0, ParameterValueObject::notifyAll);  // Q 2^-0.5
        e.GetManagedParameter (0)->SetValue (1000.0, ParameterValueObject::notifyAll);
    };
    const int n = 44100;
    const auto input = FxRender::Sine (2, n, 1000.0, 44100.0, 0.5f);
    const auto result = FxRender::Render (options, input);
    // Only the second half is measured, so the glide from the default cutoff is long over. A Q of
    // 1 / sqrt 2 has that same gain at the cutoff, and 20 log10 (0.7071) is -3.0103 dB.
    EXPECT_NEAR (FxFacts::GainAt (input.getReadPointer (0), result.output.getReadPointer (0), n / 2, n, 1000.0, 44100.0), -3.0103, 0.05);
    EXPECT_NEAR (FxFacts::GainAt (input.getReadPointer (1), result.output.getReadPointer (1), n / 2, n, 1000.0, 44100.0), -3.0103, 0.05);
}

TEST (FilteringAudioProcessor, ACutoffChangeGlidesOverOneHundredAndTwentyEightSamplesWithoutAStep)
{
    // With blocks of one sample the design can be read after each sample, which shows every step
    // of the glide.
    auto filter = MakeFilter (44100.0, 1);
    const auto tone = FxRender::Sine (2, 3000, 200.0, 44100.0, 0.5f);
    juce::AudioBuffer<float> one (2, 1);

    // The probe at 3 kHz lies between the old cutoff of 10010 Hz and the new one of 1000 Hz, so
    // its level has to fall clearly during the glide.
    auto level = [&] { return std::abs (filter->GetDesign()->response (3000.0 / 44100.0)); };
    int i = 0;
    for (; i < 1000; ++i)
    {
        one.copyFrom (0, 0, tone, 0, i, 1);
        one.copyFrom (1, 0, tone, 1, i, 1);
        ProcessOnce (*filter, one);
    }

    filter->GetManagedParameter (0)->SetValue (1000.0, ParameterValueObject::notifyAll);
    // The first entry is taken before any sample runs at the new setting, so it also shows a
    // design that jumps as soon as the parameter is set.
    std::vector<double> levels { level() };
    for (; i < 1300; ++i)
    {
        one.copyFrom (0, 0, tone, 0, i, 1);
        one.copyFrom (1, 0, tone, 1, i, 1);
        ProcessOnce (*filter, one);
        levels.push_back (level());
    }

    const double total = levels.back() - levels.front();
    ASSERT_GT (std::abs (total), 0.2);
    int moving = 0;
    for (size_t k = 1; k < levels.size(); ++k)
    {
        const double step = levels[k] - levels[k - 1];
        // 128 equal steps would each be under a hundredth of the total. A tenth leaves room for an
        // uneven curve but still catches a jump.
        EXPECT_LT (std::abs (step), std::abs (total) / 10.0) << "sample " << k;
        moving += step != 0.0 ? 1 : 0;
    }
    // 300 samples are recorded after the change, so an exact count also shows that the response
    // stands still for the remaining 172.
    EXPECT_EQ (moving, 128);
}

TEST (FilteringAudioProcessor, EveryPathSetsTheSameCutoffKeptBelowTheNyquistLimit)
{
    for (double rate : { 32000.0, 22050.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        for (int type = 1; type <= 9; ++type)
        {
            FxRender::Options options;
            options.effect = "3";
            options.sampleRate = rate;
            options.blockPattern = { 333 };
            options.configure = [type] (InternalPlugin& e) {
                dynamic_cast<FilteringAudioProcessor&> (e).SetFilterType (type);
                e.GetManagedParameter (0)->SetNormalisedValueWithNotification (1.0, ParameterValueObject::notifyAll);
                e.GetManagedParameter (1)->SetNormalisedValueWithNotification (1.0, ParameterValueObject::notifyAll);
            };
            auto filter = FxRender::CreateEffect ("3");
            const auto result = FxRender::Render (*filter, options, FxRender::Noise (2, (int) rate, 0.7f, type));
            EXPECT_EQ (FxFacts::NonFinite (result.output), 0) << type;
            EXPECT_LT (FxFacts::Peak (result.output.getReadPointer (0), (int) rate), 100.0) << type;

            auto& f = dynamic_cast<FilteringAudioProcessor&> (*filter);
            // At full Freq the formula gives 19800.2 Hz. The limit of 0.45 times the rate is 14400
            // Hz at 32 kHz and 9922.5 Hz at 22.05 kHz, where it wins, but 19845 Hz at 44.1 kHz,
            // where the formula stands.
            const double expected = juce::jmin (20.0 + 19980.0 * 0.99, 0.45 * rate);
            EXPECT_NEAR (f.GetDesign()->getParam (1), expected, 1e-6) << type;

            // A type change and a state load set the same cutoff.
            f.SetFilterType (type == 9 ? 1 : type + 1);
            EXPECT_NEAR (f.GetDesign()->getParam (1), expected, 1e-6) << type;
            // The filter loads its own state, so the cutoff has to come out of the load unchanged,
            // limit included.
            f.LoadStateXml (*f.CreateStateXml());
            EXPECT_NEAR (f.GetDesign()->getParam (1), expected, 1e-6) << type;
        }
    }
}

TEST (FilteringAudioProcessor, ATypeChangeKeepsFrequencyAndRateAndMapsResToTheNewControl)
{
    auto filter = MakeFilter (48000.0, 256);
    filter->GetManagedParameter (0)->SetValue (3000.0, ParameterValueObject::notifyAll);
    filter->GetManagedParameter (1)->SetNormalisedValueWithNotification (0.75, ParameterValueObject::notifyAll);
    // No block has been processed yet: a parameter change reaches the design at once. The exponent
    // is 6 - 4 = 2, a Q of 4.
    EXPECT_NEAR (filter->GetDesign()->getParam (2), std::pow (2.0, 8.0 * 0.75 - 4.0), 1e-7);

    filter->SetFilterType (6);
    const auto* shelf = filter->GetDesign();
    EXPECT_STREQ (shelf->getName(), "RBJ Low Shelf");
    EXPECT_EQ (filter->GetFilterType(), 6);
    EXPECT_DOUBLE_EQ (shelf->getParam (0), 48000.0);
    EXPECT_NEAR (shelf->getParam (1), 3000.0, 1e-9);
    // For a shelf the same Res position is read as a gain from -24 to 24 dB, so 0.75 becomes 12
    // dB. The position is kept, not the Q of 4.
    EXPECT_NEAR (shelf->getParam (2), -24.0 + 48.0 * 0.75, 1e-7);
    EXPECT_DOUBLE_EQ (shelf->getParam (3), 1.0) << "the slope takes its default";

    filter->SetFilterType (8);
    EXPECT_STREQ (filter->GetDesign()->getName(), "RBJ Band Shelf");
    EXPECT_DOUBLE_EQ (filter->GetDesign()->getParam (3), 1.0) << "a bandwidth the shelf did not have";

    // A number outside the table is kept, and so is the design.
    filter->SetFilterType (12);
    // The stored type and the active design can therefore differ: code that needs the running
    // filter has to ask the design, not the number.
    EXPECT_EQ (filter->GetFilterType(), 12);
    EXPECT_STREQ (filter->GetDesign()->getName(), "RBJ Band Shelf");
}

TEST (FilteringAudioProcessor, TheLfoSweepsBelowTheFrequencyAndNeverUnderTwentyHertz)
{
    auto filter = MakeFilter (44100.0, 512);
    auto& lfo = filter->GetLFO();
    lfo.GetWaveGenerator().SetWaveType (WaveGenerator::square);
    filter->GetManagedParameter (3)->SetValue (100.0, ParameterValueObject::notifyAll);

    // The noise is loud enough to keep the filter out of its silence gate, which would also stop
    // the LFO.
    auto block = FxRender::Noise (2, 512, 0.5f, 4);
    ProcessOnce (*filter, block);
    // 0.5 - 0.3 leaves 0.2 of the range, 4016 Hz.
    EXPECT_NEAR (filter->GetCutoff(), 20.0 + 19980.0 * 0.2, 1e-6) << "Freq at 0.5 lowered by 0.3";

    filter->GetManagedParameter (0)->SetNormalisedValueWithNotification (0.1, ParameterValueObject::notifyAll);
    ProcessOnce (*filter, block);
    // 0.1 - 0.3 is below zero, so the position is held at 0 and the cutoff at the bottom of the
    // range.
    EXPECT_DOUBLE_EQ (filter->GetCutoff(), 20.0);

    // The external modulation adds half of itself.
    filter->GetManagedParameter (3)->SetValue (0.0, ParameterValueObject::notifyAll);
    // The LFO depth is back at 0 here, so that the modulation is the only thing moving the cutoff:
    // 0.1 + 0.4 / 2 = 0.3, or 6014 Hz.
    filter->SetModulation (0.4f);
    ProcessOnce (*filter, block);
    EXPECT_NEAR (filter->GetDesign()->getParam (1), 20.0 + 19980.0 * (0.1 + 0.2), 1e-3);
}

TEST (FilteringAudioProcessor, AfterASecondOfSilenceBlocksPassUntouched)
{
    auto filter = MakeFilter (44100.0, 512);
    auto loud = FxRender::Noise (2, 512, 0.5f, 9);
    ProcessOnce (*filter, loud);

    // The level is about -90 dB but not zero, so a block that was filtered or cleared would differ
    // from its input.
    auto quiet = FxRender::Noise (2, 512, 0.00003f, 10);
    // 87 * 512 = 44544 samples, just over the 44100 of one second. Each pass works on a fresh
    // copy, because processing overwrites the buffer.
    for (int i = 0; i < 87; ++i)   // a little over one second
    {
        auto copy = quiet;
        ProcessOnce (*filter, copy);
    }

    // The phase is taken once the gate should have closed; an LFO that still ran would have moved
    // it by the next block.
    const double phase = filter->GetLFO().GetWaveGenerator().GetPhase();
    auto copy = quiet;
    ProcessOnce (*filter, copy);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (copy.getSample (c, i), quiet.getSample (c, i));
    EXPECT_EQ (filter->GetLFO().GetWaveGenerator().GetPhase(), phase) << "nothing else runs either";
}

TEST (AutoWahProcessor, SilenceSettlesTheCutoffAtBaseAndStrengthZeroHoldsItThere)
{
    auto input = FxRender::Noise (2, 44100 * 3, 0.6f, 12);
    // One second of noise is followed by two of silence, time enough for the envelope to fall
    // back.
    for (int c = 0; c < 2; ++c)
        input.clear (c, 44100, 2 * 44100);

    double highest = 0.0;
    FxRender::Options options;
    options.effect = "20";
    options.configure = [] (InternalPlugin& e) { e.GetManagedParameter (6)->SetValue (1000.0, ParameterValueObject::notifyAll); };
    // The callback runs before a block, so it sees the cutoff left by the one before; at block 0
    // there is none yet.
    options.beforeBlock = [&highest] (InternalPlugin& e, int block) {
        if (block > 0)   // what the previous block set
            highest = std::max (highest, dynamic_cast<AutoWahProcessor&> (e).GetFilter().GetManagedParameter (0)->GetValueAsDouble());
    };
    // The wah is created here and not by the render call, so that its filter can be examined
    // afterwards.
    auto wah = FxRender::CreateEffect ("20");
    FxRender::Render (*wah, options, input);

    // The base has its own range of 20 to 15000 Hz and keeps its relative position in the filter's
    // 20 to 20000 Hz. 1000 Hz is 980 / 14980 = 0.0654 of the way, which gives about 1327 Hz and
    // not 1000.
    const double base = 20.0 + 19980.0 * (1000.0 - 20.0) / (15000.0 - 20.0);
    auto& filter = dynamic_cast<AutoWahProcessor&> (*wah).GetFilter();
    EXPECT_GT (highest, 5000.0) << "the noise opened it";
    EXPECT_NEAR (filter.GetManagedParameter (0)->GetValueAsDouble(), base, 0.5);
    EXPECT_NEAR (filter.GetDesign()->getParam (1), base, 0.5);

    // The callback still writes to this variable, so the first run's peak has to be cleared before
    // the second.
    highest = 0.0;
    options.configure = [] (InternalPlugin& e) {
        e.GetManagedParameter (6)->SetValue (1000.0, ParameterValueObject::notifyAll);
        e.GetManagedParameter (7)->SetValue (0.0, ParameterValueObject::notifyAll);
    };
    FxRender::Render (options, input);
    // Since this is the highest value seen, it shows that the noise never opened the filter by
    // more than half a hertz.
    EXPECT_NEAR (highest, base, 0.5);
}

TEST (AutoWahProcessor, AStateLoadedBeforePreparingRunsWithItsOwnTimes)
{
    SetEngineSampleRate (48000.0);
    AutoWahProcessor wah;
    auto tree = juce::ValueTree::fromXml (*wah.CreateStateXml());
    // The times are edited in the saved state and not set on a processor, so they can reach the
    // second wah only by loading.
    tree.getChildWithName ("EnvelopeFollower").getChildWithName ("Attack").setProperty ("value", 10.0, nullptr);
    tree.getChildWithName ("EnvelopeFollower").getChildWithName ("Release").setProperty ("value", 500.0, nullptr);

    AutoWahProcessor loaded;
    loaded.LoadStateXml (*tree.createXml());
    // Preparing after the load must combine the loaded times with this rate. Coefficients left
    // from the defaults or from another rate would fail the exact comparisons below.
    loaded.prepareToPlay (48000.0, 256);
    EXPECT_DOUBLE_EQ (loaded.GetFollower().GetAttackCoefficient(), EnvFollowerProcessor::Coefficient (48000.0, 10.0));
    EXPECT_DOUBLE_EQ (loaded.GetFollower().GetReleaseCoefficient(), EnvFollowerProcessor::Coefficient (48000.0, 500.0));
}
