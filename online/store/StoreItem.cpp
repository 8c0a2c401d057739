/*
 * Presents one package as a tile whose parts are created in the constructor and placed by resized
 * according to the layout number. The package's atomic flags decide the price button:
 * RefreshPriceButton turns them into text and visibility, and buttonClicked reads them again to
 * choose between adding and removing. Cover and description share one area and take turns being
 * visible. A timer drives the blink by changing highlight and blinkCount, which paint combines
 * with hover to pick the fill.
 */
#include "online/store/StoreItem.h"

#include "app/DrawingHelpers.h"
#include "online/store/StoreCartTarget.h"
#include "online/store/StoreLook.h"
#include "online/store/StorePackage.h"
#include "online/store/StorePackageList.h"
#include "platform/Threading.h"

namespace
{
const char* RibbonName (int kind)
{
    switch (kind)
    {
        case 1: return "store_new_ribbon.png";
        case 2: return "store_deal_ribbon.png";
        case 3: return "store_free_ribbon.png";
        // Null means no ribbon; RefreshRibbon then passes an empty image, which hides the
        // component.
        default: return nullptr;
    }
}

void ShowNatural (juce::ImageComponent& component, const juce::Image& image)
{
    // The image keeps its pixel size and the component shrinks to fit it, so resized can read the
    // icon and ribbon widths from the components. An invalid image gives size 0 and a hidden
    // component.
    component.setImage (image, juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize);
    component.setSize (image.isValid() ? image.getWidth() : 0, image.isValid() ? image.getHeight() : 0);
    component.setVisible (image.isValid());
}
} // namespace

juce::String StoreItem::SizeSuffix (juce::int64 bytes, int layout)
{
    // Integer division drops the remainder: 1536 bytes give 1KB, 1048575 give 1023KB, and 1048576
    // is the first to give 1MB.
    if (bytes < 1024)
        return {};
    const auto open = layout == 2 ? "\n\n(" : " (";
    if (bytes < 1048576)
        return open + juce::String (bytes / 1024) + "KB)";
    return open + juce::String (bytes / 1048576) + "MB)";
}

StoreItem::StoreItem (StorePackage& p, int itemLayout, int kind)
    : package (p), layout (itemLayout), typeCode (p.GetTypeCode()), ribbonKind (kind)
{
    // In the other layouts the icon and ribbon are neither added nor made visible, and resized
    // relies on that for hasIcon and hasRibbon.
    if (layout == 1)
    {
        if (auto* name = StoreLook::TypeIconName (typeCode))
        {
            ShowNatural (typeIcon, StoreLook::SkinImage (name));
            addChildComponent (typeIcon);
            typeIcon.setVisible (typeIcon.getWidth() > 0);
        }
        addChildComponent (ribbon);
        RefreshRibbon();
    }
    cover.setImage (package.GetImage(), juce::RectanglePlacement::xMid | juce::RectanglePlacement::yTop
                                            | juce::RectanglePlacement::doNotResize);
    // The cover and the labels ignore the mouse so that the tile gets the release and can test its
    // position in mouseUp.
    cover.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (cover);

    nameLabel.setText (package.packageName, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setFont (StoreLook::MakeFont (StoreLook::MediumFontHeight(), true));
    nameLabel.setMinimumHorizontalScale (0.6f);
    nameLabel.setColour (juce::Label::textColourId, StoreLook::Text());
    nameLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (nameLabel);

    descriptionLabel.setText (package.packageDescription + SizeSuffix (StorePackageList::InstalledSizeOf (package), layout), juce::dontSendNotification);
    descriptionLabel.setJustificationType (juce::Justification::topLeft);
    descriptionLabel.setFont (StoreLook::MakeFont (StoreLook::SmallFontHeight(), false));
    descriptionLabel.setColour (juce::Label::textColourId, StoreLook::Text());
    descriptionLabel.setInterceptsMouseClicks (false, false);
    // Added hidden, because the cover occupies the same area until a click swaps the two.
    addChildComponent (descriptionLabel);

    priceButton.SetFont (StoreLook::MakeFont (StoreLook::LargeFontHeight(), true));
    priceButton.setColour (juce::TextButton::textColourOffId, StoreLook::Text());
    priceButton.setColour (juce::TextButton::textColourOnId, StoreLook::Text());
    priceButton.SetButtonColour (StoreLook::Button());
    priceButton.addListener (this);
    addChildComponent (priceButton);
    // At construction the cart is not asked, and the price has its two decimals.
    if (package.owned.load() || package.installed.load())
    {
        priceButton.setButtonText ("Owned");
        priceButton.setVisible (false);
    }
    else
    {
        priceButton.setButtonText (package.price > 0.0 ? "$" + juce::String (package.price, 2) : juce::String ("FREE"));
        priceButton.setVisible (true);
    }

    if (package.packagePreviewFileUrl.isNotEmpty())
    {
        previewButton = std::make_unique<HomePlayButton> (package.packagePreviewFileUrl, package.packageId);
        addAndMakeVisible (*previewButton);
    }
}

StoreItem::~StoreItem()
{
    stopTimer();
}

void StoreItem::RefreshPriceButton()
{
    TB_ASSERT_MESSAGE_THREAD;
    auto* cart = StoreCartTarget::GetCurrent();
    juce::String text;
    bool visible = true;
    // The order of the tests matters. A package in the cart counts as such even when it is also
    // owned or installed, and its button stays visible for removal unless inBundle is set. Only a
    // package that is neither in the cart nor owned is checked for its bundle being there, and the
    // price comes last.
    if (package.inCart.load())
    {
        text = "In Cart";
        visible = ! package.inBundle.load();
    }
    else if (package.owned.load() || package.installed.load())
    {
        text = "Owned";
        visible = false;
    }
    else if (package.bundleId > 0 && cart != nullptr && cart->IsBundleInCart (package.bundleId))
    {
        text = "In Cart";
        visible = false;
    }
    else if (package.price > 0.0)
    {
        // The %g format drops trailing zeros: 9.99 gives "$9.99" but 5.00 gives "$5", where the
        // constructor writes "$5.00".
        text = "$" + juce::String::formatted ("%g", package.price);
    }
    else
    {
        text = "FREE";
    }
    priceButton.setButtonText (text);
    priceButton.setVisible (visible);
}

void StoreItem::RefreshRibbon()
{
    if (layout != 1)
        return;
    const auto* name = RibbonName (ribbonKind);
    ShowNatural (ribbon, name != nullptr ? StoreLook::SkinImage (name) : juce::Image());
    // The ribbon is aligned to the right edge and can narrow the name and cover, so a changed
    // image size needs a new layout even at the same tile size.
    resized();
}

void StoreItem::StartBlink()
{
    // With 10 steps of 500 ms the blink lasts 5 seconds. The highlight starts on and flips at each
    // tick, giving five flashes; tick 9 turns it off and tick 10 ends the run. Calling this again
    // during a blink restarts the count.
    blinkCount = blinkSteps;
    highlight = true;
    startTimer (blinkPeriodMs);
    repaint();
}

void StoreItem::timerCallback()
{
    // The last step switches the highlight off outright rather than flipping it, so the tile ends
    // unlit whatever the number of steps.
    if (blinkCount <= 1)
    {
        stopTimer();
        highlight = false;
    }
    else
    {
        highlight = ! highlight;
    }
    blinkCount = juce::jmax (0, blinkCount - 1);
    repaint();
}

void StoreItem::resized()
{
    const int w = getWidth(), h = getHeight();
    const int g = StoreLook::Gap(), m = StoreLook::Margin();
    const int bw = StoreLook::ButtonWidth(), bh = StoreLook::ButtonHeight();
    const bool hasIcon = typeIcon.isVisible(), hasRibbon = ribbon.isVisible();
    if (layout == 1)
    {
        typeIcon.setTopLeftPosition (g, g);
        ribbon.setTopLeftPosition (w - m - ribbon.getWidth(), m);
    }
    // Keeps the bottom row free for the buttons, with one gap above and one below them.
    const int areaBottom = h - bh - 2 * g;
    if (layout == 2)
    {
        const int nameHeight = (int) StoreLook::LargeFontHeight();
        nameLabel.setBounds (g, g, w - 2 * g, nameHeight);
        const int y = nameLabel.getBottom() + g;
        cover.setBounds (g, y, w - 2 * g, juce::jmax (0, areaBottom - y));
        descriptionLabel.setBounds (2 * g, y, w - 4 * g, juce::jmax (0, areaBottom - y));
    }
    else
    {
        // The name starts after the icon and, when both are present, stops before the ribbon.
        const int left = hasIcon ? g + typeIcon.getWidth() : g;
        const int right = hasIcon && hasRibbon ? w - ribbon.getWidth() : w - g;
        nameLabel.setBounds (left, g, juce::jmax (0, right - left), (int) StoreLook::MediumFontHeight());
        const int y = nameLabel.getBottom() + g;
        // With both icon and ribbon, the cover is inset equally on both sides to stay centred. On
        // a tile 200 wide with a ribbon of 60 and a margin of 4, f is 38 and the cover is 124
        // wide.
        const int f = hasIcon && hasRibbon ? ribbon.getWidth() / 2 + 2 * m : g;
        const int k = hasIcon && hasRibbon ? ribbon.getWidth() / 2 : 2 * g;
        cover.setBounds (f, y, juce::jmax (0, w - 2 * f), juce::jmax (0, areaBottom - y));
        descriptionLabel.setBounds (2 * g, y, juce::jmax (0, w - k - 2 * g), juce::jmax (0, areaBottom - y));
    }
    // The price button's left inset equals the preview button's right inset, 10 margins each.
    priceButton.setBounds (10 * m, h - bh - g, (int) (1.5 * StoreLook::WideButtonWidth()), bh);
    if (previewButton != nullptr)
        previewButton->setTopLeftPosition (w - previewButton->getWidth() - 10 * m, h - bh - g);
    juce::ignoreUnused (bw);
}

void StoreItem::paint (juce::Graphics& g)
{
    g.fillAll (StoreLook::Background());
    const auto tile = StoreLook::Tile();
    // Hover tinting is held back during a blink, so the unlit steps show the plain tile and the
    // flashes stand out under the pointer.
    const bool blinking = blinkCount > 0;
    auto fill = tile;
    if (layout == 2)
    {
        if (hover && ! blinking)
            fill = tile.brighter (0.05f);
        if (highlight)
            fill = tile.brighter (0.2f);
        DrawPanelInRect (g, getLocalBounds().reduced (StoreLook::Margin()), fill, tile);
    }
    else
    {
        if (hover && ! blinking)
            fill = tile.contrasting (0.1f);
        if (highlight)
            fill = tile.contrasting (0.2f);
        DrawPanelInRect (g, getLocalBounds().reduced (StoreLook::Margin()), fill, juce::Colours::transparentBlack);
    }
}

void StoreItem::mouseEnter (const juce::MouseEvent& event)
{
    // Touches neither set nor clear hover, since no pointer stays over the tile after one.
    if (event.source.isTouch())
        return;
    hover = true;
    repaint();
}

void StoreItem::mouseExit (const juce::MouseEvent& event)
{
    if (event.source.isTouch())
        return;
    hover = false;
    repaint();
}

void StoreItem::mouseUp (const juce::MouseEvent& event)
{
    ScrollableItem::mouseUp (event);
    // A release that ends a drag must not swap the cover and description.
    if (WasDragged())
        return;
    // The bounds tested below are in the tile's coordinates, so the position is converted from
    // whichever component the event belongs to.
    const auto at = event.getEventRelativeTo (this).getPosition();
    // Visibility tells which of the two overlapping parts was clicked, and the else keeps one
    // release from swapping them twice.
    if (cover.isVisible() && cover.getBounds().contains (at))
    {
        cover.setVisible (false);
        descriptionLabel.setVisible (true);
    }
    else if (descriptionLabel.isVisible() && descriptionLabel.getBounds().contains (at))
    {
        descriptionLabel.setVisible (false);
        cover.setVisible (true);
    }
}

void StoreItem::buttonClicked (juce::Button* button)
{
    if (button != &priceButton || ! priceButton.isEnabled())
        return;
    auto* cart = StoreCartTarget::GetCurrent();
    // Without a cart there is nothing to change, and an owned package is left alone even if its
    // button is still showing.
    if (cart == nullptr || package.owned.load())
        return;
    // The flag is read at the press, so the action follows the cart's state rather than the
    // button's text.
    if (package.inCart.load())
        cart->RemoveFromCart (package);
    else
        cart->AddToCart (package);
}
