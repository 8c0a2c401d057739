/*
 * Installs song archives as folders under Songs and carries out the two answers to a name
 * conflict. InstallNew and Overwrite unpack through UnpackBeside into a staging folder, and only a
 * move gives the result its final name; Rename builds on InstallNew and then adapts the song file.
 * InstallNew leaves the archive to its caller, while Overwrite and Rename delete it once they
 * succeed.
 */
#include "online/transfer/ReceivedSong.h"

#include "platform/FolderListing.h"

#include "platform/AtomicFileWriter.h"
#include "platform/RecycleBin.h"
#include "platform/XmlReader.h"

namespace
{
bool OnlyDots (const juce::String& name)
{
    return name.isNotEmpty() && name.containsOnly (".");
}

void RenameNameAttributes (juce::XmlElement& element, const juce::String& oldName, const juce::String& newName, bool& changed)
{
    // Only an attribute equal to the whole old name is replaced, at any depth. The flag is set but
    // never cleared, so one flag serves the entire recursion.
    if (element.hasAttribute ("name") && element.getStringAttribute ("name") == oldName)
    {
        element.setAttribute ("name", newName);
        changed = true;
    }
    for (auto* child : element.getChildIterator())
        RenameNameAttributes (*child, oldName, newName, changed);
}
} // namespace

juce::String ReceivedSong::CleanName (const juce::String& received)
{
    // A name that names a path is not a song name: nothing of it is used.
    if (received.containsAnyOf ("/\\"))
        return {};
    juce::String cleaned;
    // " My: Song? " loses the colon and the question mark here and becomes "My Song" after
    // trimming.
    for (auto c : received)
        if (c >= 32 && c != 127 && juce::String (":*?\"<>|").indexOfChar (c) < 0)
            cleaned += c;
    cleaned = cleaned.trim();
    // "." and ".." would refer to the Songs folder itself or its parent rather than to a song.
    if (cleaned.isEmpty() || OnlyDots (cleaned))
        return {};
    return cleaned;
}

bool ReceivedSong::IsUsableNewName (const juce::String& text, const juce::File& songsFolder)
{
    const auto name = text.trim();
    // Comparing with the cleaned form rejects a name instead of silently altering it: "AC/DC"
    // cleans to empty text and so differs. The limit counts bytes, not letters: 130 two-byte
    // letters make 260 and are too long.
    if (name.isEmpty() || CleanName (name) != name || name.getNumBytesAsUTF8() > (size_t) maxNameBytes)
        return false;
    return ! songsFolder.getChildFile (name).exists();
}

juce::File ReceivedSong::SongFile (const juce::File& songsFolder, const juce::String& name)
{
    return songsFolder.getChildFile (name).getChildFile (name + ".song");
}

juce::File ReceivedSong::UnpackBeside (const juce::File& archive, const juce::File& songsFolder, const juce::String& name,
                                       const ArchiveUnpacker::Limits& limits, ArchiveUnpacker::Result& result)
{
    // Staging lies inside Songs, so the later move stays within one parent folder. An unused name
    // is chosen, so leftovers of an earlier run are not mixed in.
    const auto staging = songsFolder.getNonexistentChildFile ("." + name + ".receiving", {}, false);
    result = ArchiveUnpacker::Unpack (archive, staging, limits);
    if (! result.ok())
    {
        FolderListing::DeleteRecursively (staging);   // our own fresh folder: never the user's files
        return {};
    }
    return staging;
}

ArchiveUnpacker::Result ReceivedSong::InstallNew (const juce::File& archive, const juce::File& songsFolder,
                                                  const juce::String& name, const ArchiveUnpacker::Limits& limits)
{
    ArchiveUnpacker::Result result;
    const auto target = songsFolder.getChildFile (name);
    // Checked before unpacking, so a taken name costs no work and creates no staging folder.
    if (name.isEmpty() || CleanName (name) != name || target.exists())
    {
        result.reason = "the song folder is taken";
        return result;
    }
    const auto staging = UnpackBeside (archive, songsFolder, name, limits, result);
    if (staging == juce::File())
        return result;
    if (! staging.moveFileTo (target))
    {
        FolderListing::DeleteRecursively (staging);
        // The unpack itself succeeded, so result still reads as ok and must be turned into a
        // failure here.
        result.outcome = ArchiveUnpacker::Outcome::failed;
        result.reason = "the song folder cannot be made";
    }
    return result;
}

bool ReceivedSong::Overwrite (const juce::File& archive, const juce::File& songsFolder, const juce::String& name,
                              const ArchiveUnpacker::Limits& limits)
{
    const auto target = songsFolder.getChildFile (name);
    if (CleanName (name) != name)
        return false;
    ArchiveUnpacker::Result result;
    // The old song is not touched until the new one is completely unpacked; a broken archive ends
    // here.
    const auto staging = UnpackBeside (archive, songsFolder, name, limits, result);
    if (staging == juce::File())
        return false;
    // The order matters: the old folder must leave the target name before the staging folder can
    // take it.
    if (! MoveToTrash (target) || ! staging.moveFileTo (target))
    {
        FolderListing::DeleteRecursively (staging);
        return false;
    }
    archive.deleteFile();
    return true;
}

bool ReceivedSong::Rename (const juce::File& archive, const juce::File& songsFolder, const juce::String& oldName,
                           const juce::String& newName, const ArchiveUnpacker::Limits& limits)
{
    const auto name = newName.trim();
    if (! IsUsableNewName (name, songsFolder))
        return false;
    if (! InstallNew (archive, songsFolder, name, limits).ok())
        return false;
    // The unpacked folder has the new name, but the song file inside still carries the sender's.
    RenameSongFile (songsFolder.getChildFile (name), oldName, name);
    archive.deleteFile();
    return true;
}

void ReceivedSong::RenameSongFile (const juce::File& folder, const juce::String& oldName, const juce::String& newName)
{
    const auto oldFile = folder.getChildFile (oldName + ".song");
    const auto newFile = folder.getChildFile (newName + ".song");
    // An archive without "<oldName>.song" keeps its files as they were unpacked.
    if (! oldFile.existsAsFile() || ! oldFile.moveFileTo (newFile))
        return;
    if (auto xml = ParseWholeXmlFile (newFile))
    {
        bool changed = false;
        RenameNameAttributes (*xml, oldName, newName, changed);
        // Without a matching attribute the file is not rewritten and keeps its exact bytes.
        if (changed)
            WriteFileAtomically (newFile, xml->toString());   // UTF-8, no byte-order mark
    }
}
