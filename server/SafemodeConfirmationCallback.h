#pragma once

// The question the server asks before it loads a plug-in in safe mode.

#include <juce_core/juce_core.h>

class SafemodeConfirmationCallback
{
public:
    virtual ~SafemodeConfirmationCallback() = default;

    /** Asks the user whether the plug-in may load; true lets it load. */
    virtual bool Confirm (const juce::String& pluginName) = 0;
};
