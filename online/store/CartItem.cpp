/*
 * Builds one cart row from a package, a price and a name, and takes the package out of the cart
 * when its action text is clicked. The constructor settles all texts, colours and the reward mark
 * once, and resized() then places them in columns measured from the right edge. Bundle membership
 * drives the look: members are dimmed, show no price of their own and ignore clicks. Hovering
 * changes a flag that paint() turns into a lighter panel.
 */
#include "online/store/CartItem.h"

#include "app/DrawingHelpers.h"
#include "app/TextHelpers.h"
#include "online/account/UserInfo.h"
#include "online/store/StoreCartTarget.h"
#include "online/store/StoreLook.h"
#include "online/store/StorePackage.h"
#include "online/store/StorePackageList.h"

namespace
{
void Setup (juce::Label& label, const juce::String& text, juce::Colour colour, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
    label.setFont (StoreLook::MakeFont (StoreLook::MediumFontHeight(), true));
    // Clicks and hovering pass through the texts to the row itself, where mouseUp() works out
    // which column was hit.
    label.setInterceptsMouseClicks (false, false);
}
} // namespace

CartItem::CartItem (StorePackage& p, double priceShown, const juce::String& name) : package (p)
{
    const bool inBundle = package.inBundle.load();
    if (auto* icon = StoreLook::TypeIconName (package.GetTypeCode()))
    {
        typeIcon.setImage (StoreLook::SkinImage (icon), juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize);
        addAndMakeVisible (typeIcon);
    }
    Setup (nameLabel, name, inBundle ? StoreLook::Dimmed() : StoreLook::Text(), juce::Justification::centredLeft);
    if (inBundle)
        Setup (actionLabel, package.owned.load() ? "owned" : "", package.owned.load() ? StoreLook::Attention() : StoreLook::Dimmed(),
               juce::Justification::centredLeft);
    else
        Setup (actionLabel, TRANS ("remove"), StoreLook::Link(), juce::Justification::centredLeft);
    // Bundle membership wins over the price: a member reads "in bundle" even at 0. Otherwise 12.5
    // becomes "$12.50", and 0 or less becomes "FREE".
    Setup (priceLabel, inBundle ? TRANS ("in bundle") : priceShown > 0.0 ? "$" + juce::String (priceShown, 2) : juce::String ("FREE"),
           inBundle ? StoreLook::Dimmed() : StoreLook::Text(), juce::Justification::centredRight);
    Setup (rewardLabel, "(R)", StoreLook::Text(), juce::Justification::centredLeft);
    // The mark needs a priced reward package outside a bundle and some reward credit left on the
    // account.
    rewardLabel.setVisible (! inBundle && package.rewardPackage && UserInfo::GetInstance().GetRewardCreditRemaining() > 0.0 && priceShown > 0.0);
    const auto size = StorePackageList::InstalledSizeOf (package);
    // Sizes below 1024 bytes leave the column blank.
    Setup (sizeLabel, size > 1023 ? FormatByteSize (size) : juce::String(), inBundle ? StoreLook::Dimmed() : StoreLook::Text(),
           juce::Justification::centredRight);
    for (auto* label : { &nameLabel, &actionLabel, &priceLabel, &sizeLabel })
        addAndMakeVisible (*label);
    // Added without being made visible, because addAndMakeVisible would override the visibility
    // chosen above.
    addChildComponent (rewardLabel);
}

void CartItem::resized()
{
    const double s = StoreLook::Metrics().scale;
    const int w = getWidth(), h = getHeight();
    const int ten = (int) (10 * s);
    const auto icon = typeIcon.getImage();
    const int iconWidth = icon.isValid() ? icon.getWidth() : 0;
    const auto bundles = StoreLook::SkinImage ("store_bundles_icon.svg");
    const int bundleWidth = package.inBundle.load() && bundles.isValid() ? bundles.getWidth() : 0;
    typeIcon.setBounds (ten + bundleWidth, 0, iconWidth, h);
    // At scale 1 and width 800 the action starts at 416, the price at 544, the reward mark at 632
    // and the size at 672, ending 10 short of the edge. The name takes what is left and shrinks to
    // zero width in a narrow row.
    const int actionX = w - (int) (256 * s) - (int) (128 * s);
    const int nameX = 2 * ten + iconWidth + (package.inBundle.load() ? iconWidth : 0);
    nameLabel.setBounds (nameX, 0, juce::jmax (0, actionX - nameX), h);
    actionLabel.setBounds (actionX, 0, (int) (128 * s), h);
    priceLabel.setBounds (w - (int) (256 * s), 0, (int) (88 * s), h);
    rewardLabel.setBounds (w - (int) (168 * s), 0, (int) (40 * s), h);
    sizeLabel.setBounds (w - (int) (128 * s), 0, (int) (118 * s), h);
}

void CartItem::paint (juce::Graphics& g)
{
    g.fillAll (StoreLook::Background());
    auto colour = juce::Colour (panelColour);
    if (hover)
        colour = colour.brighter (0.05f);
    DrawPanelInRect (g, getLocalBounds().reduced (1), colour, colour);
}

void CartItem::mouseEnter (const juce::MouseEvent& event)
{
    // Touch is skipped in both handlers, so a tap leaves the highlight alone.
    if (! event.source.isTouch())
    {
        hover = true;
        repaint();
    }
}

void CartItem::mouseExit (const juce::MouseEvent& event)
{
    if (! event.source.isTouch())
    {
        hover = false;
        repaint();
    }
}

void CartItem::mouseUp (const juce::MouseEvent& event)
{
    ScrollableItem::mouseUp (event);
    // The base class sees the event first, then a release that ended a drag is dropped so that
    // scrolling the list removes nothing.
    if (WasDragged() || package.inBundle.load())
        return;
    if (actionLabel.getBounds().contains (event.getEventRelativeTo (this).getPosition()))
        if (auto* cart = StoreCartTarget::GetCurrent())
            cart->RemoveFromCart (package);
}
