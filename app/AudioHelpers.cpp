#include "app/AudioHelpers.h"

#include "app/NumericHelpers.h"
#include "platform/Log.h"
#include "platform/Threading.h"

#include <cmath>

namespace
{
// Ramps samples [start, start + count) of every channel, clipped to the buffer.
void rampRange (juce::AudioBuffer<float>& buffer, int start, int count, float g0, float g1)
{
    start = juce::jlimit (0, buffer.getNumSamples(), start);
    count = juce::jlimit (0, buffer.getNumSamples() - start, count);
    if (count > 0)
        ApplyStartGainRamp (juce::AudioSourceChannelInfo (&buffer, start, count), g0, g1, count);
}

int samplesFor (double beats, double bpm)
{
    return (int) BeatsToSamples (beats, bpm);
}

float unitGain (double g)
{
    return (float) juce::jlimit (0.0, 1.0, g);
}

void logRamp (const char* kind, int start, int count, float g0, float g1)
{
    // The audio thread writes no log.
    if (! IsAudioThread())
        LogLine (juce::String::formatted ("%s start sample %d sample count %d gain1 %2.3f gain2 %2.3f", kind, start, count, g0, g1));
}
} // namespace

void ApplyStartGainRamp (const juce::AudioSourceChannelInfo& region, float g0, float g1, int count)
{
    if (region.buffer == nullptr)
        return;

    count = juce::jlimit (0, region.numSamples, count);
    if (count <= 0 || region.buffer->hasBeenCleared())
        return;

    auto& buffer = *region.buffer;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch, region.startSample);

        if (g0 != g1)
        {
            const float delta = (g1 - g0) / (float) count;
            for (int i = 0; i < count; ++i)
                samples[i] *= g0 + delta * (float) i;
        }
        else if (g0 == 0.0f)
        {
            juce::FloatVectorOperations::clear (samples, count);
        }
        else if (g0 != 1.0f)
        {
            juce::FloatVectorOperations::multiply (samples, g0, count);
        }
    }
}

void FadeInStart (const juce::AudioSourceChannelInfo& region, int count)
{
    ApplyStartGainRamp (region, 0.0f, 1.0f, count);
}

void CopySamples (const juce::AudioBuffer<float>* source, int s0, juce::AudioBuffer<float>* destination, int d0, int n)
{
    if (source == nullptr || destination == nullptr || source->getNumChannels() == 0 || n <= 0)
        return;

    s0 = juce::jmax (0, s0);
    d0 = juce::jmax (0, d0);
    n = juce::jmin (n, destination->getNumSamples() - d0);
    if (n <= 0)
        return;

    int c = n;
    if (source->getNumSamples() < s0 + n)
        c = juce::jmax (0, source->getNumSamples() - s0);

    const bool sourceSilent = source->hasBeenCleared();

    for (int i = 0; i < destination->getNumChannels(); ++i)
    {
        const int from = juce::jmin (i, source->getNumChannels() - 1);

        if (c > 0)
        {
            if (! sourceSilent)
                destination->copyFrom (i, d0, *source, from, s0, c);
            else if (! destination->hasBeenCleared())
                juce::FloatVectorOperations::clear (destination->getWritePointer (i, d0), c);
        }

        if (c < n && ! destination->hasBeenCleared())
            juce::FloatVectorOperations::clear (destination->getWritePointer (i, d0 + c), n - c);
    }
}

void ApplyFade (juce::AudioBuffer<float>& buffer, double bpm, double b, double c, double fadeOutEnd, double fadeOutLength,
                double fadeInStart, double fadeInLength, bool& fadeInPending)
{
    const double lin = bpm / 120.0 * fadeInLength;
    const double lout = bpm / 120.0 * fadeOutLength;
    const double e = b + c;

    // Every gain is the fade law at its sample's own place, so a ramp is the same wherever the
    // blocks fall. A fade edge within a rounding error of a sample counts as on it: a fade-in's
    // first sample is then silent.
    const double step = SamplesToBeats (1.0, bpm);
    const auto sampleOf = [b, step] (double beat)
    {
        const double x = (beat - b) / step, whole = std::round (x);
        return std::abs (x - whole) < 1.0e-6 ? whole : x;
    };
    // A ramp starts on the first sample at or after its edge: one a fraction before it would be
    // clamped to the edge's gain and bend the whole ramp.
    const auto firstSampleFrom = [&] (double beat) { return (int) std::ceil (sampleOf (beat)); };
    const auto fadeInGain = [&] (double start, int sample) { return unitGain ((sample - sampleOf (start)) * step / lin); };
    const auto fadeOutGain = [&] (int sample) { return unitGain ((sampleOf (fadeOutEnd) - sample) * step / lout); };
    const auto ramp = [&buffer] (const char* kind, int first, int last, float g0, float g1)
    {
        rampRange (buffer, first, last - first, g0, g1);
        logRamp (kind, first, last - first, g0, g1);
    };

    if (fadeInPending)
    {
        if (lin <= 0.0)
        {
            fadeInPending = false;
            return;
        }

        // A fade that starts inside the block leaves the samples before it alone.
        const double m = fadeInStart + lin;
        const bool startsHere = b <= fadeInStart;
        const int first = startsHere ? firstSampleFrom (fadeInStart) : 0;
        const int last = samplesFor ((m <= e ? m : e) - b, bpm);
        ramp ("fade in", first, last, fadeInGain (fadeInStart, first), fadeInGain (fadeInStart, last));

        if (m <= e)
            fadeInPending = false;
        return;
    }

    const double M = fadeOutEnd;
    const double F = M - lout;
    int fadeOutSamplesEnd = 0;

    if (lout > 0.0 && b <= M && e > F)
    {
        const int first = b < F ? firstSampleFrom (F) : 0;
        const int last = samplesFor ((b < M && M < e ? M : e) - b, bpm);
        ramp ("fade out", first, last, fadeOutGain (first), fadeOutGain (last));
        fadeOutSamplesEnd = last;
    }
    else if (lout <= 0.0 && b <= M && M < e)
    {
        fadeOutSamplesEnd = samplesFor (M - b, bpm);
    }

    // Past the fade-out's end a fade-in follows from there.
    if (e > M && b <= M)
    {
        const double E = M + lin;
        fadeInPending = e < E;

        if (fadeInPending)
            ramp ("fade in", fadeOutSamplesEnd, buffer.getNumSamples(), fadeInGain (M, fadeOutSamplesEnd),
                  fadeInGain (M, buffer.getNumSamples()));
        else if (lin > 0.0)
            ramp ("fade in", fadeOutSamplesEnd, samplesFor (E - b, bpm), fadeInGain (M, fadeOutSamplesEnd),
                  fadeInGain (M, samplesFor (E - b, bpm)));
    }
}

void FadeInFrom (juce::AudioBuffer<float>& buffer, double bpm, double b, double c, double start, double length)
{
    // The window lasts the length as played at this tempo, as the ramp itself does.
    if (length > 0.0 && start < b + c && b < start + bpm / 120.0 * length)
    {
        bool pending = true;
        ApplyFade (buffer, bpm, b, c, start, 0.0, start, length, pending);
    }
}

void FadeOutTo (juce::AudioBuffer<float>& buffer, double bpm, double b, double c, double end, double length)
{
    if (length > 0.0)
    {
        bool pending = false;
        ApplyFade (buffer, bpm, b, c, end, length, end, 0.0, pending);
    }
}
