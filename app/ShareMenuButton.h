#pragma once

#include "app/MainMenuButton.h"

/** The transport bar's share button: the share menu (mixdowns, SoundCloud, song transfer) in the
    shared popup window, never in the tablet panel, with the main menu button's result handler
    and dialog answers. Hidden in kiosk mode. Message thread. */
class ShareMenuButton : public MainMenuButton
{
public:
    ShareMenuButton();

    void ShowMenu() override;
    void paint (juce::Graphics& g) override;
};
