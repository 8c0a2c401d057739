#pragma once

// Test audio with a known bump on every beat, and the search that finds where a bump sounds, for
// the tests that check frozen players stay on the song's beats.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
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
} // namespace BeatBumps
