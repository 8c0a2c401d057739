#pragma once

#include "server/ServerNotification.h"
#include "views/song/seams/StandInPainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the track list with its timeline or clip grid until its own class lands.
class TrackListView : public juce::Component
{
public:
    TrackListView() { setName ("TrackListView"); }
    void UpdateGui (const ServerNotification&) {}
    void paint (juce::Graphics& g) override { PaintStandIn (g, *this); }
    void ShowTimeline() {}
    void ShowClipGrid() {}
};
