#include "plugins/PluginInstanceSharedRecord.h"

#include <juce_core/juce_core.h>

#include <sched.h>

bool PluginInstanceSharedRecord::TryLockUntil (InterprocessSpinLock& lock, uint32_t deadlineMs) noexcept
{
    for (;;)
    {
        if (lock.TryLock())
            return true;
        if ((int32_t) (juce::Time::getMillisecondCounter() - deadlineMs) >= 0)
            return false;
        ::sched_yield();
    }
}
