/*
 * Shows and flips the swing state of the current pattern kind. Refresh combines the song's state
 * with the pattern's, while a left press sends the opposite of the shown state to the server and
 * then shows the server's answer.
 */
#include "views/editors/PatternSwingButton.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"

PatternSwingButton::PatternSwingButton()
{
    TB_ASSERT_MESSAGE_THREAD;
    SetTarget (DT_PATTERN, DF_SWING_ACTIVE, -1);
    SetMidiLearnRelativeOnly();
    SetSendsServerValue (false);
    // The button must not flip itself: ShowState alone sets the toggle state, from values the
    // server gave.
    setClickingTogglesState (false);
    setColour (juce::TextButton::buttonOnColourId, GetDrawingPalette().GetRoles().accent);
    const auto& m = GetDrawingMetrics();
    setSize (m.baseUnit, m.controlHeight);
}

void PatternSwingButton::ShowState (bool on)
{
    setToggleState (on, juce::dontSendNotification);
    setButtonText (on ? "On" : "Off");
}

void PatternSwingButton::Refresh()
{
    TB_ASSERT_MESSAGE_THREAD;
    const bool song = CallServerDirect (DT_SONG, DF_SWING_ACTIVE).GetBool();
    ShowState (song && CallServerDirect (GetCurrentPatternKind(), DF_SWING_ACTIVE).GetBool());
    setEnabled (song);
}

void PatternSwingButton::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    ButtonControl::ServerValueChanged (n);
    // The target is not tested, so a swing change of the song refreshes the button as well as one
    // of the pattern.
    if (n.function == DF_SWING_ACTIVE)
        Refresh();
}

void PatternSwingButton::mouseDown (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (IsRightClick (e))
    {
        ShowContextMenu();
        return;
    }
    if (! IsLeftClick (e) || ! isEnabled())
        return;
    const auto answer = CallServer (GetCurrentPatternKind(), DF_SWING_ACTIVE, {}, ServerValue::FromBool (! getToggleState()));
    ShowState (answer.GetBool());
}
