/*
 * Draws one row of a category list and turns a completed click on it into a selection request to
 * the owning browser. The button child covers the whole row and takes the mouse, so the item
 * listens to it and decides in mouseUp. The click itself does not write the selected flag; that is
 * done in SetSelected.
 */
#include "views/editors/AudioFileCategoryItem.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "views/editors/AudioFileBrowser.h"

AudioFileCategoryItem::AudioFileCategoryItem (const juce::String& itemText, int itemLevel, AudioFileBrowser& browser)
    : text (itemText), level (itemLevel), owner (browser), button (itemText)
{
    TB_ASSERT_MESSAGE_THREAD;
    setName (text);
    // With automatic toggling off, a press that ends up scrolling the list leaves the toggle as it
    // was.
    button.setClickingTogglesState (false);
    button.SetFont (juce::Font (GetDefaultFontName(), AudioFileBrowser::FontHeight (2), juce::Font::bold));
    button.addMouseListener (this, false);
    addAndMakeVisible (button);
    setOpaque (true);
    setBufferedToImage (true);
}

AudioFileCategoryItem::~AudioFileCategoryItem()
{
    button.removeMouseListener (this);
}

void AudioFileCategoryItem::SetSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    button.setToggleState (shouldBeSelected, juce::dontSendNotification);
}

void AudioFileCategoryItem::paint (juce::Graphics& g)
{
    g.fillAll (GetDrawingPalette().GetRoles().background);
}

void AudioFileCategoryItem::resized()
{
    button.setBounds (getLocalBounds());
}

void AudioFileCategoryItem::mouseUp (const juce::MouseEvent& event)
{
    ScrollableItem::mouseUp (event);
    if (event.eventComponent != &button || WasDragged() || ! button.getLocalBounds().contains (event.getPosition()))
        return;
    button.setToggleState (true, juce::dontSendNotification);
    // A click on the item already selected leaves it on and does not reach the browser.
    if (! selected)
        owner.SelectCategory (this, true);
}
