#pragma once

#include "online/store/StoreItem.h"
#include "ui/ScrollableCollection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The store's first page: the store banner above one centred row of home tiles, one per
    visible package marked for the home page. A press on the banner opens its address (http or
    https only) after recording the click, or else opens its store page. Message thread. */
class StoreHomePage : public juce::Component
{
public:
    /** The store banner that shows now. */
    struct Banner
    {
        int bannerId = 0;
        juce::Image image;
        juce::String targetUrl, targetPage;
    };
    using BannerSource = std::function<Banner()>;

    explicit StoreHomePage (BannerSource currentBanner);

    void RefreshPriceButtons (const StorePackage* package);
    void RefreshRibbons();
    /** While showing: the banner is read again and the page laid out. */
    void RefreshBanner();

    int GetNumItems() const { return collection.GetNumItems(); }
    StoreItem* GetItem (int index) const;
    juce::ImageComponent& GetBannerComponent() noexcept { return banner; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    BannerSource source;
    Banner current;
    juce::ImageComponent banner { "banner" };
    ScrollableCollection collection { true };
};
