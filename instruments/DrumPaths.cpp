/*
 * Resolves a sample name from a kit or song to an existing regular file, going from the most
 * specific place to the most general. ResolveDrumSamplePath first sorts the text into Windows,
 * absolute, relative or bare form, and returns early if the path itself may be followed and
 * exists. Otherwise it reduces the text to its file name and tries the sampler folder, the kit
 * folder and the drum library in turn. Refusals, relinks and misses are noted in the caller's
 * report.
 */
#include "instruments/DrumPaths.h"

#include "platform/FolderListing.h"

#include "app/FileHelpers.h"
#include "instruments/DrumLimits.h"
#include "instruments/SampleBankReport.h"
#include "views/editors/AudioFileCollection.h"
#include "platform/Log.h"
#include "server/ServerFacade.h"

namespace
{
// Expects separators already turned into "/", so a network path written with two leading
// backslashes is recognised by its "//".
bool IsWindowsPath (const juce::String& text)
{
    return (text.length() >= 2 && juce::CharacterFunctions::isLetter (text[0]) && text[1] == ':') || text.startsWith ("//");
}

// A FIFO or device named by a kit would block the sample's read for good.
juce::File ExistingFile (const juce::File& f)
{
    return IsRegularFile (f) ? f : juce::File();
}
} // namespace

// The exact name is tried first, which avoids the scan and decides between files whose names
// differ only in case. The scan stays in this one folder and gives up after the entry cap.
juce::File FindChildIgnoringCase (const juce::File& folder, const juce::String& name)
{
    if (! folder.isDirectory() || ! IsPlainFileName (name))
        return {};

    if (const auto exact = folder.getChildFile (name); IsRegularFile (exact))
        return exact;

    int seen = 0;
    for (const auto& entry : FolderListing (folder, false, "*", juce::File::findFiles))
    {
        if (entry.file.getFileName().equalsIgnoreCase (name) && IsRegularFile (entry.file))
            return entry.file;
        if (++seen >= DrumLimits::maxKitFolderEntries)
            break;
    }
    return {};
}

juce::File ResolveDrumSamplePath (const juce::String& fileName, const DrumSampleLookup& lookup, SampleBankReport& report)
{
    const juce::String text = fileName.trim().replaceCharacter ('\\', '/');
    if (text.isEmpty())
        return {};

    // "Kicks\Deep.wav" has become "Kicks/Deep.wav" by now and gives "Deep.wav"; text without a
    // slash is kept whole.
    const juce::String bare = text.fromLastOccurrenceOf ("/", false, false);
    auto note = [&] (const juce::String& reason) { report.Add (lookup.reportFile, "sample", fileName, reason); };

    // Must come before the absolute path test, because a path starting with "//" also counts as
    // absolute.
    if (IsWindowsPath (text))
    {
        note ("Windows path, looked up by its file name");
    }
    else if (juce::File::isAbsolutePath (text))
    {
        // When the absolute file does not exist, the search goes on with the bare file name.
        if (! lookup.inSong)
        {
            // Followed as the kit format allows, but said in the report: the sample lies
            // outside every folder the kit or song brings along.
            if (auto f = ExistingFile (juce::File (text)); f != juce::File())
            {
                if (lookup.fromKitFile)
                    note ("absolute path followed");
                return f;
            }
        }
        else
        {
            note ("a song names its samples by file name only: the folder is dropped");
        }
    }
    else if (text.containsChar ('/'))
    {
        const auto inKit = lookup.kitFolder.getChildFile (text);
        // The child test is made on the resolved path, so "../Other/Kick.wav" fails it and is
        // looked up as "Kick.wav". A path that stays inside the kit folder but names no file also
        // falls through to that lookup, without a note.
        if (lookup.fromKitFile && lookup.kitFolder.isDirectory() && inKit.isAChildOf (lookup.kitFolder))
        {
            if (auto f = ExistingFile (inKit); f != juce::File())
                return f;
        }
        else
        {
            note ("the path leaves the kit's folder or names a folder in a song: looked up by its file name");
        }
    }

    if (! IsPlainFileName (bare))
    {
        note ("not a file name, skipped");
        return {};
    }

    // The sampler folder comes first, so a song's own copy wins over a file of the same name
    // beside the kit. Empty folders are skipped.
    for (const auto& folder : { lookup.samplerFolder, lookup.kitFolder })
        if (folder != juce::File())
            if (auto f = FindChildIgnoringCase (folder, bare); f != juce::File())
                return f;

    if (auto* library = GetDrumAudioFileCollection(); library != nullptr && (library->ContainsFile (bare) || library->IsFormerFileName (bare)))
    {
        LogLine ("WARNING: DrumSound file path doesn't exist, searching drum kit directory tree for " + bare);
        // The library may know a name whose file has since gone, so its answer is checked on disk
        // before it is used.
        if (auto f = ExistingFile (juce::File (library->FindFullPath (bare))); f != juce::File())
        {
            note ("found in the drum sound library: " + f.getFullPathName());
            return f;
        }
    }

    note ("missing sample");
    return {};
}
