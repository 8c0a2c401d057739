/*
 * Holds one value of varying type for server calls and notifications; kind tells which of payload,
 * text and object is valid. A setter empties the storage, stores its value and then sets kind, and
 * the From functions run a setter on a temporary. Getters check kind first and answer a neutral
 * default on a mismatch; only those for int, double and bool convert between kinds. Server objects
 * are held through a smart pointer, whereas sound descriptions, sound items and MIDI events are
 * plain pointers that are not deleted here, so they must outlive their use through the value.
 */
#include "server/ServerValue.h"

#include "model/ServerObject.h"
#include "engine/MidiEvent.h"

#include <charconv>
#include <climits>
#include <cmath>

ServerValue::ServerValue() noexcept
{
    payload.pointer = nullptr;
    payload.real = 0.0;
}

ServerValue::ServerValue (const ServerValue& other) noexcept
    : payload (other.payload), text (other.text), object (other.object), kind (other.kind)
{
}

ServerValue::ServerValue (ServerValue&& other) noexcept
    : payload (other.payload), text (std::move (other.text)), object (std::move (other.object)), kind (other.kind)
{
    // The payload of the source keeps its old bits, but the getters go by kind and so treat it as
    // empty.
    other.kind = kindEmpty;
}

ServerValue& ServerValue::operator= (const ServerValue& other) noexcept
{
    if (this != &other)
    {
        payload = other.payload;
        text = other.text;
        object = other.object;
        kind = other.kind;
    }
    return *this;
}

ServerValue& ServerValue::operator= (ServerValue&& other) noexcept
{
    // Without this test, moving a value onto itself would end with kindEmpty and lose the content.
    if (this != &other)
    {
        payload = other.payload;
        text = std::move (other.text);
        object = std::move (other.object);
        kind = other.kind;
        other.kind = kindEmpty;
    }
    return *this;
}

// Defaulted here, where ServerObject.h is included, so that releasing the object sees its full
// type.
ServerValue::~ServerValue() = default;

// Drops the text and releases the object but leaves kind as it was, so the setters assign kind
// after calling it.
void ServerValue::Clear() noexcept
{
    payload.real = 0.0;
    text = {};
    object = nullptr;
}

// The setter returns a reference to the temporary, which is copied into the result before the
// temporary ends.
ServerValue ServerValue::FromInt (int value) noexcept           { return ServerValue().SetInt (value); }
ServerValue ServerValue::FromFloat (float value) noexcept       { return ServerValue().SetFloat (value); }
ServerValue ServerValue::FromDouble (double value) noexcept     { return ServerValue().SetDouble (value); }
ServerValue ServerValue::FromBool (bool value) noexcept         { return ServerValue().SetBool (value); }
ServerValue ServerValue::FromString (const juce::String& t) noexcept { return ServerValue().SetString (t); }
ServerValue ServerValue::MakeEmptyText() noexcept               { return ServerValue().SetEmptyText(); }
ServerValue ServerValue::FromSoundDescription (PluginInfo* d) noexcept { return ServerValue().SetSoundDescription (d); }
ServerValue ServerValue::FromMidiMessage (MidiEvent* e) noexcept { return ServerValue().SetMidiMessage (e); }

// Stored like a string and only retagged: GetString reads both kinds, while Equals keeps them
// apart.
ServerValue ServerValue::FromMidiText (const juce::String& t) noexcept
{
    auto value = FromString (t);
    value.kind = kindMidiText;
    return value;
}

ServerValue& ServerValue::SetInt (int value) noexcept
{
    Clear();
    payload.i = value;
    kind = kindInt;
    return *this;
}

ServerValue& ServerValue::SetColour (juce::Colour colour) noexcept
{
    Clear();
    payload.argb = colour.getARGB();
    kind = kindColour;
    return *this;
}

// Floats share kindReal with doubles. 0.1f is kept as about 0.1000000015, so it does not equal a
// value made from the double 0.1.
ServerValue& ServerValue::SetFloat (float value) noexcept { return SetDouble ((double) value); }

ServerValue& ServerValue::SetDouble (double value) noexcept
{
    Clear();
    payload.real = value;
    kind = kindReal;
    return *this;
}

ServerValue& ServerValue::SetBool (bool value) noexcept
{
    Clear();
    payload.flag = value;
    kind = kindBool;
    return *this;
}

ServerValue& ServerValue::SetString (const juce::String& t) noexcept
{
    Clear();
    text = t;
    kind = kindString;
    return *this;
}

// The result is a string of length zero, not an empty value: two of these are equal, two empty
// values are not.
ServerValue& ServerValue::SetEmptyText() noexcept { return SetString ({}); }

ServerValue& ServerValue::SetSoundDescription (PluginInfo* description) noexcept
{
    Clear();
    payload.pointer = description;
    kind = kindSoundDescription;
    return *this;
}

ServerValue& ServerValue::SetServerObject (ServerObject* o) noexcept
{
    Clear();
    object = o;
    kind = kindServerObject;
    return *this;
}

ServerValue& ServerValue::SetSoundItem (SoundData* item) noexcept
{
    Clear();
    payload.pointer = item;
    kind = kindSoundItem;
    return *this;
}

ServerValue& ServerValue::SetMidiMessage (MidiEvent* event) noexcept
{
    Clear();
    payload.pointer = event;
    kind = kindMidiMessage;
    return *this;
}

// Kinds other than int and real read as 0, a bool included.
int ServerValue::GetInt() const noexcept
{
    if (kind == kindInt)
        return payload.i;

    if (kind != kindReal)
        return 0;

    // Saturate rather than wrap: a real outside the int range reads as the nearest int.
    const double x = payload.real;
    // NaN would slip through both range checks below, and converting it to int is undefined, as it
    // is for a real beyond the int range.
    if (std::isnan (x))
        return 0;
    if (x >= (double) INT_MAX)
        return INT_MAX;
    if (x <= (double) INT_MIN)
        return INT_MIN;

    // For example 2.5 gives 2 and 3.5 gives 4.
    return (int) std::nearbyint (x); // the default rounding mode: nearest, ties to even
}

double ServerValue::GetDouble() const noexcept
{
    switch (kind)
    {
        case kindReal: return payload.real;
        case kindBool: return payload.flag ? 1.0 : 0.0;
        case kindInt:  return (double) payload.i;
        default:       return 0.0;
    }
}

// The kinds have different tests: an int is true when positive, so 7 is true and -1 false, while a
// real is true only at exactly 1.0, so 2.0 is false.
bool ServerValue::GetBool() const noexcept
{
    switch (kind)
    {
        case kindBool: return payload.flag;
        case kindInt:  return payload.i > 0;
        case kindReal: return payload.real == 1.0;
        default:       return false;
    }
}

juce::String ServerValue::GetString() const
{
    return kind == kindString || kind == kindMidiText ? text : juce::String();
}

// Any other kind reads as opaque white.
juce::Colour ServerValue::GetColour() const noexcept
{
    return kind == kindColour ? juce::Colour (payload.argb) : juce::Colour (0xffffffffu);
}

PluginInfo* ServerValue::GetSoundDescription() const noexcept
{
    return kind == kindSoundDescription ? static_cast<PluginInfo*> (payload.pointer) : nullptr;
}

ServerObject* ServerValue::GetServerObject() const noexcept
{
    return kind == kindServerObject ? object.get() : nullptr;
}

SoundData* ServerValue::GetSoundItem() const noexcept
{
    return kind == kindSoundItem ? static_cast<SoundData*> (payload.pointer) : nullptr;
}

MidiEvent* ServerValue::GetMidiMessage() const noexcept
{
    return kind == kindMidiMessage ? static_cast<MidiEvent*> (payload.pointer) : nullptr;
}

// An empty value equals nothing, not even another empty one. Kinds are not converted either, so
// int 1 and real 1.0 differ.
bool ServerValue::Equals (const ServerValue& other) const noexcept
{
    if (kind == kindEmpty || other.kind == kindEmpty || kind != other.kind)
        return false;

    switch (kind)
    {
        case kindString:
        case kindMidiText:         return text == other.text;
        // The tolerance absorbs rounding only in small numbers: 0.1 + 0.2 is off from 0.3 by about
        // 5.6e-17 and passes. From 0.5 upwards neighbouring doubles lie more than 1e-16 apart, so
        // only identical ones match. NaN matches nothing, and two infinities do not match, since
        // their difference is NaN.
        case kindReal:             return std::abs (payload.real - other.payload.real) < 1e-16;
        case kindInt:              return payload.i == other.payload.i;
        case kindColour:           return payload.argb == other.payload.argb;
        case kindBool:             return payload.flag == other.payload.flag;
        case kindServerObject:     return object == other.object;
        case kindSoundDescription:
        case kindSoundItem:
        case kindMidiMessage:      return payload.pointer == other.payload.pointer;
        default:                   return false;
    }
}

// Ints, bools, texts and reals end in a blank, so that results can be strung together; a MIDI
// message has none. Kinds without a text form, such as colours and objects, give an empty string.
juce::String ServerValue::ToText() const
{
    switch (kind)
    {
        case kindInt:  return juce::String (payload.i) + " ";
        case kindBool: return juce::String (payload.flag ? "true " : "false ");
        case kindString:
        case kindMidiText: return "\"" + text + "\" ";

        case kindReal:
        {
            // to_chars ignores the C locale, so a decimal comma never appears.
            char buffer[400];
            // Five decimals are always written, so 0.5 gives 0.50000. The largest double has 309
            // digits before the point; with sign, point and decimals that makes 316 characters,
            // which the buffer can take.
            const auto result = std::to_chars (buffer, buffer + sizeof (buffer), payload.real, std::chars_format::fixed, 5);
            if (result.ec != std::errc())
                return {};
            // to_chars writes no terminating zero, so the length has to be passed along.
            return juce::String (buffer, (size_t) (result.ptr - buffer)) + " ";
        }

        case kindMidiMessage:
        {
            auto* event = GetMidiMessage();
            // A null event still gives a pair of quotes.
            return "\"" + (event != nullptr ? event->ToString() : juce::String()) + "\"";
        }

        default: return {};
    }
}
