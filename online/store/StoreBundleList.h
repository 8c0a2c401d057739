#pragma once

#include "online/store/StorePackageList.h"

#include <memory>
#include <optional>
#include <vector>

/** The bundle table: which store packages each bundle holds, and the store's questions about
    bundles. The members are read with the catalogue (one session start's rows, each package
    once per bundle) and made current with it in one step; a bundle seen here keeps the
    catalogue it was read from alive, so its members stay valid. Message thread for the state
    changes; lookups any thread. */
/** A bundle's download percent from its members: the package downloading counts at its
    percent, installed members in full, the rest not at all; a bundle whose members have nothing
    to download is complete once every member is installed. */
int BundleProgressPercent (const std::vector<StorePackage*>& members, const StorePackageList* list, int packageId, int percent);

class StoreBundleList
{
public:
    class StoreBundle
    {
    public:
        StoreBundle (int bundleId, std::shared_ptr<const StorePackageList::Catalogue> catalogue);

        int GetBundleId() const noexcept { return bundleId; }
        int GetNumPackages() const noexcept { return (int) members.size(); }
        /** Null outside 0 to count - 1. */
        StorePackage* GetPackage (int index) const;
        bool Contains (int packageId) const;
        /** The bundle's download in percent while the given member is at the given percent:
            installed members count in full, the rest not at all. With nothing to download the
            bundle is at 100 when every member is installed, else 0. */
        int GetProgress (int packageId, int percent) const;
        /** False when no bundle has the other id; else whether every member of it is a member
            here (an empty other bundle: true). */
        bool ContainsAllOf (int otherBundleId) const;
        /** Refreshes the members from disk; the package that sells the bundle is installed when
            every member is, and becomes purchased when every member is. */
        void UpdateOwnership() const;

    private:
        int bundleId;
        std::shared_ptr<const StorePackageList::Catalogue> catalogue;
        std::vector<StorePackage*> members;
    };

    /** The bundle with that id in the program's catalogue, or nothing. */
    static std::optional<StoreBundle> FindStoreBundle (int bundleId);
    static void UpdateBundleState (int bundleId);
    static void UpdateAllBundleStates();

    /** Appends a bundle row's member unless the bundle lists it already. */
    static void AddMember (std::vector<int>& members, int packageId);
};

using StoreBundle = StoreBundleList::StoreBundle;
