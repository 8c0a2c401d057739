// The filter band's DSP: labels after the installed design, values passed to the design in
// their own units, values applied once the rate is known, gliding changes without clicks,
// and changes from another thread while blocks run.

#include "dsp/Butterworth.h"
#include "dsp/RBJ.h"
#include "dsp/SmoothedFilterDesign.h"
#include "effects/DynFilterCore.h"
#include "tests/common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
constexpr double pi = 3.141592653589793;

template <class Design>
std::unique_ptr<Dsp::Filter> Smoothed()
{
    // Parameter changes glide over transitionSamples samples instead of jumping. The 2 is the
    // channel count, matching the stereo buffers used in these tests.
    return std::make_unique<Dsp::SmoothedFilterDesign<Design, 2, Dsp::DirectFormI>> (DynFilterCore::transitionSamples);
}

double Db (double x) { return 20.0 * std::log10 (x); }

/** Runs silence through the band until any glide is over. */
void Settle (DynFilterCore& band)
{
    // One call both picks up the pending values and runs the glide to its end, provided that 2048
    // samples are no fewer than transitionSamples.
    juce::AudioBuffer<float> b (2, 2048);
    b.clear();
    band.Process (b);
}
} // namespace

TEST (DynFilterCore, ParametersAreDescribedAfterTheInstalledDesign)
{
    DynFilterCore band;
    ASSERT_NE (band.GetFilter(), nullptr);
    EXPECT_STREQ (band.GetFilter()->getName(), "RBJ Band Pass 2");
    // Parameter 0 of a design is its sample rate; a band that has not been prepared already holds
    // 44100.
    EXPECT_EQ (band.GetFilter()->getParam (0), 44100.0);

    struct Row
    {
        std::unique_ptr<Dsp::Filter> design;
        const char* one;
        const char* two;
    };
    // Slot 1 is for gain and slot 2 for width, slope or Q, and a design lacking one leaves the
    // slot as "none". The low-pass shows that slots do not move up: its Q stays in slot 2 although
    // slot 1 is empty.
    Row rows[] = {
        { Smoothed<Dsp::RBJ::Design::BandPass2>(), "none", "none" },
        { Smoothed<Dsp::Butterworth::Design::LowShelf<4>>(), "Gain", "none" },
        { Smoothed<Dsp::Butterworth::Design::BandShelf<2>>(), "Gain", "BW" },
        { Smoothed<Dsp::RBJ::Design::LowShelf>(), "Gain", "Slope" },
        { Smoothed<Dsp::RBJ::Design::LowPass>(), "none", "Q" },
    };

    for (auto& r : rows)
    {
        EXPECT_EQ (DynFilterCore::DescribeParameter (*r.design, 0).name, "Freq");
        const auto one = DynFilterCore::DescribeParameter (*r.design, 1);
        const auto two = DynFilterCore::DescribeParameter (*r.design, 2);
        EXPECT_EQ (one.name, r.one) << r.design->getName();
        EXPECT_EQ (two.name, r.two) << r.design->getName();
        EXPECT_EQ (one.exists, juce::String (r.one) != "none");
    }

    const auto gain = DynFilterCore::DescribeParameter (*rows[2].design, 1);
    EXPECT_EQ (gain.minimum, -20.0f);
    EXPECT_EQ (gain.maximum, 20.0f);
    EXPECT_EQ (gain.units, "dB");
    const auto bw = DynFilterCore::DescribeParameter (*rows[2].design, 2);
    EXPECT_EQ (bw.minimum, 10.0f);
    EXPECT_EQ (bw.maximum, 22040.0f);
    EXPECT_EQ (bw.units, "Hz");
    const auto q = DynFilterCore::DescribeParameter (*rows[4].design, 2);
    // The knob holds an exponent of two and not Q itself, so -4 to 4 covers Q from 0.0625 to 16.
    EXPECT_EQ (q.minimum, -4.0f);
    EXPECT_EQ (q.maximum, 4.0f);
}

TEST (DynFilterCore, ValuesReachTheDesignInTheirOwnUnits)
{
    for (double fs : { 44100.0, 48000.0 })
    {
        DynFilterCore band;
        band.SetFilter (Smoothed<Dsp::Butterworth::Design::BandShelf<2>>());
        band.GetFilter()->setParamById (Dsp::idOrder, 2.0);
        // The order is set on the design directly, as it is not among the three values SetValue
        // handles.
        band.Prepare (fs, 512);

        band.SetValue (0, 1000.0);
        band.SetValue (1, 6.0);
        band.SetValue (2, 500.0);
        Settle (band);

        // A borrowed pointer: the band owns the design, and the pointer holds only while no other
        // design is installed.
        const auto* f = band.GetFilter();
        EXPECT_DOUBLE_EQ (f->getParam (f->findParamId (Dsp::idFrequency)), 1000.0);
        EXPECT_DOUBLE_EQ (f->getParam (f->findParamId (Dsp::idGain)), 6.0);
        EXPECT_DOUBLE_EQ (f->getParam (f->findParamId (Dsp::idBandwidthHz)), 500.0);
        // At 44.1 kHz, x is 1000 / 22050, about 0.045. The full 6 dB is expected at the centre,
        // and the two checks below lie far outside the 500 Hz width.
        EXPECT_NEAR (Db (band.GetMagnitudeResponse (1000.0 / (fs / 2.0))), 6.0, 0.05) << "x is a fraction of Nyquist";
        EXPECT_NEAR (Db (band.GetMagnitudeResponse (100.0 / (fs / 2.0))), 0.0, 0.1);
        EXPECT_NEAR (Db (band.GetMagnitudeResponse (10000.0 / (fs / 2.0))), 0.0, 0.1);

        // The frequency stays below 0.45 of the rate, the width inside the design's range.
        band.SetValue (0, 30000.0);
        band.SetValue (2, 1.0e6);
        Settle (band);
        // The limit follows the rate: 19845 Hz at 44.1 kHz and 21600 Hz at 48 kHz. The width limit
        // is the design's own and is the same at both.
        EXPECT_DOUBLE_EQ (f->getParam (f->findParamId (Dsp::idFrequency)), 0.45 * fs);
        EXPECT_DOUBLE_EQ (f->getParam (f->findParamId (Dsp::idBandwidthHz)), 22040.0);
    }

    // Q and slope take 2^v.
    DynFilterCore lowPass, shelf;
    lowPass.SetFilter (Smoothed<Dsp::RBJ::Design::LowPass>());
    shelf.SetFilter (Smoothed<Dsp::RBJ::Design::LowShelf>());
    lowPass.SetValue (2, 0.0);
    shelf.SetValue (2, -1.0);
    // Preparing after SetValue applies the values without a glide, so the checks below need no
    // Settle: 2^0 is 1 and 2^-1 is 0.5.
    lowPass.Prepare (44100.0, 256);
    shelf.Prepare (44100.0, 256);
    EXPECT_DOUBLE_EQ (lowPass.GetFilter()->getParam (lowPass.GetFilter()->findParamId (Dsp::idQ)), 1.0);
    EXPECT_DOUBLE_EQ (shelf.GetFilter()->getParam (shelf.GetFilter()->findParamId (Dsp::idSlope)), 0.5);
}

TEST (DynFilterCore, ValuesSetBeforePreparationSoundAtOnceAfterIt)
{
    DynFilterCore band;
    band.SetFilter (Smoothed<Dsp::Butterworth::Design::LowShelf<4>>());
    band.SetValue (0, 200.0);
    band.SetValue (1, -12.0);

    // Without a rate nothing is applied yet: the design keeps its defaults.
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    band.Process (b);
    EXPECT_DOUBLE_EQ (band.GetFilter()->getParam (band.GetFilter()->findParamId (Dsp::idFrequency)), 2000.0);

    band.Prepare (48000.0, 256);
    // An x of 0 is 0 Hz, where a low shelf has its full gain.
    EXPECT_NEAR (Db (band.GetMagnitudeResponse (0.0)), -12.0, 1.0e-6) << "no glide after a preparation";
    // At its corner the shelf reaches half its gain in dB, so -12 dB gives -6 dB.
    EXPECT_NEAR (Db (band.GetMagnitudeResponse (200.0 / 24000.0)), -6.0, 1.0e-6);

    // A re-prepare at another rate keeps the values.
    band.Prepare (96000.0, 256);
    // The 200 Hz corner is now at 200 / 48000. Coefficients kept from 48 kHz would put it at 400
    // Hz and miss this value.
    EXPECT_NEAR (Db (band.GetMagnitudeResponse (200.0 / 48000.0)), -6.0, 1.0e-6);
}

TEST (DynFilterCore, AFrequencySweepGlidesWithoutClicks)
{
    const double fs = 44100.0, f = 1000.0, a = 0.5, gainDb = 6.0;
    DynFilterCore band;
    band.SetFilter (Smoothed<Dsp::Butterworth::Design::BandShelf<2>>());
    band.SetValue (0, 1000.0);
    band.SetValue (1, gainDb);
    band.SetValue (2, 500.0);
    band.Prepare (fs, 64);

    // The steps of the same sine at the band's full gain.
    const double fullGainStep = std::pow (10.0, gainDb / 20.0) * a * 2.0 * std::sin (pi * f / fs);

    double largest = 0.0;
    float last = 0.0f;
    int n = 0;
    juce::AudioBuffer<float> block (2, 64);
    for (int i = 0; i < 2000; ++i)
    {
        // The sweep rises exponentially, passing 1 kHz halfway, and every 500 blocks drops from
        // about 10 kHz straight to 100 Hz. That drop is the hardest case for the glide.
        band.SetValue (0, 100.0 * std::pow (100.0, std::fmod (i / 500.0, 1.0)));   // 100 Hz .. 10 kHz, repeatedly
        // The sample count n runs on across blocks and keeps the sine continuous, so a large step
        // can come only from the filter.
        for (int k = 0; k < 64; ++k, ++n)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, k, (float) (a * std::sin (2.0 * pi * f * n / fs)));
        band.Process (block);
        for (int k = 0; k < 64; ++k)
        {
            // Blocks 0 to 20 are left out, so the filter's start from rest does not count as a
            // click.
            if (i > 20)
                largest = std::max (largest, (double) std::abs (block.getSample (0, k) - last));
            // Updated in the skipped blocks as well; otherwise the first measured step would be
            // taken from 0.
            last = block.getSample (0, k);
        }
    }

    EXPECT_LE (largest, 1.1 * fullGainStep);
}

TEST (DynFilterCore, ChangesFromAnotherThreadWhileBlocksRunNeverAllocate)
{
    DynFilterCore band;
    band.SetFilter (Smoothed<Dsp::Butterworth::Design::BandShelf<2>>());
    band.Prepare (48000.0, 256);

    std::atomic<bool> stop { false };
    std::thread knob ([&]
    {
        // Each thread has its own generator, so the band is the only object both change.
        juce::Random random (9);
        while (! stop.load())
        {
            // The thread writes without a pause across 100 Hz to 10 kHz, -20 to 20 dB and 10 to
            // 5010 Hz, so changes can fall at any point of a block.
            band.SetValue (0, 100.0 + random.nextDouble() * 9900.0);
            band.SetValue (1, random.nextDouble() * 40.0 - 20.0);
            band.SetValue (2, 10.0 + random.nextDouble() * 5000.0);
        }
    });

    juce::AudioBuffer<float> block (2, 256);
    juce::Random noise (2);
    int allocations = 0, broken = 0;
    {
        // Opened only after the thread and the buffer exist, so that their own allocations are not
        // counted, and read before the thread is stopped.
        const ScopedAllocationCounter counter;
        for (int i = 0; i < 3000; ++i)
        {
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 256; ++k)
                    block.setSample (c, k, noise.nextFloat() - 0.5f);
            band.Process (block);
            broken += ! std::isfinite (block.getSample (0, 255));
        }
        allocations = counter.GetTotal();
    }

    // The flag must be set before join, or join would wait forever. Joining before the checks also
    // means the thread is done with the band before the band is destroyed.
    stop.store (true);
    knob.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (broken, 0);
}

TEST (DynFilterCore, WithoutADesignTheAudioPassesAndTheAnalyserRests)
{
    DynFilterCore band;
    band.SetFilter (nullptr);
    band.Prepare (44100.0, 512);
    // Without a design the response is flat, a factor of 1.
    EXPECT_EQ (band.GetMagnitudeResponse (0.3), 1.0f);

    juce::AudioBuffer<float> block (2, 512);
    for (int k = 0; k < 512; ++k)
        block.setSample (0, k, (float) std::sin (k * 0.3));
    block.copyFrom (1, 0, block, 0, 0, 512);
    // A deep copy, needed because Process works in place and would overwrite the reference.
    const auto before = block;
    band.Process (block);
    for (int k = 0; k < 512; ++k)
        ASSERT_EQ (block.getSample (0, k), before.getSample (0, k));
    // DecayBands returning false means that no band has anything left to fall, so nothing was fed.
    EXPECT_FALSE (band.GetAnalyser().DecayBands());

    // With a design the analyser sees the filtered block, unless it is switched off.
    DynFilterCore fed, quiet;
    quiet.SetAnalyserEnabled (false);
    for (auto* b : { &fed, &quiet })
    {
        b->Prepare (44100.0, 512);
        auto copy = before;
        b->Process (copy);
    }
    EXPECT_TRUE (fed.GetAnalyser().DecayBands());
    EXPECT_FALSE (quiet.GetAnalyser().DecayBands());

    // With no view reading it (or a view that stopped), the feeding stops two seconds of audio
    // later: no FFT runs while no editor shows.
    DynFilterCore left;
    left.Prepare (44100.0, 512);
    // This call counts as a view reading the analyser, and the two seconds run from here.
    left.GetAnalyser().DecayBands();
    // 88200 / 512 truncates to 172, so the extra block makes 173, or 88576 samples, just past two
    // seconds.
    for (int k = 0; k < 44100 * 2 / 512 + 1; ++k)
    {
        auto silent = before;
        // Silence keeps the bands empty while the time runs out. With sound they could still be
        // falling at the end, and the last check would say nothing about the feeding.
        silent.clear();
        left.Process (silent);
    }
    // A loud block after the limit: the result stays false only if it did not reach the analyser.
    auto copy = before;
    left.Process (copy);
    EXPECT_FALSE (left.GetAnalyser().DecayBands());
}
