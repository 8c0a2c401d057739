/*
 * Writes the program's XML files and reads typed values back out of parsed elements. A save turns
 * the whole element into text, optionally copies the old file to a numbered backup, then hands the
 * text to the atomic writer; renaming a root parses the file and goes through the same save. The
 * child readers share one exact tag lookup and take only text that comes first in the child.
 * Integers in children and attributes go through one saturating parser, which reports separately
 * whether it found a digit.
 */
#include "app/XmlFileHelpers.h"

#include "app/FileNames.h"
#include "platform/AtomicFileWriter.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
// Numbers are tried from 0 upwards: with ".0.backup" and ".1.backup" present the copy becomes
// ".2.backup". A gap left by a deleted backup is filled first, so the highest number need not be
// the newest.
void copyToNumberedBackup (const juce::File& file)
{
    auto folder = file.getParentDirectory().getChildFile (FileNames::backupFolder);
    if (! folder.createDirectory())
        return;

    for (int i = 0;; ++i)
    {
        auto candidate = folder.getChildFile (file.getFileName() + "." + juce::String (i) + ".backup");
        if (! candidate.existsAsFile())
        {
            // Copied under a temporary name and renamed: a save killed mid-copy leaves a ".tmp"
            // that the next backup of this number overwrites, never a cut copy that looks whole.
            // A failed copy does not stop the save.
            const juce::File part (candidate.getFullPathName() + ".tmp");
            // The chain stops at the first failure, so the copy gets its final name only after the
            // sync has succeeded.
            if (! file.copyFileTo (part) || ! SyncFileToDisk (part) || ! ReplaceFileAtomically (part, candidate))
                part.deleteFile();
            return;
        }
    }
}

// The framework's tag lookups ignore case; the program's files compare tags exactly.
juce::XmlElement* firstChildWithTag (const juce::XmlElement* element, juce::StringRef tag)
{
    if (element != nullptr)
        for (auto* child : element->getChildIterator())
            if (IsXmlTag (*child, tag))
                return child;

    return nullptr;
}

// Only the first node counts: a child element ahead of the text makes this false, as does an empty
// element.
bool startsWithText (const juce::XmlElement& e)
{
    auto* first = e.getFirstChildElement();
    return first != nullptr && first->isTextElement();
}
} // namespace

bool SaveXmlFileSafely (const juce::XmlElement& element, const juce::File& file, bool keepBackup)
{
    // The copy has to come before the write below, which replaces the very file being kept.
    if (keepBackup && file.existsAsFile())
        copyToNumberedBackup (file);

    auto text = element.toString (juce::XmlElement::TextFormat()); // UTF-8 declaration, standard layout
    return WriteFileAtomically (file, text);
}

bool SetXmlFileRootName (const juce::File& file, const juce::String& name)
{
    auto xml = ParseWholeXmlFile (file);
    if (xml == nullptr)
        return false;

    if (xml->hasAttribute ("name"))
        xml->setAttribute ("name", name);

    return SaveXmlFileSafely (*xml, file, false);
}

juce::String GetXmlChildText (const juce::XmlElement* element, juce::StringRef tag)
{
    if (element == nullptr)
        return {};

    // The search goes on past a matching child without text: for an empty "t" followed by a "t"
    // holding "x" this returns "x", where GetXmlChildTextOr stops at the first and returns its
    // default.
    for (auto* child : element->getChildIterator())
        if (IsXmlTag (*child, tag) && startsWithText (*child))
            return child->getFirstChildElement()->getText();

    return {};
}

juce::String GetXmlChildTextOr (const juce::XmlElement* element, juce::StringRef tag, const juce::String& defaultValue)
{
    auto* child = firstChildWithTag (element, tag);
    if (child == nullptr || ! startsWithText (*child))
        return defaultValue;

    return child->getFirstChildElement()->getText();
}

double GetXmlChildDouble (const juce::XmlElement* element, juce::StringRef tag, double defaultValue)
{
    auto* child = firstChildWithTag (element, tag);
    // The default covers a missing child or missing text only; text that is no number reads as 0.
    return child != nullptr && startsWithText (*child) ? child->getFirstChildElement()->getText().getDoubleValue() : defaultValue;
}

int GetXmlChildInt (const juce::XmlElement* element, juce::StringRef tag, int defaultValue)
{
    auto* child = firstChildWithTag (element, tag);
    return child != nullptr && startsWithText (*child) ? ParseIntSafely (child->getFirstChildElement()->getText(), defaultValue)
                                                       : defaultValue;
}

bool GetXmlChildBool (const juce::XmlElement* element, juce::StringRef tag, bool defaultValue)
{
    auto* child = firstChildWithTag (element, tag);
    // Any nonzero integer is true, "-1" included; words read as 0 and so give false.
    return child != nullptr && startsWithText (*child) ? child->getFirstChildElement()->getText().getIntValue() != 0 : defaultValue;
}

juce::XmlElement* AddXmlChildWithText (juce::XmlElement* parent, juce::StringRef tag, const juce::String& text)
{
    if (parent == nullptr)
        return nullptr;

    auto* child = parent->createNewChildElement (tag);
    child->addTextElement (text);
    return child;
}

juce::XmlElement* AddXmlChild (juce::XmlElement* parent, juce::StringRef tag)
{
    return parent != nullptr ? parent->createNewChildElement (tag) : nullptr;
}

bool HasXmlChild (const juce::XmlElement* element, juce::StringRef tag)
{
    return firstChildWithTag (element, tag) != nullptr;
}

// The child still belongs to the element, so the pointer must not be deleted and lasts only as
// long as the child does.
juce::XmlElement* FindXmlChild (const juce::XmlElement* element, juce::StringRef tag)
{
    return firstChildWithTag (element, tag);
}

bool IsXmlTag (const juce::XmlElement& element, juce::StringRef tag)
{
    return element.getTagName() == tag;
}

double GetFiniteDoubleAttribute (const juce::XmlElement& element, juce::StringRef name, double defaultValue)
{
    const double value = element.getDoubleAttribute (name, defaultValue);
    // A missing attribute has already become the default above; this test replaces a parsed
    // infinity or NaN.
    return std::isfinite (value) ? value : defaultValue;
}

int ParseIntSafely (juce::StringRef text, int defaultValue, bool* ok) noexcept
{
    auto s = text.text.findEndOfWhitespace();
    const bool negative = *s == '-';
    if (negative || *s == '+')
        ++s;

    // Accumulated as a magnitude in 64 bits and stopped at the limit, so no digit count overflows.
    constexpr juce::int64 maxMagnitude = (juce::int64) std::numeric_limits<int>::max() + 1;
    juce::int64 magnitude = 0;
    bool anyDigit = false;
    for (;;)
    {
        // The terminating null is below '0', so the end of the text ends the loop like any other
        // non-digit.
        const auto c = s.getAndAdvance();
        if (c < '0' || c > '9')
            break;
        anyDigit = true;
        // Once held at 2147483648, another digit makes at most 21474836489, which fits easily in
        // 64 bits and is cut back again.
        magnitude = std::min (maxMagnitude, magnitude * 10 + (juce::int64) (c - '0'));
    }

    if (ok != nullptr)
        *ok = anyDigit;
    if (! anyDigit)
        return defaultValue;
    // The full 2147483648 is allowed here because the int range reaches one further below zero;
    // the positive case below gives up that one.
    if (negative)
        return (int) -magnitude;
    return (int) std::min (magnitude, maxMagnitude - 1);
}

int GetIntAttributeSafely (const juce::XmlElement& element, juce::StringRef name, int defaultValue)
{
    // Checked first so that a missing attribute is silent, while one that is present but empty
    // gets logged.
    if (! element.hasAttribute (name))
        return defaultValue;

    const auto text = element.getStringAttribute (name);
    // The value alone can't show a failure, since a valid number may equal the default.
    bool ok = false;
    const int value = ParseIntSafely (text, defaultValue, &ok);
    if (! ok)
        LogLine ("\"" + element.getTagName() + "\" attribute \"" + juce::String (name) + "\" holds \"" + text
                 + "\", not a whole number: kept " + juce::String (defaultValue));
    return value;
}
