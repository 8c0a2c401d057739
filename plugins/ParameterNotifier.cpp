/*
 * Carries parameter change notices from any thread to the message thread through a ring of cells.
 * Post adds a reference and pushes the parameter; a 10 ms timer runs Drain, which pops parameters,
 * clears their pending bits, calls the listeners those bits select and gives the references back.
 * Producers claim a cell by advancing enqueuePosition, and the cell's sequence number tells both
 * sides whether it is free or filled. EnsureRunning must have made the notifier before Post can
 * succeed, and only one thread may drain.
 */
#include "plugins/ParameterNotifier.h"

#include "platform/Log.h"
#include "plugins/ParameterValueObject.h"

std::atomic<ParameterNotifier*> ParameterNotifier::instance { nullptr };
std::atomic<int> ParameterNotifier::dropped { 0 };
juce::CriticalSection ParameterNotifier::creationLock;

namespace
{
constexpr int kTimerIntervalMs = 10;
}

ParameterNotifier::ParameterNotifier()
{
    // A cell is free for position p when its sequence equals p, so cell i starts out free for
    // position i.
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i].sequence.store (i, std::memory_order_relaxed);

    startTimer (kTimerIntervalMs);
}

ParameterNotifier::~ParameterNotifier()
{
    stopTimer();
    instance.store (nullptr);

    // The references still queued are given up here, on the message thread.
    Drain();
}

void ParameterNotifier::EnsureRunning()
{
    if (instance.load (std::memory_order_acquire) != nullptr)
        return;

    const juce::ScopedLock sl (creationLock);
    // Checked again under the lock, since another thread may have created it meanwhile. Without a
    // message manager nothing is created, and a later call tries again.
    if (instance.load() == nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        instance.store (new ParameterNotifier(), std::memory_order_release);
}

bool ParameterNotifier::Post (ParameterValueObject* parameter) noexcept
{
    auto* notifier = instance.load (std::memory_order_acquire);
    if (notifier == nullptr || parameter == nullptr)
        return false;

    // Taken before the push, because the message thread may pop the parameter and drop this
    // reference before Push even returns.
    parameter->incReferenceCount();
    if (notifier->Push (parameter))
        return true;

    // The caller holds its own reference, so this never reaches zero.
    parameter->decReferenceCountWithoutDeleting();
    dropped.fetch_add (1, std::memory_order_relaxed);
    return false;
}

int ParameterNotifier::GetDroppedCount() noexcept
{
    return dropped.load();
}

void ParameterNotifier::DeliverPending()
{
    if (auto* notifier = instance.load (std::memory_order_acquire))
        notifier->Drain();
}

void ParameterNotifier::timerCallback()
{
    Drain();
}

void ParameterNotifier::Drain()
{
    // Only what was queued before this pass is delivered, so a listener that changes its own
    // parameter cannot keep the loop going.
    const size_t limit = enqueuePosition.load (std::memory_order_acquire);

    while (dequeuePosition.load (std::memory_order_relaxed) != limit)
    {
        auto* parameter = Pop();
        if (parameter == nullptr)
            break;

        // Cleared before the listeners run, so a change made from now on finds no bits set and
        // queues the parameter again instead of being lost.
        const int bits = parameter->pending.exchange (0);
        const ParameterValueObject::Ptr hold (parameter);
        parameter->decReferenceCountWithoutDeleting(); // the queue's reference; hold keeps it alive

        if ((bits & ParameterValueObject::pendingSynchronous) != 0)
            parameter->CallSynchronousListeners();
        if ((bits & ParameterValueObject::pendingAsynchronous) != 0)
            parameter->CallAsynchronousListeners();
    }
}

bool ParameterNotifier::Push (ParameterValueObject* parameter) noexcept
{
    size_t position = enqueuePosition.load (std::memory_order_relaxed);

    for (;;)
    {
        auto& cell = cells[position % cells.size()];
        const size_t sequence = cell.sequence.load (std::memory_order_acquire);
        // Zero means free for this position, negative means the cell still holds its entry from
        // the lap before, and positive means another producer has already taken the position.
        const auto difference = (std::ptrdiff_t) sequence - (std::ptrdiff_t) position;

        if (difference == 0)
        {
            // On failure the exchange loads the current position into the variable, so the loop
            // retries with a fresh one.
            if (enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                cell.parameter = parameter;
                // The release store makes the pointer visible to the consumer, which loads the
                // sequence with acquire order before reading it.
                cell.sequence.store (position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (difference < 0)
        {
            return false; // full
        }
        else
        {
            position = enqueuePosition.load (std::memory_order_relaxed);
        }
    }
}

ParameterValueObject* ParameterNotifier::Pop() noexcept
{
    // One consumer: the message thread.
    const size_t position = dequeuePosition.load (std::memory_order_relaxed);
    auto& cell = cells[position % cells.size()];
    const size_t sequence = cell.sequence.load (std::memory_order_acquire);

    if ((std::ptrdiff_t) sequence - (std::ptrdiff_t) (position + 1) < 0)
        return nullptr; // a producer has claimed the cell but not filled it yet

    auto* parameter = cell.parameter;
    cell.parameter = nullptr;
    dequeuePosition.store (position + 1, std::memory_order_relaxed);
    // Frees the cell for the next lap: after position 3 it holds 8195, just what a producer at
    // position 8195 expects in cell 8195 % 8192 = 3.
    cell.sequence.store (position + cells.size(), std::memory_order_release);
    return parameter;
}
