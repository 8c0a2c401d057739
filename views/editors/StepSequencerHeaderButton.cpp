/*
 * Handles a drum row's header: a press selects the row's sound, then plays its pad or opens the
 * menu. The track and pitch of a played note are kept until Release() sends the matching note-off.
 * Mouse up, hiding, destruction, a change of pitch and the next left press all go through
 * Release(), which does nothing when no note is held.
 */
#include "views/editors/StepSequencerHeaderButton.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemePalette.h"
#include "app/TextHelpers.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/PopupWindow.h"
#include "views/editors/NoteBroadcaster.h"

StepSequencerHeaderButton::StepSequencerHeaderButton()
{
    TB_ASSERT_MESSAGE_THREAD;
    SetTarget (DT_DRUM_SOUND, DF_SELECT, 0);
    const auto accent = GetDrawingPalette().GetRoles().accent;
    setColour (juce::TextButton::buttonOnColourId, accent);
    setColour (juce::TextButton::textColourOnId, accent.contrasting (1.0f));
}

StepSequencerHeaderButton::~StepSequencerHeaderButton()
{
    TB_ASSERT_MESSAGE_THREAD;
    Release();
}

void StepSequencerHeaderButton::SetNote (int pitch)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Setting the same pitch again leaves a held pad sounding.
    if (pitch != note)
        Release();   // the held pad is another row's now
    note = pitch;
    menuSource.SetRowPitch (pitch);
}

void StepSequencerHeaderButton::SetRowIndex (int rowIndex)
{
    TB_ASSERT_MESSAGE_THREAD;
    row = rowIndex;
    SetIndex (rowIndex);
}

void StepSequencerHeaderButton::SetRowColour (juce::Colour colour)
{
    TB_ASSERT_MESSAGE_THREAD;
    setColour (666, colour);
    setColour (667, colour);
    setColour (juce::TextButton::buttonOnColourId, colour);
    setColour (juce::TextButton::textColourOnId, colour.contrasting (1.0f));
}

void StepSequencerHeaderButton::SetLabel (const juce::String& text)
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto shown = TranslateKeepingNumber (text);
    if (shown != getButtonText())
        setButtonText (shown);
}

void StepSequencerHeaderButton::mouseDown (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Pressing the selected row again leaves its automation curve alone. For another row, the
    // curve is deselected and its editor hidden before the sound changes.
    if (CallServerDirect (DT_DRUM_SOUND, DF_SELECT).GetInt() != row)
    {
        CallServer (DT_DRUM_SOUND_AUTOMATION_CURVE, DF_SELECT, ServerValue::FromInt (-1));
        CallServer (DT_DRUM_SOUND_AUTOMATION_CURVE, DF_SHOW_CURVE_EDITOR, {}, ServerValue::FromBool (false));
        CallServer (DT_DRUM_SOUND, DF_SELECT, ServerValue::FromInt (row));
    }
    if (IsLeftClick (e) && note >= 0)
    {
        // There is room for one held note, so an earlier one must end before its track and pitch
        // are overwritten.
        Release();
        heldTrack = CallServerDirect (DT_TRACK, DF_SELECT).GetInt();
        heldPitch = note;
        NoteBroadcaster::SendNoteOn (heldTrack, heldPitch, 127);
    }
    else if (IsRightClick (e))
    {
        if (GetOptions().lesson_editor_mode.load())
            HandleMenuOrLearnPress (e);
        else
            ShowDrumSoundMenu (menuSource, this, PopupWindow::placeRight);
    }
}

void StepSequencerHeaderButton::mouseUp (const juce::MouseEvent&)
{
    TB_ASSERT_MESSAGE_THREAD;
    Release();
}

void StepSequencerHeaderButton::visibilityChanged()
{
    ButtonControl::visibilityChanged();
    if (! isVisible())
        Release();
}

void StepSequencerHeaderButton::Release()
{
    if (heldTrack < 0)
        return;
    // Copied and cleared before the send, so a Release() reached from within it would return at
    // the check above and send no second note-off.
    const int track = heldTrack, pitch = heldPitch;
    heldTrack = heldPitch = -1;
    NoteBroadcaster::SendNoteOff (track, pitch);
}
