#pragma once

#include "ui/ButtonControl.h"

/** Switches the song view between the clip grid and the timeline, and shows or hides the send
    and master tracks, from a menu. Message thread. */
class SwitchViewButton : public ButtonControl,
                         private juce::Button::Listener
{
public:
    enum Items { showClipViewItem = 1894, showTimelineItem = 1893, showSendTracksItem = 1897, showMasterTrackItem = 1896 };

    SwitchViewButton();
    ~SwitchViewButton() override;

    static juce::PopupMenu BuildMenu();
    static void Perform (int itemId);
    void modalStateFinished (int result) override;

private:
    void buttonClicked (juce::Button*) override;
};
