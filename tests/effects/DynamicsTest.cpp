// The compressor and the limiter: the whole compressor against its stages worked out sample by
// sample, the gain computer's slope whatever the detector's scale, unity below the threshold,
// the lookahead as a reported and measured delay that the detector sees ahead by, the make-up
// fade-in, loaded limits and the drawn curve.

#include "effects/CompressorAP.h"
#include "effects/LimiterProcessor.h"
#include "tests/common/TestSupport.h"
#include "tests/effects/fxrender/FxFacts.h"
#include "tests/effects/fxrender/FxRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace
{
/** The output level of a steady 1 kHz tone over the last second of three, in dB. */
double SteadyLevel (const FxRender::Options& options, float amplitude)
{
    // Only the last of the three seconds is measured. With a 300 ms attack, the first two leave
    // about e^-6.7, or 0.1 %, of the starting error, and 44100 samples hold exactly 1000 cycles of
    // the tone, so no partial cycle skews the RMS.
    const int n = 3 * 44100;
    const auto result = FxRender::Render (options, FxRender::Sine (2, n, 1000.0, 44100.0, amplitude));
    return 20.0 * std::log10 (FxFacts::Rms (result.output.getReadPointer (0) + 2 * 44100, 44100));
}

// Compares the first two channels bit for bit, with no tolerance, so a gain that is merely close
// to 1 fails. The length comes from a, so b must be at least as long.
bool SameAfter (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from)
{
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;
    return true;
}
} // namespace

TEST (CompressorAP, AboveTheThresholdSixDecibelsBecomeOneMinusRatioTimesSix)
{
    // 0.1 and about 0.2 both lie far above the -40 dB threshold, which is a gain of 0.01, so both
    // tones sit on the sloped part of the curve.
    const float quiet = 0.1f, loud = quiet * (float) std::pow (10.0, 6.0 / 20.0);
    for (double ratio : { 0.25, 0.5, 0.8 })
        for (double drive : { 0.0, 12.0 })   // the detector's scale
        {
            SCOPED_TRACE (juce::String (ratio) + " " + juce::String (drive));
            const auto options = FxRender::WithValues ("1", { { 0, -40.0 }, { 1, drive }, { 2, ratio }, { 3, 300.0 }, { 4, 300.0 } });
            const double difference = SteadyLevel (options, loud) - SteadyLevel (options, quiet);
            // The gain is (level / threshold)^-ratio, so 6 dB more input brings ratio * 6 dB more
            // reduction: 4.5 dB remain at 0.25, 3 dB at 0.5 and 1.2 dB at 0.8.
            EXPECT_NEAR (difference, (1.0 - ratio) * 6.0, 0.05);
        }
}

TEST (CompressorAP, BelowTheThresholdOrAtRatioZeroTheAudioPassesUnchanged)
{
    const auto quietTone = FxRender::Sine (2, 20000, 1000.0, 44100.0, 0.05f);
    const auto below = FxRender::Render (FxRender::WithValues ("1", { { 3, 300.0 }, { 4, 300.0 } }), quietTone);
    EXPECT_TRUE (SameAfter (below.output, quietTone, 512)) << "the first block fades in from silence";

    const auto loudTone = FxRender::Sine (2, 20000, 1000.0, 44100.0, 0.9f);
    // The tone is far above the threshold, but anything to the power of -0 is exactly 1, so even
    // here the samples must match bit for bit.
    const auto flat = FxRender::Render (FxRender::WithValues ("1", { { 0, -40.0 }, { 2, 0.0 } }), loudTone);
    EXPECT_TRUE (SameAfter (flat.output, loudTone, 512));

    // The fade-in of the very first block reaches the make-up gain at its end.
    const auto boosted = FxRender::Render (FxRender::WithValues ("1", { { 9, 24.0 } }), quietTone);
    // Multiplying by 0.05 is dividing by 20: 24 dB gives 10^1.2, a factor of about 15.85.
    const double m = std::pow (10.0, 24.0 * 0.05);
    // The ramp is linear over 512 samples: 0 at sample 0, about 3.1 at sample 100 and 511/512 of
    // the full gain at sample 511.
    for (int i : { 0, 100, 300, 511 })
        EXPECT_NEAR (boosted.output.getSample (0, i), quietTone.getSample (0, i) * m * i / 512.0, 1e-4) << i;
    EXPECT_NEAR (boosted.output.getSample (0, 700), quietTone.getSample (0, 700) * m, 1e-4);
}

TEST (CompressorAP, MatchesItsDetectorWindowAndGainComputerWorkedOutSampleBySample)
{
    // Every stage moves: the window shrinks (given back a sample at a time) and grows again
    // across blocks of 512, 64, 1 and 300 samples, with lookahead and both detector cuts.
    constexpr double rate = 44100.0;
    constexpr double thresholdDb = -24.0, driveDb = 6.0, ratio = 0.7, attackMs = 2.0, releaseMs = 40.0;
    constexpr double lookaheadMs = 3.0, lowCut = 150.0, hiCut = 6000.0;
    // Must stay in ascending block order, because the loop below lets the last entry that has
    // started win.
    const std::vector<std::pair<int, int>> windows { { 0, 60 }, { 10, 7 }, { 30, 100 } };   // from block, samples

    FxRender::Options options;
    options.effect = "1";
    options.blockPattern = { 512, 64, 1, 300 };
    for (auto [index, value] : std::vector<std::pair<int, double>> { { 0, thresholdDb }, { 1, driveDb }, { 2, ratio },
                                                                     { 3, attackMs }, { 4, releaseMs }, { 5, lookaheadMs },
                                                                     { 7, lowCut }, { 8, hiCut } })
        options.moves.push_back ({ 0, index, value, false });
    for (auto [block, w] : windows)
        options.moves.push_back ({ block, 6, (double) w, false });

    const int n = 30000;
    const auto input = FxRender::Noise (2, n, 0.8f, 17);
    const auto result = FxRender::Render (options, input);
    // Makes sure the window change at block 30 is really reached, and that blockStarts[1] exists
    // for the comparison below.
    ASSERT_GT (result.blockStarts.size(), (size_t) 40);

    // One filter pair is enough, as the detector works on a mono mix. Both carry state, so every
    // sample has to go through them once and in order.
    juce::IIRFilter highPass, lowPass;
    highPass.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, lowCut));
    lowPass.setCoefficients (juce::IIRCoefficients::makeLowPass (rate, hiCut));
    const double s = -1.0 / rate;
    // Smoothing factors per sample, exp (-1 / (time * rate)): 2 ms gives about 0.9887 and 40 ms
    // about 0.99943. The nearer to 1, the slower the envelope moves.
    const double a = std::exp (1000.0 / attackMs * s), b = std::exp (1000.0 / releaseMs * s);
    const double thresholdGain = std::pow (10.0, thresholdDb / 20.0);
    const float drive = (float) std::pow (10.0, driveDb / 20.0);
    // Cut down to whole samples: 3 ms is 132.3, so the delay is 132.
    const int delay = (int) (rate * lookaheadMs * 0.001);

    std::deque<double> window;
    double envelope = 0.0, worst = 0.0, compressedBy = 1.0;
    size_t block = 0;
    int w = windows[0].second;
    for (int i = 0; i < n; ++i)
    {
        // Finds the block that holds sample i, since a new window length takes effect at a block's
        // start.
        while (block + 1 < result.blockStarts.size() && result.blockStarts[block + 1] <= i)
            ++block;
        for (auto [from, samples] : windows)
            if ((int) block >= from)
                w = samples;

        // The channels are rectified and averaged before the filters, and sample i is taken
        // undelayed.
        const float x = lowPass.processSingleSampleRaw (highPass.processSingleSampleRaw (
            (std::abs (input.getSample (0, i)) + std::abs (input.getSample (1, i))) * 0.5f * drive));
        // While the window is too long nothing new enters it. Going from 60 to 7 therefore takes
        // 53 samples, each dropping the oldest value; growing from 7 to 100 adds one value per
        // sample. At a steady length one enters and one leaves.
        if ((int) window.size() <= w)
            window.push_back ((double) x * x);
        while ((int) window.size() > w)
        {
            window.pop_front();
            if ((int) window.size() >= w)
                break;   // one sample given back per sample
        }
        // Summed afresh for each sample, so this reference gathers no rounding drift. The window
        // is never empty: a value enters at the first sample and the shortest length is 7.
        double sum = 0.0;
        for (double u : window)
            sum += u;
        const double rms = std::sqrt (sum / (double) window.size());
        // The attack factor applies while the RMS is above the envelope, the release factor
        // otherwise.
        envelope = (envelope - rms) * (rms > envelope ? a : b) + rms;
        // An envelope at twice the threshold gives 2^-0.7, a gain of about 0.62.
        const double gain = envelope > thresholdGain ? std::pow (envelope / thresholdGain, -ratio) : 1.0;
        compressedBy = std::min (compressedBy, gain);

        if (i >= result.blockStarts[1])   // after the make-up gain's fade-in
            for (int c = 0; c < 2; ++c)
            {
                // The gain worked out from input sample i meets the audio from 132 samples
                // earlier, which is how the detector sees ahead.
                const double expected = i >= delay ? input.getSample (c, i - delay) * gain : 0.0;
                worst = std::max (worst, std::abs (result.output.getSample (c, i) - expected));
            }
    }

    // Keeps the comparison from passing on a signal that was hardly compressed: a gain of 0.5
    // needs an envelope about 2.7 times the threshold.
    EXPECT_LT (compressedBy, 0.5) << "the noise is well above the threshold";
    EXPECT_LT (worst, 1.0e-5);
}

TEST (CompressorAP, TheLookaheadIsTheReportedLatencyAndTheDetectorSeesAhead)
{
    for (double ms : { 1.0, 5.0 })
    {
        // Truncated like the reference delay above: 44 samples for 1 ms and 220 for 5 ms, so the
        // impulse at 1000 must peak at 1044 and 1220.
        const int d = (int) (44100.0 * ms * 0.001);
        auto options = FxRender::WithValues ("1", { { 5, ms } });
        const auto result = FxRender::Render (options, FxRender::Impulse (2, 4096, 1000, 0.5f));
        EXPECT_EQ (result.latency, d);
        EXPECT_EQ (FxFacts::DelayByPeak (result.output.getReadPointer (0), 4096), 1000 + d);
        EXPECT_EQ (FxFacts::DelayByPeak (result.output.getReadPointer (1), 4096), 1000 + d);
    }

    // A loud tone after silence: with the lookahead the gain is down when the tone reaches the
    // output; without it the first samples pass almost untouched.
    auto input = FxRender::Sine (2, 8192, 1000.0, 44100.0, 0.9f);
    for (int c = 0; c < 2; ++c)
        input.clear (c, 0, 3000);
    const auto late = FxRender::Render (FxRender::WithValues ("1", { { 0, -30.0 }, { 2, 1.0 }, { 5, 5.0 } }), input);
    const auto plain = FxRender::Render (FxRender::WithValues ("1", { { 0, -30.0 }, { 2, 1.0 } }), input);
    // Each peak is read over the first 20 samples of the tone at the output, which starts 220
    // samples later with the lookahead. That is nearly half a cycle of 44.1 samples, enough to
    // include the first crest.
    const double ahead = FxFacts::Peak (late.output.getReadPointer (0) + 3000 + 220, 20);
    const double behind = FxFacts::Peak (plain.output.getReadPointer (0) + 3000, 20);
    EXPECT_LT (ahead, 0.2 * behind);
}

TEST (CompressorAP, ALookaheadMovedOnTheAudioThreadIsReportedFromTheMessageThread)
{
    auto compressor = FxRender::CreateEffect ("1");
    auto options = FxRender::WithValues ("1", {});
    // Block 1 is already past preparing. 4 ms is 176.4 samples, cut to 176.
    options.moves.push_back ({ 1, 5, 4.0, false });
    const auto result = FxRender::Render (*compressor, options, FxRender::Silence (2, 2048));
    EXPECT_EQ (result.latency, 0);
    EXPECT_EQ (result.latencyAfter, 176) << "told once the message thread delivered the change";
}

TEST (CompressorAP, LoadedRangesCannotPushTheWindowOrTheDelayPastTheirRings)
{
    auto compressor = FxRender::CreateEffect ("1");
    auto tree = juce::ValueTree::fromXml (*compressor->CreateStateXml());
    // The maximum is raised along with the value, so that the value lies inside its own loaded
    // range.
    tree.getChildWithName ("Window").setProperty ("max", 100000.0, nullptr).setProperty ("value", 50000.0, nullptr);
    tree.getChildWithName ("Lookahead").setProperty ("max", 100000.0, nullptr).setProperty ("value", 90000.0, nullptr);

    FxRender::Options options;
    options.stateXml = tree.toXmlString();
    options.blockPattern = { 512, 1000 };
    const auto result = FxRender::Render (*compressor, options, FxRender::Noise (2, 40000, 0.5f, 5));
    EXPECT_EQ (compressor->GetManagedParameter (6)->GetValueAsDouble(), 50000.0) << "the loaded range stays";
    EXPECT_EQ (FxFacts::NonFinite (result.output), 0);
    EXPECT_GT (result.latency, 0);
    // 90000 ms would be almost four million samples; the delay must stay within 22050 less the
    // longest block of 1000.
    EXPECT_LE (result.latency, 22050 - 1000);
}

TEST (CompressorAP, TheCurveIsRedrawnOnTheMessageThread)
{
    CompressorAP compressor;
    // y runs downwards, so the line to 825 175 climbs as far as it goes right: unity gain. The
    // knee bends around 925 75 and starts 100 before it; with the threshold moved to the top, the
    // same 100 gives 900 100 below.
    EXPECT_EQ (compressor.GetTransferCurve().toString(), "m 0 1000 l 825 175 q 925 75 1000 24 l 1000 37.5");

    // Moved by automation on the audio thread, the curve follows once the message thread runs.
    juce::String duringBlocks;
    FxRender::Options options;
    options.blockPattern = { 256 };
    options.moves.push_back ({ 0, 0, 1.0, true });
    // The hook for block 1 runs after block 0 has taken the move, yet it must still read the old
    // curve.
    options.beforeBlock = [&] (InternalPlugin&, int block) {
        if (block == 1)
            duringBlocks = compressor.GetTransferCurve().toString();
    };
    FxRender::Render (compressor, options, FxRender::Silence (2, 512));
    EXPECT_EQ (duringBlocks, "m 0 1000 l 825 175 q 925 75 1000 24 l 1000 37.5");
    EXPECT_EQ (compressor.GetTransferCurve().toString(), "m 0 1000 l 900 100 q 1000 0 1000 0 l 1000 0");
}

TEST (LimiterProcessor, LimitsWithAHundredthOfTheSlopeAndIsLateByItsLatency)
{
    const float quiet = 0.2f, loud = quiet * (float) std::pow (10.0, 6.0 / 20.0);
    const auto options = FxRender::WithValues ("9", { { 2, -30.0 } });
    // 6 dB more input leaves 0.06 dB more output, a hundredth, so the slope matches a compressor
    // ratio of 0.99.
    EXPECT_NEAR (SteadyLevel (options, loud) - SteadyLevel (options, quiet), 0.06, 0.01);

    for (double rate : { 44100.0, 48000.0 })
    {
        auto o = FxRender::WithValues ("9", {});
        o.sampleRate = rate;
        const auto result = FxRender::Render (o, FxRender::Impulse (2, 4096, 600, 0.5f));
        // 2 ms in whole samples: 88 at 44.1 kHz and 96 at 48 kHz.
        const int latency = (int) (rate * 0.002);
        EXPECT_EQ (result.latency, latency) << rate;
        EXPECT_EQ (FxFacts::DelayByPeak (result.output.getReadPointer (0), 4096), 600 + latency) << rate;
        EXPECT_NEAR (result.output.getSample (0, 600 + latency), 0.5f, 1e-6) << "below the threshold the level is kept";
    }
}

TEST (LimiterProcessor, WorksBeforeAnyHostPreparesItAndClampsItsRelease)
{
    LimiterProcessor limiter;
    // prepareToPlay is never called here, so 88 samples, 2 ms at 44.1 kHz, must already stand
    // after construction.
    EXPECT_EQ (limiter.getLatencySamples(), 88);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    block.setSample (0, 10, 0.5f);
    juce::MidiBuffer midi;
    limiter.processBlock (block, midi);
    limiter.processBlock (block, midi);   // the first block faded in
    EXPECT_EQ (FxFacts::NonFinite (block), 0);

    limiter.SetParameterFromHost (1, 1.0f);
    EXPECT_EQ (limiter.GetManagedParameter (1)->GetValueAsDouble(), 200.0);
    // This sets the value directly, past the 200 that the host's full-scale value reaches. The
    // check is made on the inner compressor's release, which must receive 200 and not 500.
    limiter.GetManagedParameter (1)->SetValue (500.0, ParameterValueObject::notifyAll);
    EXPECT_EQ (limiter.GetCompressor().GetManagedParameter (CompressorAP::releaseIndex)->GetValueAsDouble(), 200.0);
}
