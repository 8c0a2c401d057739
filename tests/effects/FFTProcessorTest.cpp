// The spectrum analyser against plain formulas: sizes, the mono mix, one transform per N
// samples, band peaks from an independent DFT, decay, offline frames and band energies, and
// the audio side never allocating or waiting on the view.

#include "effects/FFTProcessor.h"
#include "tests/common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;

std::vector<float> Sine (int n, double frequency, double sampleRate, float amplitude, int start = 0)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (twoPi * frequency * (start + i) / sampleRate);
    return x;
}

/** |X[k]| of the windowed frame, by a direct DFT in double precision. */
std::vector<double> DftMagnitudes (const float* x, int n)
{
    // There are n / 2 + 1 values, from 0 Hz to half the sample rate inclusive. The upper half of a
    // real signal's spectrum mirrors these and is left out.
    std::vector<double> m ((size_t) (n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
    {
        std::complex<double> sum;
        for (int i = 0; i < n; ++i)
        {
            // The window is a Hann divided by n, not n - 1: it is 0 at i = 0 and 1 at i = n / 2,
            // and does not return to 0 on the last sample.
            const double w = (1.0 - std::cos (6.2831852 * i / n)) * 0.5;
            sum += w * (double) x[i] * std::polar (1.0, -twoPi * k * i / n);
        }
        m[(size_t) k] = std::abs (sum);
    }
    return m;
}

// Maps a magnitude to a bar height over an 80 dB range, with a magnitude of 100 as full height.
// 100 gives 0 dB and 1.0, 1 gives -40 dB and 0.5, and 0.01 gives -80 dB and 0. Zero is caught
// before the logarithm.
double Display (double magnitude)
{
    const double level = magnitude / 100.0;
    const double db = level > 0.0 ? std::max (-100.0, 20.0 * std::log10 (level)) : -100.0;
    return std::clamp ((db + 80.0) / 80.0, 0.0, 1.0);
}

/** The expected band values: each of 16 geometric bands over 20 Hz .. min(20 kHz, fs/2)
    shows the largest display value of its bins (a band without a bin the one its centre is
    in). */
std::vector<double> ExpectedBands (const std::vector<double>& magnitudes, int n, double fs)
{
    // Half the rate is the smaller value only below 40 kHz; at the rates tested here the top is 20
    // kHz.
    const double top = std::min (20000.0, fs / 2.0);
    std::vector<double> bands (16, 0.0);
    for (int b = 0; b < 16; ++b)
    {
        // Each edge is the one before times a constant ratio. With a top of 20 kHz that is
        // 1000^(1/16), about 1.54, so the first band covers 20 to 30.8 Hz and the second ends near
        // 47.4 Hz.
        const double lo = 20.0 * std::pow (top / 20.0, b / 16.0), hi = 20.0 * std::pow (top / 20.0, (b + 1) / 16.0);
        bool any = false;
        // Bin 0 and the bin at half the rate belong to no band.
        for (int k = 1; k < n / 2; ++k)
        {
            const double f = k * fs / n;
            // A bin exactly on an edge counts for the upper band alone. The last band has no upper
            // neighbour, so it includes its top edge.
            if (f >= lo && (f < hi || (b == 15 && f <= hi)))
            {
                bands[(size_t) b] = std::max (bands[(size_t) b], Display (magnitudes[(size_t) k]));
                any = true;
            }
        }
        // Low bands can be narrower than the bin spacing. At 44.1 kHz and n = 512 bins lie 86 Hz
        // apart; the first band's geometric centre of 24.8 Hz is at bin 0.29, which rounds to 0
        // and is clamped to 1, so 0 Hz is never shown.
        if (! any)
            bands[(size_t) b] = Display (magnitudes[(size_t) std::clamp ((int) std::lround (std::sqrt (lo * hi) * n / fs), 1, n / 2 - 1)]);
    }
    return bands;
}

struct FakeParticle
{
    // Each channel gets the same samples. With zero channels the buffer still reports its length,
    // which is how a particle without audio is made below.
    explicit FakeParticle (std::vector<float> samples, int channels = 1)
        : buffer (channels, (int) samples.size())
    {
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, samples.data(), (int) samples.size());
    }

    const juce::AudioBuffer<float>& GetBuffer() const noexcept { return buffer; }
    juce::AudioBuffer<float> buffer;
};

// Takes a copy of the bands, so that a state can be compared after the analyser has gone on.
std::vector<float> Bands (const FFTProcessor& fft)
{
    std::vector<float> v;
    for (int b = 0; b < fft.GetNumBands(); ++b)
        v.push_back (fft.GetBandValue (b));
    return v;
}
} // namespace

TEST (FFTProcessor, SizesAreEvenAndFastForTheRealTransform)
{
    FFTProcessor fft;
    EXPECT_EQ (fft.GetFFTSize(), 2048);
    EXPECT_EQ (fft.getName(), "Tinderbolt FFT");
    EXPECT_EQ (fft.GetNumBands(), 16);

    const std::pair<int, int> sizes[] = { { 512, 512 }, { 500, 500 }, { 2048, 2048 }, { 7, 8 }, { 1, 2 }, { 0, 2 },
                                          { 1001, 1024 }, { 1 << 20, 65536 } };
    for (auto [asked, expected] : sizes)
    {
        // One analyser takes all the sizes in turn, so each also tests a change from the size
        // before, both up and down.
        fft.SetFFTSize (asked);
        EXPECT_EQ (fft.GetFFTSize(), expected) << asked;
    }
}

TEST (FFTProcessor, OneTransformPerNSamplesGivesTheBandPeaksOfItsBins)
{
    const int n = 512;
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (double f : { 1000.0, 180.0, 9000.0 })
        {
            FFTProcessor fft;
            fft.SetFFTSize (n);
            fft.prepareToPlay (fs, 256);

            const auto x = Sine (n, f, fs, 0.3f);
            // One sample short of a frame. The call is also longer than the prepared block of 256,
            // so feeding must not depend on that block size.
            fft.FeedBuffer (x.data(), nullptr, n - 1);
            for (float v : Bands (fft))
                ASSERT_EQ (v, 0.0f) << "no transform before N samples";

            fft.FeedBuffer (x.data() + n - 1, nullptr, 1);
            const auto expected = ExpectedBands (DftMagnitudes (x.data(), n), n, fs);
            int loudest = 0;
            for (int b = 0; b < 16; ++b)
            {
                // The display covers 80 dB, so 2.0e-4 of it allows an error of about 0.016 dB.
                EXPECT_NEAR (fft.GetBandValue (b), expected[(size_t) b], 2.0e-4) << fs << " " << f << " band " << b;
                if (fft.GetBandValue (b) >= fft.GetBandValue (loudest))
                    loudest = b;
            }

            // The loudest band is the one whose edges hold the tone (bands too narrow for a bin
            // show the bin of their centre, so the tone's band is the last of equals).
            EXPECT_LE (fft.GetBandEdge (loudest), f * 1.05);
            EXPECT_GE (fft.GetBandEdge (loudest + 1), f / 1.05);
            // An index outside 0 to 15 reads as 0.
            EXPECT_EQ (fft.GetBandValue (-1), 0.0f);
            EXPECT_EQ (fft.GetBandValue (16), 0.0f);
        }
}

TEST (FFTProcessor, StereoIsMixedHalfAndHalfAndMonoIsTakenAsItIs)
{
    const int n = 512;
    const auto x = Sine (2 * n, 700.0, 44100.0, 0.25f);
    std::vector<float> doubled (x.size()), opposite (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        doubled[i] = 2.0f * x[i];
        opposite[i] = -x[i];
    }

    FFTProcessor mono, stereo, cancelled, particles;
    for (auto* f : { &mono, &stereo, &cancelled, &particles })
        f->SetFFTSize (n);

    juce::AudioBuffer<float> one (1, 2 * n), two (2, 2 * n), zero (2, 2 * n);
    one.copyFrom (0, 0, x.data(), 2 * n);
    two.copyFrom (0, 0, doubled.data(), 2 * n);
    // A new juce::AudioBuffer does not clear its samples, so the silent channel has to be written
    // out.
    two.clear (1, 0, 2 * n);
    zero.copyFrom (0, 0, x.data(), 2 * n);
    zero.copyFrom (1, 0, opposite.data(), 2 * n);

    juce::MidiBuffer midi;
    mono.processBlock (one, midi);
    stereo.processBlock (two, midi);
    cancelled.processBlock (zero, midi);

    FakeParticle left (doubled), right (std::vector<float> ((size_t) (2 * n), 0.0f));
    particles.FeedParticles (&left, &right);

    // Exact equality is fair here: doubling a float and then halving it loses nothing, so (2x + 0)
    // / 2 is x again, bit for bit.
    EXPECT_EQ (Bands (mono), Bands (stereo));
    EXPECT_EQ (Bands (mono), Bands (particles));
    const auto bands = Bands (mono);
    // Without this, analysers that all stayed at zero would pass the comparisons above.
    EXPECT_GT (*std::max_element (bands.begin(), bands.end()), 0.5f);
    for (float v : Bands (cancelled))
        EXPECT_EQ (v, 0.0f);
}

TEST (FFTProcessor, MissingParticlesAreIgnoredAndLengthsMeetAtTheShorter)
{
    FFTProcessor fft;
    fft.SetFFTSize (8);

    FakeParticle full (std::vector<float> (8, 0.5f)), shortOne (std::vector<float> (7, 0.5f));
    // This one has eight samples of length but no channel to read them from.
    FakeParticle empty (std::vector<float> (8, 0.5f), 0);
    // The type is spelled out because a template cannot deduce it from nullptr.
    fft.FeedParticles<FakeParticle> (nullptr, &full);
    fft.FeedParticles<FakeParticle> (&full, nullptr);
    fft.FeedParticles (&full, &empty);
    // This also checks the three calls before it. Had any of them added a single sample, these
    // seven would complete the frame of eight and light the bands.
    fft.FeedParticles (&full, &shortOne);   // seven samples: one short of a transform
    for (float v : Bands (fft))
        ASSERT_EQ (v, 0.0f);

    // Seven samples are still waiting from the call before, so the first of these completes the
    // frame.
    fft.FeedParticles (&shortOne, &shortOne);
    const auto bands = Bands (fft);
    EXPECT_GT (*std::max_element (bands.begin(), bands.end()), 0.0f);
}

TEST (FFTProcessor, BandsDecayByFourHundredthsUntilAllAreZero)
{
    FFTProcessor fft;
    fft.SetFFTSize (512);
    EXPECT_FALSE (fft.DecayBands()) << "a new analyser has nothing to show";

    // Silence keeps every band at 0.
    std::vector<float> silence (512, 0.0f);
    fft.FeedBuffer (silence.data(), nullptr, 512);
    EXPECT_FALSE (fft.DecayBands());

    const auto x = Sine (512, 1000.0, 44100.0, 1.0f);
    fft.FeedBuffer (x.data(), nullptr, 512);
    const auto before = Bands (fft);
    // A Hann-windowed sine peaks at up to amplitude * n / 4, here 128. The tone lies between two
    // bins and reaches about 116, still above the 100 that fills the display, so the band is
    // clamped to exactly 1.
    ASSERT_FLOAT_EQ (*std::max_element (before.begin(), before.end()), 1.0f);

    EXPECT_TRUE (fft.DecayBands());
    for (int b = 0; b < 16; ++b)
        EXPECT_NEAR (fft.GetBandValue (b), std::max (0.0f, before[(size_t) b] - 0.04f), 1.0e-6f);

    // The count starts at 1 for the decay already made above. 1 / 0.04 is 25, and the tolerance of
    // one call allows for rounding in repeated subtraction.
    int calls = 1;
    while (fft.DecayBands())
        ++calls;
    EXPECT_NEAR (calls, 25, 1) << "a band at 1 falls to 0 in 25 steps of 50 ms";
    for (float v : Bands (fft))
        EXPECT_EQ (v, 0.0f);

    // Peaks hold: a quieter frame does not lower a band.
    fft.FeedBuffer (x.data(), nullptr, 512);
    const auto loud = Bands (fft);
    // A hundredth of the amplitude is 40 dB less, which would halve the bar if a new frame
    // replaced the held peak.
    const auto quiet = Sine (512, 1000.0, 44100.0, 0.01f);
    fft.FeedBuffer (quiet.data(), nullptr, 512);
    EXPECT_EQ (Bands (fft), loud);
}

TEST (FFTProcessor, ABrokenSpectrumLeavesTheBandsAsTheyWere)
{
    FFTProcessor fft;
    fft.SetFFTSize (512);
    const auto x = Sine (512, 3000.0, 44100.0, 0.5f);
    fft.FeedBuffer (x.data(), nullptr, 512);
    const auto before = Bands (fft);

    auto broken = Sine (512, 200.0, 44100.0, 1.0f);
    // One NaN is enough: every bin of a transform sums over all samples, so it spreads to the
    // whole spectrum.
    broken[100] = std::nanf ("");
    fft.FeedBuffer (broken.data(), nullptr, 512);
    // The broken frame has a strong 200 Hz tone too, so equality shows that the frame is dropped
    // as a whole.
    EXPECT_EQ (Bands (fft), before);
}

TEST (FFTProcessor, AnalyseBufferGivesFramesBandEnergiesAndFlux)
{
    const int n = 500;
    FFTProcessor fft;
    fft.SetFFTSize (n);

    // Two full frames and a trailing partial one, which is ignored.
    juce::AudioBuffer<float> buffer (2, 2 * n + 321);
    const auto a = Sine (n, 60.0, 44100.0, 0.8f);
    const auto b = Sine (n + 321, 4000.0, 44100.0, 0.4f);
    buffer.copyFrom (0, 0, a.data(), n);
    buffer.copyFrom (0, n, b.data(), n + 321);
    // The expected magnitudes below come from channel 0 at full scale. Mixing half and half with
    // this silent channel, as the live path does, would give half of them.
    buffer.clear (1, 0, buffer.getNumSamples());

    SpectralAnalysis result;
    fft.AnalyseBuffer (buffer, result);
    ASSERT_EQ (result.frames.size(), 2u);

    // The flux of the first frame is measured against zero, so it equals that frame's energy.
    double previous[3] {};
    for (int f = 0; f < 2; ++f)
    {
        const auto m = DftMagnitudes (buffer.getReadPointer (0, f * n), n);
        // There are n / 2 bins, 0 to 249; the one at half the rate, which the direct DFT also
        // computes, is not stored.
        ASSERT_EQ (result.frames[(size_t) f].size(), 250u);

        double energy[3] {};
        for (int k = 0; k < 250; ++k)
        {
            ASSERT_NEAR (result.frames[(size_t) f][(size_t) k], m[(size_t) k], 1.0e-3 + 1.0e-5 * m[(size_t) k]) << f << " " << k;
            // Bins are 88.2 Hz apart, so low ends at bin 2 (176 Hz), mid at bin 25 (2205 Hz) and
            // high takes the rest. A band's energy is the sum of its magnitudes, each divided by
            // n.
            energy[k <= 2 ? 0 : (k <= 25 ? 1 : 2)] += m[(size_t) k] / n;
        }

        for (int band = 0; band < 3; ++band)
        {
            EXPECT_NEAR (result.bandEnergy[band][(size_t) f], energy[band], 1.0e-4 + 1.0e-5 * energy[band]) << f << " " << band;
            // The flux keeps its sign: a band that falls from one frame to the next gives a
            // negative value.
            EXPECT_NEAR (result.bandFlux[band][(size_t) f], energy[band] - previous[band], 1.0e-4 + 1.0e-5 * energy[band]);
            previous[band] = energy[band];
        }
    }

    // The low tone fills the low and mid bands of the first frame, the high one the second.
    EXPECT_GT (result.bandEnergy[0][0], result.bandEnergy[2][0]);
    EXPECT_GT (result.bandEnergy[2][1], result.bandEnergy[0][1]);

    // Shorter than a frame: nothing. A copy keeps every list.
    const SpectralAnalysis copy (result);
    EXPECT_EQ (copy.frames, result.frames);
    EXPECT_EQ (copy.bandFlux[2], result.bandFlux[2]);

    juce::AudioBuffer<float> tiny (1, n - 1);
    tiny.clear();
    // The result of the earlier analysis is passed in again, so the old lists must be emptied and
    // not just left alone.
    fft.AnalyseBuffer (tiny, result);
    EXPECT_TRUE (result.frames.empty());
    EXPECT_TRUE (result.bandEnergy[0].empty());
}

TEST (FFTProcessor, FeedingNeverAllocatesNorWaitsWhileAViewDecaysAndResizes)
{
    FFTProcessor fft;
    fft.SetFFTSize (512);
    fft.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> allocations { 0 }, blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        int start = 0;
        // Created after the buffers, so that their own allocations are not counted.
        const ScopedAllocationCounter counter;
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    block.setSample (c, i, (float) std::sin (twoPi * 1500.0 * (start + i) / 48000.0));
            start += 256;
            fft.processBlock (block, midi);
            blocks.fetch_add (1);
        }
        // The total is read while the counter is still in scope, and handed over through an atomic
        // for the main thread to check.
        allocations.store (counter.GetTotal());
    });

    // The view decays and reads; a size change now and then swaps the plan in.
    for (int i = 0; i < 400; ++i)
    {
        fft.DecayBands();
        for (int b = 0; b < fft.GetNumBands(); ++b)
            EXPECT_GE (fft.GetBandValue (b), 0.0f);
        // The size becomes 500 at steps 50 and 250 and goes back to 512 at 150 and 350, so the
        // swap happens in both directions while audio runs.
        if (i % 100 == 50)
            fft.SetFFTSize (i % 200 == 50 ? 500 : 512);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    // Holding the callback lock (as a size change does) makes feeding skip, not wait.
    {
        const juce::ScopedLock sl (fft.getCallbackLock());
        const int before = blocks.load();
        // If feeding waited for the lock, the block count would stand still. The deadline turns
        // that into a failed check after five seconds instead of a test that hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (blocks.load() < before + 50 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_GE (blocks.load(), before + 50);
    }

    stop.store (true);
    // The thread stores its allocation count on its way out, so the count is valid only after the
    // join.
    audio.join();
    EXPECT_EQ (allocations.load(), 0);
    // Zero allocations would prove little if the thread had hardly run.
    EXPECT_GT (blocks.load(), 100);
}
