#pragma once

#include "online/store/StoreNavigationButtonListener.h"
#include "ui/ScrollableItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One row of the store's navigation column: the page's icon and its caption on a rounded
    panel, lit while selected and shaded while the mouse hovers. A click (not a drag) tells the
    listener. Message thread. */
class StoreNavigationButton : public ScrollableItem
{
public:
    StoreNavigationButton (const juce::Image& iconImage, const juce::String& caption, int pageId,
                           juce::Colour baseColour, StoreNavigationButtonListener& listener);

    int GetPageId() const noexcept { return pageId; }
    const juce::String& GetCaption() const noexcept { return caption; }
    void SetCaption (const juce::String& newCaption);
    bool IsSelected() const noexcept { return selected; }
    /** Repaints only when the flag changes. */
    void SetSelected (bool flag);
    juce::Colour GetFill() const;
    juce::ImageComponent& GetIcon() noexcept { return icon; }
    /** The width the column keeps for icons, so that every caption starts at one place. */
    void SetIconSlot (int width);

    static juce::Font CaptionFont();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    juce::ImageComponent icon { "logo" };
    juce::String caption;
    int pageId;
    juce::Colour base;
    int iconSlot = 0;
    bool selected = false, hover = false;
    StoreNavigationButtonListener& listener;
};
