// The smoothed designs' glide, processing in place, reset, stability at extreme settings and
// the absence of heap use once a filter exists.

#include "tests/common/AllocationCounter.h"
#include "tests/dsp/TestDesigns.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace Dsp;

namespace
{
using LowPassRbj = RBJ::Design::LowPass;

double ResponseDistance (const Filter& a, const Filter& b)
{
    // The difference is taken before its magnitude, so two responses of equal size but opposite
    // sign still count as far apart.
    double worst = 0.0;
    for (double f = 0.001; f < 0.5; f += 0.013)
        worst = std::max (worst, std::abs (a.response (f) - b.response (f)));
    return worst;
}

// Moves a glide on by n samples. The tests that call it look only at the response afterwards, so
// the audio can be zeros and is thrown away.
void ProcessSilence (Filter& filter, int n)
{
    // Two channels are supplied because the filters passed in here are built with two.
    std::vector<float> left ((size_t) n, 0.0f), right ((size_t) n, 0.0f);
    float* channels[] = { left.data(), right.data() };
    filter.process (n, channels);
}
} // namespace

TEST (SmoothedDesign, FirstSettingAppliesAtOnceAndLaterOnesGlideLinearly)
{
    // The constructor argument is the glide length in samples. The plain filter needs only one
    // channel, as it serves just as a reference response.
    SmoothedFilterDesign<LowPassRbj, 2> smoothed (64);
    FilterDesign<LowPassRbj, 1> plain;

    smoothed.setParams ({ { 48000.0, 1000.0, 0.7 } });
    plain.setParams ({ { 48000.0, 1000.0, 0.7 } });
    EXPECT_FALSE (smoothed.isTransitioning());
    EXPECT_LT (ResponseDistance (smoothed, plain), 1.0e-15);

    // Every parameter moves by a 64th of the way per sample.
    smoothed.setParams ({ { 48000.0, 3000.0, 2.7 } });
    // A second setting is a glide, unlike the first, and the response must still match the old
    // point until process is called.
    EXPECT_TRUE (smoothed.isTransitioning());
    EXPECT_LT (ResponseDistance (smoothed, plain), 1.0e-15) << "nothing moves before samples run";

    // Sixteen of 64 samples is a quarter of the way: 1000 + 2000 / 4 = 1500 Hz, and 0.7 + 2.0 / 4
    // = 1.2.
    ProcessSilence (smoothed, 16);
    plain.setParams ({ { 48000.0, 1500.0, 1.2 } });
    EXPECT_LT (ResponseDistance (smoothed, plain), 1.0e-9);

    // A new setting restarts the glide from where it is: 1500 Hz to 500 Hz over 64 samples.
    smoothed.setParamById (idFrequency, 500.0);
    // getParam reports the target, not the gliding value: the third parameter reads 2.7 here
    // although the glide has only reached 1.2.
    EXPECT_EQ (smoothed.getParam (1), 500.0);
    EXPECT_EQ (smoothed.getParam (2), 2.7) << "the other targets stay";
    // Half of the new glide: 1500 falls to 1000 Hz, and the third parameter, restarted from 1.2,
    // reaches 1.2 + 1.5 / 2 = 1.95.
    ProcessSilence (smoothed, 32);
    plain.setParams ({ { 48000.0, 1000.0, 1.95 } });
    EXPECT_LT (ResponseDistance (smoothed, plain), 1.0e-9);

    // The glide ends exactly on the target.
    ProcessSilence (smoothed, 40);
    // Only 32 samples of the glide were left, so the 40 just run pass its end by 8 and must not
    // overshoot.
    EXPECT_FALSE (smoothed.isTransitioning());
    plain.setParams ({ { 48000.0, 500.0, 2.7 } });
    EXPECT_EQ (ResponseDistance (smoothed, plain), 0.0);
}

TEST (SmoothedDesign, SettingTheSamePointStartsNoGlide)
{
    SmoothedFilterDesign<RBJ::Design::BandShelf, 1> smoothed (128);
    FilterDesign<RBJ::Design::BandShelf, 1, DirectFormI> plain;
    const Params p { { 44100.0, 800.0, 6.0, 1.5 } };
    smoothed.setParams (p);
    plain.setParams (p);

    auto a = Noise (1000, 3);
    auto b = a;
    for (int block = 0; block < 10; ++block)
    {
        // The same point is set before each block of 100 samples. A glide started by it would show
        // in the flag here or as a difference in the output below.
        smoothed.setParams (p);
        EXPECT_FALSE (smoothed.isTransitioning());
        float* ca[] = { a.data() + block * 100 };
        float* cb[] = { b.data() + block * 100 };
        smoothed.process (100, ca);
        plain.process (100, cb);
    }

    EXPECT_EQ (a, b);
}

TEST (SmoothedDesign, SettledSmoothedDesignsFilterAsThePlainOnes)
{
    for (const auto& name : RbjNames())
    {
        auto plain = MakeRbj (name, Form::I);
        Params p = plain->getDefaultParams();
        p[1] = 1234.0;

        auto smoothed = MakeSmoothedRbj (name, 128);

        // The default point first, then a glide to the new frequency; once it is over, the
        // two filters agree sample for sample.
        smoothed->setParams (plain->getDefaultParams());
        // The first call took effect at once, so this one is what starts the glide. The 128
        // samples of silence that follow are exactly its length.
        smoothed->setParams (p);
        std::vector<float> settle (128, 0.0f);
        float* cs[] = { settle.data() };
        smoothed->process (128, cs);
        // Clears the history before the comparison, since the plain filter has not processed
        // anything yet.
        smoothed->reset();
        plain->setParams (p);

        auto a = Noise (512, 9);
        auto b = a;
        float* ca[] = { a.data() };
        float* cb[] = { b.data() };
        smoothed->process (512, ca);
        plain->process (512, cb);
        EXPECT_EQ (a, b) << name;
    }
}

TEST (SmoothedDesign, ProcessesChannelsInPlaceAndSkipsMissingOnes)
{
    SmoothedFilterDesign<Butterworth::Design::HighPass<4>, 2> filter (64);
    filter.setParams ({ { 44100.0, 4.0, 200.0 } });

    auto left = Noise (256, 1);
    auto right = left;
    const auto untouched = left;
    float* both[] = { left.data(), right.data() };
    filter.process (256, both);
    // Both channels got the same noise, so equal results show that neither channel's state leaks
    // into the other, and the next check that the buffers were really rewritten.
    EXPECT_EQ (left, right);
    EXPECT_NE (left, untouched);

    filter.reset();
    auto again = untouched;
    float* onlyRight[] = { nullptr, again.data() };
    filter.process (256, onlyRight);
    EXPECT_EQ (again, left) << "reset clears the state, and channel 0's absence does not disturb channel 1";

    // No samples, and no channel array at all: neither call has an assertion, they pass by
    // returning.
    filter.process (0, onlyRight);
    filter.process (10, nullptr);
}

TEST (SmoothedDesign, ExtremeSettingsStayFinite)
{
    const double nan = std::nan ("");
    // Each row goes unchanged to every RBJ design, so its third and fourth values mean different
    // things from one design to the next.
    const Params settings[] = {
        { { 32000.0, 20000.0, 0.7, 0.0 } },    // above half the rate
        { { 32000.0, 22040.0, 16.0, 4.0 } },
        { { 44100.0, 1000.0, 0.0, 0.0 } },     // zero width
        { { 44100.0, 1000.0, 24.0, 4.0 } },    // a shelf slope past the cookbook's limit
        { { 44100.0, 1000.0, -24.0, 4.0 } },
        { { 0.0, 1000.0, 1.0, 1.0 } },         // no sample rate
        { { 44100.0, nan, nan, nan } },
        { { 44100.0, -50.0, -1.0, -1.0 } },
    };

    // ASSERT_TRUE returns only from this lambda, so a failing case is reported and the table
    // carries on. The input stays within -1..1, which makes 1.0e4 a bound on runaway gain.
    auto check = [] (Filter& filter, const Params& p, const std::string& what)
    {
        filter.setParams (p);
        auto samples = Noise (4096, 5);
        float* channels[] = { samples.data() };
        filter.process (4096, channels);
        for (float x : samples)
            ASSERT_TRUE (std::isfinite (x) && std::abs (x) < 1.0e4f) << what;
        for (double f : { 0.0, 0.1, 0.25, 0.4999 })
            ASSERT_TRUE (std::isfinite (std::abs (filter.response (f)))) << what;
    };

    for (const auto& p : settings)
    {
        // A new filter is built for each case, so no state from an earlier row can hide or cause a
        // failure.
        for (const auto& name : RbjNames())
            for (Form form : { Form::I, Form::II })
                check (*MakeRbj (name, form), p, name);

        for (const char* kind : { "LowPass", "HighPass" })
        {
            // The Butterworth designs read (rate, order, frequency).
            check (*MakeButterworth (kind, Form::I), { { p[0], 4.0, p[1] } }, kind);
            // Here the third value is used as the order, which gives fractional, zero, negative
            // and NaN orders as well as 16 and 24 for a design built for 4.
            check (*MakeButterworth (kind, Form::II), { { p[0], p[2], p[1] } }, kind);
        }
    }
}

TEST (SmoothedDesign, NeitherProcessingNorParameterChangesUseTheHeap)
{
    SmoothedFilterDesign<RBJ::Design::LowShelf, 2> smoothed (128);
    SmoothedFilterDesign<Butterworth::Design::LowPass<4>, 2> butterworth (64);
    FilterDesign<RBJ::Design::BandPass2, 2> plain;
    std::vector<float> left (512, 0.25f), right (512, -0.25f);
    float* channels[] = { left.data(), right.data() };

    // Counting starts after the filters and buffers exist, so their own allocations stay out of
    // the totals.
    ScopedAllocationCounter counter;
    for (int block = 0; block < 20; ++block)
    {
        smoothed.setParamById (idFrequency, 100.0 + 50.0 * block);
        // From the second block on the target moves by 10 Hz, so a 64-sample glide starts and
        // finishes within each 512-sample block.
        butterworth.setParams ({ { 44100.0, 4.0, 200.0 + 10.0 * block } });
        plain.copyParamsFrom (smoothed);
        smoothed.process (512, channels);
        butterworth.process (512, channels);
        plain.process (512, channels);
        (void) smoothed.response (0.1);
        if (block % 5 == 0)
            butterworth.reset();
    }

    // Must be read before the probe below, which adds to the same counter.
    EXPECT_EQ (counter.GetTotal(), 0);

    // The counter does see the heap in this build.
    auto* probe = new std::vector<float> (16);
    delete probe;
    // One allocation is the vector object and one its 16 floats, and the delete frees both.
    EXPECT_EQ (counter.GetAllocations(), 2);
    EXPECT_EQ (counter.GetFrees(), 2);
}

TEST (SmoothedDesign, TheSameTargetAgainLeavesARunningGlideOnItsCourse)
{
    SmoothedFilterDesign<LowPassRbj, 2> smoothed (64);
    FilterDesign<LowPassRbj, 1> plain;
    smoothed.setParams ({ { 48000.0, 1000.0, 0.7 } });
    smoothed.setParams ({ { 48000.0, 3000.0, 2.7 } });

    // Set again at every 16 samples, as an owner does once a block: the glide still ends on
    // its 64th sample, exactly on the target.
    for (int block = 0; block < 4; ++block)
    {
        // Checked after 0, 16, 32 and 48 samples, all short of the 64th.
        EXPECT_TRUE (smoothed.isTransitioning()) << block;
        smoothed.setParams ({ { 48000.0, 3000.0, 2.7 } });
        ProcessSilence (smoothed, 16);
    }
    // Had each repeated call restarted the glide, every block would cover just a quarter of the
    // remaining distance, leaving it near 2367 Hz.
    EXPECT_FALSE (smoothed.isTransitioning());
    plain.setParams ({ { 48000.0, 3000.0, 2.7 } });
    EXPECT_EQ (ResponseDistance (smoothed, plain), 0.0);

    // A target that moves still starts a glide of its own.
    smoothed.setParamById (idFrequency, 2000.0);
    ProcessSilence (smoothed, 32);
    // At this point the glide from 3000 Hz is halfway, at 2500. Sixteen more samples make 48 of
    // 64, so 3000 - 750 = 2250 Hz; a restart would give 2375.
    smoothed.setParamById (idFrequency, 2000.0);
    ProcessSilence (smoothed, 16);
    plain.setParams ({ { 48000.0, 2250.0, 2.7 } });
    EXPECT_LT (ResponseDistance (smoothed, plain), 1.0e-9);
    EXPECT_TRUE (smoothed.isTransitioning());
}
