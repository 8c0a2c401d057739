/*
 * Shows and switches the inspector that belongs to the current view. UpdateState picks the
 * address, pattern or track, and stores it as the button's target; mouseUp later toggles whatever
 * that target is. Server notifications run UpdateState again, so the arrow follows changes made
 * elsewhere.
 */
#include "views/song/ToggleInspectorButton.h"

#include "app/DrawingHelpers.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/UiScheme.h"
#include "views/song/SongViewColours.h"

ToggleInspectorButton::ToggleInspectorButton()
{
    setName ("ToggleInspectorButton");
    SetTarget (DT_TRACK, DF_SHOW_INSPECTOR, -1);
    setButtonText ({});
    SetToggleImages (GetSchemeImage ("left_arrow_icon.svg"), GetSchemeImage ("right_arrow_icon.svg"), 0);
    // mouseUp sends the value itself, so the base button must not send one too.
    SetSendsServerValue (false);
    MakeButtonTransparent (*this);
    setOpaque (true);
}

void ToggleInspectorButton::UpdateState()
{
    const int target = CallServerDirect (DT_PATTERN, DF_SHOW_PATTERN_EDITOR).GetBool() ? DT_PATTERN : DT_TRACK;
    // Set without a notification, because this only mirrors the server and must not count as a
    // click.
    setToggleState (CallServerDirect (target, DF_SHOW_INSPECTOR).GetBool(), juce::dontSendNotification);
    SetTarget (target, DF_SHOW_INSPECTOR, -1);
    repaint();
}

void ToggleInspectorButton::paint (juce::Graphics& g)
{
    // The control is declared opaque, so it has to fill its whole area before the transparent
    // button is drawn.
    g.fillAll (SongViewColours::Background());
    ButtonControl::paint (g);
}

void ToggleInspectorButton::mouseDown (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The press only shows the button down; the release decides.
    if (HandleMenuOrLearnPress (event))
        return;
    if (IsLeftClick (event))
        setState (buttonDown);
}

void ToggleInspectorButton::mouseUp (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    setState (buttonNormal);
    if (! IsLeftClick (event) && event.mods.isAnyMouseButtonDown())
        return;
    // The distance is signed: a long drag to the left still toggles, one to the right does not.
    if (event.getDistanceFromDragStartX() >= GetDrawingMetrics().longDragDistance)
        return;
    const bool open = CallServerDirect (dataType, DF_SHOW_INSPECTOR).GetBool();
    CallServer (dataType, DF_SHOW_INSPECTOR, {}, ServerValue::FromBool (! open));
}

void ToggleInspectorButton::ServerValueChanged (const ServerNotification& n)
{
    const int f = n.function;
    // Only the function is compared, whatever data type sent it.
    if (f == DF_SHOW_PATTERN_EDITOR || f == DF_SHOW_INSPECTOR || f == DF_SHOW_TRACKS || f == DF_MINIMIZE || f == DF_SHOW_SONG)
        UpdateState();
}
