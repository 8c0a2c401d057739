#pragma once

#include "ui/ButtonControl.h"

/** The pattern's own swing switch in the pattern menus. It counts only while the song's swing is
    on, so it is disabled and shows "Off" then, whatever the pattern keeps. Message thread. */
class PatternSwingButton : public ButtonControl
{
public:
    PatternSwingButton();

    void Refresh();
    void UpdateGui (const ServerNotification& notification);
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent&) override {}

private:
    void ShowState (bool on);
};
