#pragma once

#include "ui/BaseGuiControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TimelineControl;

/** The small button at the selected pattern's bottom-right corner that opens the timeline's
    context menu. The timeline creates it hidden, places and shows it. Message thread. */
class PatternMenuButton : public juce::Component,
                          public BaseGuiControl
{
public:
    explicit PatternMenuButton (TimelineControl* timeline);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    TimelineControl* timeline;
};
