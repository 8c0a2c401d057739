#pragma once

#include "server/ServerNotification.h"
#include "views/song/seams/StandInPainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the audio pattern inspector until its own class lands.
class AudioEditorInspector : public juce::Component
{
public:
    AudioEditorInspector() { setName ("AudioEditorInspector"); }
    void UpdateGui (const ServerNotification&) {}
    void paint (juce::Graphics& g) override { PaintStandIn (g, *this); }
    void Update() {}
};
