#pragma once

#include <juce_core/juce_core.h>

class StorePackage;

/** What the store's pages and items ask of the store window: its cart and its page choice.
    The window registers itself while it is open; without one the requests do nothing.
    Message thread. */
class StoreCartTarget
{
public:
    virtual ~StoreCartTarget() = default;
    virtual void AddToCart (StorePackage& package) = 0;
    virtual void RemoveFromCart (StorePackage& package) = 0;
    virtual bool IsBundleInCart (int bundleId) const = 0;
    virtual void ShowPageByName (const juce::String& page) = 0;

    static StoreCartTarget* GetCurrent() noexcept;
    static void SetCurrent (StoreCartTarget* target) noexcept;
};
