#include "app/AudioHelpers.h"

#include "app/NumericHelpers.h"
#include "platform/Log.h"
#include "platform/Threading.h"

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

    if (fadeInPending)
    {
        if (lin <= 0.0)
        {
            fadeInPending = false;
            return;
        }

        const double m = fadeInStart + lin;
        const bool endsHere = b < m && m <= e;
        if (endsHere)
            c = m - b;

        const auto g0 = b <= fadeInStart ? 0.0f : unitGain ((b - fadeInStart) / lin);
        const auto g1 = m <= e ? 1.0f : unitGain ((e - fadeInStart) / lin);
        const int count = samplesFor (c, bpm);
        rampRange (buffer, 0, count, g0, g1);
        logRamp ("fade in", 0, count, g0, g1);

        if (endsHere)
            fadeInPending = false;
        return;
    }

    const double M = fadeOutEnd;
    const double F = M - lout;
    int fadeOutSamplesEnd = 0;

    if (lout > 0.0 && b <= M && e > F)
    {
        const double t = b < F ? F - b : 0.0;
        double span = c;
        if (b < M && M < e)
            span = M - b;

        const auto g0 = F >= b ? 1.0f : unitGain ((M - b) / lout);
        const auto g1 = e >= M ? 0.0f : unitGain ((M - e) / lout);
        const int start = samplesFor (t, bpm);
        const int count = samplesFor (span - t, bpm);
        rampRange (buffer, start, count, g0, g1);
        logRamp ("fade out", start, count, g0, g1);
        fadeOutSamplesEnd = start + count;
    }
    else if (lout <= 0.0 && b <= M && M < e)
    {
        fadeOutSamplesEnd = samplesFor (M - b, bpm);
    }

    if (e > M && b <= M)
    {
        const double E = M + lin;
        fadeInPending = e < E;

        const int start = fadeOutSamplesEnd;
        if (fadeInPending)
        {
            const auto g1 = unitGain ((e - M) / lin);
            rampRange (buffer, start, buffer.getNumSamples() - start, 0.0f, g1);
            logRamp ("fade in", start, buffer.getNumSamples() - start, 0.0f, g1);
        }
        else if (lin > 0.0)
        {
            const int count = samplesFor (lin, bpm);
            rampRange (buffer, start, count, 0.0f, 1.0f);
            logRamp ("fade in", start, count, 0.0f, 1.0f);
        }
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
