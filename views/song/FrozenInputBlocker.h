#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The cover over a frozen track's signal chain: a click on it asks whether to unfreeze the
    track. Message thread. */
class FrozenInputBlocker : public juce::Component
{
public:
    FrozenInputBlocker();

    void SetTrack (int trackIndex) noexcept { track = trackIndex; }
    int GetTrack() const noexcept { return track; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

private:
    juce::Image image;
    int track = -1;
};
