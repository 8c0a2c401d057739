/*
 * Keeps jumps in a fixed array and picks the one a block reaches first. Set and Remove keep
 * entries 0 to numJumps - 1 packed, which the loops rely on, and hold the lock throughout, so a
 * search never sees a half-moved list.
 */
#include "engine/JumpList.h"

#include "app/NumericHelpers.h"

#include <cmath>

namespace
{
// Doubles from 0.5 up lie more than this apart, so there any difference counts as a change.
constexpr double tolerance = 1e-16;
}

bool JumpList::Set (int id, double trigger, double target)
{
    const juce::ScopedLock sl (lock);
    for (int i = 0; i < numJumps; ++i)
    {
        auto& j = jumps[i];
        if (j.id != id)
            continue;
        const bool changed = std::abs (j.trigger - trigger) > tolerance || std::abs (j.target - target) > tolerance;
        j.trigger = trigger;
        j.target = target;
        return changed;
    }

    // A full list refuses a new id with the same false as an unchanged one.
    if (numJumps >= maxJumps)
        return false;
    jumps[numJumps++] = { id, trigger, target };
    return true;
}

bool JumpList::Remove (int id)
{
    const juce::ScopedLock sl (lock);
    for (int i = 0; i < numJumps; ++i)
    {
        if (jumps[i].id != id)
            continue;
        for (int k = i + 1; k < numJumps; ++k)
            jumps[k - 1] = jumps[k];
        --numJumps;
        return true;
    }
    return false;
}

int JumpList::ToFrame (double beat, double tempo) noexcept
{
    return (int) BeatsToSamples (beat, tempo);
}

bool JumpList::FindJump (int position, int span, double tempo, Jump& found) const
{
    const juce::ScopedLock sl (lock);
    int best = -1;
    const Jump* byId[3] = { nullptr, nullptr, nullptr };
    const Jump* only = nullptr;
    int candidates = 0;

    for (int i = 0; i < numJumps; ++i)
    {
        // At position 1000 with span 512, frame 1000 is found now and frame 1512 is left to the
        // next block.
        const auto distance = ToFrame (jumps[i].trigger, tempo) - position;
        if (distance < 0 || distance >= span)
            continue;
        if (best < 0 || distance < best)
        {
            // A nearer trigger discards the ties gathered so far: distances 40, 10, 10 end with
            // two candidates at 10.
            best = distance;
            candidates = 0;
            byId[0] = byId[1] = byId[2] = nullptr;
        }
        if (distance == best)
        {
            ++candidates;
            only = &jumps[i];
            if (juce::isPositiveAndBelow (jumps[i].id, 3))
                byId[jumps[i].id] = &jumps[i];
        }
    }

    if (candidates == 0)
        return false;

    // A lone jump wins whatever its id, while a tie between ids 5 and 6 finds nothing.
    const auto* winner = candidates == 1 ? only : (byId[1] != nullptr ? byId[1] : (byId[0] != nullptr ? byId[0] : byId[2]));
    if (winner == nullptr)
        return false;
    // Copied under the lock, because winner points into the array.
    found = *winner;
    return true;
}

int JumpList::GetNumJumps() const
{
    const juce::ScopedLock sl (lock);
    return numJumps;
}
