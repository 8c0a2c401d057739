#pragma once

#include "online/store/StorePackage.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>

/** The store's catalogue and its download thread "Store Package Thread".

    The catalogue (packages, their files and the bundles' members) is read on the web-service
    thread into a new catalogue, which the message thread makes current in one step; readers take
    the current one under a shared lock, and the download thread keeps the one it works on alive
    until the package is done. The thread sleeps until woken, then downloads and installs the
    queued packages one at a time into the library (or the program's folder): only from trusted
    https addresses, only into those two folders, archives through the checked unpacker and
    installers only when their signature verifies. A stop ends a download within one block and
    wakes every wait. */
class StorePackageList : public juce::Thread
{
public:
    /** What the thread asks of the rest of the program; each has a default. */
    struct Environment
    {
        std::function<juce::File()> libraryRoot;          // the options' library root
        std::function<juce::File()> programFolder;        // the executable's folder
        std::function<juce::String()> serviceBase;         // the web service's base, for image paths
        std::function<int()> downloadMethod;               // the option download_content_method
        std::function<juce::int64 (const juce::File&)> freeSpace;
        std::function<void (int id, int value, const juce::String& text)> postStore; // the store window
        std::function<void (int id, int value, const juce::String& text)> postMain;  // the main window
        std::function<void (int percent)> taskbarProgress; // -1 indeterminate, -2 none
        std::function<bool()> serverExists;
        std::function<void()> reloadContent;               // the command server's content reload
        std::function<void()> reloadPresets;               // the internal presets
        std::function<void()> reloadCovers;                // the scheme's song covers (message thread)
        std::function<juce::String()> installerKey;        // the signing key (PEM)
        std::function<bool (const juce::File&)> startInstaller; // a verified installer, detached
    };

    struct Catalogue
    {
        std::vector<std::unique_ptr<StorePackageFile>> files;
        std::vector<std::unique_ptr<StorePackage>> packages;   // in the order received
        std::vector<StorePackage*> sorted;                     // by name
        std::map<int, std::vector<int>> bundles;               // BundleID -> member PackageIDs
    };

    /** Starts the thread and registers the catalogue readers with the web-service client. */
    explicit StorePackageList (Environment environment = {});
    ~StorePackageList() override;

    /** The program's list (not owned), or null. */
    static StorePackageList* GetInstance() noexcept;
    static void SetInstance (StorePackageList* list) noexcept;

    // Reading (web-service thread). Each does nothing when the reply lacks its table.
    void ReadStoreFiles (const juce::XmlElement& reply);
    void ReadStorePackages (const juce::XmlElement& reply);
    /** Images, package files, bundles, purchases and downloads; the new catalogue's swap (to
        run on the message thread), or null when the reply carried no new catalogue. */
    std::function<void()> ReadStorePackageTables (const juce::XmlElement& reply);
    /** Makes the read catalogue current (message thread); then refreshes and wakes. */
    void MakeReadCatalogueCurrent();

    // Queries, any thread.
    std::shared_ptr<const Catalogue> GetCatalogue() const;
    StorePackage* GetStorePackage (int index) const;
    StorePackage* GetSortedStorePackage (int index) const;
    int GetNumPackages() const;
    StorePackage* FindPackage (int packageId) const;
    StorePackage* FindStorePackageByBundle (int bundleId) const;
    int CountVisiblePackagesOfType (const juce::String& type) const;
    int CountOwnedPackagesOfType (const juce::String& type) const;
    int CountVisibleRewardPackages() const;
    std::pair<int, int> CountStorePackageImages() const;
    bool HasUndownloadedPurchases() const;
    juce::int64 GetDownloadSize (const StorePackage& package) const;
    juce::int64 GetInstalledSize (const StorePackage& package) const;
    /** The program's list's installed size, or the package's own files' without a list. */
    static juce::int64 InstalledSizeOf (const StorePackage& package);
    void RefreshInstalledState (StorePackage& package) const;
    void RefreshStorePackageStates() const;
    juce::String QueuePackagesFromIdList (const juce::String& ids);

    // Message thread: the queue; each tells the store window.
    void QueuePurchasedDownloads();
    void ClearQueuedDownloads();

    // The thread.
    void WakeStorePackageThread();
    void StopStorePackageThread();
    /** Message thread. Stops the thread (a download in flight ends as a stop ends it), empties the
        catalogue and the one being read, and starts the thread again: a new session in another
        language brings a new catalogue. */
    void RestartStorePackageThread();
    /** How often the thread has been started. */
    int GetNumThreadStarts() const noexcept { return threadStarts.load(); }
    bool IsBusy() const noexcept { return busy.load(); }
    bool IsContentReloading() const noexcept { return contentReloading.load(); }
    bool IsRunning() const noexcept { return running.load(); }
    StorePackage* NextPackageToDownload() const;
    bool DownloadPackage (StorePackage& package, bool reloadPresets);

    void run() override;

    juce::File GetLibraryRoot() const;
    juce::File GetDownloadFolder() const { return GetLibraryRoot().getChildFile ("DownloadTemp"); }
    juce::File GetLogFile() const { return GetLibraryRoot().getChildFile ("DownloadLog.txt"); }

    /** Blocks are copied this large; progress is posted once per block. */
    static constexpr int blockSize = 65536;
    /** The pause after an installer starts, which a stop ends. */
    static constexpr int installerPauseMs = 5000;

private:
    static void ReadPurchases (const Catalogue& catalogue, const juce::XmlElement& table, int downloadMethod);
    static void ReadDownloads (const Catalogue& catalogue, const juce::XmlElement& table);
    static StorePackage* Find (const Catalogue& catalogue, int packageId);
    static StorePackage* NextIn (const Catalogue& catalogue);
    juce::int64 SumSizes (const Catalogue& catalogue, const StorePackage& package, bool download, std::vector<int>& visited) const;
    static void RefreshIn (const Catalogue& catalogue, StorePackage& package);

    enum class FileOutcome { ok, failed };
    FileOutcome FetchFile (StorePackage& package, const StorePackageFile& file, juce::int64& packageReceived,
                           juce::int64 total);
    FileOutcome InstallFile (const StorePackageFile& file);
    juce::File DestinationFolder (const StorePackageFile& file) const;
    void Log (const StorePackage& package, const juce::String& line) const;
    void PostBoth (int id, int value, const juce::String& text = {}) const;
    bool Stopping() const { return ! running.load() || threadShouldExit(); }
    juce::String FillPlaceholders (const juce::String& url) const;

    Environment env;
    std::atomic<bool> running { true }, busy { false }, contentReloading { false };
    std::atomic<int> threadStarts { 0 };
    juce::WaitableEvent wakeEvent;   // auto-reset

    mutable std::shared_mutex catalogueLock;
    std::shared_ptr<Catalogue> current;     // written on the message thread only
    std::mutex readLock;                    // the catalogue being read
    std::shared_ptr<Catalogue> reading;

    JUCE_DECLARE_NON_COPYABLE (StorePackageList)
};
