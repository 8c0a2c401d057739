#pragma once

#include "ui/ButtonControl.h"
#include "views/editors/StepSequencerMenuWindow.h"

/** The step sequencer's menu button: a click asks the server to show the menu, and the menu
    window opens when the server's notification says so. Message thread. */
class StepSequencerMenuButton : public ButtonControl
{
public:
    StepSequencerMenuButton();

    void ServerValueChanged (const ServerNotification& notification) override;
    void clicked() override;

    StepSequencerMenuWindow& GetWindow() noexcept { return window; }

private:
    StepSequencerMenuWindow window;
};
