#pragma once

#include "ui/ButtonControl.h"

/** The song view's switch for the on-screen input: it sends its toggle state to the server and
    shows the keyboard or the pads picture by the selected track's kind. Message thread. */
class ShowOnscreenMidiInputButton : public ButtonControl
{
public:
    ShowOnscreenMidiInputButton();

    /** Whether the selected track is a drum track (its type has bit 0x20). */
    static bool SelectedTrackIsDrums();
    void RefreshImage();
    void UpdateGui (const ServerNotification& notification);
    bool ShowsPads() const noexcept { return showsPads; }

private:
    bool showsPads = false;
};
