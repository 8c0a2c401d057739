#pragma once

#include "plugins/CancelListener.h"

#include <juce_core/juce_core.h>

/** The list of operations that can be given up (plug-in scans, out-of-process plug-in
    instances), which add themselves once and remove themselves when they end. Its own lock
    guards the list; any thread. */
class CancelBroadcaster
{
public:
    void AddCancelListener (CancelListener* listener);
    void RemoveCancelListener (CancelListener* listener);
    int GetNumCancelListeners() const;

    /** Asks every listener to give up its whole operation. */
    void CancelAllListeners();

private:
    juce::CriticalSection cancelLock;
    juce::Array<CancelListener*> cancelListeners;
};
