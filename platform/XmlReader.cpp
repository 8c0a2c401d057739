#include "platform/XmlReader.h"

#include "platform/AtomicFileWriter.h"
#include "platform/Utf8Text.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

bool IsRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

namespace
{
// Named, so that a unity build's other files in this batch cannot clash with these helpers.
namespace xmlscan
{
juce::String damaged (const char* why)
{
    return juce::String ("the file is damaged: ") + why;
}

bool startsWith (const char* p, const char* end, const char* prefix)
{
    const auto n = std::strlen (prefix);
    return (size_t) (end - p) >= n && std::memcmp (p, prefix, n) == 0;
}

// The position after the first `closing` at or after p, or null when the text has none.
const char* after (const char* p, const char* end, const char* closing)
{
    const std::string_view rest (p, (size_t) (end - p));
    const auto at = rest.find (closing);
    return at == std::string_view::npos ? nullptr : p + at + std::strlen (closing);
}

bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isNameChar (char c)
{
    const auto u = (unsigned char) c;
    return u >= 0x80 || std::isalnum (u) || c == '_' || c == '-' || c == ':' || c == '.';
}

const char* skipSpace (const char* p, const char* end)
{
    while (p < end && isSpace (*p))
        ++p;
    return p;
}

const char* skipName (const char* p, const char* end)
{
    while (p < end && isNameChar (*p))
        ++p;
    return p;
}

// One entity reference at p ('&'): the five predefined ones and decimal or hex character
// references. Returns the position after its ';', or null for anything else.
const char* skipEntity (const char* p, const char* end)
{
    for (const char* name : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (startsWith (p, end, name))
            return p + std::strlen (name);

    if (! startsWith (p, end, "&#"))
        return nullptr;
    p += 2;
    const bool hex = p < end && *p == 'x';
    if (hex)
        ++p;
    const char* digits = p;
    while (p < end && p - digits <= 8 && (hex ? std::isxdigit ((unsigned char) *p) : std::isdigit ((unsigned char) *p)))
        ++p;
    return p > digits && p - digits <= 8 && p < end && *p == ';' ? p + 1 : nullptr;
}

// The scan that stands before the framework's parser: iterative, one pass, so no text can make
// it recurse or take more than linear time.
juce::String scanXml (const char* p, const char* end, juce::int64& elements)
{
    elements = 0;
    if (startsWith (p, end, "\xEF\xBB\xBF"))
        p += 3;

    std::vector<std::string_view> open;
    bool rootSeen = false;
    for (;;)
    {
        bool onlySpace = true;
        while (p < end && *p != '<')
        {
            if (*p == '&')
            {
                p = skipEntity (p, end);
                if (p == nullptr)
                    return damaged ("it holds an unknown entity");
                onlySpace = false;
            }
            else
            {
                onlySpace = onlySpace && isSpace (*p);
                ++p;
            }
        }
        if (! onlySpace && open.empty())
            return damaged (rootSeen ? "there is content after the root element" : "there is text before the root element");
        if (p == end)
            break;

        if (startsWith (p, end, "<!--"))
        {
            if ((p = after (p + 4, end, "-->")) == nullptr)
                return damaged ("a comment is not closed");
            continue;
        }
        if (startsWith (p, end, "<?"))
        {
            // The framework's parser loops for good on one followed by text inside an element.
            if (! open.empty())
                return damaged ("a processing instruction stands inside an element");
            if ((p = after (p + 2, end, "?>")) == nullptr)
                return damaged ("a processing instruction is not closed");
            continue;
        }
        if (startsWith (p, end, "<![CDATA["))
        {
            if (open.empty())
                return damaged ("there is content outside the root element");
            if ((p = after (p + 9, end, "]]>")) == nullptr)
                return damaged ("a CDATA section is not closed");
            continue;
        }
        if (startsWith (p, end, "<!DOCTYPE"))
        {
            // A document type that declares entities could expand them without bound.
            const char* close = p;
            while (close < end && *close != '>' && *close != '[')
                ++close;
            if (rootSeen || ! open.empty() || close == end || *close == '[')
                return damaged ("it has a document type the program does not read");
            p = close + 1;
            continue;
        }
        if (startsWith (p, end, "<!"))
            return damaged ("it has a declaration the program does not read");

        if (startsWith (p, end, "</"))
        {
            const char* name = p + 2;
            const char* nameEnd = skipName (name, end);
            p = skipSpace (nameEnd, end);
            if (open.empty() || p == end || *p != '>' || open.back() != std::string_view (name, (size_t) (nameEnd - name)))
                return damaged ("an end tag does not match its element");
            open.pop_back();
            ++p;
            continue;
        }

        if (rootSeen && open.empty())
            return damaged ("there is content after the root element");
        const char* name = p + 1;
        const char* nameEnd = skipName (name, end);
        if (nameEnd == name)
            return damaged ("an element has no name");
        p = nameEnd;
        for (;;)
        {
            p = skipSpace (p, end);
            if (p == end)
                return damaged ("it is cut short");
            if (*p == '/')
            {
                if (p + 1 == end || p[1] != '>')
                    return damaged ("an element's tag is broken");
                p += 2;
                break;
            }
            if (*p == '>')
            {
                open.emplace_back (name, (size_t) (nameEnd - name));
                if ((int) open.size() > XmlLimits::maxDepth)
                    return damaged ("its elements nest too deep");
                ++p;
                break;
            }

            const char* attribute = p;
            p = skipSpace (skipName (p, end), end);
            if (p == attribute || p == end || *p != '=')
                return damaged ("an attribute is broken");
            p = skipSpace (p + 1, end);
            if (p == end || (*p != '"' && *p != '\''))
                return damaged ("an attribute value is not quoted");
            const char quote = *p++;
            const char* value = p;
            juce::int64 entities = 0;
            while (p < end && *p != quote)
            {
                // Not allowed in a value, and where the framework's parser has stopped reading
                // the tag (a name character it does not take), it would meet it as markup.
                if (*p == '<')
                    return damaged ("an attribute value holds a '<'");
                if (*p == '&')
                {
                    if ((p = skipEntity (p, end)) == nullptr)
                        return damaged ("it holds an unknown entity");
                    ++entities;
                }
                else
                {
                    ++p;
                }
            }
            if (p == end)
                return damaged ("an attribute value is not closed");
            if (entities * (juce::int64) (p - value) > XmlLimits::maxAttributeEntityCost)
                return damaged ("an attribute value holds too many entities");
            ++p;
        }
        ++elements;
        rootSeen = true;
    }

    if (! open.empty())
        return damaged ("it is cut short");
    if (! rootSeen)
        return damaged ("it holds no element");
    return {};
}

juce::int64 countElements (const juce::XmlElement& root)
{
    juce::int64 count = 0;
    std::vector<const juce::XmlElement*> pending { &root };
    while (! pending.empty())
    {
        const auto* e = pending.back();
        pending.pop_back();
        ++count;
        for (auto* child : e->getChildIterator())
            if (! child->isTextElement())
                pending.push_back (child);
    }
    return count;
}

std::unique_ptr<juce::XmlElement> refuse (juce::String* error, const juce::String& reason)
{
    if (error != nullptr)
        *error = reason;
    return nullptr;
}
} // namespace xmlscan
} // namespace

juce::String CheckXmlText (const juce::String& text)
{
    juce::int64 elements = 0;
    const char* begin = text.toRawUTF8();
    return xmlscan::scanXml (begin, begin + text.getNumBytesAsUTF8(), elements);
}

std::unique_ptr<juce::XmlElement> ParseWholeXmlText (const juce::String& text, juce::String* error)
{
    juce::int64 elements = 0;
    const char* begin = text.toRawUTF8();
    // A broken multi-byte sequence swallows the byte after it ('<' even) in the framework's
    // decoding, so its parser would see another document than the scan, and can loop on it.
    if (! Utf8Text::IsWellFormed (begin, std::strlen (begin)))
        return xmlscan::refuse (error, xmlscan::damaged ("it is not valid UTF-8 text"));
    if (auto reason = xmlscan::scanXml (begin, begin + text.getNumBytesAsUTF8(), elements); reason.isNotEmpty())
        return xmlscan::refuse (error, reason);

    juce::XmlDocument document (text);
    auto root = document.getDocumentElement();
    if (root == nullptr || document.getLastParseError().isNotEmpty())
        return xmlscan::refuse (error, xmlscan::damaged (document.getLastParseError().isNotEmpty() ? document.getLastParseError().toRawUTF8() : "it does not parse"));
    // The framework's parser can stop early without an error; the scan counted every element.
    if (xmlscan::countElements (*root) != elements)
        return xmlscan::refuse (error, xmlscan::damaged ("it does not parse whole"));
    return root;
}

std::unique_ptr<juce::XmlElement> ParseWholeXmlFile (const juce::File& file, juce::String* error, juce::int64 maxBytes)
{
    if (! file.exists())
        return xmlscan::refuse (error, "the file does not exist");
    if (! IsRegularFile (file))
        return xmlscan::refuse (error, "it is not a regular file");
    if (file.getSize() > maxBytes)
        return xmlscan::refuse (error, "the file is larger than " + juce::String (maxBytes / (1024 * 1024)) + " MB");
    // An interrupted save left the old file whole; its partial ".tmp" would only linger.
    RemoveStaleTemporaryFile (file);
    return ParseWholeXmlText (file.loadFileAsString(), error);
}
