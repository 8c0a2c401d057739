#pragma once

#include "server/DataTypes.h"
#include "ui/ButtonControl.h"

// Stands in for the on-screen input's show button until its own class lands.
class ShowOnscreenMidiInputButton : public ButtonControl
{
public:
    ShowOnscreenMidiInputButton()
    {
        setName ("ShowOnscreenMidiInputButton");
        SetTarget (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, -1);
        setClickingTogglesState (true);
        SetSendsServerValue (true);
    }
    void UpdateGui (const ServerNotification&) {}
};
