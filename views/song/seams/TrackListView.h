#pragma once

// Stands in for the track list view until its real class lands.

#include <juce_gui_basics/juce_gui_basics.h>

class ClipSceneControl;

class TrackListView : public juce::Component
{
public:
    void DragScene (const juce::MouseEvent& event, ClipSceneControl& header);
    void DropScene (const juce::MouseEvent& event, ClipSceneControl& header);
};
