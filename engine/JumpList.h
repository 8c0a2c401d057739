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

    /** The jump whose trigger - position is >= 0 and < span, nearest first; among jumps at the
        same distance (within 1e-16) id 1 wins, then 0, then 2, else none. */
    bool FindJump (double position, double span, Jump& found) const;

    int GetNumJumps() const;

private:
    mutable juce::CriticalSection lock;
    Jump jumps[maxJumps];
    int numJumps = 0;
};
