/*
 * Turns presses on a track's icon into server calls and draws the icon to match the track's type,
 * selection and row height. SetState supplies the track and its flags, and RefreshImage can be
 * called on its own when only the layout changed. A press first selects the track, because the
 * menu and the instrument lookup that may follow work on the selected track. Menu results come
 * back through modalStateFinished.
 */
#include "views/song/TrackHeaderButton.h"

#include "app/ApplicationHelpers.h"
#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "platform/Threading.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/PopupWindow.h"
#include "ui/UiScheme.h"
#include "ui/TrackMenus.h"

namespace
{

// Whole-number halves, but never below one pixel: 25 by 1 becomes 12 by 1. An invalid image is
// returned as it is, since it has no size to scale.
juce::Image Halved (const juce::Image& image)
{
    if (! image.isValid())
        return image;
    return image.rescaled (juce::jmax (1, image.getWidth() / 2), juce::jmax (1, image.getHeight() / 2));
}
}

TrackHeaderButton::TrackHeaderButton()
{
    TB_ASSERT_MESSAGE_THREAD;
    SetTarget (DT_TRACK, DF_SELECT, -1);
    SetSelectsOnClick();
    setClickingTogglesState (true);
    MakeButtonTransparent (*this);
}

void TrackHeaderButton::SetState (int trackIndex, bool isSelected, bool isMonitored)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The stateSet flag lets the first call through even when it brings the default values (-1,
    // false, false), so the button is set up once in any case.
    if (stateSet && trackIndex == track && isSelected == selected && isMonitored == monitor)
        return;
    stateSet = true;
    track = trackIndex;
    selected = isSelected;
    monitor = isMonitored;
    SetIndex (track);
    // Set without a notification, so that showing the monitor flag does not count as a click.
    setToggleState (monitor, juce::dontSendNotification);
    RefreshImage (track);
}

void TrackHeaderButton::RefreshImage (int trackIndex)
{
    TB_ASSERT_MESSAGE_THREAD;
    juce::Image icon;
    if (trackIndex >= 0)
    {
        // The type is a set of bits, tested in order: a send wins over a master, and the rest get
        // the track's own icon.
        const int type = CallServerDirect (DT_TRACK, DF_TYPE, ServerValue::FromInt (trackIndex)).GetInt();
        const auto pick = [this] (const char* name) { return selected ? GetSchemeImage (name) : GetSchemeDisabledImage (name); };
        if ((type & TrackData::sendKind) != 0)
            icon = pick ("send_track_icon.svg");
        else if ((type & TrackData::masterKind) != 0)
            icon = pick ("master_track_icon.svg");
        else
            icon = GetTrackIcon (trackIndex);
        // The button's height picks the image size, so the bounds must be set before this runs.
        if (getHeight() < GetDrawingMetrics().doubleControlHeight)
            icon = Halved (icon);
    }
    SetImage (icon, 0, 0);
    repaint();
}

void TrackHeaderButton::mouseDown (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (track < 0)
        return;
    const auto trackValue = ServerValue::FromInt (track);
    // A track that is already selected is not selected again, which also leaves the pattern
    // selection alone. For a newly selected track that is frozen, the pattern call is skipped.
    if (CallServerDirect (DT_TRACK, DF_SELECT).GetInt() != track)
    {
        CallServer (DT_TRACK, DF_SELECT, trackValue);
        if (! CallServerDirect (DT_TRACK, DF_FREEZE, trackValue).GetBool())
            CallServer (DT_PATTERN, DF_SELECT, ServerValue::FromInt (0), ServerValue::FromBool (true), ServerValue::FromBool (true));
    }
    if (IsRightClick (event))
    {
        ShowContextMenu();
        return;
    }
    if (! IsLeftClick (event))
        return;
    // A left press on the icon also leaves the automation curve editor: the curve is deselected
    // with -1 first, then the editor is hidden.
    if (CallServerDirect (DT_RACK_AUTOMATION_CURVE, DF_SHOW_CURVE_EDITOR).GetBool())
    {
        CallServer (DT_RACK_AUTOMATION_CURVE, DF_SELECT, ServerValue::FromInt (-1));
        CallServer (DT_RACK_AUTOMATION_CURVE, DF_SHOW_CURVE_EDITOR, {}, ServerValue::FromBool (false));
    }
    if (IsDoubleClick (event, lastClick))
    {
        // A third press starts a new pair rather than opening the editor again.
        lastClick = {};
        OpenEditorOrInstrument();
    }
}

void TrackHeaderButton::OpenEditorOrInstrument()
{
    const int type = CallServerDirect (DT_TRACK, DF_TYPE, ServerValue::FromInt (track)).GetInt();
    // Drum sampler tracks switch between two views: the pattern editor if it is hidden, the track
    // view if it is already open.
    if ((type & TrackData::drumSamplerKind) != 0)
    {
        if (CallServerDirect (DT_PATTERN, DF_SHOW_PATTERN_EDITOR).GetBool())
            CallServer (DT_SONG, DF_SHOW_TRACKS, {}, ServerValue::FromBool (true));
        else
            CallServer (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, {}, ServerValue::FromBool (true));
        return;
    }
    // Audio tracks, and those with neither the instrument nor the drum bit, have no instrument to
    // open.
    if ((type & TrackData::audioKind) != 0 || (type & (TrackData::instrumentKind | TrackData::drumKind)) == 0)
        return;
    // The chain holds the MIDI effects before the instrument, so processor 0 need not be the
    // instrument: open the instrument itself, or the browser when the chain has none.
    if (GetCurrentGenerator() != nullptr)
    {
        // Neither the generator lookup nor its index names a track, so this depends on mouseDown
        // having selected the track beforehand.
        CallServer (DT_STREAM_PROCESSOR, DF_SELECT, CallServerDirect (DT_TRACK, DF_GENERATOR_INDEX));
        CallServer (DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_EDITOR, {}, ServerValue::FromBool (true));
    }
    else
        CallServer (DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_BROWSER, ServerValue::FromInt (1), ServerValue::FromBool (true));
}

void TrackHeaderButton::ShowContextMenu()
{
    TB_ASSERT_MESSAGE_THREAD;
    if (! GetOptions().lesson_editor_mode.load())
    {
        ShowTrackMenu (CallServerDirect (DT_TRACK, DF_SELECT).GetInt());
        return;
    }
    juce::PopupMenu menu;
    AddContextMenuItems (menu);
    menu.addItem (trackRowLessonItem, TRANS ("Add Lesson Step For Entire Track Row"));
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (menu, this, nullptr, PopupWindow::placeAtMouse);
}

void TrackHeaderButton::modalStateFinished (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The step is recorded for DF_PROPERTIES of the track at this button's index, not for the
    // button's own DF_SELECT address.
    if (result == trackRowLessonItem)
        CallServer (DT_LESSON_STEP, DF_ADD, ServerValue::FromInt (DT_TRACK), ServerValue::FromInt (DF_PROPERTIES),
                    ServerValue::FromInt (index));
    else
        BaseGuiControl::modalStateFinished (result);
    OnTrackMenuResult (result, DT_TRACK, CallServerDirect (DT_TRACK, DF_SELECT).GetInt());
}
