#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

class ParameterValueObject;

/** Delivers the flagged notifications of parameters on the message thread: one timer for the
    whole program, several flags of one parameter giving one delivery.

    Post may be called from any thread, the audio thread included: it takes a reference to the
    parameter and pushes it onto a fixed-capacity lock-free queue, and never allocates, waits or
    posts a message. The timer (message thread) pops the queue, delivers and drops the reference.
    The notifier is created with the first parameter and deleted with the message manager. */
class ParameterNotifier : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    static constexpr int capacity = 8192;

    /** Creates the notifier when it does not exist yet (any thread but the audio thread). */
    static void EnsureRunning();

    /** Queues the parameter for delivery; false when there is no notifier or the queue is full. */
    static bool Post (ParameterValueObject* parameter) noexcept;

    /** Delivers what is queued now (message thread); used by the timer and at shutdown. */
    static void DeliverPending();

    /** Posts that found the queue full since the start. */
    static int GetDroppedCount() noexcept;

private:
    ParameterNotifier();
    ~ParameterNotifier() override;

    void timerCallback() override;
    bool Push (ParameterValueObject* parameter) noexcept;
    ParameterValueObject* Pop() noexcept;
    void Drain();

    // A bounded multi-producer queue with one sequence number per cell.
    struct Cell
    {
        std::atomic<size_t> sequence { 0 };
        ParameterValueObject* parameter = nullptr;
    };

    std::array<Cell, capacity> cells;
    alignas (64) std::atomic<size_t> enqueuePosition { 0 };
    alignas (64) std::atomic<size_t> dequeuePosition { 0 };

    static std::atomic<ParameterNotifier*> instance;
    static std::atomic<int> dropped;
    static juce::CriticalSection creationLock;
};
