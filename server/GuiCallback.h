#pragma once

#include "server/ServerNotification.h"

#include <juce_core/juce_core.h>

/** The interface of every view object that hears of model changes. The broadcaster holds it by
    weak reference only and calls UpdateGui on the message thread.

    Two kinds:
    - A view (the default constructor) registers when constructed and unregisters when
      destroyed, and hears outside the server lock, so it may call the server from UpdateGui.
      Construct and destroy views on the message thread: a delivery there could otherwise
      meet a half-built or half-destroyed object.
    - A model object that hears (constructed with underServerLock) may be made and released on
      any thread: it hears under the server lock, and it registers itself at the end of its own
      constructor and unregisters at the start of its own destructor, which then waits for a
      delivery in progress (the base constructor and destructor run while the object is only
      partly there). */
class GuiCallback
{
public:
    GuiCallback();
    virtual ~GuiCallback();

    virtual void UpdateGui (const ServerNotification& notification) = 0;

    bool IsHeardUnderServerLock() const noexcept { return heardUnderServerLock; }

protected:
    struct UnderServerLock {};
    static constexpr UnderServerLock underServerLock {};

    /** Not registered yet: the derived constructor ends with RegisterGuiCallback (this) and
        its destructor starts with UnregisterGuiCallback (this). */
    explicit GuiCallback (UnderServerLock) noexcept;

private:
    const bool heardUnderServerLock = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GuiCallback)
    JUCE_DECLARE_NON_COPYABLE (GuiCallback)
};

/** Registration with the server's broadcaster; nothing when no server exists. Unregistering a
    callback that hears under the server lock takes that lock, so it returns only once no
    delivery to the callback runs. */
void RegisterGuiCallback (GuiCallback* callback);
void UnregisterGuiCallback (GuiCallback* callback);
