#pragma once

#include <juce_core/juce_core.h>

/** The jumps through which loop points reach a streaming player: each jumps from a trigger beat
    to a target beat on the file's own time line. Ids 0 and 1 come from the song's two loop spans,
    id 2 from the pattern's own loop; at most one jump per id. Guarded by its own lock, which
    the audio thread takes briefly (a leaf lock; nothing here allocates once the list has its
    room). */
class JumpList
{
public:
    struct Jump
    {
        int id = -1;
        double trigger = 0.0, target = 0.0;
    };

    static constexpr int maxJumps = 8;

    /** Replaces the beats of the id (a change only when one differs by more than 1e-16) or
        appends a new jump. Returns whether the list changed. */
    bool Set (int id, double trigger, double target);

    /** Returns whether a jump of that id existed. */
    bool Remove (int id);

    /** The jump whose trigger lies in frames [position, position + span) at the tempo (engine
        rate), nearest first; among jumps at the same distance id 1 wins, then 0, then 2, else
        none. Frames, not beats, are compared, so a trigger that falls on the first frame of a
        block is never lost to rounding. */
    bool FindJump (int position, int span, double tempo, Jump& found) const;

    /** The frame of a beat at the tempo: round(beats x 60 / tempo x engine rate). */
    static int ToFrame (double beat, double tempo) noexcept;

    int GetNumJumps() const;

private:
    mutable juce::CriticalSection lock;
    Jump jumps[maxJumps];
    int numJumps = 0;
};
