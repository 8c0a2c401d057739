#pragma once

#include <juce_core/juce_core.h>

/** The ordered key and value pairs of one web-service request. Values are kept as given and
    encoded exactly once, when the body is built. */
class FormPairs
{
public:
    FormPairs& Add (const juce::String& key, const juce::String& value);
    FormPairs& Add (const juce::String& key, int value) { return Add (key, juce::String (value)); }
    FormPairs& Append (const FormPairs& other);

    int Size() const noexcept { return keys.size(); }
    const juce::String& Key (int index) const { return keys.getReference (index); }
    const juce::String& Value (int index) const { return values.getReference (index); }
    juce::String Find (const juce::String& key) const;

    /** "k=v&k=v" with every byte of every key and value outside A-Z a-z 0-9 _ - . * ! ' ( )
        written as "%" and two upper-case hex digits. */
    juce::String Encode() const;

    /** The key names only, for log lines: the values may be personal. */
    juce::String KeyList() const;

    /** The pairs of an encoded text ("k=v&k=v", "+" read as a blank); a pair whose escapes do not
        spell well-formed UTF-8 is left out. */
    static FormPairs Decode (const juce::String& encoded);

    /** One key or value encoded as the body does. */
    static juce::String EncodeComponent (const juce::String& text);

private:
    juce::StringArray keys, values;
};
