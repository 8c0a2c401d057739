#pragma once

// Stand-in for the audio engine's jack set, replaced when the engine's jacks land. It only
// counts the hand-overs of one block.

#include <atomic>

class IOBox
{
public:
    /** Moves this box's input particles into the other's inputs. */
    void SendInputsToInputs (IOBox& other) noexcept { (void) other; inputHandOvers.fetch_add (1, std::memory_order_relaxed); }

    /** Moves this box's output particles into the other's outputs. */
    void SendOutputsToOutputs (IOBox& other) noexcept { (void) other; outputHandOvers.fetch_add (1, std::memory_order_relaxed); }

    std::atomic<int> inputHandOvers { 0 }, outputHandOvers { 0 };
};
