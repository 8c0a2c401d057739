#pragma once

#include "server/ServerNotification.h"

#include <juce_core/juce_core.h>

/** The interface of every view object that hears of model changes. It registers with the
    server's broadcaster when constructed and unregisters when destroyed; the broadcaster holds
    it by weak reference only. UpdateGui is called on the message thread, outside the server
    lock, so a view may call the server from it. Construct and destroy callbacks on the message
    thread. */
class GuiCallback
{
public:
    GuiCallback();
    virtual ~GuiCallback();

    virtual void UpdateGui (const ServerNotification& notification) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (GuiCallback)
    JUCE_DECLARE_NON_COPYABLE (GuiCallback)
};

/** Registration with the server's broadcaster; nothing when no server exists. */
void RegisterGuiCallback (GuiCallback* callback);
void UnregisterGuiCallback (GuiCallback* callback);
