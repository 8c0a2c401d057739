#pragma once

#include "ui/ScrollableCollection.h"

#include <functional>
#include <utility>
#include <vector>

class GenrePickerViewCallback;
class SongButton;

/** A vertically scrolling grid of song items, filled from (name, path) pairs or from the song
    folders of the library, newest first. Message thread. */
class SongList : public ScrollableCollection
{
public:
    using Entry = std::pair<juce::String, juce::String>;

    SongList();

    void SetCallback (GenrePickerViewCallback* newCallback);
    void Fill (const std::vector<Entry>& songs, bool addGetMore, bool addSkip);
    /** The templates folder's songs when templates is set, else the "Songs" folder's. */
    void FillFromFolder (bool templates);

    SongButton* GetSongButton (int index) const;

    /** The web-service client's user id, 0 while no client runs; the "Skip style lessons" item
        needs a signed-in user during the first run. */
    static std::function<int()> userIdSource;
    /** Opens the store on a page; the shell installs it. */
    static std::function<void (const juce::String& page)> storeOpener;

    /** The folders the lists read. */
    static juce::File GetSongsFolder();
    static juce::File GetTemplatesFolder();

private:
    SongButton& AddSong (const juce::String& text, const juce::String& path);

    GenrePickerViewCallback* callback = nullptr;
};
