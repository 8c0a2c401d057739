#pragma once

#include "server/ServerNotification.h"
#include "views/song/seams/StandInPainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the piano-roll editor until its own class lands.
class MidiEditorView : public juce::Component
{
public:
    MidiEditorView() { setName ("MidiEditorView"); }
    void UpdateGui (const ServerNotification&) {}
    void paint (juce::Graphics& g) override { PaintStandIn (g, *this); }
    void ShowPattern (int index) { if (index >= 0) setVisible (true); }
};
