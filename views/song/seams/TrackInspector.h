#pragma once

#include "server/ServerNotification.h"
#include "views/song/seams/StandInPainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the track inspector until its own class lands.
class TrackInspector : public juce::Component
{
public:
    TrackInspector() { setName ("TrackInspector"); }
    void UpdateGui (const ServerNotification&) {}
    void paint (juce::Graphics& g) override { PaintStandIn (g, *this); }
    void SetTrack (int trackIndex, bool force) { if (force || trackIndex != track) track = trackIndex; }
    void UpdateSectionVisibility() {}

private:
    int track = -1;
};
