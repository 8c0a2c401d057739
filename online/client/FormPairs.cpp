/*
 * Holds request pairs as two parallel string arrays and converts them to and from form-encoded
 * text. Add is the one place that grows the arrays, so key and value indexes stay in step.
 * Encoding and decoding both work on UTF-8 bytes rather than characters, and splitting at the
 * separators comes before unescaping.
 */
#include "online/client/FormPairs.h"

#include "platform/Utf8Text.h"

namespace
{
bool IsUnreserved (juce::uint8 c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
        || c == '_' || c == '-' || c == '.' || c == '*' || c == '!' || c == '\'' || c == '(' || c == ')';
}

// Returns -1 for a character that is no hex digit, which DecodeComponent uses to tell an escape
// from a plain percent sign.
int HexValue (juce::juce_wchar c) noexcept
{
    if (c >= '0' && c <= '9') return (int) (c - '0');
    if (c >= 'A' && c <= 'F') return (int) (c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return (int) (c - 'a' + 10);
    return -1;
}

// Collects raw bytes first and decodes them as UTF-8 at the end, since one character may span
// several escapes: "%C3%A9" gives the bytes C3 and A9, then one letter. An incomplete or non-hex
// escape such as "%4" or "%zz" stays as literal text.
std::optional<juce::String> DecodeComponent (const juce::String& text)
{
    juce::MemoryOutputStream bytes;
    const auto utf8 = text.toRawUTF8();
    const auto length = std::strlen (utf8);
    for (size_t i = 0; i < length; ++i)
    {
        const char c = utf8[i];
        if (c == '+')
            bytes.writeByte (' ');
        else if (c == '%' && i + 2 < length + 0 && HexValue (utf8[i + 1]) >= 0 && HexValue (utf8[i + 2]) >= 0)
        {
            bytes.writeByte ((char) (HexValue (utf8[i + 1]) * 16 + HexValue (utf8[i + 2])));
            i += 2;
        }
        else
            bytes.writeByte (c);
    }
    return Utf8Text::Decode (bytes.getData(), bytes.getDataSize());
}
} // namespace

FormPairs& FormPairs::Add (const juce::String& key, const juce::String& value)
{
    keys.add (key);
    values.add (value);
    return *this;
}

FormPairs& FormPairs::Append (const FormPairs& other)
{
    for (int i = 0; i < other.Size(); ++i)
        Add (other.Key (i), other.Value (i));
    return *this;
}

// Returns the first match when a key occurs twice. A missing key and an empty value both give an
// empty string.
juce::String FormPairs::Find (const juce::String& key) const
{
    const int index = keys.indexOf (key);
    return index >= 0 ? values[index] : juce::String();
}

juce::String FormPairs::EncodeComponent (const juce::String& text)
{
    static const char* const hex = "0123456789ABCDEF";
    juce::String out;
    const auto utf8 = text.toRawUTF8();
    for (auto* p = reinterpret_cast<const juce::uint8*> (utf8); *p != 0; ++p)
    {
        if (IsUnreserved (*p))
            out += (char) *p;
        else
        {
            // The unsigned byte keeps both indexes within 0 to 15: a blank, 0x20, gives hex[2] and
            // hex[0], so "%20" and not "+".
            const char escaped[] = { '%', hex[*p >> 4], hex[*p & 15], 0 };
            out += escaped;
        }
    }
    return out;
}

juce::String FormPairs::Encode() const
{
    juce::StringArray parts;
    for (int i = 0; i < keys.size(); ++i)
        parts.add (EncodeComponent (keys[i]) + "=" + EncodeComponent (values[i]));
    return parts.joinIntoString ("&");
}

juce::String FormPairs::KeyList() const
{
    return keys.joinIntoString (",");
}

FormPairs FormPairs::Decode (const juce::String& encoded)
{
    FormPairs pairs;
    for (const auto& part : juce::StringArray::fromTokens (encoded, "&", {}))
    {
        if (part.isEmpty())
            continue;
        // A pair whose escapes spell no well-formed UTF-8 is dropped, not read past its end.
        const auto key = DecodeComponent (part.upToFirstOccurrenceOf ("=", false, false));
        const auto value = DecodeComponent (part.fromFirstOccurrenceOf ("=", false, false));
        if (key.has_value() && value.has_value())
            pairs.Add (*key, *value);
    }
    return pairs;
}
