#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The file exists and is a regular file: a FIFO or a device named by a document would block or
    never end when read, so readers of names from outside open only these. */
bool IsRegularFile (const juce::File& file);

/** The limits of the one guarded reader of XML from outside the program. The writers nest a
    song about a dozen levels deep; the framework's parser recurses once per level, so a hostile
    file could otherwise exhaust the stack. Attribute values are decoded by appending each entity
    to the text read so far, so the entities of one value times its length is bounded too. */
namespace XmlLimits
{
constexpr int maxDepth = 64;
constexpr juce::int64 maxFileBytes = 256 * 1024 * 1024;
constexpr juce::int64 maxAttributeEntityCost = juce::int64 { 1 } << 26;
} // namespace XmlLimits

/** The one entry through which every XML document from outside is parsed. The text is first
    checked by a scan of our own, without recursion and in linear time: larger than maxBytes,
    nested deeper than XmlLimits::maxDepth, tags that do not match, an entity other than the five
    predefined ones and character references, a document type with its own declarations, an
    attribute value whose entities would make its decoding quadratic, no root or content after
    the root all refuse it. Then the framework parses it, and a parse that reports an error or
    builds fewer elements than the scan counted (it stopped early) refuses it too. Null on
    refusal, with the reason in error ("the file is damaged: ..."), when given. A file that is
    not a regular file (a FIFO, a device) is refused without being opened for reading. */
std::unique_ptr<juce::XmlElement> ParseWholeXmlFile (const juce::File& file, juce::String* error = nullptr,
                                                     juce::int64 maxBytes = XmlLimits::maxFileBytes);
std::unique_ptr<juce::XmlElement> ParseWholeXmlText (const juce::String& text, juce::String* error = nullptr);

/** The reason a text is not a whole, safe document by the scan above; empty when it is. */
juce::String CheckXmlText (const juce::String& text);
