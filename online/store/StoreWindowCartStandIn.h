#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class StorePackage;

/** The store window's Cart page until the cart with its checkout lands: the cart's rows (a
    bundle followed by its member rows) with the calls the window makes, and a plain list of the
    row names. Message thread. */
class StoreWindowCartStandIn : public juce::Component
{
public:
    StoreWindowCartStandIn();

    void AddItem (StorePackage& package);
    /** The package's row, and a bundle's member rows with it. */
    void RemoveItem (StorePackage& package);
    bool ContainsPackage (int packageId) const;
    int GetNumRows() const noexcept { return (int) rows.size(); }
    StorePackage* GetRow (int index) const;
    /** The bundles in the cart, other than the given one, whose members all belong to it. */
    std::vector<StorePackage*> GetBundlesCoveredBy (int bundleId) const;
    /** True when a bundle in the cart holds every member of the given bundle. */
    bool HasBundleCovering (int bundleId) const;
    void SetMode (int newMode) noexcept { mode = newMode; }
    int GetMode() const noexcept { return mode; }
    void RecalculateTotals() { repaint(); }

    void paint (juce::Graphics& g) override;

private:
    std::vector<StorePackage*> rows;
    int mode = 0;
};
