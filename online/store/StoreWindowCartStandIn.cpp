/*
 * Keeps the cart's rows as pointers to packages it does not own, in the order they were added, and
 * draws their names as a list. Rows are unique by package id. The inBundle flag on a package
 * decides whether its row goes away with a bundle and how far it is indented, so the caller must
 * have set it before these methods read it.
 */
#include "online/store/StoreWindowCartStandIn.h"

#include "online/store/StoreBundleList.h"
#include "online/store/StoreLook.h"
#include "online/store/StorePackage.h"

#include <algorithm>

StoreWindowCartStandIn::StoreWindowCartStandIn()
{
    setName ("StoreCartPage");
    setWantsKeyboardFocus (true);
}

void StoreWindowCartStandIn::AddItem (StorePackage& package)
{
    // Adding a package twice leaves one row, at its first place.
    if (! ContainsPackage (package.packageId))
        rows.push_back (&package);
    repaint();
}

void StoreWindowCartStandIn::RemoveItem (StorePackage& package)
{
    // The bundle is looked up only for a package that sells one; if it is not found, just the
    // package's own row goes.
    const auto bundle = package.bundleId > 0 ? StoreBundleList::FindStoreBundle (package.bundleId) : std::nullopt;
    rows.erase (std::remove_if (rows.begin(), rows.end(), [&] (StorePackage* row)
                                {
                                    // A member leaves with its bundle only while its flag is set:
                                    // a row that was added on its own stays, even if the bundle
                                    // contains it.
                                    return row == &package || (bundle && row->inBundle.load() && bundle->Contains (row->packageId));
                                }),
                rows.end());
    repaint();
}

bool StoreWindowCartStandIn::ContainsPackage (int packageId) const
{
    return std::any_of (rows.begin(), rows.end(), [packageId] (StorePackage* row) { return row->packageId == packageId; });
}

StorePackage* StoreWindowCartStandIn::GetRow (int index) const
{
    // An index outside the rows gives null.
    return juce::isPositiveAndBelow (index, (int) rows.size()) ? rows[(size_t) index] : nullptr;
}

std::vector<StorePackage*> StoreWindowCartStandIn::GetBundlesCoveredBy (int bundleId) const
{
    std::vector<StorePackage*> covered;
    const auto bundle = StoreBundleList::FindStoreBundle (bundleId);
    if (! bundle)
        return covered;
    // The given bundle is skipped, since it would trivially cover itself.
    for (auto* row : rows)
        if (row->bundleId > 0 && row->bundleId != bundleId && bundle->ContainsAllOf (row->bundleId))
            covered.push_back (row);
    return covered;
}

bool StoreWindowCartStandIn::HasBundleCovering (int bundleId) const
{
    // The reverse question to GetBundlesCoveredBy: here the bundle in the row is the larger one. A
    // row whose bundle is not found counts as covering nothing.
    for (auto* row : rows)
        if (row->bundleId > 0 && row->bundleId != bundleId)
            if (const auto bundle = StoreBundleList::FindStoreBundle (row->bundleId); bundle && bundle->ContainsAllOf (bundleId))
                return true;
    return false;
}

void StoreWindowCartStandIn::paint (juce::Graphics& g)
{
    g.fillAll (StoreLook::Background());
    g.setColour (StoreLook::Text());
    g.setFont (StoreLook::MakeFont (StoreLook::MediumFontHeight(), false));
    const int rowHeight = StoreLook::ButtonHeight();
    int y = StoreLook::Margin();
    for (auto* row : rows)
    {
        // Rows flagged as bundle members are indented by three gaps and the others by one, which
        // sets them off below their bundle.
        const int indent = row->inBundle.load() ? StoreLook::Gap() * 3 : StoreLook::Gap();
        g.drawText (row->packageName, indent, y, getWidth() - indent, rowHeight, juce::Justification::centredLeft, true);
        y += rowHeight;
    }
}
