#pragma once

#include <juce_core/juce_core.h>

/** What a song list tells its owner when an item is chosen instead of loading the song itself:
    the item's path, a bare song name, an empty string (a new song) or one of the list's keywords.
    Message thread. */
class GenrePickerViewCallback
{
public:
    virtual ~GenrePickerViewCallback() = default;
    virtual void SongChosen (const juce::String& pathOrKeyword) = 0;
    virtual void SongListChanged() = 0;
    virtual void StylePreviewStarted (const juce::String&) {}
    virtual void StylePreviewStopped() {}
};
