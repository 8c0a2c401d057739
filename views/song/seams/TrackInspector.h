/*
 * Shows which track is selected as a framed label. A new index is stored and the layout rerun at
 * once.
 */
#pragma once

#include "server/ServerNotification.h"
#include "ui/BaseGuiControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the track inspector (one track's channel strip) until its own class lands.
class TrackInspector : public juce::Component,
                       public BaseGuiControl
{
public:
    TrackInspector() { SetOwnerComponent (this); }

    void SetTrack (int index, bool force)
    {
        // Setting the same track again does nothing unless forced, which reruns the layout for an
        // unchanged index.
        if (index == trackIndex && ! force)
            return;
        trackIndex = index;
        resized();
    }
    int GetTrack() const noexcept { return trackIndex; }
    void ServerValueChanged (const ServerNotification&) override {}

    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::grey);
        g.drawRect (getLocalBounds().reduced (2));
        // Indices count from zero, so index 0 reads "Track 1".
        g.drawText ("Track " + juce::String (trackIndex + 1), getLocalBounds().removeFromTop (30), juce::Justification::centred);
    }

private:
    int trackIndex = -1;
};
