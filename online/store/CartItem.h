#pragma once

#include "online/store/StoreLabel.h"
#include "ui/ScrollableItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

class StorePackage;

/** One row of the store's cart: type icon, name, "remove" (or, for a bundle's member, "owned"),
    price, the reward mark and the installed size. A click on "remove" takes the package out of
    the cart. Message thread. */
class CartItem : public ScrollableItem
{
public:
    CartItem (StorePackage& package, double priceShown, const juce::String& name);

    StorePackage& GetPackage() const noexcept { return package; }
    juce::Label& GetNameLabel() noexcept { return nameLabel; }
    juce::Label& GetActionLabel() noexcept { return actionLabel; }
    juce::Label& GetPriceLabel() noexcept { return priceLabel; }
    juce::Label& GetRewardLabel() noexcept { return rewardLabel; }
    juce::Label& GetSizeLabel() noexcept { return sizeLabel; }

    /** The panel's fill and outline. */
    static constexpr juce::uint32 panelColour = 0xff001323;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    StorePackage& package;
    bool hover = false;
    juce::ImageComponent typeIcon { "type" };
    StoreLabel nameLabel, actionLabel, priceLabel, rewardLabel, sizeLabel;
};
