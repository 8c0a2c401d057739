#pragma once

// Stand-in for the song model's note, replaced when the notes model lands. It holds only what
// the command server and its undo actions call.

#include "model/ServerObject.h"

class NoteData : public ServerObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<NoteData>;

    static constexpr double kMinimumLength = 1.0 / 64.0;

    double GetStart() const noexcept { return start; }
    double GetEnd() const noexcept { return end; }
    double GetLength() const noexcept { return end - start; }
    int GetSemitone() const noexcept { return semitone; }
    int GetVelocity() const noexcept { return velocity; }
    double GetPan() const noexcept { return pan; }

    void SetStart (double beats) { start = juce::jmin (beats, end - kMinimumLength); }
    void SetEnd (double beats) { end = juce::jmax (beats, start + kMinimumLength); }
    void SetSemitone (int value) { semitone = juce::jlimit (0, 127, value); }
    void SetVelocity (int value) { velocity = juce::jlimit (1, 127, value); }
    void SetPan (double value) { pan = juce::jlimit (-1.0, 1.0, value); }

    /** Both ends at once, for building notes in tests and fixtures. */
    void SetRange (double newStart, double newEnd) { start = newStart; end = juce::jmax (newEnd, newStart + kMinimumLength); }

private:
    double start = 0.0, end = 1.0, pan = 0.0;
    int semitone = 60, velocity = 100;
};
