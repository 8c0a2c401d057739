#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

class ServerObject;
struct PluginInfo;
class SoundData;
class MidiEvent;

/** The one variant type that crosses the command server: the three arguments of every call,
    its result and the three arguments of every notification. Handlers read arguments only
    through the getters, so their conversion rules are part of every handler's behaviour.

    A model object (kind 7) is held by a counted reference, so a result or a queued
    notification keeps it alive for as long as the value exists. Plug-in list entries, sound-
    library items and MIDI events (kinds 5, 10, 12) are borrowed: the sender keeps them alive
    while the call or notification is handled.

    A value is a plain object for one thread at a time; copies may go to other threads.
    Copying and destroying never allocates (texts share their storage), so the audio thread may
    copy values into preallocated records. */
class ServerValue
{
public:
    enum Kind : int
    {
        kindEmpty = 0,
        kindInt = 1,
        kindColour = 2,
        kindReal = 3,
        kindBool = 4,
        kindSoundDescription = 5, // a plug-in list entry (PluginInfo)
        kindServerObject = 7,
        kindSoundItem = 10,
        kindString = 11,
        kindMidiMessage = 12,
        kindMidiText = 13
    };

    ServerValue() noexcept;
    ServerValue (const ServerValue& other) noexcept;
    ServerValue (ServerValue&& other) noexcept;
    ServerValue& operator= (const ServerValue& other) noexcept;
    ServerValue& operator= (ServerValue&& other) noexcept;
    ~ServerValue();

    static ServerValue InitEmpty() noexcept { return {}; }
    static ServerValue FromInt (int value) noexcept;
    static ServerValue FromFloat (float value) noexcept;
    static ServerValue FromDouble (double value) noexcept;
    static ServerValue FromBool (bool value) noexcept;
    static ServerValue FromString (const juce::String& text) noexcept;
    static ServerValue MakeEmptyText() noexcept;
    static ServerValue FromSoundDescription (PluginInfo* description) noexcept;
    static ServerValue FromMidiMessage (MidiEvent* event) noexcept;
    /** A MIDI message in its text form (kind 13); receivers parse it with MidiEvent::FromString. */
    static ServerValue FromMidiText (const juce::String& text) noexcept;

    ServerValue& CopyFrom (const ServerValue& other) noexcept { return *this = other; }
    ServerValue& Assign (const ServerValue& other) noexcept   { return *this = other; }

    ServerValue& SetInt (int value) noexcept;
    ServerValue& SetColour (juce::Colour colour) noexcept;
    ServerValue& SetFloat (float value) noexcept;
    ServerValue& SetDouble (double value) noexcept;
    ServerValue& SetBool (bool value) noexcept;
    ServerValue& SetString (const juce::String& text) noexcept;
    ServerValue& SetEmptyText() noexcept;
    ServerValue& SetSoundDescription (PluginInfo* description) noexcept;
    ServerValue& SetServerObject (ServerObject* object) noexcept;
    ServerValue& SetSoundItem (SoundData* item) noexcept;
    ServerValue& SetMidiMessage (MidiEvent* event) noexcept;

    int GetKind() const noexcept { return kind; }
    bool IsEmpty() const noexcept { return kind == kindEmpty; }

    /** An int as it is; a real rounded to nearest, ties to even, saturated at the int range
        (NaN gives 0); any other kind 0. */
    int GetInt() const noexcept;

    /** A real as it is; an int by its value; a bool 1.0 or 0.0; any other kind 0.0. */
    double GetDouble() const noexcept;

    /** A bool as it is; an int when above 0; a real only when exactly 1.0; else false. */
    bool GetBool() const noexcept;

    /** The text of kinds 11 and 13, else empty. */
    juce::String GetString() const;

    /** The colour of kind 2, else opaque white. */
    juce::Colour GetColour() const noexcept;

    PluginInfo* GetSoundDescription() const noexcept;
    ServerObject* GetServerObject() const noexcept;
    SoundData* GetSoundItem() const noexcept;
    MidiEvent* GetMidiMessage() const noexcept;

    /** False when either is empty or the kinds differ. Texts compare case-sensitively (kinds 11
        and 13), reals closer than 1e-16 are equal, pointers compare whole. */
    bool Equals (const ServerValue& other) const noexcept;

    /** The text form of logs, descriptions and list boxes: "42 ", "120.00000 " (in any locale),
        "true ", "\"abc\" "; a MIDI message as its quoted text without the blank; empty for the
        other kinds. */
    juce::String ToText() const;

private:
    void Clear() noexcept;

    union Payload
    {
        juce::int32 i;
        juce::uint32 argb;
        double real;
        bool flag;
        void* pointer;
    };

    Payload payload;
    juce::String text;
    juce::ReferenceCountedObjectPtr<ServerObject> object;
    int kind = kindEmpty;
};
