/*
 * Draws one entry of the navigation column and reports clicks on it. The selected and hover flags
 * together choose the panel colour, and changing either repaints. The icon is a child component
 * placed by resized, while the caption is painted directly; both work from the same icon slot
 * width, so their arithmetic has to stay in step.
 */
#include "online/store/StoreNavigationButton.h"

#include "app/DrawingHelpers.h"
#include "online/store/StoreLook.h"

// The listener is kept by reference and must outlive the button.
StoreNavigationButton::StoreNavigationButton (const juce::Image& iconImage, const juce::String& text, int id,
                                              juce::Colour baseColour, StoreNavigationButtonListener& l)
    : caption (text), pageId (id), base (baseColour), listener (l)
{
    setName (text);
    icon.setImage (iconImage);
    icon.setSize (iconImage.getWidth(), iconImage.getHeight());
    // Lets the mouse through to the button; otherwise a click on the icon would not reach mouseUp
    // here.
    icon.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (icon);
}

void StoreNavigationButton::SetCaption (const juce::String& newCaption)
{
    caption = newCaption;
    repaint();
}

void StoreNavigationButton::SetSelected (bool flag)
{
    if (selected == flag)
        return;
    selected = flag;
    repaint();
}

juce::Font StoreNavigationButton::CaptionFont()
{
    return StoreLook::MakeFont (StoreLook::MediumFontHeight(), false);
}

juce::Colour StoreNavigationButton::GetFill() const
{
    const auto fill = selected ? StoreLook::Link() : base;
    if (! hover)
        return fill;
    // Hover darkens a selected row and brightens the others.
    return selected ? fill.darker (0.05f) : fill.brighter (0.05f);
}

void StoreNavigationButton::paint (juce::Graphics& g)
{
    DrawPanelInRect (g, getLocalBounds(), GetFill(), juce::Colours::transparentBlack);
    if (selected)
        DrawPanelInRect (g, icon.getBounds().expanded (StoreLook::Margin()), StoreLook::Tile(), juce::Colours::transparentBlack);
    g.setFont (CaptionFont());
    g.setColour (selected ? StoreLook::Title() : StoreLook::Text());
    // With a gap of 8, a slot of 40 and an icon 32 wide, the caption starts at 56 and the icon at
    // 12. An icon wider than the slot pushes the caption right.
    const int left = StoreLook::Gap() * 2 + juce::jmax (iconSlot, icon.getWidth());
    g.drawFittedText (caption, left, 0, juce::jmax (0, getWidth() - left - StoreLook::Margin()), getHeight(),
                      juce::Justification::centredLeft, 2, 1.0f);
}

void StoreNavigationButton::SetIconSlot (int width)
{
    iconSlot = width;
    // Called directly because the button's own size has not changed, so no resize would follow.
    resized();
    repaint();
}

void StoreNavigationButton::resized()
{
    // Icons centred in the common slot.
    const int slot = juce::jmax (iconSlot, icon.getWidth());
    icon.setTopLeftPosition (StoreLook::Gap() + (slot - icon.getWidth()) / 2, (getHeight() - icon.getHeight()) / 2);
}

void StoreNavigationButton::mouseEnter (const juce::MouseEvent& event)
{
    // Touch input has no hover, so it does not light the row.
    hover = event.source.isMouse();
    repaint();
}

void StoreNavigationButton::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void StoreNavigationButton::mouseUp (const juce::MouseEvent& event)
{
    ScrollableItem::mouseUp (event);
    // A release outside the button cancels the click.
    if (! WasDragged() && getLocalBounds().contains (event.getPosition()))
        listener.NavigationButtonClicked (this);
}
