/*
 * Builds the store's catalogue from service replies and keeps the state of its packages. Files,
 * packages and link tables are read in that order into reading, which readLock guards; the
 * function that the last step returns then makes the result current under catalogueLock and wakes
 * the download thread. GetCatalogue hands out a shared copy of current, so a swap does not pull a
 * catalogue away from whoever holds one. Ownership comes from the purchases and from paths on
 * disk, and the queued flag marks what NextIn may pick.
 */
#include "online/store/StorePackageList.h"

#include "app/AppState.h"
#include "app/CustomMessage.h"
#include "app/FileHelpers.h"
#include "app/OptionsData.h"
#include "app/ServiceSettings.h"
#include "app/XmlFileHelpers.h"
#include "app/SystemInfo.h"
#include "online/client/ClientServer.h"
#include "online/store/StoreBundleList.h"
#include "online/store/StoreTabList.h"
#include "online/client/ClientTargets.h"
#include "online/updater/UpdateOffer.h"
#include "platform/SystemQueries.h"
#include "server/ServerFacade.h"

#include <algorithm>

namespace
{
std::atomic<StorePackageList*> instance { nullptr };

/** The readers' way back to the list: cleared (under its lock) before the list goes, so a reader
    that the web-service thread still holds finds nothing. */
struct ReaderLink
{
    std::mutex lock;
    StorePackageList* list = nullptr;
    std::atomic<bool> closing { false };
};
std::shared_ptr<ReaderLink> readerLink;
std::mutex readerLinkLock;

void ForEachRow (const juce::XmlElement& reply, const char* table, const std::function<void (const juce::XmlElement&)>& f)
{
    if (auto* rows = reply.getChildByName (table))
        for (auto* row : rows->getChildIterator())
            f (*row);
}

// Fills only the hooks the caller left empty, so that the rest of the class can call them without
// a check.
StorePackageList::Environment WithDefaults (StorePackageList::Environment e)
{
    if (! e.libraryRoot)
        e.libraryRoot = []
        {
            // A relative or missing setting gives an empty File, which the class treats as having
            // no library.
            const auto root = GetOptions().library_root.Get();
            return juce::File::isAbsolutePath (root) ? juce::File (root) : juce::File();
        };
    if (! e.programFolder)
        e.programFolder = [] { return juce::File (GetApplicationDirectory()); };
    if (! e.serviceBase)
        e.serviceBase = []
        {
            auto* client = ClientServer::GetInstance();
            return client != nullptr ? client->GetServerUrl() : juce::String();
        };
    if (! e.downloadMethod)
        e.downloadMethod = [] { return GetOptions().download_content_method.load(); };
    if (! e.freeSpace)
        e.freeSpace = [] (const juce::File& f) { return SystemQueries::GetFreeDiskSpace (f); };
    if (! e.postStore)
        e.postStore = [] (int id, int value, const juce::String& text) { ClientTargets::Post (ClientTargets::Window::store, id, value, text); };
    if (! e.postMain)
        e.postMain = [] (int id, int value, const juce::String& text)
        {
            if (HasMainWindowMessageTarget())
                PostMainWindowMessage (id, value, text);
        };
    if (! e.taskbarProgress)
        e.taskbarProgress = [] (int) {};   // the desktop has no taskbar progress here
    if (! e.serverExists)
        e.serverExists = [] { return HasServerInstance(); };
    if (! e.reloadContent)
        e.reloadContent = [] { ReloadContent(); };
    if (! e.reloadPresets)
        e.reloadPresets = [] {};
    if (! e.reloadCovers)
        e.reloadCovers = [] {};
    if (! e.installerKey)
        e.installerKey = [] { return ServiceSettings::GetInstallerSigningKey(); };
    // Must come after installerKey is filled, because that function is copied here; the key itself
    // is asked for at each start.
    if (! e.startInstaller)
        e.startInstaller = [key = e.installerKey] (const juce::File& f) { return InstallerDownload::StartIfSigned (f, key()); };
    return e;
}
} // namespace

// Begins with an empty catalogue, so that GetCatalogue has one to return before the first reply.
StorePackageList::StorePackageList (Environment environment)
    : juce::Thread ("Store Package Thread"), env (WithDefaults (std::move (environment))), wakeEvent (false),
      current (std::make_shared<Catalogue>())
{
    auto link = std::make_shared<ReaderLink>();
    link->list = this;
    {
        const std::lock_guard<std::mutex> l (readerLinkLock);
        readerLink = link;
    }
    using R = ClientTargets::Reader;
    // Wraps a reader so that it runs under the link's lock and gives an empty function once the
    // list is gone. The lock is held for the whole reading, so the destructor waits for a reader
    // at work.
    const auto withList = [link] (auto f)
    {
        return [link, f] (const juce::XmlElement& reply) -> std::function<void()>
        {
            const std::lock_guard<std::mutex> l (link->lock);
            return link->list != nullptr ? f (*link->list, reply) : std::function<void()>();
        };
    };
    StoreTabList::RegisterReader();
    ClientTargets::SetReader (R::storeFiles, withList ([] (StorePackageList& list, const juce::XmlElement& reply)
                                                       { list.ReadStoreFiles (reply); return std::function<void()>(); }));
    ClientTargets::SetReader (R::storePackages, withList ([] (StorePackageList& list, const juce::XmlElement& reply)
                                                          { list.ReadStorePackages (reply); return std::function<void()>(); }));
    ClientTargets::SetReader (R::storePackageTables, withList ([link] (StorePackageList& list, const juce::XmlElement& reply)
    {
        auto swap = list.ReadStorePackageTables (reply);
        if (! swap)
            return std::function<void()>();
        // Runs after the reading, when the list may have gone, so the link is locked and checked a
        // second time before swap touches the list.
        return std::function<void()> ([link, swap]
        {
            const std::lock_guard<std::mutex> l (link->lock);
            if (link->list != nullptr)
                swap();
        });
    }));
    ++threadStarts;
    startThread();
}

// The link is cut first: taking its lock waits for a reader at work, and later ones find no list.
// Then the readers are removed, and the thread is stopped while the members it uses still exist.
StorePackageList::~StorePackageList()
{
    std::shared_ptr<ReaderLink> link;
    {
        const std::lock_guard<std::mutex> l (readerLinkLock);
        link = readerLink;
        readerLink.reset();
    }
    if (link != nullptr)
    {
        link->closing = true;
        const std::lock_guard<std::mutex> l (link->lock);
        link->list = nullptr;
    }
    using R = ClientTargets::Reader;
    for (auto r : { R::storeTabs, R::storeFiles, R::storePackages, R::storePackageTables })
        ClientTargets::SetReader (r, {});
    StopStorePackageThread();
    // Another list may have been set meanwhile, so only this one's own entry is cleared.
    if (instance.load() == this)
        instance = nullptr;
}

StorePackageList* StorePackageList::GetInstance() noexcept { return instance.load(); }
void StorePackageList::SetInstance (StorePackageList* list) noexcept { instance = list; }

juce::File StorePackageList::GetLibraryRoot() const
{
    return env.libraryRoot();
}

//==================================================================================================
// Reading.

void StorePackageList::ReadStoreFiles (const juce::XmlElement& reply)
{
    // A reply without the table leaves a catalogue being read untouched; one with it, even empty,
    // begins a new one.
    if (reply.getChildByName ("Store_Files") == nullptr)
        return;
    auto catalogue = std::make_shared<Catalogue>();
    ForEachRow (reply, "Store_Files", [&] (const juce::XmlElement& row) { catalogue->files.push_back (StorePackageFile::FromRow (row)); });
    const std::lock_guard<std::mutex> l (readLock);
    reading = std::move (catalogue);
}

void StorePackageList::ReadStorePackages (const juce::XmlElement& reply)
{
    if (reply.getChildByName ("Store_Packages") == nullptr || IsApplicationClosing())
        return;
    const std::lock_guard<std::mutex> l (readLock);
    if (reading == nullptr)
        reading = std::make_shared<Catalogue>();
    const auto root = GetLibraryRoot();
    const auto base = env.serviceBase();
    if (auto* rows = reply.getChildByName ("Store_Packages"))
        for (auto* row : rows->getChildIterator())
        {
            if (IsApplicationClosing())
                break;
            reading->packages.push_back (StorePackage::FromRow (*row, base, root));
        }
    // The sorted list only points into packages; the catalogue owns the objects, so both have to
    // live together.
    for (auto& p : reading->packages)
        reading->sorted.push_back (p.get());
    // The comparison is case-sensitive, so "Zebra" comes before "apple"; equal names keep the
    // order of the reply. NextIn downloads in this order within a type.
    std::stable_sort (reading->sorted.begin(), reading->sorted.end(),
                      [] (const StorePackage* a, const StorePackage* b) { return a->packageName.compare (b->packageName) < 0; });
}

// Works in one of two ways. With a newly read catalogue it adds images, links, purchases and
// downloads and returns the function that makes it current. Without one it applies the purchases
// to the current catalogue in place and returns an empty function, as nothing has to be swapped.
std::function<void()> StorePackageList::ReadStorePackageTables (const juce::XmlElement& reply)
{
    std::shared_ptr<Catalogue> read;
    {
        const std::lock_guard<std::mutex> l (readLock);
        // Files without packages make no catalogue.
        if (reading != nullptr && ! reading->packages.empty())
            read = reading;
        else if (reading != nullptr && reply.getChildByName ("Store_Packages") != nullptr)
            read = reading;
        // Taken out of reading, so the work on the new catalogue below needs no readLock.
        reading.reset();
    }
    const bool fresh = read != nullptr;
    if (! fresh)
        read = std::const_pointer_cast<Catalogue> (GetCatalogue());
    if (IsApplicationClosing())
        return {};

    if (fresh)
    {
        for (auto& p : read->packages)
        {
            if (IsApplicationClosing())
                return {};
            p->DownloadAndCreateImage ([] { return IsApplicationClosing(); });
        }
        // A row that names an unknown package or file is skipped. The package stores a plain
        // pointer; the catalogue owns the file.
        ForEachRow (reply, "Store_PackageFiles", [&] (const juce::XmlElement& row)
        {
            const int packageId = GetXmlChildText (&row, "PackageID").getIntValue();
            const int fileId = GetXmlChildText (&row, "FileID").getIntValue();
            auto* package = Find (*read, packageId);
            const auto file = std::find_if (read->files.begin(), read->files.end(), [fileId] (auto& f) { return f->fileId == fileId; });
            if (package != nullptr && file != read->files.end())
                package->files.push_back (file->get());
        });
        ForEachRow (reply, "Store_BundlePackages", [&] (const juce::XmlElement& row)
        {
            StoreBundleList::AddMember (read->bundles[GetXmlChildText (&row, "BundleID").getIntValue()],
                                        GetXmlChildText (&row, "PackageID").getIntValue());
        });
    }
    const auto* purchases = reply.getChildByName ("Store_PackagePurchases");
    if (purchases != nullptr)
        ReadPurchases (*read, *purchases, env.downloadMethod());
    if (fresh)
        if (auto* downloads = reply.getChildByName ("Store_PackageDownloads"))
            ReadDownloads (*read, *downloads);
    if (! fresh && purchases == nullptr)
        return {};
    // Has to follow ReadPurchases, which clears owned and installed; the check paths on disk can
    // set them again here.
    for (auto& p : read->packages)
        RefreshIn (*read, *p);

    if (! fresh)
    {
        WakeStorePackageThread();
        return {};
    }
    {
        // Put back so that MakeReadCatalogueCurrent finds it when the returned function runs.
        const std::lock_guard<std::mutex> l (readLock);
        reading = read;
    }
    return [this] { MakeReadCatalogueCurrent(); };
}

// Moves the finished catalogue into place; without one, as on a second call in a row, it does
// nothing. The old catalogue lives on while run() still holds it. The thread is woken after the
// swap, so that it looks at the new packages.
void StorePackageList::MakeReadCatalogueCurrent()
{
    std::shared_ptr<Catalogue> read;
    {
        const std::lock_guard<std::mutex> l (readLock);
        read = std::move (reading);
    }
    if (read == nullptr)
        return;
    {
        const std::unique_lock<std::shared_mutex> l (catalogueLock);
        current = std::move (read);
    }
    WakeStorePackageThread();
}

// Resets every package first, so one missing from the table is no longer owned. A purchased
// "Feature" is queued whatever the method, other types only with method 1: with method 0 a
// purchased "Loop" is owned but not queued.
void StorePackageList::ReadPurchases (const Catalogue& catalogue, const juce::XmlElement& table, int downloadMethod)
{
    for (auto& p : catalogue.packages)
    {
        p->owned = false;
        p->installed = false;
        p->pricePaid = 0.0;
        p->queued = false;
    }
    for (auto* row : table.getChildIterator())
        if (auto* p = Find (catalogue, GetXmlChildText (row, "PackageID").getIntValue()))
        {
            p->owned = true;
            p->pricePaid = GetXmlChildText (row, "PricePaid").getDoubleValue();
            if (p->packageType == "Feature" || downloadMethod == 1)
                p->queued = true;
        }
}

// The times are reset first, so a package without a row ends with NoTime.
void StorePackageList::ReadDownloads (const Catalogue& catalogue, const juce::XmlElement& table)
{
    for (auto& p : catalogue.packages)
        p->SetLastDownload (StorePackage::NoTime());
    for (auto* row : table.getChildIterator())
        if (auto* p = Find (catalogue, GetXmlChildText (row, "PackageID").getIntValue()))
            p->SetLastDownload (ParseDateTime (GetXmlChildText (row, "DownloadFinish")));
}

// Returns the first match or null. The catalogue owns the package, so the pointer is good only as
// long as the catalogue lives.
StorePackage* StorePackageList::Find (const Catalogue& catalogue, int packageId)
{
    for (auto& p : catalogue.packages)
        if (p->packageId == packageId)
            return p.get();
    return nullptr;
}

//==================================================================================================
// Queries.

std::shared_ptr<const StorePackageList::Catalogue> StorePackageList::GetCatalogue() const
{
    // The lock covers just the copying of the pointer; the copy then keeps the whole catalogue
    // alive for the caller.
    const std::shared_lock<std::shared_mutex> l (catalogueLock);
    return current;
}

// Gives null for an index out of range. The catalogue is let go on return, so the pointer depends
// on it staying current or being held elsewhere.
StorePackage* StorePackageList::GetStorePackage (int index) const
{
    const auto c = GetCatalogue();
    return juce::isPositiveAndBelow (index, (int) c->packages.size()) ? c->packages[(size_t) index].get() : nullptr;
}

StorePackage* StorePackageList::GetSortedStorePackage (int index) const
{
    const auto c = GetCatalogue();
    return juce::isPositiveAndBelow (index, (int) c->sorted.size()) ? c->sorted[(size_t) index] : nullptr;
}

int StorePackageList::GetNumPackages() const
{
    return (int) GetCatalogue()->packages.size();
}

StorePackage* StorePackageList::FindPackage (int packageId) const
{
    return Find (*GetCatalogue(), packageId);
}

StorePackage* StorePackageList::FindStorePackageByBundle (int bundleId) const
{
    for (auto& p : GetCatalogue()->packages)
        if (p->bundleId == bundleId)
            return p.get();
    return nullptr;
}

int StorePackageList::CountVisiblePackagesOfType (const juce::String& type) const
{
    const auto c = GetCatalogue();
    return (int) std::count_if (c->packages.begin(), c->packages.end(), [&] (auto& p) { return p->IsVisible() && p->packageType == type; });
}

int StorePackageList::CountOwnedPackagesOfType (const juce::String& type) const
{
    const auto c = GetCatalogue();
    return (int) std::count_if (c->packages.begin(), c->packages.end(), [&] (auto& p) { return p->owned.load() && p->packageType == type; });
}

int StorePackageList::CountVisibleRewardPackages() const
{
    const auto c = GetCatalogue();
    return (int) std::count_if (c->packages.begin(), c->packages.end(), [] (auto& p) { return p->IsVisible() && p->rewardPackage; });
}

std::pair<int, int> StorePackageList::CountStorePackageImages() const
{
    const auto c = GetCatalogue();
    const auto withImage = std::count_if (c->packages.begin(), c->packages.end(), [] (auto& p) { return p->HasImageFile(); });
    return { (int) c->packages.size(), (int) withImage };
}

bool StorePackageList::HasUndownloadedPurchases() const
{
    const auto c = GetCatalogue();
    return std::any_of (c->packages.begin(), c->packages.end(), [] (auto& p) { return p->owned.load() && ! p->installed.load(); });
}

// Adds the package's own files and, for a bundle, those of its members at any depth: own files of
// 10 bytes and members of 20 and 30 give 60. The visited list is shared by the whole recursion,
// which ends it when bundles name each other. Negative sizes count as 0.
juce::int64 StorePackageList::SumSizes (const Catalogue& catalogue, const StorePackage& package, bool download,
                                        std::vector<int>& visited) const
{
    juce::int64 total = 0;
    for (auto* f : package.files)
        total += juce::jmax ((juce::int64) 0, download ? f->downloadSize : f->fileSize);
    if (package.bundleId > 0)
    {
        // A bundle that names itself, directly or through another, is counted once.
        if (std::find (visited.begin(), visited.end(), package.bundleId) != visited.end())
            return total;
        visited.push_back (package.bundleId);
        const auto members = catalogue.bundles.find (package.bundleId);
        if (members != catalogue.bundles.end())
            for (int id : members->second)
                if (auto* member = Find (catalogue, id))
                    total += SumSizes (catalogue, *member, download, visited);
    }
    return total;
}

juce::int64 StorePackageList::GetDownloadSize (const StorePackage& package) const
{
    std::vector<int> visited;
    return SumSizes (*GetCatalogue(), package, true, visited);
}

juce::int64 StorePackageList::GetInstalledSize (const StorePackage& package) const
{
    std::vector<int> visited;
    return SumSizes (*GetCatalogue(), package, false, visited);
}

// Without a list there is no catalogue to look members up in, so a bundle then counts only its own
// files.
juce::int64 StorePackageList::InstalledSizeOf (const StorePackage& package)
{
    if (auto* list = GetInstance())
        return list->GetInstalledSize (package);
    juce::int64 total = 0;
    for (auto* f : package.files)
        total += juce::jmax ((juce::int64) 0, f->fileSize);
    return total;
}

// Derives owned and installed from the disk. A content path that exists sets both; an ownership
// path alone means owned but not yet installed; with neither, the flags stay as they were. A
// bundle is judged by its members instead.
void StorePackageList::RefreshIn (const Catalogue& catalogue, StorePackage& package)
{
    if (package.bundleId > 0)
    {
        const auto members = catalogue.bundles.find (package.bundleId);
        if (members == catalogue.bundles.end())
            return;
        // With member A installed and B not, the bundle is not installed. Owning all members makes
        // the bundle owned, but lacking one does not take away a bundle that is already owned.
        bool allInstalled = true, allOwned = true;
        for (int id : members->second)
            if (auto* member = Find (catalogue, id))
            {
                // A member that is itself a bundle is read but not refreshed, so bundles that name
                // each other cannot recurse without end.
                if (member->bundleId <= 0)
                    RefreshIn (catalogue, *member);
                allInstalled = allInstalled && member->installed.load();
                allOwned = allOwned && member->owned.load();
            }
        package.installed = allInstalled;
        package.owned = package.owned.load() || allOwned;
        return;
    }
    // There is no value to check against the disk, so owning the package is enough to call it
    // installed.
    if (package.contentCheckValue.isEmpty())
    {
        if (package.owned.load())
            package.installed = true;
    }
    else if (package.contentCheckPath != juce::File() && package.contentCheckPath.exists())
    {
        package.owned = true;
        package.installed = true;
    }
    else if (package.ownershipCheckPath != juce::File() && package.ownershipCheckPath.exists())
    {
        package.owned = true;
        package.installed = false;
    }
}

void StorePackageList::RefreshInstalledState (StorePackage& package) const
{
    RefreshIn (*GetCatalogue(), package);
}

void StorePackageList::RefreshStorePackageStates() const
{
    const auto c = GetCatalogue();
    // The order of the packages does not matter for bundles, since each refreshes its plain
    // members before judging them.
    for (auto& p : c->packages)
        RefreshIn (*c, *p);
}

// Takes ids such as "3,7" and returns the names of the packages found, joined by commas; unknown
// ids are skipped. The packages are only marked, and the thread is not woken here.
juce::String StorePackageList::QueuePackagesFromIdList (const juce::String& ids)
{
    juce::StringArray names;
    for (auto& id : juce::StringArray::fromTokens (ids, ",", {}))
        if (auto* p = FindPackage (id.getIntValue()))
        {
            names.add (p->packageName);
            p->queued = true;
            env.postStore (41, p->packageId, {});
        }
    return names.joinIntoString (", ");
}

void StorePackageList::QueuePurchasedDownloads()
{
    for (auto& p : GetCatalogue()->packages)
        if (p->owned.load() && ! p->installed.load())
            p->queued = true;
    // One message for all packages, with 0 in place of a package id.
    env.postStore (41, 0, {});
}

// A download already running goes on, as DownloadPackage does not look at the queued flag once it
// has started.
void StorePackageList::ClearQueuedDownloads()
{
    for (auto& p : GetCatalogue()->packages)
        p->queued = false;
    env.postStore (41, 0, {});
}
