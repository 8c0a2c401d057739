/*
 * Paints an outlined name and remembers whether drum mode is on. The flag starts off and is only
 * handed back to callers; painting does not depend on it.
 */
#pragma once

#include "server/ServerNotification.h"
#include "views/song/seams/StandInPainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the note inspector until its own class lands.
class MidiEditorNoteInspector : public juce::Component
{
public:
    MidiEditorNoteInspector() { setName ("MidiEditorNoteInspector"); }
    void UpdateGui (const ServerNotification&) {}
    void paint (juce::Graphics& g) override { PaintStandIn (g, *this); }
    void SetDrumMode (bool on) { drumMode = on; }
    bool GetDrumMode() const noexcept { return drumMode; }
    void UpdateEnabledState() {}

private:
    bool drumMode = false;
};
