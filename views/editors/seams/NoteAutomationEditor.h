#pragma once

// Stands in for the note velocity and pan lane until the real class lands; it keeps what it is told.

#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

class NoteAutomationEditor : public juce::Component
{
public:
    void UpdateGui (const ServerNotification& notification) { received.add (notification.function); }
    void SetFunction (int newFunction) { function = newFunction; }

    int function = 0;
    juce::Array<int> received;
};
