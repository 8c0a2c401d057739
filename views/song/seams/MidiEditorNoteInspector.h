#pragma once

#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the note inspector until its own class lands.
class MidiEditorNoteInspector : public juce::Component
{
public:
    MidiEditorNoteInspector() { setName ("MidiEditorNoteInspector"); }
    void UpdateGui (const ServerNotification&) {}
    void SetDrumMode (bool on) { drumMode = on; }
    void UpdateEnabledState() {}

private:
    bool drumMode = false;
};
