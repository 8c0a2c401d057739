#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Reads a processor's play head once per block for the modulators (automators and LFOs):
    the program's own play head is copied directly, any other is asked through getPosition,
    whose fields are optional. A missing play head, position or playing flag reads as
    stopped; a missing or meaningless tempo or meter keeps the last valid one (120 bpm in 4/4
    before any); a missing bar start is derived from the position and the meter.

    Audio thread (or whichever thread runs the owner's blocks); no allocation, no lock. */
class TransportReader
{
public:
    struct State
    {
        double bpm = 120.0;
        int numerator = 4, denominator = 4;
        double ppqPosition = 0.0;
        double ppqPositionOfLastBarStart = 0.0;
        bool isPlaying = false;
    };

    const State& Read (juce::AudioPlayHead* playHead) noexcept;
    const State& GetLast() const noexcept    { return last; }

private:
    State last;
};
