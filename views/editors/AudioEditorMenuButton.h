#pragma once

#include "ui/ButtonControl.h"
#include "views/editors/AudioEditorMenuWindow.h"

/** The audio editor's menu button: a click asks the server to show the menu, and the menu
    window opens when the server's notification says so. Message thread. */
class AudioEditorMenuButton : public ButtonControl
{
public:
    AudioEditorMenuButton();

    void ServerValueChanged (const ServerNotification& notification) override;
    void clicked() override;

    AudioEditorMenuWindow& GetWindow() noexcept { return window; }

private:
    AudioEditorMenuWindow window;
};
