#pragma once

#include "ui/ButtonControl.h"
#include "ui/ScrollableItem.h"

class AudioFileBrowser;

/** One pack (level 0) or genre / drum type (level 1) of an audio file browser, as a toggle that
    fills the item. A release on the toggle that did not scroll the list selects it in the
    browser. Message thread. */
class AudioFileCategoryItem : public ScrollableItem
{
public:
    AudioFileCategoryItem (const juce::String& text, int level, AudioFileBrowser& owner);
    ~AudioFileCategoryItem() override;

    const juce::String& GetText() const noexcept { return text; }
    int GetLevel() const noexcept { return level; }
    bool IsSelected() const noexcept { return selected; }
    /** Sets the flag and the toggle without notification. */
    void SetSelected (bool shouldBeSelected);
    ButtonControl& GetButton() noexcept { return button; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    juce::String text;
    int level = 0;
    AudioFileBrowser& owner;
    bool selected = false;
    ButtonControl button;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileCategoryItem)
};
