#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** One MIDI message with its time stamp, the number of the input it came from and the fields
    the USB keyboard driver link adds. Embedded in every MidiParticle and passed through the
    command server; its text form is eight integers separated by single blanks.
    Not thread-safe: whoever holds the event (or its particle) owns it. Copying into an event
    that already holds a message reuses that message object, so the pool's particles copy
    short messages without allocating. */
class MidiEvent
{
public:
    MidiEvent();
    MidiEvent (const MidiEvent& other);
    MidiEvent& operator= (const MidiEvent& other);
    ~MidiEvent();

    /** All fields back to their defaults, in use, with a copy of the message. */
    void SetMessageCopy (const juce::MidiMessage& message);
    void SetMessage (const juce::MidiMessage& message, int sourceIndex);
    void SetDriverEvent (const juce::MidiMessage& message, int sourceIndex, int controlKind, int deviceId,
                         int eventKind, int incomingData1);

    /** Every field; the other's message is copied into this event's own message object
        (created when there is none, left unchanged when the other has none). */
    void CopyFrom (const MidiEvent& other);

    /** All fields back to their defaults; the message, when present, becomes the framework's
        default message (the object is kept). */
    void Clear();

    /** Replaces only the message (by a copy), keeping the other fields. */
    void ReplaceMessage (const juce::MidiMessage& message)  { CopyMessage (message); }

    void FreeMessage();
    bool HasMessage() const noexcept                  { return message != nullptr; }
    const juce::MidiMessage* GetMessage() const noexcept { return message.get(); }

    bool IsInUse() const noexcept                     { return inUse; }
    void MarkUnused() noexcept                        { inUse = false; }

    int GetSourceIndex() const noexcept               { return sourceIndex; }
    int GetControlKind() const noexcept               { return controlKind; }
    int GetDeviceId() const noexcept                  { return deviceId; }
    int GetEventKind() const noexcept                 { return eventKind; }
    int GetIncomingData1() const noexcept             { return incomingData1; }
    bool GetFlag() const noexcept                     { return flag; }
    void SetFlag (bool f) noexcept                    { flag = f; }

    /** The message's channel (1..16), 0 without a message. */
    int GetChannel() const;

    /** Controller number + 128 x (channel - 1) for a controller message, else 0. */
    int GetControllerKey() const;
    float GetControllerValueNormalised() const;

    /** Controller 1, 64 or 11, except for the keyboard driver's own controller events. */
    bool IsModWheel() const;
    bool IsSustainPedal() const;
    bool IsExpressionPedal() const;
    bool IsOtherController() const;

    /** "b0 b1 b2 source control-kind device-id event-kind incoming-data-1"; the message bytes
        read 0 without a message. */
    juce::String ToString() const;

    /** Reads the text form: a missing or non-numeric token reads as 0; the first three make a
        new three-byte message. The flag and the in-use mark are not part of the text. */
    void FromString (const juce::String& text);

private:
    void ResetFields() noexcept;
    void CopyMessage (const juce::MidiMessage& m);
    bool IsControllerNumber (int number) const;

    std::unique_ptr<juce::MidiMessage> message;
    int sourceIndex = 0;
    int controlKind = -1;
    int deviceId = 0;
    juce::uint8 eventKind = 0;
    int incomingData1 = 0;
    bool flag = false;
    bool inUse = true;
};
