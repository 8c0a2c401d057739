/*
 * Links an on-screen control with an X and a Y value to properties of target objects and to MIDI.
 * SetValueX and SetValueY store a value, then SendValueX and SendValueY pass it to SendController
 * and SendToTarget, which both drop a value equal to the last one sent. UpdateGui works the other
 * way and brings a target's changes back into the control. ReadXml leaves the targets as uid
 * texts, so ResolveTargets has to run once the song's objects can be found.
 */
#include "model/LiveControlData.h"

#include "app/TextHelpers.h"
#include "app/XmlFileHelpers.h"
#include "model/LiveControlXmlNames.h"
#include "model/ModelXmlIds.h"
#include "model/ModelXmlNames.h"
#include "model/SongData.h"
#include "app/WindowScheme.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <atomic>
#include <cmath>

namespace
{
// One grid size for all controls. Until SetGridSize is called it is 0 by 0, and SetGridPosition
// then puts every control at 0, 0.
std::atomic<int> gridWidth { 0 }, gridHeight { 0 };

// Channels are kept as 0..15; one is added where they are shown or put into a MIDI message.
int clampChannel (int value) noexcept { return juce::jlimit (0, 15, value); }
int clampDataByte (int value) noexcept { return juce::jlimit (0, 127, value); }

// Halves go to the even neighbour (the default rounding mode).
int nearestInt (double value) noexcept { return (int) std::nearbyint (value); }

// A value of 0.5 gives 63.5 and so 64; values outside 0..1 end at 0 or 127.
int controllerValue (float value) noexcept { return clampDataByte (nearestInt (127.0 * value)); }

float readFloat (const juce::XmlElement& element, const char* attribute, float current)
{
    return (float) GetFiniteDoubleAttribute (element, attribute, current);
}

int readInt (const juce::XmlElement& element, const char* attribute, int current)
{
    return GetIntAttributeSafely (element, attribute, current);
}

// Only a number above 0 counts as set.
bool readFlag (const juce::XmlElement& element, const char* attribute, bool current)
{
    return GetIntAttributeSafely (element, attribute, current ? 1 : 0) > 0;
}
} // namespace

LiveControlData::LiveControlData() : GuiCallback (underServerLock), random (juce::Time::currentTimeMillis())
{
    SetOwnerKind (DT_LIVE_CONTROL);
    colour = WindowScheme::GetCurrentLiveControlColour();
    RegisterGuiCallback (this); // complete from here on
}

LiveControlData::~LiveControlData()
{
    UnregisterGuiCallback (this); // before any member goes; waits for a delivery in progress
}

int LiveControlData::GetDataType() const { return DT_LIVE_CONTROL; }

// A note button without a stored name is called after its note, so the name follows a change of
// note or channel; channel 0 reads as "ch: 1".
juce::String LiveControlData::GetName() const
{
    if (controlType == noteButtonControl && name.isEmpty())
        return GetNoteName (midiByteOne) + " ch: " + juce::String (channel + 1);

    return ChildListData::GetName();
}

//==============================================================================
void LiveControlData::SetTargetX (ServerObject* object, int targetKind, int function, int parameter)
{
    // Kind 0 or function 0 marks an axis without a target, and SendToTarget then sends nothing.
    // Unbinding is written as null, 0, 0, -1 throughout.
    targetKindX = targetKind;
    functionX = function;
    parameterX = parameter;
    targetX = object;
}

void LiveControlData::SetTargetY (ServerObject* object, int targetKind, int function, int parameter)
{
    targetKindY = targetKind;
    functionY = function;
    parameterY = parameter;
    targetY = object;
}

// An axis without a uid text keeps its present binding. One whose object is not found, which with
// a null song is every one, is unbound completely, so that no kind or function stays behind
// without an object.
void LiveControlData::ResolveTargets (SongData* song)
{
    auto find = [song] (const juce::String& uidText) { return song != nullptr ? song->FindObjectByUid (uidText) : nullptr; };

    if (targetUidTextX.isNotEmpty())
    {
        if (auto* found = find (targetUidTextX))
            SetTargetX (found, targetKindX, functionX, parameterX);
        else
            SetTargetX (nullptr, 0, 0, -1);
    }

    if (targetUidTextY.isNotEmpty())
    {
        if (auto* found = find (targetUidTextY))
            SetTargetY (found, targetKindY, functionY, parameterY);
        else
            SetTargetY (nullptr, 0, 0, -1);
    }

    // Cleared so that a second call cannot undo a binding made since, and so that WriteXml does
    // not bring back the uid of a target that was removed.
    targetUidTextX = {};
    targetUidTextY = {};
}

void LiveControlData::ClearTargetIf (const ServerObject* object)
{
    if (object == nullptr)
        return;

    if (targetX.get() == object)
        SetTargetX (nullptr, 0, 0, -1);
    else if (targetY.get() == object)
        SetTargetY (nullptr, 0, 0, -1);
    else
        return;

    // Reached only when an axis has lost its target.
    NotifyGui (DT_GLOBAL, DF_LEARN);
}

//==============================================================================
void LiveControlData::SetValueX (float newX, bool send)
{
    // The crossfade position runs over both sides, while each range belongs to one side;
    // SendValueX applies the ranges after splitting the position.
    if (controlType != crossfadeControl)
        newX = juce::jlimit (lowRangeX, highRangeX, newX);

    valueX = newX;
    // Without send the value is only stored, as UpdateGui needs for a change that came from the
    // target.
    if (send)
        SendValueX (newX, true);
}

void LiveControlData::SetValueY (float newY, bool send)
{
    newY = juce::jlimit (lowRangeY, highRangeY, newY);
    valueY = newY;
    if (send)
        SendValueY (newY);
}

// lastValue is the caller's midiByteTwo or midiByteTwoY, which for these controls holds the last
// value sent. It is compared and kept before inversion: an inverted 100 goes out as 27 and is
// remembered as 100.
void LiveControlData::SendController (int midiChannel, int controller, int value, int& lastValue, bool inverted)
{
    if (value != lastValue)
        SendMidiToControllers (juce::MidiMessage::controllerEvent (midiChannel + 1, controller, inverted ? 127 - value : value));
    lastValue = value;
}

void LiveControlData::SendToTarget (ServerObject* target, int targetKind, int function, int parameter, float value,
                                    float& lastSent, bool offerToRecording)
{
    if (function == 0 || targetKind == 0 || target == nullptr)
        return;

    // The property setter may reach the model around the target; the target stays counted.
    const ServerObject::Ptr held (target);
    // A negative parameter means the index selected in the target's parent, looked up afresh at
    // each send so that it follows the selection.
    if (parameter < 0)
        parameter = held->GetParentSelectedIndex();

    if (value == lastSent)
        return;

    // Stored before the property is set, so that a send of the same value arriving during that
    // call stops at the test above.
    lastSent = value;
    held->SetProperty (function, parameter, ServerValue::FromFloat (value));
    if (offerToRecording)
        RecordAutomation (held.get(), targetKind, function, value, parameter);
}

// Takes one of three ways by control type, then sends to the X target. sendMidi holds back only
// the X controller message; a note button's note and the Y side's message go out regardless.
void LiveControlData::SendValueX (float newX, bool sendMidi)
{
    if (controlType == noteButtonControl)
    {
        // Exactly 1 is a press with midiByteTwo as the velocity; any other value sends velocity 0,
        // which MIDI treats as a note-off.
        SendNoteToControllers (channel, midiByteOne, newX == 1.0f ? midiByteTwo : 0);
    }
    else if (controlType == crossfadeControl)
    {
        // Each side is full over its own half and fades over the other, before the ranges apply:
        // position 0.25 gives Y 0.5 and X 1, the middle gives 1 for both, and 0.75 gives Y 1 and X
        // 0.5.
        const float crossY = juce::jlimit (lowRangeY, highRangeY, newX < 0.5f ? 2.0f * newX : 1.0f);
        const float crossX = juce::jlimit (lowRangeX, highRangeX, newX > 0.5f ? 2.0f * (1.0f - newX) : 1.0f);

        if (sendMidi && midiByteOne != 0)
            SendController (channel, midiByteOne, controllerValue (crossX), midiByteTwo, false);

        // Only the Y outputs get this value. valueY stays as it was, and valueX keeps the fader's
        // position, although newX now becomes the X side's share.
        SendValueY (crossY);
        newX = crossX;
    }
    else if (sendMidi && midiByteOne != 0)
    {
        // Controller number 0 stands for no controller, so it is never sent. The value is passed
        // as it is because SendController does the inverting.
        SendController (channel, midiByteOne, controllerValue (newX), midiByteTwo, invert);
    }

    // Has to come after the controller message, which would otherwise be inverted twice. The flip
    // is around the middle of 0..1, so 0.2 reaches the target as 0.8.
    if (invert)
        newX = 1.0f - newX;

    // Movements of a control with an oscillator are not recorded as automation.
    SendToTarget (targetX.get(), targetKindX, functionX, parameterX, newX, lastSentX, oscillatorType == oscillatorNone);
}

// The Y axis has no inversion, and its movements are offered to recording whatever the oscillator.
void LiveControlData::SendValueY (float newY)
{
    if (midiByteOneY != 0)
        SendController (channelY, midiByteOneY, controllerValue (newY), midiByteTwoY, false);

    SendToTarget (targetY.get(), targetKindY, functionY, parameterY, newY, lastSentY, true);
}

// Each limit stops at the other, which keeps low <= high as jlimit requires: a low of 0.8 under a
// high of 0.6 becomes 0.6. To move a range upwards past its old high, set the high limit first.
// The stored value is not clamped again until it is next set.
void LiveControlData::SetLowRangeX (float value) noexcept { lowRangeX = juce::jmin (value, highRangeX); }
void LiveControlData::SetHighRangeX (float value) noexcept { highRangeX = juce::jmax (value, lowRangeX); }
void LiveControlData::SetLowRangeY (float value) noexcept { lowRangeY = juce::jmin (value, highRangeY); }
void LiveControlData::SetHighRangeY (float value) noexcept { highRangeY = juce::jmax (value, lowRangeY); }

void LiveControlData::SetInvert (bool flag)
{
    // UpdateGui answers the notification below by flipping valueX, so sending it without a real
    // change would move the control.
    if (flag == invert)
        return;

    invert = flag;
    // The uid goes in the third value, where UpdateGui looks for it.
    NotifyGui (DT_LIVE_CONTROL, DF_INVERT, {}, ServerValue::FromBool (flag), ServerValue::FromString (GetUidString()));
}

//==============================================================================
void LiveControlData::SetGridSize (int columns, int rows) noexcept
{
    gridWidth.store (columns);
    gridHeight.store (rows);
}

int LiveControlData::GetGridWidth() noexcept { return gridWidth.load(); }
int LiveControlData::GetGridHeight() noexcept { return gridHeight.load(); }

// Pulls the control back so that its far edge stays on the grid: with 16 columns and a width of 4,
// column 14 becomes 12. A control larger than the grid would get a negative position, so the lower
// limit of 0 is applied last.
void LiveControlData::SetGridPosition (int column, int row)
{
    const int columns = GetGridWidth(), rows = GetGridHeight();
    if (column + width > columns)
        column = columns - width;
    if (row + height > rows)
        row = rows - height;

    x = juce::jmax (0, column);
    y = juce::jmax (0, row);
    NotifyGui (DT_LIVE_CONTROL, DF_POSITION_XY, ServerValue::FromInt (x), ServerValue::FromInt (y),
               ServerValue::FromString (GetUidString()));
}

//==============================================================================
void LiveControlData::SetChannel (int value) noexcept      { channel = clampChannel (value); }
// Values outside the range are moved to the nearest limit, not refused: 200 becomes 127.
void LiveControlData::SetMidiByteOne (int value) noexcept  { midiByteOne = clampDataByte (value); }
void LiveControlData::SetMidiByteTwo (int value) noexcept  { midiByteTwo = clampDataByte (value); }
void LiveControlData::SetChannelY (int value) noexcept     { channelY = clampChannel (value); }
void LiveControlData::SetMidiByteOneY (int value) noexcept { midiByteOneY = clampDataByte (value); }
void LiveControlData::SetMidiByteTwoY (int value) noexcept { midiByteTwoY = clampDataByte (value); }

//==============================================================================
void LiveControlData::UpdateGui (const ServerNotification& notification)
{
    // The record carries no flag of its own (its spare field is always 0): a notification
    // counts when it carries a value for the target's property.
    const ScopedServerLock sl;

    // For a property change the first value is the target's uid, the second the new value and the
    // third the parameter index. All of uid, function and index must match an axis.
    const auto uidText = notification.a1.GetString();
    const bool carriesValue = ! notification.a2.IsEmpty();
    const auto value = (float) notification.a2.GetDouble();
    const int index = notification.a3.GetInt();
    const auto ownUid = ServerValue::FromString (GetUidString());

    if (carriesValue && targetX != nullptr && uidText == targetX->GetUidString() && notification.function == functionX
        && index == parameterX)
    {
        // Undoes the flip of SendValueX: a target at 0.8 puts an inverted control at 0.2. It is
        // not sent, since the target already has the value.
        SetValueX (invert ? 1.0f - value : value, false);
        // Reports valueX, which the range may have clamped, rather than the value received.
        NotifyGui (DT_LIVE_CONTROL, DF_VALUE_X, ownUid, ServerValue::FromFloat (valueX));
    }

    if (carriesValue && targetY != nullptr && uidText == targetY->GetUidString() && notification.function == functionY
        && index == parameterY)
    {
        // Unlike X, this sends on, so the Y controller message follows the target. A repeat of the
        // same value ends at the comparison with lastSentY.
        SetValueY (value, true);
        NotifyGui (DT_LIVE_CONTROL, DF_VALUE_Y, ownUid, ServerValue::FromFloat (valueY));
    }

    // Moves the control so that its target can stay where it is: at 0.2 without inversion the
    // target has 0.2, and at 0.8 with inversion it still gets 1 - 0.8 = 0.2.
    if (notification.function == DF_INVERT && targetX != nullptr && notification.a3.GetString() == GetUidString())
    {
        valueX = 1.0f - valueX;
        NotifyGui (DT_LIVE_CONTROL, DF_VALUE_X, ownUid, ServerValue::FromFloat (valueX));
    }
}

//==============================================================================
void LiveControlData::CopyFrom (const ServerObject* other)
{
    // An object of another class, null or the control itself changes nothing.
    auto* source = dynamic_cast<const LiveControlData*> (other);
    if (source == nullptr || source == this)
        return;

    // The target links are not among the fields copied below; the control keeps the ones it has.
    ChildListData::CopyFrom (other);
    x = source->x;
    y = source->y;
    width = source->width;
    height = source->height;
    valueX = source->valueX;
    valueY = source->valueY;
    invert = source->invert;
    linked = source->linked;
    lowRangeX = source->lowRangeX;
    highRangeX = source->highRangeX;
    lowRangeY = source->lowRangeY;
    highRangeY = source->highRangeY;
    sensitivity = source->sensitivity;
    tempo = source->tempo;
    controlType = source->controlType;
    oscillatorType = source->oscillatorType;
    numerator = source->numerator;
    denominator = source->denominator;
    oscillatorTime = source->oscillatorTime;
    oscillatorUseBpm = source->oscillatorUseBpm;
    oscillatorUseSequencer = source->oscillatorUseSequencer;
    channel = source->channel;
    midiByteOne = source->midiByteOne;
    midiByteTwo = source->midiByteTwo;
    channelY = source->channelY;
    midiByteOneY = source->midiByteOneY;
    midiByteTwoY = source->midiByteTwoY;
    SetOscillatorType (source->oscillatorType);
    selectedChild = source->selectedChild;
}

//==============================================================================
void LiveControlData::WriteXml (juce::XmlElement* element) const
{
    if (element == nullptr)
        return;

    namespace X = LiveControlXml;
    ChildListData::WriteXml (element);
    // The stored name: a note button's derived name must follow its note after loading.
    element->setAttribute (ModelXml::name, name);

    element->setAttribute (X::x, x);
    element->setAttribute (X::y, y);
    element->setAttribute (X::width, width);
    element->setAttribute (X::height, height);
    element->setAttribute (X::sensitivity, (double) sensitivity);
    element->setAttribute (X::oscillatorOffset, (double) oscillatorOffset);
    element->setAttribute (X::controlType, controlType);

    // An unresolved target keeps its uid, so saving again does not lose the link.
    const auto uidX = targetX != nullptr ? targetX->GetUidString() : targetUidTextX;
    // The uid text counts only while no object is bound, so a bound target's own uid wins.
    const auto uidY = targetY != nullptr ? targetY->GetUidString() : targetUidTextY;
    if (uidX.isNotEmpty())
        element->setAttribute (X::targetObjectX, uidX);
    if (uidY.isNotEmpty())
        element->setAttribute (X::targetObjectY, uidY);

    element->setAttribute (X::dispatchTargetX, DataTypeAttributeText (targetKindX));
    element->setAttribute (X::dispatchTargetY, DataTypeAttributeText (targetKindY));
    element->setAttribute (X::functionX, DataFunctionAttributeText (functionX));
    element->setAttribute (X::functionY, DataFunctionAttributeText (functionY));
    element->setAttribute (X::targetParameterX, parameterX);
    element->setAttribute (X::targetParameterY, parameterY);
    element->setAttribute (X::valueX, (double) valueX);
    element->setAttribute (X::valueY, (double) valueY);
    element->setAttribute (X::lowRangeX, (double) lowRangeX);
    element->setAttribute (X::highRangeX, (double) highRangeX);
    element->setAttribute (X::lowRangeY, (double) lowRangeY);
    element->setAttribute (X::highRangeY, (double) highRangeY);
    element->setAttribute (X::invert, invert ? 1 : 0);
    if (linked)
        element->setAttribute (X::linked, 1);
    element->setAttribute (X::oscillatorType, oscillatorType);
    element->setAttribute (X::oscillatorTime, (double) oscillatorTime);
    element->setAttribute (X::numerator, numerator);
    element->setAttribute (X::denominator, denominator);
    element->setAttribute (X::oscillatorUseBpm, oscillatorUseBpm ? 1 : 0);
    element->setAttribute (X::oscillatorUseSequencer, oscillatorUseSequencer ? 1 : 0);
    element->setAttribute (X::channel, channel);
    element->setAttribute (X::midiByteOne, midiByteOne);
    element->setAttribute (X::midiByteTwo, midiByteTwo);
    element->setAttribute (X::channelY, channelY);
    element->setAttribute (X::midiByteOneY, midiByteOneY);
    element->setAttribute (X::midiByteTwoY, midiByteTwoY);
}

bool LiveControlData::ReadXml (const juce::XmlElement* element, SongData* song)
{
    if (! ChildListData::ReadXml (element))
        return false;

    namespace X = LiveControlXml;
    const auto& e = *element;

    // Fields read through readInt and readFloat hand in their present value as the fallback for a
    // missing attribute.
    x = readInt (e, X::x, x);
    y = readInt (e, X::y, y);
    width = readInt (e, X::width, width);
    height = readInt (e, X::height, height);
    sensitivity = readFloat (e, X::sensitivity, sensitivity);
    oscillatorOffset = readFloat (e, X::oscillatorOffset, oscillatorOffset);
    controlType = readInt (e, X::controlType, controlType);
    // Only the uid is known here; the kinds, functions and parameters read below wait for
    // ResolveTargets to join them to the objects.
    targetUidTextX = e.getStringAttribute (X::targetObjectX, targetUidTextX);
    targetUidTextY = e.getStringAttribute (X::targetObjectY, targetUidTextY);
    targetKindX = ReadDataTypeAttribute (e, X::dispatchTargetX);
    targetKindY = ReadDataTypeAttribute (e, X::dispatchTargetY);
    functionX = ReadDataFunctionAttribute (e, X::functionX);
    functionY = ReadDataFunctionAttribute (e, X::functionY);
    parameterX = readInt (e, X::targetParameterX, parameterX);
    parameterY = readInt (e, X::targetParameterY, parameterY);
    valueX = readFloat (e, X::valueX, valueX);
    valueY = readFloat (e, X::valueY, valueY);
    lowRangeX = readFloat (e, X::lowRangeX, lowRangeX);
    highRangeX = readFloat (e, X::highRangeX, highRangeX);
    lowRangeY = readFloat (e, X::lowRangeY, lowRangeY);
    highRangeY = readFloat (e, X::highRangeY, highRangeY);
    invert = GetFiniteDoubleAttribute (e, X::invert, invert ? 1.0 : 0.0) > 0.0;
    linked = GetFiniteDoubleAttribute (e, X::linked, linked ? 1.0 : 0.0) > 0.0;
    // Held back until the end, so that the setter runs with the file's time, note value and flags
    // in place.
    const int typeRead = readInt (e, X::oscillatorType, oscillatorType);

    // A period of 0 would divide by zero on the audio thread: the file's time and note value
    // are kept where the setters keep them.
    oscillatorTime = juce::jlimit (0.03f, 1.0f, readFloat (e, X::oscillatorTime, oscillatorTime));
    numerator = juce::jmax (1, readInt (e, X::numerator, numerator));
    denominator = juce::jmax (1, readInt (e, X::denominator, denominator));
    oscillatorUseBpm = readFlag (e, X::oscillatorUseBpm, oscillatorUseBpm);
    oscillatorUseSequencer = readFlag (e, X::oscillatorUseSequencer, oscillatorUseSequencer);

    // The setters bring the file's channel and data bytes into MIDI range.
    SetChannel (readInt (e, X::channel, channel));
    SetMidiByteOne (readInt (e, X::midiByteOne, midiByteOne));
    SetMidiByteTwo (readInt (e, X::midiByteTwo, midiByteTwo));
    // The Y fields fall back on the X fields, so these must be read after them: with channel 3 and
    // controller 7 for X and no Y attributes, Y gets 3 and 7 too.
    SetChannelY (readInt (e, X::channelY, channel));
    SetMidiByteOneY (readInt (e, X::midiByteOneY, midiByteOne));
    SetMidiByteTwoY (readInt (e, X::midiByteTwoY, midiByteTwo));

    // Sliders of the older, flatter shape gain the room of their arrows.
    const int arrowRoom = WindowScheme::GetCurrentMetrics().spacingSize;
    if ((controlType == 1 || controlType == 9) && height - width <= arrowRoom)
    {
        // The height grows upwards and the bottom edge stays: with a room of 2, y 10 and height 8
        // become y 8 and height 10, both ending at 18.
        height += arrowRoom;
        y -= arrowRoom;
    }

    SetOscillatorType (typeRead);
    // WriteXml stores no tempo among its attributes, so it comes from the song; without one the
    // present tempo stays.
    if (song != nullptr)
        tempo = song->GetBpm();

    return true;
}
