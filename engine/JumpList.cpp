#include "engine/JumpList.h"

#include <cmath>

namespace
{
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

bool JumpList::FindJump (double position, double span, Jump& found) const
{
    const juce::ScopedLock sl (lock);
    double best = 0.0;
    int candidates = 0;
    for (int i = 0; i < numJumps; ++i)
    {
        const auto distance = jumps[i].trigger - position;
        if (! (distance >= 0.0 && distance < span))
            continue;
        if (candidates == 0 || distance < best - tolerance)
        {
            best = distance;
            candidates = 1;
        }
        else if (std::abs (distance - best) <= tolerance)
        {
            ++candidates;
        }
    }

    if (candidates == 0)
        return false;

    const Jump* winner = nullptr;
    const Jump* byId[3] = { nullptr, nullptr, nullptr };
    for (int i = 0; i < numJumps; ++i)
    {
        const auto distance = jumps[i].trigger - position;
        if (! (distance >= 0.0 && distance < span) || std::abs (distance - best) > tolerance)
            continue;
        if (candidates == 1)
            winner = &jumps[i];
        else if (juce::isPositiveAndBelow (jumps[i].id, 3))
            byId[jumps[i].id] = &jumps[i];
    }

    if (winner == nullptr)
        winner = byId[1] != nullptr ? byId[1] : (byId[0] != nullptr ? byId[0] : byId[2]);
    if (winner == nullptr)
        return false;
    found = *winner;
    return true;
}

int JumpList::GetNumJumps() const
{
    const juce::ScopedLock sl (lock);
    return numJumps;
}
