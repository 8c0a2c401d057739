/*
 * Keeps a lock-guarded list of listeners, without nulls or duplicates, and calls them all on
 * request.
 */
#include "server/CancelBroadcaster.h"

void CancelBroadcaster::AddCancelListener (CancelListener* listener)
{
    const juce::ScopedLock sl (cancelLock);
    if (listener != nullptr)
        cancelListeners.addIfNotAlreadyThere (listener);
}

void CancelBroadcaster::RemoveCancelListener (CancelListener* listener)
{
    const juce::ScopedLock sl (cancelLock);
    cancelListeners.removeAllInstancesOf (listener);
}

int CancelBroadcaster::GetNumCancelListeners() const
{
    const juce::ScopedLock sl (cancelLock);
    return cancelListeners.size();
}

void CancelBroadcaster::CancelAllListeners()
{
    // Held through the calls, so a listener removing itself on another thread waits until the
    // round has ended.
    const juce::ScopedLock sl (cancelLock);
    for (auto* listener : cancelListeners)
        listener->CancelAll();
}
