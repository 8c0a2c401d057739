/*
 * Builds, lays out and paints one list row in one of two shapes, chosen at construction by whether
 * a package pointer was given. A heading uses the icon child and a painted name; a package row
 * uses a label that acts as a button and a progress bar, with name and status painted around them.
 * Painting measures its text against the children's bounds, so resized has to have placed them
 * first. A click on the enabled button area goes up to the enclosing StoreMyStuffPage, which
 * receives the row itself.
 */
#include "online/store/MyStuffItem.h"

#include "online/store/StoreLook.h"
#include "online/store/StoreMyStuffPage.h"
#include "online/store/StorePackage.h"
#include "online/store/StorePackageList.h"
#include "platform/Threading.h"

namespace
{
double Scale() { return StoreLook::Metrics().scale; }
}

// The larger unit is tested first, and integer division cuts the rest: 5767168 bytes give "
// (5MB)", while 1048575 bytes miss the first limit and give " (1023KB)".
juce::String MyStuffItem::SizeSuffix (juce::int64 bytes)
{
    if (bytes >= 1048576)
        return " (" + juce::String (bytes / 1048576) + "MB)";
    if (bytes >= 1024)
        return " (" + juce::String (bytes / 1024) + "KB)";
    return {};
}

MyStuffItem::MyStuffItem (StorePackage* p, int kind, const juce::String& name, juce::int64 installedSize)
    : package (p), groupKind (kind), progress (StoreLook::MakeFont (StoreLook::SmallFontHeight(), false)),
      nameText (p != nullptr ? name + SizeSuffix (installedSize) : name)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (package == nullptr)
    {
        // A kind without an icon name leaves the image invalid, which resized turns into an icon
        // of zero size.
        if (auto* iconName = StoreLook::TypeIconName (groupKind))
            icon.setImage (StoreLook::SkinImage (iconName), juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize);
        addAndMakeVisible (icon);
        return;
    }
    button.setJustificationType (juce::Justification::centredLeft);
    button.setFont (StoreLook::MakeFont (StoreLook::MediumFontHeight(), true));
    SetButtonText (package->installed.load() ? "reload" : "download");
    // The row takes the label's clicks in its own mouse-up handler.
    button.setInterceptsMouseClicks (false, false);
    // Clicks do nothing until SetButtonEnabled (true), because mouseUp tests this state.
    button.setEnabled (false);
    addAndMakeVisible (button);
    addAndMakeVisible (progress);
}

void MyStuffItem::SetStatusText (const juce::String& text)
{
    statusText = text;
    repaint();
}

void MyStuffItem::SetButtonText (const juce::String& text)
{
    button.setText (text, juce::dontSendNotification);
    button.setColour (juce::Label::textColourId, text == "update" ? StoreLook::Attention() : StoreLook::Link());
}

void MyStuffItem::SetButtonEnabled (bool enabled)
{
    button.setEnabled (enabled);
    button.setAlpha (enabled ? 1.0f : 0.5f);
}

void MyStuffItem::resized()
{
    const double s = Scale();
    const int m = juce::roundToInt (10 * s), w = getWidth(), h = getHeight();
    if (package == nullptr)
    {
        const auto image = icon.getImage();
        // The zero size keeps the icon's right edge at one margin, so paint still starts the
        // heading text at three margins, 30 pixels at scale 1.
        const int iw = image.isValid() ? image.getWidth() : 0, ih = image.isValid() ? image.getHeight() : 0;
        icon.setBounds (m, (h - ih) / 2, iw, ih);
        return;
    }
    const int barW = juce::roundToInt (150 * s), barH = juce::roundToInt (30 * s);
    // The bar sits three margins right of centre: at scale 1 a row 800 wide puts it at 30 + 400 -
    // 75 = 355.
    progress.setBounds (3 * m + w / 2 - juce::roundToInt (75 * s), (h - barH) / 2, barW, barH);
    const int buttonW = juce::roundToInt (120 * s);
    button.setBounds (w - buttonW, 0, buttonW, h);
}

void MyStuffItem::paint (juce::Graphics& g)
{
    const double s = Scale();
    const int m = juce::roundToInt (10 * s), h = getHeight();
    g.fillAll (StoreLook::Tile());
    if (package == nullptr)
    {
        g.setColour (StoreLook::Title());
        g.setFont (StoreLook::MakeFont (StoreLook::LargeFontHeight(), true));
        const int x = icon.getRight() + 2 * m;
        g.drawText (nameText, x, 0, juce::jmax (0, getWidth() - x), h, juce::Justification::centredLeft, true);
        return;
    }
    g.setFont (StoreLook::MakeFont (StoreLook::MediumFontHeight(), false));
    g.setColour (StoreLook::Text());
    // The name starts at one margin and ends one margin before the bar; with the bar at 355 it is
    // 335 wide and ends at 345. The clamp stops a narrow row from giving a negative width.
    g.drawText (nameText, m, 0, juce::jmax (0, progress.getX() - 2 * m), h, juce::Justification::centredLeft, true);
    if (statusText.isNotEmpty())
    {
        const int x = progress.getRight() + m;
        g.drawText (statusText, x, 0, juce::jmax (0, button.getX() - m - x), h, juce::Justification::centredLeft, true);
    }
}

void MyStuffItem::mouseUp (const juce::MouseEvent& event)
{
    ScrollableItem::mouseUp (event);
    // A drag that scrolls the list must not count as a click. The position is converted to row
    // coordinates before it is compared with the button's bounds.
    if (WasDragged() || package == nullptr || ! button.isEnabled()
        || ! button.getBounds().contains (event.getEventRelativeTo (this).getPosition()))
        return;
    if (auto* page = findParentComponentOfClass<StoreMyStuffPage>())
        page->OnButtonClicked (*this);
}
