#pragma once

#include "ui/BaseGuiControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The bar ruler under the mini overview: bar (and beat) numbers over the visible range; a
    click without a drag sets the play start marker to the nearest grid line. Message thread. */
class TimeMarkerControl : public juce::Component,
                          public BaseGuiControl
{
public:
    explicit TimeMarkerControl (int dataType = 0);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void ServerValueChanged (const ServerNotification& notification) override;

    /** The labels paint draws, with their left x, in order. */
    juce::StringArray GetLabels() const;

private:
    template <typename Visit>
    void ForEachLabel (Visit&& visit) const;

    bool moved = false;
};
