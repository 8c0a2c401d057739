#pragma once

#include "ui/ButtonControl.h"
#include "views/editors/MidiEditorMenuWindow.h"

/** The piano roll's menu button: a click asks the server to show the menu, and the menu window
    opens when the server's notification says so. Message thread. */
class MidiEditorMenuButton : public ButtonControl
{
public:
    MidiEditorMenuButton();

    void UpdateGui (const ServerNotification& notification);
    void clicked() override;

    MidiEditorMenuWindow& GetWindow() noexcept { return window; }

private:
    MidiEditorMenuWindow window;
};
