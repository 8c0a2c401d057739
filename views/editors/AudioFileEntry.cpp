/*
 * Turns an XML element or a plain path into a fixed set of properties and derives translated
 * display values from them. Both constructors fill the properties first and then call
 * UpdateDisplayProperties, which can be called again later. The properties need no lock because
 * nothing changes them after construction, while the display values are read and replaced under
 * displayLock.
 */
#include "views/editors/AudioFileEntry.h"

#include "app/TextHelpers.h"
#include "views/editors/AudioFileNames.h"

AudioFileEntry::AudioFileEntry (const juce::String& folder, const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        properties.set (element.getAttributeName (i), element.getAttributeValue (i));

    // Never taken from the file: the entry always points into the description's own folder.
    const auto fileName = properties[AudioFileNames::fileName];
    // Folder "C:\Packs\A" with file name "sub\k.wav" gives "C:/Packs/A/sub/k.wav". It has to
    // follow the attribute loop so that it overwrites a "FullPath" attribute.
    properties.set (AudioFileNames::fullPath, (folder + "\\" + fileName).replaceCharacter ('\\', '/'));

    // Only an absent name is derived; one that is present but empty stays empty.
    if (! properties.containsKey (AudioFileNames::name))
        properties.set (AudioFileNames::name, NameFromFileName (fileName));

    UpdateDisplayProperties();
}

AudioFileEntry::AudioFileEntry (const juce::String& path)
{
    const int slash = path.lastIndexOfChar ('/');
    const auto fileName = slash > 0 ? path.substring (slash + 1) : path;

    properties.set (AudioFileNames::fullPath, path);
    properties.set (AudioFileNames::fileName, fileName);
    properties.set (AudioFileNames::name, NameFromFileName (fileName));
    UpdateDisplayProperties();
}

juce::String AudioFileEntry::NameFromFileName (const juce::String& fileName)
{
    const int dot = fileName.lastIndexOfChar ('.');
    // "Kick.v2.wav" becomes "Kick.v2"; a name without a dot is returned unchanged.
    return dot >= 1 ? fileName.substring (0, dot) : fileName;
}

juce::String AudioFileEntry::GetProperty (const juce::String& key) const
{
    return properties[key];
}

juce::String AudioFileEntry::GetDisplayProperty (const juce::String& key) const
{
    const juce::ScopedLock sl (displayLock);
    return displayValues[key];
}

bool AudioFileEntry::MatchesText (const juce::String& text) const
{
    const juce::ScopedLock sl (displayLock);
    for (const auto& value : displayValues.getAllValues())
        if (value.containsIgnoreCase (text))
            return true;

    return false;
}

void AudioFileEntry::UpdateDisplayProperties()
{
    // Translated outside the lock, so that a reader waits only for the swap.
    juce::StringPairArray values (false);
    const auto& keys = properties.getAllKeys();
    const auto& texts = properties.getAllValues();

    for (int i = 0; i < keys.size(); ++i)
    {
        const auto& key = keys[i];
        // Leaving these two out also keeps MatchesText from finding an entry by its folder or file
        // name.
        if (key.equalsIgnoreCase (AudioFileNames::fileName) || key.equalsIgnoreCase (AudioFileNames::fullPath))
            continue;

        values.set (key, key == AudioFileNames::name ? TranslateKeepingNumber (texts[i]) : juce::translate (texts[i]));
    }

    const juce::ScopedLock sl (displayLock);
    // Replaces the whole set at once, so a reader never sees two languages mixed within one entry.
    displayValues = values;
}
