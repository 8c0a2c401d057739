#pragma once

// Test audio with a known bump on every beat, and the search that finds where a bump sounds, for
// the tests that check frozen players stay on the song's beats.

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace BeatBumps
{
/** Silence with a raised-cosine bump (peak 0.5, negated on the right) centred on every beat but
    the first, at the tempo given. */
inline juce::AudioBuffer<float> Make (double rate, double bpm, int numBeats, int halfWidth)
{
    const int beatFrames = (int) (rate * 60.0 / bpm);
    juce::AudioBuffer<float> b (2, numBeats * beatFrames);
    b.clear();
    for (int k = 1; k < numBeats; ++k)
        for (int i = -halfWidth; i <= halfWidth; ++i)
        {
            const auto v = (float) (0.25 * (1.0 + std::cos (juce::MathConstants<double>::pi * i / halfWidth)));
            b.setSample (0, k * beatFrames + i, v);
            b.setSample (1, k * beatFrames + i, -v);
        }
    return b;
}

struct Peak
{
    long long at = -1;
    float value = 0.0f;
};

/** The largest sample within `window` frames of the expected frame. */
inline Peak FindNear (const std::vector<float>& samples, double expected, int window)
{
    Peak peak;
    for (auto g = (long long) expected - window; g <= (long long) expected + window; ++g)
        if (g >= 0 && g < (long long) samples.size() && samples[(size_t) g] > peak.value)
            peak = { g, samples[(size_t) g] };
    return peak;
}

/** Expects the bump of every beat from first to last at the frame frameOf gives (within 2
    frames), with its peak near 0.5 on the left and negated on the right. */
inline void ExpectBeatsAt (const std::vector<float>& left, const std::vector<float>& right, int firstBeat, int lastBeat,
                           const std::function<double (double)>& frameOf, int halfWidth, float peakTolerance)
{
    for (int b = firstBeat; b <= lastBeat; ++b)
    {
        const auto expected = frameOf (b);
        const auto found = FindNear (left, expected, 4 * halfWidth);
        ASSERT_GE (found.at, 0) << "beat " << b;
        EXPECT_NEAR ((double) found.at, expected, 2.0) << "beat " << b;
        EXPECT_NEAR (found.value, 0.5f, peakTolerance) << "beat " << b;
        EXPECT_NEAR (right[(size_t) found.at], -found.value, 1.0e-4f) << "beat " << b;
    }
}
} // namespace BeatBumps
