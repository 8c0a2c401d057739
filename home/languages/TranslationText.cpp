#include "home/languages/TranslationText.h"

#include "platform/Utf8Text.h"

juce::StringArray SplitTextLines (const juce::String& text)
{
    juce::StringArray lines;
    auto p = text.getCharPointer();
    auto lineStart = p;
    for (;;)
    {
        const auto here = p;
        const auto c = p.getAndAdvance();
        if (c == 0)
        {
            if (here != lineStart)
                lines.add (juce::String (lineStart, here));
            break;
        }
        if (c == '\r' || c == '\n')
        {
            lines.add (juce::String (lineStart, here));
            if (c == '\r' && *p == '\n')
                ++p;
            lineStart = p;
        }
    }
    return lines;
}

juce::MemoryBlock EncodeUtf16LE (const juce::String& text)
{
    juce::MemoryOutputStream out;
    const auto unit = [&out] (juce::uint32 u)
    {
        out.writeByte ((char) (u & 0xff));
        out.writeByte ((char) ((u >> 8) & 0xff));
    };
    unit (0xfeff);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto c = (juce::uint32) p.getAndAdvance();
        if (c >= 0x10000 && c <= 0x10ffff)
        {
            c -= 0x10000;
            unit (0xd800 + (c >> 10));
            unit (0xdc00 + (c & 0x3ff));
        }
        else if (c <= 0xffff)
        {
            unit (c);
        }
        else
        {
            unit (0xfffd);   // not a character: the replacement character keeps the text whole
        }
    }
    return out.getMemoryBlock();
}

juce::String DecodeTextData (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (bytes == nullptr || size == 0)
        return {};

    const bool littleEndian = size >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe;
    const bool bigEndian = size >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff;
    if (littleEndian || bigEndian)
    {
        // The framework's own reading keeps each 16-bit unit as a character, which splits every
        // character above U+FFFF into two lone surrogates: pairs are joined here.
        const auto unitAt = [&] (size_t i) -> juce::uint32
        {
            const auto a = bytes[2 + 2 * i], b = bytes[3 + 2 * i];
            return littleEndian ? (juce::uint32) a | ((juce::uint32) b << 8) : ((juce::uint32) a << 8) | (juce::uint32) b;
        };
        const size_t units = (size - 2) / 2;
        juce::Array<juce::juce_wchar> chars;
        chars.ensureStorageAllocated ((int) units + 1);
        for (size_t i = 0; i < units; ++i)
        {
            const auto u = unitAt (i);
            if (u >= 0xd800 && u < 0xdc00 && i + 1 < units && unitAt (i + 1) >= 0xdc00 && unitAt (i + 1) < 0xe000)
            {
                chars.add ((juce::juce_wchar) (0x10000 + ((u - 0xd800) << 10) + (unitAt (i + 1) - 0xdc00)));
                ++i;
            }
            else if (u >= 0xd800 && u < 0xe000)
            {
                chars.add ((juce::juce_wchar) 0xfffd);
            }
            else if (u != 0)
            {
                chars.add ((juce::juce_wchar) u);
            }
        }
        chars.add (0);
        return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (chars.getRawDataPointer())));
    }

    auto* start = reinterpret_cast<const char*> (bytes);
    auto length = size;
    if (length >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        start += 3;
        length -= 3;
    }
    if (auto text = Utf8Text::Decode (start, length))
        return *text;

    // 8-bit text: each byte is its own character (Latin-1).
    juce::String text;
    text.preallocateBytes (length * 2);
    for (size_t i = 0; i < length; ++i)
        if (start[i] != 0)
            text << juce::String::charToString ((juce::juce_wchar) (juce::uint8) start[i]);
    return text;
}

juce::String ReadTextFileForImport (const juce::File& file, juce::int64 maxBytes)
{
    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return {};
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return {};
    return DecodeTextData (data.getData(), data.getSize());
}

namespace
{
juce::String Escape (const juce::String& text, bool quotes)
{
    juce::String out;
    out.preallocateBytes (text.getNumBytesAsUTF8() + 8);
    juce::juce_wchar previous = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (quotes && c == '"' && previous != '\\')
            out << "\\\"";
        else if (c == '\r')
            out << "\\r";
        else if (c == '\n')
            out << "\\n";
        else if (c == '\t')
            out << "\\t";
        else
            out << juce::String::charToString (c);
        previous = c;
    }
    return out;
}
} // namespace

juce::String EscapeLocaleText (const juce::String& text) { return Escape (text, true); }
juce::String EscapeColumnText (const juce::String& text) { return Escape (text, true); }
juce::String EscapeStoreColumnText (const juce::String& text) { return Escape (text, false); }

juce::String NormaliseQuotes (const juce::String& line)
{
    return line.replace ("\"\"\"", "\"")
        .replace ("\"\" \"", "\"")
        .replace ("\"\"  \"", "\"")
        .replace ("\" \"\"", "\"")
        .replace ("\"\"", "'")
        .replace (juce::String::charToString ((juce::juce_wchar) 0x2026), "...");
}

int FindUnescapedQuote (const juce::String& text, int start)
{
    auto p = text.getCharPointer();
    juce::juce_wchar previous = 0;
    for (int i = 0; ! p.isEmpty(); ++i)
    {
        const auto c = p.getAndAdvance();
        if (i >= start && c == '"' && previous != '\\')
            return i;
        previous = c;
    }
    return -1;
}

namespace
{
// The framework's quote scan: from start, up to the next '"' not after a backslash, or to the
// end; the position reached, in characters.
int ScanToQuote (const juce::String& line, int start)
{
    juce::juce_wchar last = 0;
    auto t = line.getCharPointer() + start;
    for (;; ++start)
    {
        const auto c = t.getAndAdvance();
        if (c == 0 || (c == '"' && last != '\\'))
            return start;
        last = c;
    }
}
} // namespace

juce::String GuardLocalisedText (juce::String text)
{
    // The reader splits the text into trimmed lines. On a line that starts with a quote, a scan
    // that reaches the line's end is followed by one that starts past it: such a line (its
    // original text, or its translation's opening quote, missing a close) is dropped. The
    // lines are rejoined as the reader splits them, so every other line reads as before.
    juce::StringArray lines;
    lines.addLines (text);
    bool dropped = false;
    for (auto& l : lines)
    {
        const auto line = l.trim();
        if (! line.startsWithChar ('"'))
            continue;
        const int length = line.length();
        const int close = ScanToQuote (line, 1);
        if (close <= 1)
            continue;   // an empty original: the reader goes no further
        if (close >= length || ScanToQuote (line, close + 1) >= length)
        {
            l.clear();
            dropped = true;
        }
    }
    return dropped ? lines.joinIntoString ("\n") : text;
}
