// The web service's store tables, as a session start hands them to the catalogue's readers:
// files, packages, their files, bundles, purchases, downloads, tabs and credits, then the swap
// the message thread makes and the queries the store pages ask of the result.

#include "tests/fuzz/FuzzTarget.h"

#include "app/XmlFileHelpers.h"
#include "online/account/StoreCredit.h"
#include "online/store/StoreBundleList.h"
#include "online/store/StorePackageList.h"
#include "online/store/StoreTabList.h"

namespace
{
StorePackageList& List()
{
    // One list for the process, its download thread stopped at once: a fuzzed purchase may
    // queue a package, which must never be fetched. Nothing it would tell reaches a window.
    static StorePackageList* list = []
    {
        StorePackageList::Environment e;
        e.libraryRoot = [] { return GetFuzzWorkFolder().getChildFile ("StoreLibrary"); };
        e.programFolder = [] { return GetFuzzWorkFolder().getChildFile ("Program"); };
        e.serviceBase = [] { return juce::String ("https://127.0.0.1:9"); };
        e.downloadMethod = [] { return 1; };
        e.freeSpace = [] (const juce::File&) { return (juce::int64) 1 << 40; };
        e.postStore = [] (int, int, const juce::String&) {};
        e.postMain = [] (int, int, const juce::String&) {};
        e.taskbarProgress = [] (int) {};
        e.serverExists = [] { return false; };
        e.reloadContent = [] {};
        e.reloadPresets = [] {};
        e.reloadCovers = [] {};
        e.installerKey = [] { return juce::String(); };
        e.startInstaller = [] (const juce::File&) { return false; };
        auto* made = new StorePackageList (e);
        made->StopStorePackageThread();
        StorePackageList::SetInstance (made);
        return made;
    }();
    return *list;
}
} // namespace

TINDERBOLT_FUZZ_TARGET (store_reply, "tests/fuzz/seeds/store/*.xml")
{
    auto& list = List();
    const auto reply = ParseWholeXmlText (FuzzInputText (data, size));
    if (reply == nullptr)
        return;

    list.ReadStoreFiles (*reply);
    list.ReadStorePackages (*reply);
    if (auto swap = list.ReadStorePackageTables (*reply))
        swap();
    if (auto swap = StoreTabList::ReadStoreTabs (*reply))
        swap();
    if (auto* credits = reply->getChildByName ("User_StoreCredits"))
        for (auto* row : credits->getChildIterator())
            (void) StoreCredit::FromXml (*row);

    StoreBundleList::UpdateAllBundleStates();
    list.RefreshStorePackageStates();
    (void) list.CountStorePackageImages();
    (void) list.HasUndownloadedPurchases();
    for (int i = 0; i < list.GetNumPackages(); ++i)
        if (auto* p = list.GetSortedStorePackage (i))
        {
            (void) list.GetDownloadSize (*p);
            (void) list.GetInstalledSize (*p);
            if (p->bundleId > 0)
                if (auto bundle = StoreBundleList::FindStoreBundle (p->bundleId))
                    (void) bundle->GetProgress (p->packageId, 50);
        }
    (void) StoreTabList::GetStoreTabDisplayName ("Loops");
    list.ClearQueuedDownloads();
}
