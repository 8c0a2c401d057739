/*
 * Shows a banner above a collection of tiles that the constructor fills from the package list. The
 * banner record lives in current, which resized reads for the image's shape and mouseDown for the
 * target, so picture and target change together. RefreshBanner replaces that record, while the
 * price and ribbon refreshes walk the existing tiles without adding or removing one.
 */
#include "online/store/StoreHomePage.h"

#include "online/client/ClientServer.h"
#include "online/store/StoreBannerLink.h"
#include "online/store/StoreCartTarget.h"
#include "online/store/StoreLook.h"
#include "online/store/StorePackageList.h"
#include "platform/Threading.h"

StoreHomePage::StoreHomePage (BannerSource currentBanner) : source (std::move (currentBanner))
{
    setName ("StoreHomePage");
    // Being opaque obliges paint to cover the whole area, which its fillAll does.
    setOpaque (true);
    // Without a source, current keeps its defaults: no image and no targets, so the banner takes
    // no space.
    if (source)
        current = source();
    banner.setImage (current.image, juce::RectanglePlacement::stretchToFit);
    // The image component receives the presses, so the page listens to it to get them in its own
    // mouseDown.
    banner.addMouseListener (this, false);
    addAndMakeVisible (banner);

    const auto& m = StoreLook::Metrics();
    collection.SetItemWidth (m.storeTileWidth, true);
    collection.SetItemHeight (m.storeTileHeight);
    collection.SetCentreSingleRow (true);
    collection.SetFillColour (StoreLook::Background());
    addAndMakeVisible (collection);
    // Tiles hold a reference to their package, not a copy, so the packages must outlive this page.
    if (auto* list = StorePackageList::GetInstance())
        for (int i = 0; i < list->GetNumPackages(); ++i)
            if (auto* p = list->GetStorePackage (i); p != nullptr && p->IsVisible() && p->onHomePage)
                collection.AddItem (new StoreItem (*p, 1, p->GetRibbonKind()), false);
    collection.UpdateLayout();
}

StoreItem* StoreHomePage::GetItem (int index) const
{
    return dynamic_cast<StoreItem*> (collection.GetItem (index));
}

void StoreHomePage::RefreshPriceButtons (const StorePackage* package)
{
    TB_ASSERT_MESSAGE_THREAD;
    // A null package refreshes every tile; otherwise the match is by address, not by id.
    for (int i = 0; i < GetNumItems(); ++i)
        if (auto* item = GetItem (i); item != nullptr && (package == nullptr || &item->GetPackage() == package))
            item->RefreshPriceButton();
}

void StoreHomePage::RefreshRibbons()
{
    for (int i = 0; i < GetNumItems(); ++i)
        if (auto* item = GetItem (i))
            item->RefreshRibbon();
}

void StoreHomePage::RefreshBanner()
{
    if (! isShowing() || ! source)
        return;
    current = source();
    banner.setImage (current.image, juce::RectanglePlacement::stretchToFit);
    // Called directly because a new image can have another shape while the page's bounds, and so
    // JUCE's own layout call, stay unchanged.
    resized();
}

void StoreHomePage::paint (juce::Graphics& g)
{
    g.fillAll (StoreLook::Background());
}

void StoreHomePage::resized()
{
    const int m = StoreLook::Margin(), g = StoreLook::Gap();
    int bannerBottom = m;
    if (current.image.isValid() && current.image.getHeight() > 0)
    {
        const double aspect = (double) current.image.getWidth() / (double) current.image.getHeight();
        // The banner takes 40 percent of the height unless that makes it too wide. With a page of
        // 800 by 500, a margin of 4 and a 4:1 image, 200 high would need 800 across, so it becomes
        // 792 by 198.
        int height = (int) (0.4 * getHeight());
        int width = (int) (height * aspect);
        const int maxWidth = getWidth() - 2 * m;
        if (width > maxWidth)
        {
            width = juce::jmax (0, maxWidth);
            height = (int) (width / aspect);
        }
        banner.setBounds ((getWidth() - width) / 2, m, width, height);
        bannerBottom = banner.getBottom();
    }
    else
    {
        banner.setBounds (0, m, 0, 0);
    }
    const int top = bannerBottom + g;
    collection.setBounds (0, top, getWidth(), juce::jmax (0, getHeight() - top));
}

void StoreHomePage::mouseDown (const juce::MouseEvent& event)
{
    // Presses on the page itself arrive here too and are ignored.
    if (event.eventComponent != &banner)
        return;
    // An address takes precedence over a page: if it may not be opened, the press does nothing and
    // targetPage is not tried.
    if (current.targetUrl.isNotEmpty())
    {
        // Only an address the browser may open is recorded and opened.
        if (StoreBannerLink::IsOpenable (current.targetUrl))
        {
            if (auto* client = ClientServer::GetInstance())
                client->QueueRequest (7, juce::String (current.bannerId));
            StoreBannerLink::Open (current.targetUrl);
        }
    }
    else if (current.targetPage.isNotEmpty())
    {
        if (auto* cart = StoreCartTarget::GetCurrent())
            cart->ShowPageByName (current.targetPage);
    }
}
