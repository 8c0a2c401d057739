/*
 * Holds a MIDI message together with its source and driver fields, and converts them to and from a
 * line of text. The set calls build on each other: the fields are reset, the message is copied,
 * and then the call's own fields are added, so nothing is left over from an earlier use. Message
 * copying goes through one helper that reuses the existing object. Queries about the message also
 * work without one and answer 0 or false.
 */
#include "engine/MidiEvent.h"

#include "app/XmlFileHelpers.h"

MidiEvent::MidiEvent() = default;

MidiEvent::MidiEvent (const MidiEvent& other)
{
    CopyFrom (other);
}

MidiEvent& MidiEvent::operator= (const MidiEvent& other)
{
    if (this != &other)
        CopyFrom (other);
    return *this;
}

MidiEvent::~MidiEvent() = default;

void MidiEvent::ResetFields() noexcept
{
    sourceIndex = 0;
    controlKind = -1;
    deviceId = 0;
    eventKind = 0;
    incomingData1 = 0;
    flag = false;
    // Resetting also marks the event as in use, so MarkUnused has to come after Clear or a set
    // call.
    inUse = true;
}

void MidiEvent::CopyMessage (const juce::MidiMessage& m)
{
    if (message != nullptr)
        *message = m;
    else
        message = std::make_unique<juce::MidiMessage> (m);
}

void MidiEvent::SetMessageCopy (const juce::MidiMessage& m)
{
    ResetFields();
    CopyMessage (m);
}

void MidiEvent::SetMessage (const juce::MidiMessage& m, int source)
{
    SetMessageCopy (m);
    sourceIndex = source;
}

void MidiEvent::SetDriverEvent (const juce::MidiMessage& m, int source, int kind, int device, int driverEventKind,
                                int data1)
{
    SetMessage (m, source);
    controlKind = kind;
    deviceId = device;
    eventKind = (juce::uint8) driverEventKind;
    incomingData1 = data1;
}

void MidiEvent::CopyFrom (const MidiEvent& other)
{
    // With no message in the other event, this one keeps its old message beside the new fields.
    if (other.message != nullptr)
        CopyMessage (*other.message);

    sourceIndex = other.sourceIndex;
    controlKind = other.controlKind;
    deviceId = other.deviceId;
    eventKind = other.eventKind;
    incomingData1 = other.incomingData1;
    flag = other.flag;
    inUse = other.inUse;
}

void MidiEvent::Clear()
{
    ResetFields();
    if (message != nullptr)
        *message = juce::MidiMessage();
}

void MidiEvent::FreeMessage()
{
    message.reset();
}

int MidiEvent::GetChannel() const
{
    return message != nullptr ? message->getChannel() : 0;
}

int MidiEvent::GetControllerKey() const
{
    if (message == nullptr || ! message->isController())
        return 0;
    // Controller 7 on channel 3 gives 7 + 128 x 2 = 263. Controller 0 on channel 1 gives 0, the
    // same as no controller message.
    return message->getControllerNumber() + 128 * (message->getChannel() - 1);
}

float MidiEvent::GetControllerValueNormalised() const
{
    // Only the length is checked, not the type, so a note-on gives its velocity: 127 becomes 1.0.
    // Two-byte messages such as program changes give 0.
    if (message == nullptr || message->getRawDataSize() < 3)
        return 0.0f;
    return (float) message->getRawData()[2] / 127.0f;
}

bool MidiEvent::IsControllerNumber (int number) const
{
    if (message == nullptr || ! message->isController() || message->getControllerNumber() != number)
        return false;
    // The keyboard driver's own controller events are not pedals or wheels.
    return ! (deviceId > 0 && eventKind == 11);
}

bool MidiEvent::IsModWheel() const         { return IsControllerNumber (1); }
bool MidiEvent::IsSustainPedal() const     { return IsControllerNumber (64); }
bool MidiEvent::IsExpressionPedal() const  { return IsControllerNumber (11); }

bool MidiEvent::IsOtherController() const
{
    // A driver event of kind 11 with a device id above 0 fails the three tests, so even its
    // controller 1 counts as other.
    return message != nullptr && message->isController() && ! IsModWheel() && ! IsSustainPedal()
           && ! IsExpressionPedal();
}

juce::String MidiEvent::ToString() const
{
    int bytes[3] = { 0, 0, 0 };
    if (message != nullptr)
    {
        const auto* raw = message->getRawData();
        // Shorter messages are padded with 0 and longer ones cut to three bytes.
        for (int i = 0; i < juce::jmin (3, message->getRawDataSize()); ++i)
            bytes[i] = raw[i];
    }

    juce::String text;
    text << bytes[0] << ' ' << bytes[1] << ' ' << bytes[2] << ' ' << sourceIndex << ' ' << controlKind << ' '
         << deviceId << ' ' << (int) eventKind << ' ' << incomingData1;
    return text;
}

void MidiEvent::FromString (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, " \t\r\n", "");
    tokens.removeEmptyStrings();

    const auto token = [&tokens] (int i)
    {
        // Indexing past the end of a StringArray gives an empty string, so short texts need no
        // length check.
        const auto t = tokens[i].trim();
        return t.containsOnly ("-0123456789") ? ParseIntSafely (t, 0) : 0;
    };

    CopyMessage (juce::MidiMessage (token (0), token (1), token (2), 0.0));
    sourceIndex = token (3);
    controlKind = token (4);
    deviceId = token (5);
    eventKind = (juce::uint8) token (6);
    incomingData1 = token (7);
}
