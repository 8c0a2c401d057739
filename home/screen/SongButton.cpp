/*
 * Shows one song item and acts on its click. SetSongFile decides the look, either a cover image or
 * a coloured panel with the label over it, and paint and GetCoverArea follow from whether a cover
 * was found. On a click, mouseUp gives the stored path to the callback if there is one, and
 * otherwise calls the server or opens the store itself.
 */
#include "home/screen/SongButton.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/WindowScheme.h"
#include "home/screen/GenrePickerViewCallback.h"
#include "home/screen/HomeScreenColours.h"
#include "home/screen/SongList.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

const juce::String SongButton::songExtension = ".song";
const juce::String SongButton::getMoreKeyword = "Get more styles";
const juce::String SongButton::skipKeyword = "Skip style lessons";

SongButton::SongButton()
{
    setName ("SongButton");
    const auto metrics = WindowScheme::GetCurrentMetrics();
    label.setFont (juce::Font (GetDefaultFontName(), metrics.fontHeights[4], juce::Font::bold));
    label.setColour (juce::Label::textColourId, HomeScreenColours::ItemText());
    label.setJustificationType (juce::Justification::centred);
    // A scale of 1 keeps long names from being squeezed; they are cut short with an ellipsis
    // instead.
    label.setMinimumHorizontalScale (1.0f);
    // Clicks must pass through the label, which covers nearly the whole item, or mouseUp below
    // would not get them.
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

void SongButton::SetText (const juce::String& text, juce::Colour colour, float fontHeight)
{
    label.setText (text.trim(), juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, colour);
    // Only a height above the scheme's replaces the font, and the new one is plain, not bold. An
    // equal or smaller height leaves the current font.
    if (fontHeight > WindowScheme::GetCurrentMetrics().fontHeights[4])
        label.setFont (juce::Font (fontHeight));
}

void SongButton::SetSongFile (const juce::String& path)
{
    songFile = path;
    cover = {};
    // An empty path and the keywords name no song file, so no cover is looked up and the text is
    // shown.
    if (path.isEmpty() || path == getMoreKeyword || path == skipKeyword)
    {
        label.setVisible (true);
        return;
    }
    // Starts as true so that the title stays visible when no scheme exists to supply a cover.
    bool showTitle = true;
    if (auto* scheme = WindowScheme::GetInstance())
        cover = scheme->GetSongCover (path, showTitle);
    label.setVisible (showTitle);
    repaint();
}

juce::String SongButton::ResolveSongPath (const juce::String& path)
{
    // The absolute check comes first because juce::File expects an absolute path. A bare "Demo"
    // fails it and becomes Demo/Demo.song in the songs folder.
    if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
        return path;
    return SongList::GetSongsFolder().getChildFile (path).getChildFile (path + songExtension).getFullPathName();
}

juce::Rectangle<float> SongButton::GetCoverArea() const
{
    if (! cover.isValid())
        return {};
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto iw = (float) cover.getWidth(), ih = (float) cover.getHeight();
    // In a 200 x 100 item, a 100 x 200 cover gets scale 0.5, is drawn 50 wide and starts at x =
    // 75.
    if (ih > iw)
    {
        // Taller than wide: fit the height, centred across.
        const float scale = h / ih;
        const float drawnWidth = iw * scale;
        return { std::round ((w - drawnWidth) / 2.0f), 0.0f, drawnWidth, h };
    }
    // Wide and square covers fit the width: 400 x 100 in a 200 x 100 item gets scale 0.5, is drawn
    // 50 high and starts at y = 25.
    const float scale = w / iw;
    const float drawnHeight = ih * scale;
    return { 0.0f, std::round ((h - drawnHeight) / 2.0f), w, drawnHeight };
}

void SongButton::resized()
{
    const int inset = 2 * WindowScheme::GetCurrentMetrics().borderUnit;
    label.setBounds (getLocalBounds().reduced (inset, 0));
}

void SongButton::paint (juce::Graphics& g)
{
    const bool over = isMouseOver (true);
    if (cover.isValid())
    {
        const auto area = GetCoverArea();
        g.drawImage (cover, area, juce::RectanglePlacement::stretchToFit);
        if (over)
        {
            g.setColour (juce::Colours::white.withAlpha (0.05f));
            g.fillRect (area);
        }
        return;
    }
    auto fill = songFile == getMoreKeyword ? HomeScreenColours::GetMoreItem()
              : songFile == skipKeyword   ? HomeScreenColours::SkipItem()
                                          : HomeScreenColours::Item();
    if (over)
        fill = fill.brighter (0.05f);
    DrawPanelAt (g, 0, 0, getWidth(), getHeight(), fill, juce::Colours::transparentBlack);
}

void SongButton::mouseUp (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    ScrollableItem::mouseUp (event);
    // A drag that ends on the item must not count as choosing it.
    if (WasDragged())
        return;
    if (callback != nullptr)
    {
        // The callback gets the path as stored, possibly empty, a bare name or a keyword, so
        // resolving it is the receiver's job.
        callback->SongChosen (songFile);
        return;
    }
    if (songFile.isEmpty())
        CallServer (DT_SONG, DF_LOAD, ServerValue::MakeEmptyText());
    else if (songFile == getMoreKeyword)
        {
        // Calling an empty std::function throws, so the click does nothing until an opener is
        // installed.
        if (SongList::storeOpener)
            SongList::storeOpener ("Loops");
    }
    else
        CallServer (DT_SONG, DF_LOAD, ServerValue::FromString (ResolveSongPath (songFile)));
}
