#pragma once

#include "server/ServerNotification.h"
#include "views/song/seams/StandInPainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the audio pattern editor until its own class lands.
class AudioEditorView : public juce::Component
{
public:
    AudioEditorView() { setName ("AudioEditorView"); }
    void UpdateGui (const ServerNotification&) {}
    void paint (juce::Graphics& g) override { PaintStandIn (g, *this); }
    void SetPatternIndex (int index) { if (index >= 0) setVisible (true); }
};
