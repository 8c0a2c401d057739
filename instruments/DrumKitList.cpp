/*
 * Scans a folder tree for kit files, parses each candidate once for its display name and keeps
 * file and name together in a list. The other methods work on that list by index, and an index out
 * of range yields an empty result or no change.
 */
#include "instruments/DrumKitList.h"

#include "platform/FolderListing.h"

#include "app/OptionsData.h"
#include "app/Profiler.h"
#include "app/XmlFileHelpers.h"
#include "instruments/DrumKitNames.h"
#include "instruments/DrumLimits.h"

void DrumKitList::LoadKits (const juce::File& folderToScan)
{
    const Profiler profiler ("DrumKitList::LoadKits");
    // Emptied before the folder is checked, so a missing folder leaves an empty list and not the
    // previous one.
    kits.clear();
    kits.shrink_to_fit();

    const juce::File folder = folderToScan != juce::File() ? folderToScan
                                                            : juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::DrumKits));
    if (! folder.isDirectory())
        return;

    int seen = 0;
    // Every file counts against the cap, whatever its extension; "Kit.DRUMKIT" is a kit too.
    for (const auto& entry : FolderListing (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
    {
        if (++seen > DrumLimits::maxKitFolderEntries)
            break;
        const auto file = entry.file;
        // The size is tested before parsing, so an oversized file costs no more than a look at its
        // entry.
        if (! file.hasFileExtension (DrumKitNames::extension) || file.getSize() > DrumLimits::maxKitFileBytes)
            continue;
        // The name comes from the root element's attribute; a kit without one is still listed,
        // with an empty name.
        if (auto xml = ParseWholeXmlFile (file, nullptr, DrumLimits::maxKitFileBytes))
            kits.push_back (std::make_unique<Entry> (Entry { file, xml->getStringAttribute (DrumKitNames::name) }));
    }
}

juce::String DrumKitList::GetKitName (int index) const
{
    return juce::isPositiveAndBelow (index, GetNumKits()) ? kits[(size_t) index]->name : juce::String();
}

void DrumKitList::SetKitName (int index, const juce::String& name)
{
    if (juce::isPositiveAndBelow (index, GetNumKits()))
        kits[(size_t) index]->name = name;
}

// Folders are not compared: for "A/Rock.drumkit" and "B/rock.drumkit" either file finds whichever
// was listed first.
int DrumKitList::IndexOfKitFile (const juce::File& file) const
{
    for (int i = 0; i < GetNumKits(); ++i)
        if (kits[(size_t) i]->file.getFileName().equalsIgnoreCase (file.getFileName()))
            return i;
    return -1;
}

juce::File DrumKitList::GetKitFile (int index) const
{
    return juce::isPositiveAndBelow (index, GetNumKits()) ? kits[(size_t) index]->file : juce::File();
}
