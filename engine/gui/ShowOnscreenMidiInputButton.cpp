/*
 * Keeps the on-screen input button's picture in step with the selected track. UpdateGui first
 * hands each notification to the inherited value handling, then asks the server for the track's
 * type again when the event may have changed the selection or the view.
 */
#include "engine/gui/ShowOnscreenMidiInputButton.h"

#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/UiScheme.h"

namespace
{
constexpr int drumTrackBit = 0x20;
}

ShowOnscreenMidiInputButton::ShowOnscreenMidiInputButton()
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("ShowOnscreenMidiInputButton");
    setButtonText ({});
    SetTarget (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, -1);
    setClickingTogglesState (true);
    SetSendsServerValue (true);
    // Matches the initial showsPads of false until the first refresh.
    SetImage (GetSchemeImage ("midi_keys_icon.svg"), 0, 0);
}

bool ShowOnscreenMidiInputButton::SelectedTrackIsDrums()
{
    // The type is a set of bits: 0x21 keeps 0x20 and counts as drums, 0x01 gives 0.
    return (CallServerDirect (DT_TRACK, DF_TYPE).GetInt() & drumTrackBit) != 0;
}

void ShowOnscreenMidiInputButton::RefreshImage()
{
    showsPads = SelectedTrackIsDrums();
    SetImage (GetSchemeImage (showsPads ? "drum_pads_icon.svg" : "midi_keys_icon.svg"), 0, 0);
    repaint();
}

void ShowOnscreenMidiInputButton::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    ServerValueChanged (n);
    const int f = n.function;
    // The first three functions count for any target; the others only for the song or the track.
    if (f == DF_SHOW_PATTERN_EDITOR || f == DF_SHOW_TRACKS || f == DF_SHOW_ONSCREEN_MIDI_INPUT
        || (n.target == DT_SONG && (f == DF_LOAD || f == DF_ADD)) || (n.target == DT_TRACK && f == DF_SELECT))
        RefreshImage();
}
