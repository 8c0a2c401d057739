#pragma once

#include "platform/XmlReader.h"

#include <juce_core/juce_core.h>

/** The one routine through which every XML file of the program is written: the document goes
    to "<file>.tmp" and is then renamed over the file, so a failed write never damages the old
    file. With keepBackup the old file is first copied to "Backup/<name>.<n>.backup" beside it,
    n the first free number. Returns whether the file now holds the element; on failure the
    target is left as it was. A failed backup copy does not stop the save. */
bool SaveXmlFileSafely (const juce::XmlElement& element, const juce::File& file, bool keepBackup);

/** Sets the root's "name" attribute when it has one, then saves the file back without backup.
    A file that does not parse is left alone (false). */
bool SetXmlFileRootName (const juce::File& file, const juce::String& name);

/** Text of the first direct child with the tag whose first node is text; children without text
    are skipped. Empty for null or when none has text. */
juce::String GetXmlChildText (const juce::XmlElement* element, juce::StringRef tag);

/** The first direct child with the tag: its text when its first node is text, else the default. */
juce::String GetXmlChildTextOr (const juce::XmlElement* element, juce::StringRef tag, const juce::String& defaultValue);
double GetXmlChildDouble (const juce::XmlElement* element, juce::StringRef tag, double defaultValue);
int GetXmlChildInt (const juce::XmlElement* element, juce::StringRef tag, int defaultValue);
bool GetXmlChildBool (const juce::XmlElement* element, juce::StringRef tag, bool defaultValue);

/** Appends a child with one text node; null (and nothing created) for a null parent. */
juce::XmlElement* AddXmlChildWithText (juce::XmlElement* parent, juce::StringRef tag, const juce::String& text);
juce::XmlElement* AddXmlChild (juce::XmlElement* parent, juce::StringRef tag);
bool HasXmlChild (const juce::XmlElement* element, juce::StringRef tag);
juce::XmlElement* FindXmlChild (const juce::XmlElement* element, juce::StringRef tag);

/** Exact (case-sensitive) tag comparison; the framework's own lookups ignore case. */
bool IsXmlTag (const juce::XmlElement& element, juce::StringRef tag);

/** A number attribute; the default when it is missing or not finite ("nan", "inf"). */
double GetFiniteDoubleAttribute (const juce::XmlElement& element, juce::StringRef name, double defaultValue);

/** The one reader of whole numbers from the program's files: leading blanks, one optional sign
    ('+' or '-') and the decimal digits up to the first other character, so "12", " 12", "12.7"
    and "12px" read 12 as they always did. A value beyond the int range saturates at its limit
    ("99999999999" reads 2147483647, "-2147483649" reads -2147483648) instead of wrapping or
    overflowing. A text with no digit after the blanks and the sign (empty, blank, a lone sign,
    "--1", words) is no number: the default, and ok (when given) becomes false. Hex is not read:
    "0x1F" is the 0 before the x. */
int ParseIntSafely (juce::StringRef text, int defaultValue, bool* ok = nullptr) noexcept;

/** An integer attribute through ParseIntSafely: the default when the attribute is missing, and
    when it holds no number, which is logged with the element's tag and the text. */
int GetIntAttributeSafely (const juce::XmlElement& element, juce::StringRef name, int defaultValue);
