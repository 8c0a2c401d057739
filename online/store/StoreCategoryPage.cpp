/*
 * Builds a page of tiles for one package kind by filtering the catalogue once, in the constructor.
 * Shows decides which packages get a tile, and IsLarge picks the tile size. Later calls work on
 * the tiles that already exist: they refresh price buttons, or scroll to one tile and blink it,
 * without filtering again.
 */
#include "online/store/StoreCategoryPage.h"

#include "online/store/StoreLook.h"
#include "online/store/StorePackageList.h"
#include "platform/Threading.h"

namespace
{
// Rewards are chosen by a flag and not by type, so a visible reward package of type "Loop" gets a
// tile on both the Loops and the Rewards page.
bool Shows (StoreCategoryPage::Kind kind, const StorePackage& p)
{
    if (! p.IsVisible())
        return false;
    switch (kind)
    {
        case StoreCategoryPage::Kind::loops: return p.packageType == "Loop";
        case StoreCategoryPage::Kind::sounds: return p.packageType == "Sound";
        case StoreCategoryPage::Kind::bundles: return p.packageType == "Bundle";
        case StoreCategoryPage::Kind::features: return p.packageType == "Feature";
        case StoreCategoryPage::Kind::rewards: return p.rewardPackage;
    }
    return false;
}

bool IsLarge (StoreCategoryPage::Kind kind)
{
    return kind == StoreCategoryPage::Kind::bundles || kind == StoreCategoryPage::Kind::features;
}
} // namespace

juce::String StoreCategoryPage::GetPageName (Kind kind)
{
    switch (kind)
    {
        case Kind::loops: return "Loops";
        case Kind::sounds: return "Sounds";
        case Kind::bundles: return "Bundles";
        case Kind::features: return "Features";
        case Kind::rewards: return "Rewards";
    }
    return {};
}

StoreCategoryPage::StoreCategoryPage (Kind pageKind, const juce::String& titleText) : kind (pageKind)
{
    setName ("Store" + GetPageName (kind) + "Page");
    setOpaque (true);
    title.setText (titleText, juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    title.setFont (StoreLook::MakeFont (StoreLook::LargeFontHeight(), true));
    title.setColour (juce::Label::textColourId, StoreLook::Title());
    title.setColour (juce::Label::backgroundColourId, StoreLook::Tile());
    addAndMakeVisible (title);

    const auto& m = StoreLook::Metrics();
    const bool large = IsLarge (kind);
    collection.SetItemWidth (large ? m.largeStoreTileWidth : m.storeTileWidth, true);
    collection.SetItemHeight (large ? m.largeStoreTileHeight : m.storeTileHeight);
    collection.SetFillColour (StoreLook::Background());
    addAndMakeVisible (collection);
    // Without a catalogue instance the page stays empty.
    if (auto* list = StorePackageList::GetInstance())
        for (int i = 0; i < list->GetNumPackages(); ++i)
            if (auto* p = list->GetStorePackage (i); p != nullptr && Shows (kind, *p))
                collection.AddItem (new StoreItem (*p, large ? 2 : 0, 0), false);
    collection.UpdateLayout();
}

StoreItem* StoreCategoryPage::GetItem (int index) const
{
    // The cast gives null for an entry that is no StoreItem, so the callers here test the result
    // before use.
    return dynamic_cast<StoreItem*> (collection.GetItem (index));
}

// Tiles are matched by the package's address: an equal copy of a package would match none of them.
void StoreCategoryPage::RefreshPriceButtons (const StorePackage* package)
{
    TB_ASSERT_MESSAGE_THREAD;
    for (int i = 0; i < GetNumItems(); ++i)
        if (auto* item = GetItem (i); item != nullptr && (package == nullptr || &item->GetPackage() == package))
            item->RefreshPriceButton();
}

void StoreCategoryPage::HighlightPackage (const juce::String& featureName)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Without this test an empty name would match the first tile whose package has no feature
    // name.
    if (featureName.isEmpty())
        return;
    for (int i = 0; i < GetNumItems(); ++i)
        if (auto* item = GetItem (i); item != nullptr && item->GetPackage().featureName == featureName)
        {
            // Bundles use a fixed speed; the other kinds scale theirs, so a scale of 1.5 gives 75.
            const auto speed = kind == Kind::bundles ? 160 : juce::roundToInt (50 * StoreLook::Metrics().scale);
            collection.ScrollItemIntoView (i, speed);
            item->StartBlink();
            return;
        }
}

void StoreCategoryPage::paint (juce::Graphics& g)
{
    g.fillAll (StoreLook::Background());
}

void StoreCategoryPage::resized()
{
    const int bw = StoreLook::ButtonWidth(), bh = StoreLook::ButtonHeight();
    // Leaves one button width free at the right edge; jmax keeps the width from going negative
    // while the page is narrower than that.
    title.setBounds (0, 0, juce::jmax (0, getWidth() - bw), 2 * bh);
    collection.setBounds (0, 2 * bh, getWidth(), juce::jmax (0, getHeight() - 2 * bh));
}
