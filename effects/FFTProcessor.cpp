/*
 * Collects mono samples in a ring and, whenever a full ring of new samples has arrived, transforms
 * it into display bands that hold their peaks until a view lowers them. Everything that depends on
 * the FFT size sits in one Plan, replaced as a whole under the callback lock. Live feeding gives
 * up when that lock is taken, while the offline analysis waits for it, as both use the plan's work
 * buffers. The bands are atomics, so a view needs no lock.
 */
#include "effects/FFTProcessor.h"

#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int smallestSize = 2;
constexpr int largestSize = 65536;
constexpr double lowestBandHz = 20.0;
constexpr double highestBandHz = 20000.0;

/** The display scale of a bin magnitude: level = m / 100 in dB, -80..0 dB mapped to 0..1. */
float DisplayValue (float magnitude) noexcept
{
    // Magnitude 100 is 0 dB and shows as 1.0, magnitude 1 is -40 dB and shows as 0.5, and 0.01 or
    // less shows as 0. The test for above 0 keeps a silent bin out of the logarithm.
    const float level = magnitude / 100.0f;
    const float db = level > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (level)) : -100.0f;
    return juce::jlimit (0.0f, 1.0f, (db + 80.0f) / 80.0f);
}

float Magnitude (const kiss_fft_cpx& c) noexcept
{
    return std::sqrt (c.r * c.r + c.i * c.i);
}
} // namespace

// Holds the buffers, FFT configuration and bin ranges of one size, so that swapping one pointer
// changes them together. The configuration can be null after construction, so SetFFTSize checks it
// before the swap.
struct FFTProcessor::Plan
{
    explicit Plan (int n)
        : size (n),
          window ((size_t) n),
          ring ((size_t) n, 0.0f),
          windowed ((size_t) n, 0.0f),
          spectrum ((size_t) (n / 2 + 1)),
          config (kiss_fftr_alloc (n, 0, nullptr, nullptr))
    {
        // A periodic Hann window; the constant sits slightly below 2 pi, as the analyser has
        // always used it.
        for (int k = 0; k < n; ++k)
            window[(size_t) k] = (float) ((1.0 - std::cos (6.2831852 * (double) k / (double) n)) * 0.5);
    }

    ~Plan()
    {
        kiss_fftr_free (config);
    }

    const int size;
    std::vector<float> window, ring, windowed;
    // A real transform of n samples has n / 2 + 1 bins, 257 for 512 samples.
    std::vector<kiss_fft_cpx> spectrum;
    kiss_fftr_cfg config;
    // The next slot to write, and so the oldest sample once the ring is full.
    int writePosition = 0;
    int sampleCounter = 0;
    int bandFirstBin[numBands] {};
    int bandLastBin[numBands] {};

    JUCE_DECLARE_NON_COPYABLE (Plan)
};

FFTProcessor::FFTProcessor (int size)
{
    for (auto& b : analyserBands)
        b.store (0.0f);

    SetFFTSize (size);
}

FFTProcessor::~FFTProcessor() = default;

int FFTProcessor::FastSize (int size) noexcept
{
    // The real transform needs an even size: round the half up to a 2-3-5 number, then double.
    return kiss_fftr_next_fast_size_real (juce::jlimit (smallestSize, largestSize, size));
}

void FFTProcessor::SetFFTSize (int size)
{
    auto fresh = std::make_unique<Plan> (FastSize (size));
    if (fresh->config == nullptr)
        return;   // no plan for this size: keep the current one

    // Done before the swap, while no other thread can see the new plan.
    ComputeBandBins (*fresh);

    {
        const juce::ScopedLock sl (getCallbackLock());
        plan.swap (fresh);
        fftSize.store (plan->size);
    }
    // The previous plan is freed here, outside the lock.
}

void FFTProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumExpectedSamplesPerBlock);

    // An unusable rate leaves the last good one in place, as ComputeBandBins divides by it.
    if (sampleRate > 0.0 && std::isfinite (sampleRate))
        rate.store (sampleRate);

    // Feeding reads the bin ranges under this lock, so they never change during a transform.
    const juce::ScopedLock sl (getCallbackLock());
    if (plan != nullptr)
        ComputeBandBins (*plan);
}

double FFTProcessor::GetBandEdge (int band) const noexcept
{
    const double fs = rate.load();
    // The top stays above the lowest edge even at tiny rates, so the edges always rise: 20000 Hz
    // at a rate of 44100, but 20.2 Hz at a rate of 30.
    const double top = std::max (lowestBandHz * 1.01, std::min (highestBandHz, fs * 0.5));
    // Neighbouring edges have a constant ratio. With a top of 20000 Hz it is 1000^(1/16), about
    // 1.54, and band 8 starts near 632 Hz.
    return lowestBandHz * std::pow (top / lowestBandHz, juce::jlimit (0, numBands, band) / (double) numBands);
}

void FFTProcessor::ComputeBandBins (Plan& p) const noexcept
{
    const double binsPerHz = p.size / rate.load();
    // Leaves out bin 0 and the bin at half the rate. At size 2 the maximum keeps the limit at 1,
    // still inside the two bins there are.
    const int lastUsable = std::max (1, p.size / 2 - 1);

    for (int b = 0; b < numBands; ++b)
    {
        const double lo = GetBandEdge (b), hi = GetBandEdge (b + 1);
        int first = (int) std::ceil (lo * binsPerHz);
        // A bin exactly on an inner edge belongs to the upper band, and the last band keeps its
        // top bin. At 44100 Hz and 512 points the last band, from about 12988 Hz, covers bins 151
        // to 232.
        int last = b == numBands - 1 ? (int) std::floor (hi * binsPerHz) : (int) std::ceil (hi * binsPerHz) - 1;
        // In the same set-up band 0 (20 to 30.8 Hz) yields first 1 and last 0; the limits raise
        // last to 1, so it shows bin 1.
        first = juce::jlimit (1, lastUsable, first);
        last = juce::jlimit (1, lastUsable, last);

        // A band narrower than a bin shows the bin its centre falls in.
        if (first > last)
            first = last = juce::jlimit (1, lastUsable, (int) std::lround (std::sqrt (lo * hi) * binsPerHz));

        p.bandFirstBin[b] = first;
        p.bandLastBin[b] = last;
    }
}

void FFTProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (buffer.getNumChannels() < 1)
        return;

    FeedBuffer (buffer.getReadPointer (0), buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : nullptr,
                buffer.getNumSamples());
}

// For the feeding thread only, as its two counters are plain members.
bool FFTProcessor::IsWatched (int numSamples) noexcept
{
    if (! watchGated.load (std::memory_order_relaxed))
        return true;

    const auto reads = viewReads.load (std::memory_order_relaxed);
    // Tests for a difference, not for a larger count, so the counter may wrap round.
    if (reads != seenViewReads)
    {
        seenViewReads = reads;
        samplesUnwatched = 0;
    }
    // Decided before this call's samples are added, so the call that crosses the limit is still
    // fed. At 44100 Hz the limit is 88200 samples.
    const bool watched = samplesUnwatched < (juce::int64) (2.0 * rate.load (std::memory_order_relaxed));
    // Counting stops far below overflow, and the analyser stays unwatched until the next read.
    if (samplesUnwatched < std::numeric_limits<juce::int64>::max() / 2)
        samplesUnwatched += numSamples;
    return watched;
}

void FFTProcessor::FeedBuffer (const float* left, const float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0 || ! IsWatched (numSamples))
        return;

    const juce::ScopedTryLock stl (getCallbackLock());
    if (! stl.isLocked() || plan == nullptr)
        return;

    for (int i = 0; i < numSamples; ++i)
        FeedSample (*plan, right != nullptr ? 0.5f * left[i] + 0.5f * right[i] : left[i]);
}

void FFTProcessor::FeedMean (const float* left, const float* right, int numSamples) noexcept
{
    if (left == nullptr || right == nullptr || numSamples <= 0 || ! IsWatched (numSamples))
        return;

    const juce::ScopedTryLock stl (getCallbackLock());
    if (! stl.isLocked() || plan == nullptr)
        return;

    for (int i = 0; i < numSamples; ++i)
        FeedSample (*plan, (left[i] + right[i]) * 0.5f);
}

void FFTProcessor::FeedSample (Plan& p, float sample) noexcept
{
    p.ring[(size_t) p.writePosition] = sample;
    p.writePosition = (p.writePosition + 1) % p.size;

    // Counter and write position start at 0 together, so the transform comes just as the ring
    // wraps.
    if (++p.sampleCounter >= p.size)
    {
        p.sampleCounter = 0;
        UpdateBands (p);
    }
}

// Overwrites the plan's windowed and spectrum buffers, so callers hold the lock and use the
// spectrum before the next call.
void FFTProcessor::Transform (Plan& p, const float* samples, int start) noexcept
{
    // samples is read as a circle from start on, so that the ring goes oldest sample first.
    for (int i = 0; i < p.size; ++i)
        p.windowed[(size_t) i] = p.window[(size_t) i] * samples[(start + i) % p.size];

    kiss_fftr (p.config, p.windowed.data(), p.spectrum.data());
}

void FFTProcessor::RaiseBand (std::atomic<float>& band, float value) noexcept
{
    float current = band.load();
    // A failed exchange reloads current, so a band lowered by the view meanwhile is compared
    // afresh.
    while (value > current && ! band.compare_exchange_weak (current, value))
    {
    }
}

void FFTProcessor::UpdateBands (Plan& p) noexcept
{
    Transform (p, p.ring.data(), p.writePosition);

    for (int b = 0; b < numBands; ++b)
    {
        // The loudest bin counts, so a wide band does not rise merely for having more bins.
        float peak = 0.0f;
        for (int k = p.bandFirstBin[b]; k <= p.bandLastBin[b]; ++k)
        {
            const float v = DisplayValue (Magnitude (p.spectrum[(size_t) k]));
            if (std::isnan (v))
                return;   // a broken spectrum leaves this band and those above as they were
            peak = std::max (peak, v);
        }

        RaiseBand (analyserBands[b], peak);
    }
}

bool FFTProcessor::DecayBands() noexcept
{
    viewReads.fetch_add (1, std::memory_order_relaxed);
    bool any = false;

    for (auto& band : analyserBands)
    {
        float current = band.load();
        while (! band.compare_exchange_weak (current, std::max (0.0f, current - bandDecayStep)))
        {
        }
        // After the exchange current still holds the value before lowering, so the call that takes
        // the last band from 0.03 to 0 returns true.
        any = any || current > 0.0f;
    }

    return any;
}

float FFTProcessor::GetBandValue (int band) const noexcept
{
    viewReads.fetch_add (1, std::memory_order_relaxed);
    return band >= 0 && band < numBands ? analyserBands[band].load() : 0.0f;
}

void FFTProcessor::AnalyseBuffer (const juce::AudioBuffer<float>& buffer, SpectralAnalysis& result,
                                  const std::function<bool()>& shouldStop)
{
    // Cleared first, so an early return leaves an empty result rather than an earlier one.
    result = SpectralAnalysis();

    // Held for all frames; live feeding of the same object is dropped meanwhile.
    const juce::ScopedLock sl (getCallbackLock());
    if (plan == nullptr || buffer.getNumChannels() < 1)
        return;

    Plan& p = *plan;
    const int n = p.size;
    // 5000 samples at size 2048 give 2 frames, and the last 904 are ignored.
    const int numFrames = buffer.getNumSamples() / n;
    const float* source = buffer.getReadPointer (0);
    // At size 2048 these are 102.4 and 10.24: bins 0 to 10 are low, 11 to 102 mid and 103 to 1023
    // high.
    const double highFrom = n * 0.1 * 0.5, midFrom = n * 0.01 * 0.5;

    result.frames.reserve ((size_t) numFrames);
    // Starts at 0, so the first frame's flux equals its energy.
    float previous[SpectralAnalysis::numBands] {};

    for (int f = 0; f < numFrames && ! (shouldStop && shouldStop()); ++f)
    {
        Transform (p, source + (size_t) f * (size_t) n, 0);

        std::vector<float> magnitudes ((size_t) (n / 2));
        float energy[SpectralAnalysis::numBands] {};

        for (int k = 0; k < n / 2; ++k)
        {
            const float m = Magnitude (p.spectrum[(size_t) k]);
            magnitudes[(size_t) k] = m;
            const int band = k > highFrom ? SpectralAnalysis::high : (k > midFrom ? SpectralAnalysis::mid : SpectralAnalysis::low);
            energy[band] += m / (float) n;
        }

        result.frames.push_back (std::move (magnitudes));
        for (int b = 0; b < SpectralAnalysis::numBands; ++b)
        {
            result.bandEnergy[b].push_back (energy[b]);
            result.bandFlux[b].push_back (energy[b] - previous[b]);
            previous[b] = energy[b];
        }
    }
}
