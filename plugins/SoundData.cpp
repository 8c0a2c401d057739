/*
 * Moves one catalogue sound between memory and its XML element, and finds sounds by path or text.
 * Reading resolves a relative path against the library root, checks that the file is there and
 * refreshes a stale description; writing makes the path relative again and stamps the file's time
 * and size for the next read to compare. A linked plug-in entry is held as a bare pointer and
 * supplies the built-in flag on writing, so it must be linked before the sound is written and stay
 * alive while linked.
 */
#include "plugins/SoundData.h"

#include "app/OptionsData.h"
#include "app/XmlFileHelpers.h"
#include "plugins/SoundXmlNames.h"
#include "plugins/PluginInfo.h"
#include "server/DataTypes.h"
#include "views/editors/AudioFileEntry.h"

namespace
{
juce::File libraryRoot()
{
    const auto root = GetOptions().library_root.Get();
    return juce::File::isAbsolutePath (root) ? juce::File (root) : juce::File();
}

/** The file an absolute path names, or none (a relative path names no file of its own). */
juce::File absoluteFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}
} // namespace

SoundData::SoundData() : type (DT_PLUGIN) {}

SoundData::~SoundData() = default;

bool SoundData::IsHcplPlugin() const noexcept
{
    return hcpl_plugin || (pluginInfo != nullptr && pluginInfo->hcpl_plugin);
}

juce::String SoundData::FormatTimestamp (juce::Time time)
{
    // Not Time::toString: that translates the month names, and the attribute must not change
    // with the interface language.
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

    // getMonth counts from 0, so it indexes the table directly. Day and hour are unpadded and
    // midnight is hour 12: 00:05:09 on 1 March 2021 gives 1 Mar 2021 12:05:09am. ReadXml compares
    // this text exactly, so another format would make stored stamps look changed.
    return juce::String (time.getDayOfMonth()) + " " + months[time.getMonth()] + " " + juce::String (time.getYear()) + " "
           + juce::String (time.getHoursInAmPmFormat()) + ":" + juce::String (time.getMinutes()).paddedLeft ('0', 2) + ":"
           + juce::String (time.getSeconds()).paddedLeft ('0', 2) + (time.isAfternoon() ? "pm" : "am");
}

bool SoundData::ReadXml (const juce::XmlElement* element)
{
    if (element == nullptr || ! (element->hasTagName (SoundXml::soundTemplate) || element->hasTagName (SoundXml::oldSoundTemplate)))
        return false;

    // Fields are set as they are read, so a false return further down leaves the object partly
    // filled.
    SetName (element->getStringAttribute (SoundXml::name), true);
    filename = element->hasAttribute (SoundXml::filename) ? element->getStringAttribute (SoundXml::filename)
                                                          : element->getStringAttribute (SoundXml::oldFilename);
    internal_plugin = element->getBoolAttribute (SoundXml::internalPlugin, false);
    hcpl_plugin = element->getBoolAttribute (SoundXml::hcplPlugin, false);

    if (! internal_plugin && ! hcpl_plugin)
    {
        // With the root /lib, a stored Songs/a.x becomes /lib/Songs/a.x; without a root it cannot
        // be resolved and the sound is refused.
        if (! juce::File::isAbsolutePath (filename))
        {
            const auto root = libraryRoot();
            if (root == juce::File())
                return false;
            filename = root.getChildFile (filename).getFullPathName();
        }

        if (! juce::File (filename).existsAsFile())
            return false;
    }

    manufacturer = element->getStringAttribute (SoundXml::manufacturer);
    template_type = element->getStringAttribute (SoundXml::templateType);
    author = element->getStringAttribute (SoundXml::author);
    // The older attribute is read first and serves as the fallback for the newer one; with
    // neither, the type stays as it was, DT_PLUGIN in a new sound.
    type = GetIntAttributeSafely (*element, SoundXml::oldType, type);
    type = GetIntAttributeSafely (*element, SoundXml::type, type);
    const auto timestamp = element->getStringAttribute (SoundXml::timestamp);
    const auto size = element->getStringAttribute (SoundXml::size);

    if (template_type.isEmpty())
        return true;

    description = element->getStringAttribute (SoundXml::description);

    // A bare .hcpl name gives no file here and keeps the cached description, as does a changed
    // file that fails to parse or whose root has no description.
    if (const auto file = absoluteFile (filename); file.existsAsFile())
    {
        // The cached description stands only while the file is the one that was catalogued.
        if (FormatTimestamp (file.getLastModificationTime()) != timestamp || juce::String (file.getSize()) != size)
            if (const auto root = ParseWholeXmlFile (file))
                description = root->getStringAttribute (SoundXml::description, description);
    }

    return true;
}

void SoundData::WriteXml (juce::XmlElement* parent) const
{
    if (parent == nullptr)
        return;

    // Assigned in a const method, hence the mutable flag. Without a linked entry it becomes false
    // even if ReadXml had set it, and the sound then needs an existing file or the .hcpl flag to
    // be written.
    internal_plugin = pluginInfo != nullptr && pluginInfo->built_in;
    const bool hcpl = IsHcplPlugin();
    const auto file = absoluteFile (filename);

    if (! internal_plugin && ! hcpl && ! file.existsAsFile())
        return;

    auto* element = parent->createNewChildElement (SoundXml::soundTemplate);
    element->setAttribute (SoundXml::name, GetName());
    element->setAttribute (SoundXml::description, description);

    if (internal_plugin)
    {
        element->setAttribute (SoundXml::internalPlugin, 1);
        return;
    }

    // Keeps the part after the last slash, or the whole text when there is none; ReadXml accepts
    // such a name without looking for a file. Other paths are stored relative to the root, so they
    // still resolve after the library folder moves.
    if (hcpl)
        element->setAttribute (SoundXml::filename, filename.fromLastOccurrenceOf ("/", false, false));
    else if (const auto root = libraryRoot(); root != juce::File())
        element->setAttribute (SoundXml::filename, file.getRelativePathFrom (root));
    else
        element->setAttribute (SoundXml::filename, filename);

    if (manufacturer.isNotEmpty())
        element->setAttribute (SoundXml::manufacturer, manufacturer);
    if (template_type.isNotEmpty())
        element->setAttribute (SoundXml::templateType, template_type);
    if (author.isNotEmpty())
        element->setAttribute (SoundXml::author, author);
    element->setAttribute (SoundXml::type, type);
    if (hcpl)
        element->setAttribute (SoundXml::hcplPlugin, 1);

    if (file.existsAsFile())
    {
        element->setAttribute (SoundXml::timestamp, FormatTimestamp (file.getLastModificationTime()));
        element->setAttribute (SoundXml::size, juce::String (file.getSize()));
    }
}

bool SoundData::MatchesText (const juce::String& text) const
{
    return GetName().containsIgnoreCase (text) || manufacturer.containsIgnoreCase (text) || description.containsIgnoreCase (text)
           || (audioFileEntry != nullptr && audioFileEntry->MatchesText (text));
}

juce::String SoundData::GetPluginName() const
{
    return pluginInfo != nullptr ? pluginInfo->name : juce::String();
}

SoundData::Ptr MakePluginSound (PluginInfo* entry)
{
    if (entry == nullptr)
        return nullptr;

    // The built-in flag stays false here until WriteXml takes it from the entry.
    SoundData::Ptr sound = new SoundData();
    sound->SetName (entry->name, false);
    sound->SetFilename (entry->full_filename);
    sound->SetManufacturer (entry->description.manufacturerName);
    sound->SetType (DT_PLUGIN);
    sound->SetPluginInfo (entry);
    return sound;
}

namespace
{
template <typename Sounds>
SoundData* findByFilename (const Sounds& sounds, const juce::String& path)
{
    // Null slots are skipped. The comparison is case-sensitive, and an empty path finds the first
    // sound that has no filename.
    for (auto* sound : sounds)
        if (sound != nullptr && sound->GetFilename() == path)
            return sound;

    return nullptr;
}
} // namespace

SoundData* FindSoundByFilename (const juce::ReferenceCountedArray<SoundData>& sounds, const juce::String& path)
{
    return findByFilename (sounds, path);
}

SoundData* FindSoundByFilename (const juce::Array<SoundData*>& sounds, const juce::String& path)
{
    return findByFilename (sounds, path);
}
