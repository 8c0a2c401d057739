#pragma once

#include <juce_core/juce_core.h>

/** The default description of one content item of the library (a song, track, rack, signal
    chain or plug-in): its name (the content file's name without extension), the text and its
    kind as a DT id. The sound manager keeps a list of them and gives a catalogued content file
    the first matching description when the file has none. Read-only once made; the list that
    holds them is guarded by the sound manager's lock. */
class SoundDescription : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SoundDescription>;
    using List = juce::ReferenceCountedArray<SoundDescription>;

    SoundDescription (const juce::String& itemName, const juce::String& text, int dataType)
        : name (itemName), description (text), type (dataType)
    {
    }

    const juce::String name, description;
    const int type;
};

/** The one-time import of default descriptions: the list is emptied, the User folder's
    sound_descriptions.xml is applied and then moved to "sound_descriptions.xml.old", and the
    ".plugin" files of the "Plugin Descriptions" folder are added. */
void ImportSoundDescriptions (SoundDescription::List& list);

/** Appends one description per "sound_description" element and writes it into the content
    files it names (songs, tracks, racks and signal chains), or creates the ".plugin" file of a
    plug-in that has none. The names come from a file on disk: one that would lead outside its
    library folder writes nothing. True when the root is "sound_descriptions". */
bool ApplySoundDescriptionsFile (const juce::File& file, SoundDescription::List& list);

/** One description (type DT_PLUGIN) per ".plugin" file directly in the folder that parses, in
    file-name order. */
void LoadPluginDescriptionFiles (const juce::File& folder, SoundDescription::List& list);

/** A new ".plugin" file: a "Plugin" root carrying the name and the text; false when the write
    failed. */
bool WritePluginDescriptionFile (const juce::File& file, const juce::String& name, const juce::String& text);

/** Sets the description attribute of a content file's root element, leaving its children as
    they are. An empty text, a missing file and a file that is not a whole document change
    nothing. */
void SetFileDescription (const juce::File& file, const juce::String& text);

/** SoundManager::FindDescription: the first non-empty description with exactly this name and
    type; empty when there is none. */
juce::String FindDescription (const SoundDescription::List& list, const juce::String& name, int type);
