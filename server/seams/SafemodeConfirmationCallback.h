#pragma once

// Stand-in for the shell's safe-mode question, replaced when the safe start lands.

#include <juce_core/juce_core.h>

class SafemodeConfirmationCallback
{
public:
    virtual ~SafemodeConfirmationCallback() = default;

    /** Asks the user whether the plug-in may load; true lets it load. */
    virtual bool Confirm (const juce::String& pluginName) = 0;
};
