/*
 * Decides from sample levels whether audio is still sounding, on a clock that counts samples. Scan
 * moves lastSignalEnd and opens the detector, but only Process advances the clock, after its own
 * scan, so an input given to HasSignal and the output then given to Process are measured from the
 * same block start.
 */
#include "effects/SilenceDetector.h"

#include "app/EngineGlobals.h"

#include <cmath>

SilenceDetector::SilenceDetector() noexcept
    : sampleRate (GetEngineSampleRate() > 0.0 ? GetEngineSampleRate() : 44100.0)
{
}

void SilenceDetector::SetSampleRate (double rate) noexcept
{
    if (rate > 0.0)
        sampleRate = rate;
}

juce::int64 SilenceDetector::TimeoutSamples() const noexcept
{
    return (juce::int64) std::llround ((double) timeoutMs * sampleRate / 1000.0);
}

void SilenceDetector::Scan (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    if (n <= 0 || buffer.hasBeenCleared())
        return;

    // The latest loud sample over all channels; a channel ending loud cannot be beaten.
    int last = -1;
    for (int ch = 0; ch < buffer.getNumChannels() && last < n - 1; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        for (int i = n - 1; i > last; --i)
        {
            if (std::abs (x[i]) > threshold)
            {
                last = i;
                break;
            }
        }
    }

    if (last >= 0)
    {
        // With clock at 1024 and last at 99, silence starts at 1124; at 44100 Hz and a 1000 ms
        // time-out the detector closes once clock reaches 45224.
        lastSignalEnd = clock + last + 1;
        silent = false;
    }
}

void SilenceDetector::MarkSignal() noexcept
{
    lastSignalEnd = clock;
    silent = false;
}

bool SilenceDetector::HasSignal (const juce::AudioBuffer<float>& buffer) noexcept
{
    Scan (buffer);
    return ! silent;
}

void SilenceDetector::Process (const juce::AudioBuffer<float>& buffer) noexcept
{
    Scan (buffer);
    clock += juce::jmax (0, buffer.getNumSamples());
    CheckTimeout();
}

void SilenceDetector::CheckTimeout() noexcept
{
    if (! silent && clock - lastSignalEnd >= TimeoutSamples())
        silent = true;
}
