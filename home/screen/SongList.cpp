/*
 * Builds the grid of song buttons. Both fill methods clear the old items, add one button per song
 * through AddSong and update the layout once at the end. Fill keeps the caller's order and can
 * append the keyword items, while FillFromFolder finds the songs on disk and sorts them. The
 * callback may be set before or after filling, since AddSong gives it to new buttons and
 * SetCallback to existing ones.
 */
#include "home/screen/SongList.h"

#include "platform/FolderListing.h"

#include "app/OptionsData.h"
#include "app/WindowScheme.h"
#include "home/screen/HomeScreenColours.h"
#include "home/screen/SongButton.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <algorithm>

std::function<int()> SongList::userIdSource;
std::function<void (const juce::String&)> SongList::storeOpener;

SongList::SongList() : ScrollableCollection (true)
{
    setName ("SongList");
    const auto metrics = WindowScheme::GetCurrentMetrics();
    SetItemWidth (metrics.songTileWidth, true);
    SetItemHeight (metrics.songTileHeight);
    SetColumnGap (metrics.marginSize);
    SetRowGap (metrics.marginSize);
    SetCentreSingleRow (true);
}

juce::File SongList::GetSongsFolder()
{
    // Takes the path from the options as it is, without juce::File's check that it is absolute.
    return juce::File::createFileWithoutCheckingPath (GetOptions().GetLibraryFolderPath (LibraryFolder::Songs));
}

juce::File SongList::GetTemplatesFolder()
{
    return juce::File::createFileWithoutCheckingPath (GetOptions().GetLibraryFolderPath (LibraryFolder::Templates));
}

void SongList::SetCallback (GenrePickerViewCallback* newCallback)
{
    TB_ASSERT_MESSAGE_THREAD;
    callback = newCallback;
    for (int i = 0; i < GetNumItems(); ++i)
        if (auto* button = GetSongButton (i))
            button->SetCallback (callback);
}

SongButton* SongList::GetSongButton (int index) const
{
    // Gives null for an item that is not a SongButton, so callers have to check the result.
    return dynamic_cast<SongButton*> (GetItem (index));
}

SongButton& SongList::AddSong (const juce::String& text, const juce::String& path)
{
    auto* button = new SongButton();
    button->SetText (text, HomeScreenColours::ItemText(), WindowScheme::GetCurrentMetrics().fontHeights[4]);
    button->SetSongFile (path);
    button->SetCallback (callback);
    AddItem (button, false);
    return *button;
}

void SongList::Fill (const std::vector<Entry>& songs, bool addGetMore, bool addSkip)
{
    TB_ASSERT_MESSAGE_THREAD;
    Clear();
    for (const auto& [name, path] : songs)
        AddSong (name, path);
    if (addGetMore)
        AddSong (SongButton::getMoreKeyword, SongButton::getMoreKeyword);
    if (addSkip)
    {
        const bool firstRun = CallServerDirect (DT_GLOBAL, DF_FIRST_RUN_MODE).GetBool();
        const int userId = userIdSource ? userIdSource() : 0;
        // During the first run, user id 0 leaves the item out and user id 7 adds it; after the
        // first run it is added whatever the id. An unset userIdSource counts as 0.
        if (! firstRun || userId > 0)
            AddSong (SongButton::skipKeyword, SongButton::skipKeyword);
    }
    UpdateLayout();
}

void SongList::FillFromFolder (bool templates)
{
    TB_ASSERT_MESSAGE_THREAD;
    Clear();
    const auto folder = templates ? GetTemplatesFolder() : GetSongsFolder();
    juce::Array<juce::File> songs;
    // A missing folder leaves the list empty.
    if (folder.isDirectory())
        for (const auto& entry : FolderListing (folder, false, "*", juce::File::findDirectories))
        {
            const auto dir = entry.file;
            // A song counts only when its file has its folder's name: Demo/Demo.song is listed,
            // Demo/Other.song is not.
            const auto song = dir.getChildFile (dir.getFileName() + SongButton::songExtension);
            if (song.existsAsFile())
                songs.add (song);
        }
    // Newest first.
    std::stable_sort (songs.begin(), songs.end(), [] (const juce::File& a, const juce::File& b) {
        // Compares the times of the .song files, not of their folders. Equal times compare false
        // both ways, so the stable sort leaves such songs in the order of the folder listing.
        return a.getLastModificationTime() > b.getLastModificationTime();
    });
    for (const auto& song : songs)
        AddSong (song.getFileNameWithoutExtension(), song.getFullPathName());
    UpdateLayout();
}
