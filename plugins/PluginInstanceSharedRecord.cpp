/*
 * Reads the queues that another process wrote into the shared record, and waits a limited time for
 * its locks. The readers take no lock themselves, so the caller holds lockA for MIDI and lockC for
 * the parameter queues. They bound the count, skip unusable entries and return how many they kept.
 */
#include "plugins/PluginInstanceSharedRecord.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cmath>

#include <sched.h>

bool PluginInstanceSharedRecord::TryLockUntil (InterprocessSpinLock& lock, uint32_t deadlineMs) noexcept
{
    for (;;)
    {
        // Tried before the clock is read, so a deadline already past still gets one attempt.
        if (lock.TryLock())
            return true;
        // The signed difference survives the counter's wrap: now 0xFFFFFFFB and deadline 5 give
        // -10, so the wait goes on.
        if ((int32_t) (juce::Time::getMillisecondCounter() - deadlineMs) >= 0)
            return false;
        ::sched_yield();
    }
}

int PluginInstanceSharedRecord::ReadMidiEvents (juce::MidiBuffer& out, int offset, int numSamples) const
{
    const int events = Bounded (midiCount, maxMidiEvents);
    const int lastPosition = numSamples > 0 ? numSamples - 1 : 0;
    int added = 0;
    for (int i = 0; i < events; ++i)
    {
        const auto& e = midiEvents[i];
        const int length = MessageLength (e.data[0]);
        if (length == 0)
            continue;
        const int32_t position = e.samplePosition;
        // With offset 128 and 64 samples, position 70 is clamped to 63 and lands at 191.
        out.addEvent (e.data, length, offset + (position < 0 ? 0 : (position > lastPosition ? lastPosition : (int) position)));
        ++added;
    }
    return added;
}

int PluginInstanceSharedRecord::ReadChangedParameters (int32_t parameterLimit, ParameterChange* out, int capacity) const noexcept
{
    const int count = Bounded (changedCount, maxQueuedIndices);
    int taken = 0;
    for (int i = 0; i < count && taken < capacity; ++i)
    {
        const int32_t index = changedIndices[i];
        if (index < 0 || index >= maxParameters || index >= parameterLimit)
            continue;
        const float value = parameters[index].value;
        // NaN and the infinities become 0, while 1.7 becomes 1.
        out[taken++] = { index, std::isfinite (value) ? (value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value)) : 0.0f };
    }
    return taken;
}

int PluginInstanceSharedRecord::ReadSetIndices (int32_t parameterLimit, int32_t* out) const noexcept
{
    const int count = Bounded (setCount, maxQueuedIndices);
    int taken = 0;
    for (int i = 0; i < count; ++i)
    {
        const int32_t index = setIndices[i];
        if (index >= 0 && index < maxParameters && index < parameterLimit)
            out[taken++] = index;
    }
    return taken;
}
