/*
 * Keeps the lists of style lessons, how-to lessons and templates, and moves the demo songs from
 * the Songs folder to the content folder once. The constructor tries the move first and then scans
 * the folders. Each scan builds a new list and swaps it in under the lock, and the getters return
 * copies taken under the same lock. A demo is deleted from Songs after a byte-for-byte comparison
 * has found an equal copy in the content folder.
 */
#include "home/screen/HomeContent.h"

#include "platform/FolderListing.h"

#include "app/OptionsData.h"

#include <optional>

namespace
{
/** The library's sub-folder, or none while no library is set (never a path below the root). */
juce::File LibraryFolderOrNone (LibraryFolder folder)
{
    const auto path = GetOptions().GetLibraryFolderPath (folder);
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

juce::File ContentFolder() { return LibraryFolderOrNone (LibraryFolder::Riffmason); }

// One set of operations is shared by the whole process; a member left empty means that the normal
// JUCE file call is used.
HomeContent::FileOperations& Operations()
{
    static HomeContent::FileOperations operations;
    return operations;
}

bool CopyOne (const juce::File& from, const juce::File& to)
{
    if (Operations().copyFile)
        return Operations().copyFile (from, to);
    return from.copyFileTo (to);
}

bool ReadOne (const juce::File& file, juce::MemoryBlock& contents)
{
    // Cleared first, so that a failed read cannot leave bytes from an earlier call.
    contents.reset();
    if (Operations().readFile)
        return Operations().readFile (file, contents);
    return file.existsAsFile() && file.loadFileAsData (contents);
}

/** Every file below the folder, as paths relative to it; nothing when a name cannot be read
    as text (such a file could be neither compared nor copied). */
std::optional<juce::StringArray> RelativeFiles (const juce::File& folder)
{
    juce::StringArray names;
    FolderListing listing (folder, true, "*", juce::File::findFiles);
    for (const auto& entry : listing)
        names.add (entry.file.getRelativePathFrom (folder));
    // No value is not the same as an empty list: an empty folder counts as equal to its copy,
    // while an unreadable name makes the comparison fail.
    if (listing.GetNumSkippedNames() > 0)
        return std::nullopt;
    names.sort (false);
    return names;
}

/** True when every file of a is in b with the same bytes (b may hold more). */
bool HoldsEqualCopy (const juce::File& a, const juce::File& b)
{
    const auto files = RelativeFiles (a);
    if (! files.has_value())
        return false;
    // Checking one direction is enough, because a is the folder that gets deleted; extra files in
    // b lose nothing.
    for (const auto& name : *files)
    {
        juce::MemoryBlock original, copy;
        if (! ReadOne (a.getChildFile (name), original) || ! ReadOne (b.getChildFile (name), copy) || original != copy)
            return false;
    }
    return true;
}

} // namespace

HomeContent::HomeContent()
{
    MoveDemoSongs();
    LoadAllLists();
}

void HomeContent::LoadAllLists()
{
    LoadStyleLessons();
    LoadHowToLessons();
    LoadTemplates();
}

void HomeContent::LoadStyleLessons() { LoadList (styleLessons, styleLessonsFolder); }
void HomeContent::LoadHowToLessons() { LoadList (howToLessons, howToLessonsFolder); }
void HomeContent::LoadTemplates()    { LoadList (templates, templatesFolder); }

HomeContent::List HomeContent::GetStyleLessons() const { return Get (styleLessons); }
HomeContent::List HomeContent::GetHowToLessons() const { return Get (howToLessons); }
HomeContent::List HomeContent::GetTemplates() const    { return Get (templates); }

HomeContent::List HomeContent::Get (Kind kind) const
{
    const std::lock_guard<std::mutex> l (lock);
    return lists[(size_t) kind];
}

void HomeContent::LoadList (Kind kind, const juce::String& folderName)
{
    // Filled outside the lock, so getters wait just for the swap. An unset library yields an empty
    // list, which replaces the old one.
    List list;
    const auto content = ContentFolder();
    const auto folder = content.getChildFile (folderName);
    if (content != juce::File() && folder.isDirectory())
        for (const auto& entry : FolderListing (folder, false, "*", juce::File::findDirectories))
        {
            const auto dir = entry.file;
            // The song must bear its folder's name: a folder "Ballad" is listed when
            // "Ballad/Ballad.song" exists.
            const auto song = dir.getChildFile (dir.getFileName() + ".song");
            if (song.existsAsFile())
                list.emplace_back (juce::translate (dir.getFileName()), song.getFullPathName());
        }

    const std::lock_guard<std::mutex> l (lock);
    lists[(size_t) kind].swap (list);
}

const juce::StringArray& HomeContent::GetDemoSongNames()
{
    static const juce::StringArray names { "TB Bruiser", "TB Loop Jam 1", "TB Loop Jam 2", "TB Space Station",
                                           "KORVANDEL DEMO", "Country Demo", "Pop Demo", "Dubstep Demo",
                                           "Hip Hop Demo", "House Demo" };
    return names;
}

void HomeContent::SetFileOperations (FileOperations operations)
{
    Operations() = std::move (operations);
}

void HomeContent::MoveDemoSongs()
{
    auto& options = GetOptions();
    if (options.moved_demo_songs)
        return;

    const auto content = ContentFolder();
    const auto songs = LibraryFolderOrNone (LibraryFolder::Songs);
    // Returns without setting the flag, so the move is tried again the next time a HomeContent is
    // created.
    if (content == juce::File() || songs == juce::File())
        return;
    for (const auto* name : { "", styleLessonsFolder, howToLessonsFolder, demoSongsFolder })
        content.getChildFile (name).createDirectory();

    for (const auto& demo : GetDemoSongNames())
    {
        const auto a = songs.getChildFile (demo);
        const auto b = content.getChildFile (demoSongsFolder).getChildFile (demo);
        if (! a.isDirectory())
            continue;

        if (! b.exists())
        {
            // A copy reported as successful is still read back and compared, since the original is
            // deleted afterwards.
            if (! FolderListing::CopyFolder (a, b, CopyOne) || ! HoldsEqualCopy (a, b))
            {
                // Keep the demo where it is rather than leave a broken copy in the content folder.
                FolderListing::DeleteRecursively (b);
                DBG ("TINDERBOLT : demo song not moved, its copy failed: " + a.getFullPathName());
                continue;
            }
        }
        else if (! HoldsEqualCopy (a, b))
        {
            // The user's copy differs from the content folder's (an edited demo): it stays.
            DBG ("TINDERBOLT : demo song kept in Songs, it differs from the content folder's: " + a.getFullPathName());
            continue;
        }
        // Reached with an equal copy in place, whether made now or found: a run stopped between
        // copying and deleting is finished here the next time.
        FolderListing::DeleteRecursively (a);
    }
    // Set even when some demos were kept in Songs, so those are not tried again.
    options.moved_demo_songs = true;
}
