/*
 * Builds the list of default descriptions and writes their texts into the library's files. The
 * import applies the User folder's file first: each entry joins the list, then its type decides
 * whether existing content files get the text or a new plug-in file is made. The plug-in files are
 * loaded after that, including ones just created. Lookups take the first match, so the order of
 * these steps decides whose text is used.
 */
#include "plugins/SoundDescription.h"

#include "platform/FolderListing.h"

#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "app/XmlFileHelpers.h"
#include "model/ChildListData.h"
#include "plugins/PluginListXmlNames.h"
#include "server/DataTypes.h"

namespace
{
juce::File libraryFolder (LibraryFolder folder)
{
    const auto path = GetOptions().GetLibraryFolderPath (folder);
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

/** The content file of a description inside its folder, or none: a name such as "../x" or an
    absolute path must not make the import write elsewhere. */
juce::File contentFile (LibraryFolder folder, const juce::String& name, const char* extension)
{
    const auto root = libraryFolder (folder);
    if (root == juce::File() || name.isEmpty())
        return {};

    // The path is resolved first and checked afterwards, because getChildFile lets an absolute
    // name replace the root and folds .. steps away. A name like a/b passes, as it lies in a
    // subfolder.
    const auto file = root.getChildFile (name + extension);
    return file.isAChildOf (root) ? file : juce::File();
}

// Content files hold whole songs; the import file and ".plugin" files are far smaller.
constexpr juce::int64 maxContentFileBytes = 512 * 1024 * 1024;

/** The root of a whole XML document, or null. */
std::unique_ptr<juce::XmlElement> parseWhole (const juce::File& file)
{
    return ParseWholeXmlFile (file, nullptr, maxContentFileBytes);
}

void describe (LibraryFolder folder, const juce::String& name, const juce::String& text, std::initializer_list<const char*> extensions)
{
    // Each extension is tried, and SetFileDescription does nothing for those that have no file.
    for (auto* extension : extensions)
        if (auto file = contentFile (folder, name, extension); file != juce::File())
            SetFileDescription (file, text);
}

void createPluginFile (const juce::String& name, const juce::String& text)
{
    // An existing file is kept, so the import does not overwrite its text.
    const auto file = contentFile (LibraryFolder::PluginDescriptions, name, FileNames::pluginExtension);
    if (file == juce::File() || file.exists())
        return;

    WritePluginDescriptionFile (file, name, text);
}
} // namespace

bool WritePluginDescriptionFile (const juce::File& file, const juce::String& name, const juce::String& text)
{
    ChildListData::Ptr object = new ChildListData();
    object->SetName (name, false);
    object->SetDescription (text);
    juce::XmlElement root (PluginListXml::pluginFileRoot);
    object->WriteXml (&root);
    return SaveXmlFileSafely (root, file, false);
}

void ImportSoundDescriptions (SoundDescription::List& list)
{
    list.clear();

    const auto user = GetUserDirectory();
    if (juce::File::isAbsolutePath (user))
    {
        // The file must be applied before it is moved, and the move is what keeps the next import
        // from applying it again. It is moved even when it could not be parsed.
        const auto file = juce::File (user).getChildFile (FileNames::soundDescriptions);
        ApplySoundDescriptionsFile (file, list);
        if (file.existsAsFile())
            file.moveFileTo (file.getSiblingFile (file.getFileName() + PluginListXml::importedSuffix));
    }

    // Imported entries stand ahead of these. If the import says Warm for a plug-in whose own file
    // says Bright, FindDescription gives Warm now, and Bright once the list is rebuilt without the
    // import file.
    LoadPluginDescriptionFiles (libraryFolder (LibraryFolder::PluginDescriptions), list);
}

bool ApplySoundDescriptionsFile (const juce::File& file, SoundDescription::List& list)
{
    auto root = parseWhole (file);
    if (root == nullptr || ! IsXmlTag (*root, PluginListXml::soundDescriptions))
        return false;

    for (auto* child : root->getChildIterator())
    {
        if (! IsXmlTag (*child, PluginListXml::soundDescription))
            continue;

        const auto name = child->getStringAttribute (PluginListXml::name);
        const auto text = child->getStringAttribute (PluginListXml::descriptionText);
        const int type = GetIntAttributeSafely (*child, PluginListXml::type, DT_PLUGIN);
        // Listed before any file is touched, so the entry counts even if its content file is
        // missing, its name is rejected or its type falls to the default case.
        list.add (new SoundDescription (name, text, type));

        switch (type)
        {
            case DT_SONG:         describe (LibraryFolder::Songs, name, text, { FileNames::songExtension }); break;
            case DT_TRACK:        describe (LibraryFolder::Tracks, name, text, { FileNames::trackExtension, FileNames::audioTrackExtension }); break;
            case DT_RACK:         describe (LibraryFolder::Racks, name, text, { FileNames::rackExtension, FileNames::audioRackExtension }); break;
            case DT_SIGNAL_CHAIN: describe (LibraryFolder::SignalChains, name, text, { FileNames::chainExtension, FileNames::audioChainExtension }); break;
            case DT_PLUGIN:       createPluginFile (name, text); break;
            default:              break;
        }
    }
    return true;
}

void LoadPluginDescriptionFiles (const juce::File& folder, SoundDescription::List& list)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return;

    auto files = FolderListing::FindChildFiles (folder, juce::File::findFiles, false, juce::String ("*") + FileNames::pluginExtension);
    // Sorting fixes which of two files carrying the same name attribute comes first, and so which
    // text FindDescription returns.
    files.sort();
    for (auto& file : files)
    {
        auto root = parseWhole (file);
        if (root == nullptr)
            continue;

        ChildListData::Ptr object = new ChildListData();
        object->ReadXml (root.get());
        list.add (new SoundDescription (object->GetName(), object->GetDescription(), DT_PLUGIN));
    }
}

void SetFileDescription (const juce::File& file, const juce::String& text)
{
    if (text.isEmpty())
        return;

    auto root = parseWhole (file);
    if (root == nullptr)
        return;

    // The root is read into the object first so that WriteXml puts back its own name, not an empty
    // one, along with the new text.
    ChildListData::Ptr object = new ChildListData();
    object->ReadXml (root.get());
    object->SetDescription (text);
    object->WriteXml (root.get());
    SaveXmlFileSafely (*root, file, false);
}

juce::String FindDescription (const SoundDescription::List& list, const juce::String& name, int type)
{
    // An empty text does not end the search: with Bass listed first without text and then with
    // Warm, both of the type asked for, the result is Warm.
    for (auto* d : list)
        if (d->name == name && d->type == type && d->description.isNotEmpty())
            return d->description;
    return {};
}
