// The low and high cut: position scale, limits, bypass, the -3 dB point, and use from two threads.

#include "app/EngineGlobals.h"
#include "effects/StereoSubtractiveFilter.h"
#include "tests/common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
/** Sets the engine rate for a test and restores it. */
struct ScopedEngineRate
{
    // The member is initialised before the body runs, so it holds the old rate when the new one is
    // set. The destructor also runs when an ASSERT leaves the test early.
    explicit ScopedEngineRate (double rate) : previous (GetEngineSampleRate()) { SetEngineSampleRate (rate); }
    ~ScopedEngineRate() { SetEngineSampleRate (previous); }
    double previous;
};

std::vector<float> Noise (int n, int seed = 1)
{
    // A fixed seed gives the same noise on each run, with values from -0.5 to just below 0.5.
    juce::Random random (seed);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = random.nextFloat() - 0.5f;
    return v;
}

/** The steady-state gain in dB of a sine through the filter. */
double MeasuredGainDb (SubtractiveFilter& filter, double hz, double rate)
{
    const int n = (int) rate;   // one second; the glide and the transient are long over after 0.5 s
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);

    // The filter overwrites x block by block; at 44100 the last block has only 68 samples.
    for (int start = 0; start < n; start += 512)
        filter.ProcessSamples (x.data() + start, std::min (512, n - start));

    double inEnergy = 0.0, outEnergy = 0.0;
    // Only the second half is summed, and the input sine is computed again because x now holds the
    // output.
    for (int i = n / 2; i < n; ++i)
    {
        const double s = std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);
        inEnergy += s * s;
        outEnergy += (double) x[(size_t) i] * x[(size_t) i];
    }
    // A ratio of energies takes the factor 10, not 20: half the energy gives -3.01 dB.
    return 10.0 * std::log10 (outEnergy / inEnergy);
}
} // namespace

TEST (SubtractiveFilter, OpenEndsPassAudioBitIdentical)
{
    ScopedEngineRate rate (44100.0);
    SubtractiveFilter highPass (SubtractiveFilter::highPass), lowPass (SubtractiveFilter::lowPass);
    EXPECT_FALSE (highPass.IsActive());
    EXPECT_FALSE (lowPass.IsActive());
    EXPECT_EQ (highPass.GetPosition(), 0.0);
    EXPECT_EQ (lowPass.GetPosition(), 1.0);
    // The open ends report the limits, not the position scale, which would give 32 Hz at 0 and
    // 16384 Hz at 1.
    EXPECT_EQ (highPass.GetFrequency(), 50.0);
    EXPECT_EQ (lowPass.GetFrequency(), 22050.0);

    const auto input = Noise (4096);
    auto a = input, b = input;
    highPass.ProcessSamples (a.data(), 4096);
    lowPass.ProcessSamples (b.data(), 4096);
    EXPECT_EQ (a, input);
    EXPECT_EQ (b, input);

    // Any other kind has no design and does nothing.
    SubtractiveFilter unknown (7);
    EXPECT_EQ (unknown.GetDesign(), nullptr);
    // With no design, even a position in the middle of the range must leave the samples alone.
    unknown.SetPosition (0.5);
    unknown.ProcessSamples (a.data(), 4096);
    EXPECT_EQ (a, input);
}

TEST (SubtractiveFilter, PositionsMapExponentiallyWithinTheLimits)
{
    struct Row
    {
        double engineRate;
        int kind;
        double position, hz;
    };

    // The exponent is 5 + 9 x position, so 0.1 gives 2^5.9 and 0.5 gives 2^9.5, about 724 Hz. The
    // result is then held between 50 Hz and half the engine rate.
    const Row rows[] = {
        { 44100.0, SubtractiveFilter::highPass, 0.1, std::pow (2.0, 5.9) },   // 59.7 Hz
        { 44100.0, SubtractiveFilter::highPass, 0.05, 50.0 },                 // 43.7 Hz is raised
        { 44100.0, SubtractiveFilter::highPass, 1.0, 16384.0 },
        { 32000.0, SubtractiveFilter::highPass, 1.0, 16000.0 },               // lowered to half the rate
        { 44100.0, SubtractiveFilter::lowPass, 0.5, std::pow (2.0, 9.5) },
    };

    for (const auto& r : rows)
    {
        ScopedEngineRate rate (r.engineRate);
        SubtractiveFilter f (r.kind);
        f.SetPosition (r.position);
        EXPECT_NEAR (f.GetFrequency(), r.hz, 1.0e-9) << r.position;
        // The limited frequency must also reach the design that does the filtering, not just the
        // getter.
        EXPECT_NEAR (f.GetDesign()->getParam (2), r.hz, 1.0e-9);
        EXPECT_TRUE (f.IsActive());
    }

    EXPECT_NEAR (SubtractiveFilter::PositionToFrequency (0.0), 32.0, 1.0e-12);
    EXPECT_NEAR (SubtractiveFilter::PositionToFrequency (1.0), 16384.0, 1.0e-9);

    // Values outside 0..1 are clamped after the comparison: 2 on a low-pass stores 1.
    ScopedEngineRate rate (44100.0);
    SubtractiveFilter lowPass (SubtractiveFilter::lowPass);
    // A new low-pass already stands at 1, so it is moved away first; otherwise the next call would
    // prove nothing.
    lowPass.SetPosition (0.5);
    lowPass.SetPosition (2.0);
    EXPECT_EQ (lowPass.GetPosition(), 1.0);
    EXPECT_FALSE (lowPass.IsActive());

    // Hz in: the position follows (log2 f - 1) / log2 (engine rate).
    SubtractiveFilter highPass (SubtractiveFilter::highPass);
    highPass.SetFrequency (1000.0);
    EXPECT_EQ (highPass.GetFrequency(), 1000.0);
    // For 1000 Hz this is (9.966 - 1) / 15.428. It is not the inverse of PositionToFrequency,
    // which would give about 0.552, so setting the position read here would not lead back to 1000
    // Hz.
    EXPECT_NEAR (highPass.GetPosition(), 0.5811, 1.0e-4);
    highPass.SetFrequency (30000.0);
    EXPECT_EQ (highPass.GetFrequency(), 22050.0);
}

TEST (SubtractiveFilter, CutoffIsThreeDecibelsDownAtThePositionsFrequency)
{
    for (double engineRate : { 44100.0, 96000.0 })
    {
        ScopedEngineRate rate (engineRate);
        // These positions give about 208, 724 and 2521 Hz, clear of both limits at either rate,
        // even an octave up or down.
        for (double x : { 0.3, 0.5, 0.7 })
        {
            const double fc = SubtractiveFilter::PositionToFrequency (x);
            for (int kind : { SubtractiveFilter::highPass, SubtractiveFilter::lowPass })
            {
                SubtractiveFilter f (kind);
                f.SetPosition (x);
                EXPECT_NEAR (MeasuredGainDb (f, fc, engineRate), -3.0103, 0.05) << kind << " " << fc;

                // An octave into the stop band a fourth-order slope has fallen by about 24 dB.
                SubtractiveFilter g (kind);
                // A fresh filter is used so that nothing left from the first measurement enters
                // this one.
                g.SetPosition (x);
                // The stop band lies below a high-pass and above a low-pass: for 724 Hz the sine
                // is at 362 or 1448 Hz.
                const double stop = kind == SubtractiveFilter::highPass ? fc / 2.0 : fc * 2.0;
                EXPECT_LT (MeasuredGainDb (g, stop, engineRate), -22.0) << kind << " " << fc;
            }
        }
    }
}

TEST (SubtractiveFilter, ReturningFromBypassStartsClean)
{
    ScopedEngineRate rate (44100.0);
    SubtractiveFilter f (SubtractiveFilter::highPass);
    f.SetPosition (0.4);
    auto noise = Noise (2048);
    f.ProcessSamples (noise.data(), 2048);

    f.SetPosition (0.0);   // bypassed with the memory of the noise
    // Nothing is processed while the filter is bypassed, so the two position changes alone must
    // lead to cleared memory. Any remnant of the noise would ring on into the silence as values
    // other than 0.
    f.SetPosition (0.6);
    std::vector<float> silence (256, 0.0f);
    f.ProcessSamples (silence.data(), 256);
    for (float x : silence)
        ASSERT_EQ (x, 0.0f);
}

TEST (SubtractiveFilter, StereoPairProcessesTheChannelsItIsGiven)
{
    ScopedEngineRate rate (44100.0);
    StereoSubtractiveFilter cut (SubtractiveFilter::lowPass);
    cut.SetPosition (0.3);
    EXPECT_EQ (cut.GetPosition(), 0.3);
    EXPECT_EQ (cut.GetRight().GetPosition(), 0.3);

    const auto input = Noise (1024);
    auto left = input, right = input, third = input;
    float* channels[] = { left.data(), right.data(), third.data() };
    // Three channels are announced, but only the first two may change.
    cut.ProcessChannels (channels, 1024, 3);   // also completes the glide from the open end
    EXPECT_NE (left, input);
    EXPECT_EQ (left, right);
    EXPECT_EQ (third, input);

    cut.Reset();
    // The sizes are equal, so the vectors keep their storage and the pointers in channels stay
    // valid. This run, with the glide already over, is the reference for the one without a left
    // channel.
    left = right = input;
    cut.ProcessChannels (channels, 1024, 2);
    EXPECT_EQ (left, right);

    cut.Reset();
    auto onlyRight = input;
    float* missingLeft[] = { nullptr, onlyRight.data() };
    // A null channel is skipped, and the right one must come out as it did beside a left one.
    cut.ProcessChannels (missingLeft, 1024, 2);
    EXPECT_EQ (onlyRight, right);

    auto mono = input;
    float* one[] = { mono.data(), nullptr };
    cut.ProcessChannels (one, 1024, 1);
    // Nothing is compared after the last two calls; they only have to return with a null second
    // channel and with no channel array at all.
    cut.ProcessChannels (nullptr, 1024, 2);
}

TEST (SubtractiveFilter, MovesFromAnotherThreadWhileProcessingWithoutTheHeap)
{
    ScopedEngineRate rate (48000.0);
    StereoSubtractiveFilter cut (SubtractiveFilter::highPass);
    cut.SetPosition (0.2);
    std::atomic<bool> done { false };
    std::atomic<int> allocations { 0 };

    std::thread audio ([&]
    {
        std::vector<float> left (512), right (512);
        float* channels[] = { left.data(), right.data() };
        // The counter starts after the vectors have allocated, so only the processing loop is
        // counted.
        ScopedAllocationCounter counter;
        for (int block = 0; block < 3000; ++block)
        {
            for (size_t i = 0; i < 512; ++i)
                left[i] = right[i] = (float) ((block * 512 + (int) i) % 97) / 97.0f - 0.5f;
            // The lengths run from 1 to 512 and round again, so position changes meet blocks of
            // every size.
            cut.ProcessChannels (channels, 1 + block % 512, 2);
            // Leaving the thread early would keep done false and the loop below running for ever;
            // abort ends the whole process instead.
            for (size_t i = 0; i < 512; ++i)
                if (! std::isfinite (left[i]))
                    std::abort();
        }
        allocations = counter.GetTotal();
        done = true;
    });

    for (int i = 0; ! done; ++i)
    {
        // Every hundredth step sets 0, the open end of a high-pass, so the filter also goes into
        // and out of bypass while audio runs. SetFrequency then moves the left side alone, between
        // 100 and 5000 Hz.
        cut.SetPosition ((i % 100) / 100.0);
        cut.GetLeft().SetFrequency (100.0 + (i % 50) * 100.0);
        (void) cut.GetLeft().IsActive();
    }

    // The thread uses locals of this test by reference, so it must have ended before they go out
    // of scope.
    audio.join();
    EXPECT_EQ (allocations.load(), 0);
}
