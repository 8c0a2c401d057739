/*
 * The constructors tie each button to a server target and function, mostly through two helpers
 * that set up toggles and pulsing buttons. From then on a press or a menu choice only sends a
 * call, and the look changes when ServerValueChanged reads the server's state again. The buttons
 * do not register for notifications here; their owner must pass them on, and the overrides pick
 * out the functions they care about. Menus open in a popup that reports the chosen item id to
 * modalStateFinished, where a button handles its own ids beside those of its base class. The
 * freeze menu takes one more step, since its click only asks the server to show the window.
 */
#include "views/song/TransportButtons.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "model/ScaleLockSettings.h"
#include "model/SongData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "views/song/ServerFlag.h"
#include "ui/ClickTests.h"
#include "ui/CommonDialog.h"
#include "ui/SmallDialogs.h"
#include "ui/UiScheme.h"
#include "engine/gui/RecordingCalibrationWindow.h"

namespace
{
/** A transparent, image-only toggle of the transport; it sends its value unless told not to. */
void SetUpTransportButton (ButtonControl& button, int target, int function, const juce::String& name, bool sends = true)
{
    button.setName (name);
    button.SetTarget (target, function, -1);
    button.setButtonText ({});
    MakeButtonTransparent (button);
    button.setClickingTogglesState (true);
    button.SetSendsServerValue (sends);
}

// Callers pass a freshly read state with each notification they accept, so a pulse ends at the
// first such notification after the state has passed.
void PulseWhile (PulseControl& button, bool on)
{
    if (on)
        button.StartPulse();
    else
        button.StopPulse();
}

// Unlike the toggles above, these buttons get no toggling and no automatic sending, because play
// and stop make their own server calls in mouseDown.
void SetUpPulseButton (PulseControl& button, int target, int function, const juce::String& name, const juce::String& image)
{
    const auto& m = GetDrawingMetrics();
    button.setName (name);
    button.SetTarget (target, function, -1);
    button.SetMidiLearnRelativeOnly();
    button.SetImage (GetSchemeImage (image));
    button.setSize (m.standardControlWidth, m.buttonHeight);
}

/** The scheme's icon, coloured while on and greyed while off. */
juce::Image ColouredOrGreyed (const juce::String& name, bool on)
{
    return on ? GetSchemeImage (name) : GetSchemeDisabledImage (name);
}

// Without a shared popup nothing opens, and the callback then hears no result.
void ShowMenuOnShared (const juce::PopupMenu& menu, MenuResultCallback* callback, juce::Component* anchor, int placement)
{
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (menu, callback, anchor, placement);
}
} // namespace

//==================================================================================================

ReturnTransportToZeroButton::ReturnTransportToZeroButton()
{
    SetUpTransportButton (*this, DT_SONG, DF_PLAY_START_RESET, "ReturnTransportToZeroButton");
    SetMidiLearnRelativeOnly();
    SetImage (GetSchemeImage ("return_to_zero_icon.svg"), 0, 0);
}

//==================================================================================================

RecordButton::RecordButton()
{
    SetUpTransportButton (*this, DT_SONG, DF_RECORD, "RecordButton");
    SetMidiLearnRelativeOnly();
    SetImage (GetSchemeImage ("record_icon.svg"), 0, 0);
}

void RecordButton::ShowContextMenu()
{
    TB_ASSERT_MESSAGE_THREAD;
    juce::PopupMenu menu;
    // In kiosk mode the menu starts directly with the common items, so neither the calibration nor
    // its separator appears.
    if (! GetOptions().kiosk_mode.load())
    {
        menu.addItem (calibrateItem, "Calibrate Recording");
        menu.addSeparator();
    }
    AddContextMenuItems (menu);
    ShowMenuOnShared (menu, this, this, PopupWindow::placeBelow);
}

void RecordButton::modalStateFinished (int result)
{
    // The base class hears every result, calibrateItem included, before the dialog opens;
    // PlayButton instead keeps its own item away from the base.
    BaseGuiControl::modalStateFinished (result);
    if (result == calibrateItem)
        ShowDialog (new RecordingCalibrationWindow());
}

//==================================================================================================

PlayButton::PlayButton()
{
    SetUpPulseButton (*this, DT_SONG, DF_PLAY, "PlayButton", "play_icon.svg");
}

void PlayButton::mouseDown (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    // A press that the base class has used for a menu or for learning must end here, or it would
    // also start or pause the song.
    if (HandleMenuOrLearnPress (event))
        return;
    if (! IsLeftClick (event))
        return;
    // During a count-in the song already reads as playing, so this press stops it.
    const bool playing = ReadServerFlag (DT_SONG, DF_PLAY);
    // The flag is read at the press and not taken from showingPause, which changes only when a
    // notification arrives and may be behind.
    CallServer (DT_SONG, DF_PLAY, {}, ServerValue::FromBool (! playing));
}

void PlayButton::ShowContextMenu()
{
    TB_ASSERT_MESSAGE_THREAD;
    juce::PopupMenu menu;
    menu.addItem (followItem, "Follow Play Cursor", true, ReadServerFlag (DT_GLOBAL, DF_FOLLOW_PLAY_CURSOR));
    menu.addSeparator();
    AddContextMenuItems (menu);
    ShowMenuOnShared (menu, this, this, PopupWindow::placeBelow);
}

// The follow flag is read again when the choice arrives, so the call inverts the value of that
// moment and not the tick drawn when the menu was built.
void PlayButton::modalStateFinished (int result)
{
    if (result == followItem)
        CallServer (DT_GLOBAL, DF_FOLLOW_PLAY_CURSOR, {}, ServerValue::FromBool (! ReadServerFlag (DT_GLOBAL, DF_FOLLOW_PLAY_CURSOR)));
    else
        BaseGuiControl::modalStateFinished (result);
}

// Pre-roll passes the filter beside the play functions because the pulse depends on it. The song's
// state is read from the server and not from the notification, so the order in which play, pause
// and stop arrive does not matter.
void PlayButton::ServerValueChanged (const ServerNotification& n)
{
    if (n.target != DT_SONG
        || (n.function != DF_PLAY && n.function != DF_PAUSE && n.function != DF_STOP && n.function != DF_PRE_ROLL))
        return;
    const bool playing = ReadServerFlag (DT_SONG, DF_PLAY);
    // showingPause remembers which icon is set, so the image is loaded only on a change. It starts
    // false, matching the play icon from the constructor: a first play notification with the flag
    // on sets the pause icon, and a second one leaves it alone.
    if (playing != showingPause)
    {
        showingPause = playing;
        SetImage (GetSchemeImage (playing ? "pause_icon.svg" : "play_icon.svg"));
    }
    // The song pointer is used only inside this block, while the server lock is held, and the lock
    // is released before the button is touched. Without a song countingIn stays false, which ends
    // a running pulse. A pre-roll that does not lead into recording does not pulse either.
    bool countingIn = false;
    {
        const ScopedServerLock sl;
        if (auto* song = GetSong (-1))
            countingIn = song->IsPreRollRunning() && song->IsRecording();
    }
    PulseWhile (*this, countingIn);
}

//==================================================================================================

StopButton::StopButton()
{
    SetUpPulseButton (*this, DT_SONG, DF_STOP, "StopButton", "stop_icon.svg");
}

void StopButton::mouseDown (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (HandleMenuOrLearnPress (event))
        return;
    // The stop call goes out whether or not the song is playing; what a stop means in that state
    // is left to the server.
    if (IsLeftClick (event))
        CallServer (DT_SONG, DF_STOP, {}, ServerValue::FromBool (true));
}

void StopButton::ServerValueChanged (const ServerNotification& n)
{
    if (n.target != DT_SONG
        || (n.function != DF_RECORD && n.function != DF_PLAY && n.function != DF_PAUSE && n.function != DF_STOP))
        return;
    // As in PlayButton, the song is read under the lock and the pulse is set after it. A missing
    // song counts as no pending stop.
    bool pending = false;
    {
        const ScopedServerLock sl;
        if (auto* song = GetSong (-1))
            pending = song->IsStopPending();
    }
    PulseWhile (*this, pending);
}

//==================================================================================================

MetronomeButton::MetronomeButton()
{
    SetUpTransportButton (*this, DT_SONG, DF_SHOW_METRONOME_WINDOW, "MetronomeButton");
    // The greyed icon is only a starting value, set without asking the server; the real state
    // shows after the first notification that reaches UpdateImage.
    SetImage (GetSchemeDisabledImage ("metronome_icon.svg"), 0, 0);
}

// Playing is tested first, so with both metronome flags on the plain coloured icon wins and the
// record icon shows only when the click is heard while recording alone.
void MetronomeButton::UpdateImage()
{
    if (ReadServerFlag (DT_METRONOME, DF_PLAY))
        SetImage (GetSchemeImage ("metronome_icon.svg"), 0, 0);
    else if (ReadServerFlag (DT_METRONOME, DF_RECORD))
        SetImage (GetSchemeImage ("metronome_record_icon.svg"), 0, 0);
    else
        SetImage (GetSchemeDisabledImage ("metronome_icon.svg"), 0, 0);
}

void MetronomeButton::ServerValueChanged (const ServerNotification& n)
{
    // A loaded song brings its own state with it, so a load refreshes the image as well as a
    // change of the metronome itself.
    if ((n.target == DT_METRONOME && n.function == DF_ACTIVE) || (n.target == DT_SONG && n.function == DF_LOAD))
        UpdateImage();
}

//==================================================================================================

BpmButton::BpmButton()
{
    SetUpTransportButton (*this, DT_SONG, DF_SHOW_BPM_WINDOW, "BpmButton");
    setColour (textColourOffId, GetDrawingPalette().GetRoles().accent);
    // The tempo is read here already, so the button has its text before any notification arrives.
    setButtonText (FormatTempo (CallServerDirect (DT_SONG, DF_BPM).GetDouble()));
}

juce::String BpmButton::FormatTempo (double bpm)
{
    // String (x, 1) does not follow the C locale's decimal point.
    return "BPM \n" + juce::String (bpm, 1);
}

void BpmButton::ServerValueChanged (const ServerNotification& n)
{
    if (n.target != DT_SONG && n.target != DT_AUTOSAVE_SONG)
        return;
    // The text is rebuilt from the server's tempo and not from the notification, so one path
    // serves a tempo change, a load and a newly selected song. The transport functions touch only
    // the enabled state.
    if (n.function == DF_LOAD || n.function == DF_SELECT || n.function == DF_BPM)
        setButtonText (FormatTempo (CallServerDirect (DT_SONG, DF_BPM).GetDouble()));
    else if (n.function == DF_PLAY || n.function == DF_PAUSE || n.function == DF_STOP)
        setEnabled (! ReadServerFlag (DT_SONG, DF_PLAY));
}

//==================================================================================================

GridButton::GridButton()
{
    SetUpTransportButton (*this, DT_SONG, DF_SHOW_GRID_WINDOW, "GridButton");
    UpdateImage();
}

void GridButton::UpdateImage()
{
    SetImage (ColouredOrGreyed ("quantize_icon.svg", ReadServerFlag (DT_SONG, DF_SNAP_TO_GRID)), 0, 0);
}

// Two different flags meet in this button: the image follows the song's snap to grid, while the
// toggle state follows the global quantize flag. The toggle state is refreshed on every
// notification, whatever its function, and dontSendNotification keeps that from acting like a
// click.
void GridButton::ServerValueChanged (const ServerNotification& n)
{
    if (n.function == DF_SNAP_TO_GRID)
        UpdateImage();
    setToggleState (ReadServerFlag (DT_GLOBAL, DF_QUANTIZE), juce::dontSendNotification);
}

//==================================================================================================

ScaleLockButton::ScaleLockButton()
{
    SetUpTransportButton (*this, DT_SONG, DF_SHOW_SCALE_LOCK_WINDOW, "ScaleLockButton");
}

// A repaint is enough, since paintButton reads the active flag, the key and the mode itself.
void ScaleLockButton::ServerValueChanged (const ServerNotification& n)
{
    if (n.function == DF_SCALE_LOCK_ACTIVE || n.function == DF_SCALE_LOCK_KEY || n.function == DF_SCALE_LOCK_MODE)
        repaint();
}

void ScaleLockButton::paintButton (juce::Graphics& g, bool, bool)
{
    const bool active = ReadServerFlag (DT_SONG, DF_SCALE_LOCK_ACTIVE);
    // The toggle state is brought in line with the server at each paint, without notifying, so a
    // click that toggled it locally does not leave it wrong.
    setToggleState (active, juce::dontSendNotification);
    const auto& m = GetDrawingMetrics();
    const int b = m.border, w = getWidth(), h = getHeight();
    if (! active)
    {
        DrawImageInComponent (g, GetSchemeDisabledImage ("scale_lock_icon.svg"), *this, 0, 0);
        return;
    }
    // The text area is the height less two borders above and two below, split 65 to 35. With a
    // height of 40 and a border of 2, 32 pixels remain: the key gets 21 from y 4 to 25, the mode
    // 11 from y 25 to 36, and 4 stay free below.
    const int keyHeight = juce::roundToInt ((h - 4 * b) * 0.65), modeHeight = juce::roundToInt ((h - 4 * b) * 0.35);
    g.setColour (GetDrawingPalette().GetRoles().accent);
    g.setFont (GetSchemeFont (4).boldened());
    g.drawText (ScaleLockSettings::KeyName (CallServerDirect (DT_SONG, DF_SCALE_LOCK_KEY).GetInt()),
                b, 2 * b, w - 2 * b, keyHeight, juce::Justification::centred);
    g.setFont (GetSchemeFont (1));
    g.drawText (ScaleLockSettings::ModeName (CallServerDirect (DT_SONG, DF_SCALE_LOCK_MODE).GetInt()),
                b, 2 * b + keyHeight, w - 2 * b, modeHeight, juce::Justification::centred);
}

//==================================================================================================

SwingButton::SwingButton()
{
    SetUpTransportButton (*this, DT_SONG, DF_SHOW_SWING_WINDOW, "SwingButton");
    SetImage (GetSchemeDisabledImage ("swing_icon.svg"), 0, 0);
}

void SwingButton::UpdateImage()
{
    SetImage (ColouredOrGreyed ("swing_icon.svg", ReadServerFlag (DT_SONG, DF_SWING_ACTIVE)), 0, 0);
}

void SwingButton::ServerValueChanged (const ServerNotification& n)
{
    // The target is checked too, so only the song's own swing flag or a load leads to a new image.
    if (n.target == DT_SONG && (n.function == DF_SWING_ACTIVE || n.function == DF_LOAD))
        UpdateImage();
}

//==================================================================================================

FreezeButton::FreezeButton()
{
    SetUpTransportButton (*this, DT_SONG, DF_SHOW_FREEZE_WINDOW, "FreezeButton");
    SetImage (GetSchemeImage ("freeze_icon.svg"), 0, 0);
}

FreezeWindow::FreezeWindow()
{
    setName ("FreezeWindow");
    SetCloseMessage (DT_SONG, DF_SHOW_FREEZE_WINDOW);
}

juce::PopupMenu FreezeWindow::BuildMenu()
{
    juce::PopupMenu menu;
    menu.addItem (freezeAllItem, "Freeze All Tracks");
    // Unfreezing is greyed out until the song's freeze flag is on, while freezing can always be
    // chosen.
    menu.addItem (unfreezeAllItem, "Unfreeze All Tracks", ReadServerFlag (DT_SONG, DF_FREEZE));
    return menu;
}

// Freezing and unfreezing are separate server functions, and both are sent with true; an unfreeze
// is not a freeze with false. Other ids are ignored.
void FreezeWindow::Perform (int itemId)
{
    if (itemId == freezeAllItem)
        CallServer (DT_SONG, DF_FREEZE, {}, ServerValue::FromBool (true));
    else if (itemId == unfreezeAllItem)
        CallServer (DT_SONG, DF_UNFREEZE, {}, ServerValue::FromBool (true));
}

// This runs when the server's notification for DF_SHOW_FREEZE_WINDOW reaches the transport
// control. The button serves as both callback and anchor, so the choice arrives in
// FreezeButton::modalStateFinished, which passes it to Perform.
void FreezeWindow::ShowFreezeMenu (FreezeButton& anchor)
{
    ShowMenu (BuildMenu(), &anchor, &anchor, placeBelow);
}

void FreezeButton::modalStateFinished (int result)
{
    if (result == FreezeWindow::freezeAllItem || result == FreezeWindow::unfreezeAllItem)
        FreezeWindow::Perform (result);
    else
        ButtonControl::modalStateFinished (result);
}

//==================================================================================================

RecordClipsToTimelineButton::RecordClipsToTimelineButton()
{
    // The last argument stops the click from sending the flag: the click only opens the menu, and
    // Perform sends the call once an item is chosen.
    SetUpTransportButton (*this, DT_SONG, DF_RECORD_CLIPS_TO_TIMELINE, "RecordClipsToTimelineButton", false);
    SetImage (GetSchemeImage ("record_clips_to_timeline.svg"), 0, 0);
}

juce::PopupMenu RecordClipsToTimelineButton::BuildMenu()
{
    juce::PopupMenu menu;
    menu.addItem (toggleItem, ReadServerFlag (DT_SONG, DF_RECORD_CLIPS_TO_TIMELINE) ? "Stop Recording to Timeline"
                                                                              : "Record to Timeline");
    return menu;
}

void RecordClipsToTimelineButton::Perform (int itemId)
{
    if (itemId != toggleItem)
        return;
    // The order of the tests matters. A running recording is stopped first, frozen tracks or not;
    // only a start is held back by the freeze flag, and then the dialog takes the place of the
    // call.
    if (ReadServerFlag (DT_SONG, DF_RECORD_CLIPS_TO_TIMELINE))
        CallServer (DT_SONG, DF_RECORD_CLIPS_TO_TIMELINE, {}, ServerValue::FromBool (false));
    else if (ReadServerFlag (DT_SONG, DF_FREEZE))
        ShowDialog (new RecordClipsToTimelineUnfreezeDialog());
    else
        CallServer (DT_SONG, DF_RECORD_CLIPS_TO_TIMELINE, {}, ServerValue::FromBool (true));
}

void RecordClipsToTimelineButton::clicked()
{
    ShowMenuOnShared (BuildMenu(), this, this, PopupWindow::placeBelowLeft);
}

void RecordClipsToTimelineButton::modalStateFinished (int result)
{
    if (result == toggleItem)
        Perform (result);
    else
        ButtonControl::modalStateFinished (result);
}
