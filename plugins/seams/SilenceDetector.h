#pragma once

// STAND-IN, replaced when the built-in effects land: the silence test of the rack's automation
// restore. A sample above the threshold marks signal; silence is reported once the time-out
// has passed without signal. The clock is the millisecond counter.

#include <juce_audio_basics/juce_audio_basics.h>

class SilenceDetector
{
public:
    /** Audio thread. */
    void Process (const juce::AudioBuffer<float>& buffer) noexcept
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const int n = buffer.getNumSamples();
            if (n > 0 && std::abs (buffer.getSample (c, n - 1)) > threshold)
                return MarkSignal();
            if (! buffer.hasBeenCleared())
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c), n);
                if (std::abs (range.getStart()) > threshold || std::abs (range.getEnd()) > threshold)
                    return MarkSignal();
            }
        }
        CheckTimeout();
    }

    void MarkSignal() noexcept
    {
        lastSignalMs = juce::Time::getMillisecondCounter();
        silent = false;
    }

    void CheckTimeout() noexcept
    {
        if (! silent && juce::Time::getMillisecondCounter() - lastSignalMs > timeoutMs)
            silent = true;
    }

    bool IsSilent() const noexcept { return silent; }

    float threshold = 0.0001f;
    juce::uint32 timeoutMs = 1000;

private:
    bool silent = true;
    juce::uint32 lastSignalMs = 0;
};
