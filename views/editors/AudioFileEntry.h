#pragma once

#include <juce_core/juce_core.h>

/** One audio file of a loop or drum-sound collection: the attributes of its "File" element in a
    ".sad" description (or the names taken from a plain audio file's path), with "FullPath" always
    set, and the same values translated for display.

    The properties are fixed at construction and may be read from any thread. The display values
    are rebuilt by UpdateDisplayProperties (the collection's thread, on a language switch) while
    the browser reads them on the message thread: they are swapped in under a lock of their own. */
class AudioFileEntry
{
public:
    /** The entry of a "File" element of a ".sad" file in that folder. */
    AudioFileEntry (const juce::String& folder, const juce::XmlElement& element);

    /** The entry of a plain audio file; the path must use '/' separators. */
    explicit AudioFileEntry (const juce::String& path);

    /** The value of a property, empty when missing (names compared exactly). */
    juce::String GetProperty (const juce::String& key) const;

    /** The translated value of a property, empty when missing or not displayed. */
    juce::String GetDisplayProperty (const juce::String& key) const;

    /** True when any display value contains the text, case ignored. */
    bool MatchesText (const juce::String& text) const;

    /** Recomputes the display values in the interface language: "Name" keeps its trailing
        number outside the translation; "FileName" and "FullPath" are not displayed. */
    void UpdateDisplayProperties();

    const juce::StringPairArray& GetProperties() const noexcept { return properties; }

    /** The display name of a file name: the text before its last '.', unless that '.' is the
        first character (".wav" stays ".wav"). */
    static juce::String NameFromFileName (const juce::String& fileName);

private:
    juce::StringPairArray properties { false };

    juce::CriticalSection displayLock;
    juce::StringPairArray displayValues { false };

    JUCE_DECLARE_NON_COPYABLE (AudioFileEntry)
};
