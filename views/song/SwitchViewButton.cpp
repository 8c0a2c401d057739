/*
 * Offers the song view choices in a popup menu. A click builds the menu from the server's song
 * flags, the shared popup shows it, and the chosen id comes back through modalStateFinished to
 * Perform, which writes to the server. The button itself keeps no copy of the flags.
 */
#include "views/song/SwitchViewButton.h"

#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/PopupWindow.h"
#include "ui/UiScheme.h"

namespace
{
bool ReadSongFlag (int function)
{
    return CallServerDirect (DT_SONG, function).GetBool();
}
}

SwitchViewButton::SwitchViewButton()
{
    setName ("SwitchViewButton");
    SetTarget (DT_SONG, DF_SHOW_CLIP_VIEW, -1);
    setButtonText ({});
    SetImage (GetSchemeImage ("view_icon.svg"), 0, 0);
    SetSendsServerValue (false);
    SetMidiLearn (false, true);
    MakeButtonTransparent (*this);
    addListener (this);
}

SwitchViewButton::~SwitchViewButton()
{
    removeListener (this);
}

// The ticks are read while the menu is built, so it has to be built anew for each opening.
juce::PopupMenu SwitchViewButton::BuildMenu()
{
    juce::PopupMenu menu;
    menu.addItem (showClipViewItem, "Show Beatwright", true, ReadSongFlag (DF_SHOW_CLIP_VIEW));
    menu.addItem (showTimelineItem, "Show Timeline", true, ReadSongFlag (DF_SHOW_TIMELINE_VIEW));
    menu.addSeparator();
    menu.addItem (showSendTracksItem, "Show Send Tracks", true, ReadSongFlag (DF_SHOW_SEND_TRACKS));
    menu.addItem (showMasterTrackItem, "Show Master Track", true, ReadSongFlag (DF_SHOW_MASTER_TRACK));
    return menu;
}

// A view item sends true even if that view is already showing. A track item sends the opposite of
// the flag as it stands at the choice, not as it was ticked.
void SwitchViewButton::Perform (int itemId)
{
    const auto send = [] (int function, bool value) { CallServer (DT_SONG, function, {}, ServerValue::FromBool (value)); };
    switch (itemId)
    {
        case showClipViewItem: send (DF_SHOW_CLIP_VIEW, true); break;
        case showTimelineItem: send (DF_SHOW_TIMELINE_VIEW, true); break;
        case showSendTracksItem: send (DF_SHOW_SEND_TRACKS, ! ReadSongFlag (DF_SHOW_SEND_TRACKS)); break;
        case showMasterTrackItem: send (DF_SHOW_MASTER_TRACK, ! ReadSongFlag (DF_SHOW_MASTER_TRACK)); break;
        default: break;
    }
}

// Ids outside the menu's four are left to the base class.
void SwitchViewButton::modalStateFinished (int result)
{
    if (result == showClipViewItem || result == showTimelineItem || result == showSendTracksItem
        || result == showMasterTrackItem)
        Perform (result);
    else
        ButtonControl::modalStateFinished (result);
}

void SwitchViewButton::buttonClicked (juce::Button*)
{
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (BuildMenu(), this, this, PopupWindow::placeBelowLeft);
}
