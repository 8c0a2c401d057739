/*
 * Binds a slider to one send of one track, addressed by the pair of track index and send position.
 * SetSend must come first: until then the indices are -1 and SendValue drops what it gets. After
 * that the amount is read from the server and written back only when it differs, and a menu choice
 * ends in modalStateFinished.
 */
#include "views/song/SendTrackControl.h"

#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/PopupWindow.h"

#include <cmath>

SendTrackControl::SendTrackControl()
{
    SetValue (0.8);
    AddKnobListener (this);
    SetDoubleClickMode (false);
    HideOutline();
    SetTarget (DT_TRACK, DF_SEND_AMOUNT, -1);
    SetServerControlled();
    SetMidiLearn (true, true);
}

SendTrackControl::~SendTrackControl()
{
    RemoveKnobListener (this);
}

void SendTrackControl::SetSend (int track, int send)
{
    TB_ASSERT_MESSAGE_THREAD;
    trackIndex = track;
    sendIndex = send;
    SetIndex (sendIndex);
    // The send position counts within the track, the target within the whole song. If send 0 of
    // track 2 feeds track 7, the slider shows the name of track 7 but still writes to track 2,
    // send 0.
    targetTrack = CallServerDirect (DT_TRACK, DF_SEND_TRACK_INDEX, ServerValue::FromInt (track), ServerValue::FromInt (send)).GetInt();
    const auto name = CallServerDirect (DT_TRACK, DF_NAME, ServerValue::FromInt (targetTrack)).GetString();
    const double amount = CallServerDirect (DT_TRACK, DF_SEND_AMOUNT, ServerValue::FromInt (track), ServerValue::FromInt (send)).GetDouble();
    SetLabelText (name);
    SetValue (amount);
}

ServerValue SendTrackControl::GetServerValue()
{
    return CallServerDirect (DT_TRACK, DF_SEND_AMOUNT, ServerValue::FromInt (trackIndex), ServerValue::FromInt (sendIndex));
}

void SendTrackControl::SendValue (double value)
{
    if (trackIndex < 0)
        return;
    // A drag to 0.5 from a stored 0.8 is sent; when KnobValueChanged then repeats 0.5, the stored
    // amount matches and nothing goes out.
    if (std::abs (GetServerValue().GetDouble() - value) < 1e-9)
        return;
    CallServer (DT_TRACK, DF_SEND_AMOUNT, ServerValue::FromInt (trackIndex), ServerValue::FromInt (sendIndex), ServerValue::FromDouble (value));
}

void SendTrackControl::KnobValueChanged (KnobControl*, const juce::MouseEvent&)
{
    // The drag has sent the value already; a reset by the keyboard modifiers reaches the
    // server here, and the same value is not sent twice.
    SendValue (GetValue());
}

void SendTrackControl::KnobPressed (KnobControl*, const juce::MouseEvent& e)
{
    // Selects the track the send belongs to, not the one it feeds.
    if (IsLeftDoubleClick (e))
        CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (trackIndex), ServerValue::FromBool (true));
}

void SendTrackControl::ShowContextMenu()
{
    TB_ASSERT_MESSAGE_THREAD;
    juce::PopupMenu menu;
    AddContextMenuItems (menu);
    menu.addSeparator();
    menu.addItem (removeSendItem, "Remove Send");
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (menu, this, this, PopupWindow::placeBelow);
}

void SendTrackControl::modalStateFinished (int result)
{
    BaseGuiControl::modalStateFinished (result);
    if (result == removeSendItem)
        CallServer (DT_TRACK, DF_UNROUTE_TO_SEND, ServerValue::FromInt (trackIndex), ServerValue::FromInt (sendIndex));
}
