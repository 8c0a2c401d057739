#pragma once

#include "ui/ScrollableItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

class GenrePickerViewCallback;

/** One item of a song list: the song's cover (or a plain panel with its name) that loads the
    song, or tells its callback, when clicked. The path is a full .song path, a bare song name, an
    empty string (a new song) or one of the keywords below. Message thread. */
class SongButton : public ScrollableItem
{
public:
    static const juce::String songExtension, getMoreKeyword, skipKeyword;

    SongButton();

    void SetText (const juce::String& text, juce::Colour colour, float fontHeight);
    void SetSongFile (const juce::String& path);
    void SetCallback (GenrePickerViewCallback* newCallback) noexcept { callback = newCallback; }

    const juce::String& GetSongFile() const noexcept { return songFile; }
    juce::String GetText() const { return label.getText(); }
    bool HasCover() const noexcept { return cover.isValid(); }
    bool IsTitleShown() const { return label.isVisible(); }
    /** Where the cover is drawn in the item. */
    juce::Rectangle<float> GetCoverArea() const;

    /** A bare name N stands for Songs/N/N.song; an existing file stays as it is. */
    static juce::String ResolveSongPath (const juce::String& path);

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseUp (const juce::MouseEvent& event) override;

private:
    juce::Label label;
    juce::String songFile;
    juce::Image cover;
    GenrePickerViewCallback* callback = nullptr;
};
