#pragma once

#include "online/store/StoreItem.h"
#include "online/store/StoreLabel.h"
#include "ui/ScrollableCollection.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A store page of one kind of package: "Loops", "Sounds", "Bundles", "Features" or "Rewards".
    A title above a collection of tiles, one per visible package of the kind, in catalogue order
    (large tiles for bundles and features). Message thread. */
class StoreCategoryPage : public juce::Component
{
public:
    enum class Kind { loops, sounds, bundles, features, rewards };

    /** The title is the tab table's text for the page's name. */
    StoreCategoryPage (Kind kind, const juce::String& title);

    /** The price buttons of the package's tiles, or of every tile for null. */
    void RefreshPriceButtons (const StorePackage* package);
    /** Scrolls to the first tile whose package has the feature name and blinks it; an empty
        name does nothing. */
    void HighlightPackage (const juce::String& featureName);

    int GetNumItems() const { return collection.GetNumItems(); }
    StoreItem* GetItem (int index) const;
    juce::Label& GetTitle() noexcept { return title; }

    static juce::String GetPageName (Kind kind);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    Kind kind;
    StoreLabel title;
    ScrollableCollection collection { true };
};
