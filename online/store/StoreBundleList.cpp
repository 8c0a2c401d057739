/*
 * Answers questions about bundles from the catalogue's table of package ids. FindStoreBundle takes
 * the current catalogue and resolves one row into raw package pointers, which the shared catalogue
 * pointer inside the bundle keeps valid. Containment and progress work on those members, while
 * UpdateOwnership goes the other way, from the bundle to the package that sells it.
 */
#include "online/store/StoreBundleList.h"

#include <algorithm>
#include <cmath>

// A null catalogue or an unknown id leaves the bundle without members. Members keep the order of
// the bundle's row.
StoreBundleList::StoreBundle::StoreBundle (int id, std::shared_ptr<const StorePackageList::Catalogue> source)
    : bundleId (id), catalogue (std::move (source))
{
    if (catalogue == nullptr)
        return;
    const auto row = catalogue->bundles.find (bundleId);
    if (row == catalogue->bundles.end())
        return;
    // Rows naming a package the catalogue does not hold are left out.
    for (const int packageId : row->second)
        for (const auto& package : catalogue->packages)
            if (package->packageId == packageId)
            {
                members.push_back (package.get());
                break;
            }
}

StorePackage* StoreBundleList::StoreBundle::GetPackage (int index) const
{
    return juce::isPositiveAndBelow (index, (int) members.size()) ? members[(size_t) index] : nullptr;
}

bool StoreBundleList::StoreBundle::Contains (int packageId) const
{
    return std::any_of (members.begin(), members.end(), [packageId] (const StorePackage* p) { return p->packageId == packageId; });
}

// Weights the members by download size. With sizes 100 and 300, the first installed and the second
// at 50 percent, 100 + 150 of 400 bytes are done, and 62.5 rounds to 63.
int BundleProgressPercent (const std::vector<StorePackage*>& members, const StorePackageList* list, int packageId, int percent)
{
    juce::int64 total = 0, done = 0;
    bool allInstalled = true;
    for (auto* member : members)
    {
        const juce::int64 size = list != nullptr ? list->GetDownloadSize (*member) : 0;
        total += size;
        // Tested before the installed flag, so a member that is downloaded again counts at its
        // current percent and not in full.
        if (member->packageId == packageId)
            done += size * percent / 100;
        else if (member->installed.load())
            done += size;
        allInstalled = allInstalled && member->installed.load();
    }
    // Without any bytes to weigh there is nothing to divide by, so the installed flags decide.
    if (total <= 0)
        return allInstalled ? 100 : 0;
    return (int) std::lround ((double) done * 100.0 / (double) total);
}

int StoreBundleList::StoreBundle::GetProgress (int packageId, int percent) const
{
    return BundleProgressPercent (members, StorePackageList::GetInstance(), packageId, percent);
}

bool StoreBundleList::StoreBundle::ContainsAllOf (int otherBundleId) const
{
    const auto other = FindStoreBundle (otherBundleId);
    if (! other)
        return false;
    // Stops at the first package that is not a member here: a bundle of 1, 2 and 3 contains one of
    // 1 and 2, but not the reverse.
    for (int i = 0; i < other->GetNumPackages(); ++i)
        if (! Contains (other->GetPackage (i)->packageId))
            return false;
    return true;
}

void StoreBundleList::StoreBundle::UpdateOwnership() const
{
    // The catalogue's state refresh of the selling package refreshes its members first and
    // derives the package's installed and purchased flags from them.
    auto* list = StorePackageList::GetInstance();
    if (list == nullptr || catalogue == nullptr)
        return;
    // Refreshes the first package that sells this bundle and stops; if none does, nothing changes.
    for (const auto& package : catalogue->packages)
        if (package->bundleId == bundleId)
        {
            list->RefreshInstalledState (*package);
            return;
        }
}

std::optional<StoreBundle> StoreBundleList::FindStoreBundle (int bundleId)
{
    auto* list = StorePackageList::GetInstance();
    if (list == nullptr)
        return std::nullopt;
    auto catalogue = list->GetCatalogue();
    if (catalogue == nullptr || catalogue->bundles.count (bundleId) == 0)
        return std::nullopt;
    return StoreBundle (bundleId, std::move (catalogue));
}

void StoreBundleList::UpdateBundleState (int bundleId)
{
    if (const auto bundle = FindStoreBundle (bundleId))
        bundle->UpdateOwnership();
}

void StoreBundleList::UpdateAllBundleStates()
{
    auto* list = StorePackageList::GetInstance();
    if (list == nullptr)
        return;
    // The local pointer keeps the table alive during the loop, although UpdateBundleState fetches
    // the catalogue anew for each id.
    if (const auto catalogue = list->GetCatalogue())
        for (const auto& row : catalogue->bundles)
            UpdateBundleState (row.first);
}

// Keeps the order of arrival. A repeated member would count twice in the size-weighted progress.
void StoreBundleList::AddMember (std::vector<int>& members, int packageId)
{
    if (std::find (members.begin(), members.end(), packageId) == members.end())
        members.push_back (packageId);
}
