/*
 * A component that stands for one scene by index and leaves the handling of its drags to the track
 * list.
 */
#pragma once

#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TrackListView;

// Stands in for the real ClipSceneControl until it lands.
class ClipSceneControl : public juce::Component
{
public:
    ClipSceneControl (TrackListView& owner, int sceneIndex);

    void SetSceneIndex (int sceneIndex) noexcept { scene = sceneIndex; }
    int GetSceneIndex() const noexcept { return scene; }
    void UpdateGui (const ServerNotification&) {}

    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    // Held by reference, so the track list must outlive this control.
    TrackListView& owner;
    int scene;
};
