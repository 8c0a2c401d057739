#pragma once

#include "ui/ButtonControl.h"
#include "ui/FloatingWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The button that shows the current edit tool's image and opens or closes a toolbox window:
    for DT_SONG on the transport bar, for DT_PATTERN in the note editors. A click asks the
    server to flip (data type, DF_SHOW_TOOLBOX_WINDOW); the window opens or closes when the
    server's notification comes back, so lesson steps and MIDI learn open it the same way.
    A right click opens the MIDI-learn and lesson menu. Message thread. */
class ToolboxMenuButton : public ButtonControl
{
public:
    /** DT_SONG or DT_PATTERN; the window may be null. */
    ToolboxMenuButton (int dataType, FloatingWindow* window);

    /** The window the button opens from now on; an open window it replaces closes. */
    void SetWindow (FloatingWindow* window);
    FloatingWindow* GetWindow() const noexcept { return window; }

    /** Passes the notification to the open window first, then follows the tool and the flag. */
    void UpdateGui (const ServerNotification& notification);

    void mouseDown (const juce::MouseEvent& event) override;
    void ServerValueChanged (const ServerNotification& notification) override;

private:
    void ShowTool (int mode);

    FloatingWindow* window = nullptr;
};
