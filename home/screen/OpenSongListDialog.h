#pragma once

#include "home/screen/GenrePickerViewCallback.h"
#include "home/screen/SongList.h"
#include "ui/CommonDialog.h"

/** The main menu's "Open Song" and "Open Song Template" dialogs: the song list of the library's
    songs or templates, newest first, that loads the chosen song and closes with 1; Cancel
    closes with 0. Message thread. */
class OpenSongListDialog : public CommonDialog,
                           public GenrePickerViewCallback
{
public:
    OpenSongListDialog (const juce::String& title, bool templates);

    void SongChosen (const juce::String& path) override;
    void SongListChanged() override {}
    void LayoutContent() override;

    SongList& GetList() noexcept { return list; }

private:
    SongList list;
};
