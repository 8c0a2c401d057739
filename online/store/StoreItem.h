#pragma once

#include "online/store/HomePlayButton.h"
#include "online/store/StoreLabel.h"
#include "ui/ButtonControl.h"
#include "ui/ScrollableItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

class StorePackage;

/** One package as a store tile: cover, name, description with its size, price button and, when
    the package has one, its preview button. Layout 0 is a grid tile, 1 a home tile (with the type
    icon and ribbon), 2 a large tile. A click on the cover shows the description and back; the
    price button puts the package into the cart or takes it out. Message thread. */
class StoreItem : public ScrollableItem,
                  private juce::Button::Listener,
                  private juce::Timer
{
public:
    StoreItem (StorePackage& package, int layout, int ribbonKind);
    ~StoreItem() override;

    void RefreshPriceButton();
    void RefreshRibbon();
    void StartBlink();

    StorePackage& GetPackage() const noexcept { return package; }
    ButtonControl& GetPriceButton() noexcept { return priceButton; }
    HomePlayButton* GetPreviewButton() noexcept { return previewButton.get(); }
    juce::Label& GetDescriptionLabel() noexcept { return descriptionLabel; }
    juce::Label& GetNameLabel() noexcept { return nameLabel; }
    juce::ImageComponent& GetCover() noexcept { return cover; }
    bool IsHighlighted() const noexcept { return highlight; }
    int GetBlinkCount() const noexcept { return blinkCount; }
    bool IsHovered() const noexcept { return hover; }
    bool IsBlinking() const { return isTimerRunning(); }

    /** The description's size suffix: " (nKB)" or " (nMB)" (a new paragraph for large tiles),
        nothing below 1024 bytes. */
    static juce::String SizeSuffix (juce::int64 bytes, int layout);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void timerCallback() override;

    static constexpr int blinkSteps = 10;
    static constexpr int blinkPeriodMs = 500;

private:
    void buttonClicked (juce::Button* button) override;

    StorePackage& package;
    const int layout, typeCode;
    int ribbonKind;
    bool hover = false, highlight = false;
    int blinkCount = 0;
    juce::ImageComponent typeIcon { "type" }, ribbon { "ribbon" }, cover { "cover" };
    StoreLabel nameLabel, descriptionLabel;
    ButtonControl priceButton;
    std::unique_ptr<HomePlayButton> previewButton;

    JUCE_DECLARE_NON_COPYABLE (StoreItem)
};
