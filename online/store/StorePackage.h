#pragma once

#include "online/store/StorePackageFile.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <mutex>
#include <vector>

class StorePackageList;

/** One package of the store's catalogue. The catalogue's texts are written while it is read,
    before anything else sees the package; the per-user state is written from the web-service
    thread, the message thread and the download thread, so every flag is an atomic. */
class StorePackage
{
public:
    /** A row of the "Store_Packages" table. An ImageURL without "http" gets the service base in
        front; the image file is the URL's last segment under the library's "Skins/Store". */
    static std::unique_ptr<StorePackage> FromRow (const juce::XmlElement& row, const juce::String& serviceBase,
                                                  const juce::File& libraryRoot);

    /** "Loop" 1, "Sound" 2, "Bundle" 3, "Feature" 4, else 0. */
    int GetTypeCode() const;
    /** 0 unless on the home page; then 1 new, 2 deal, 3 free, else 0. */
    int GetRibbonKind() const;
    bool NeedsUpdate() const;
    bool HasImageFile() const;
    bool IsVisible() const;

    const StorePackageFile* GetFile (int index) const;
    int GetNumFiles() const { return (int) files.size(); }

    /** The cover image, empty until loaded. Any thread. */
    juce::Image GetImage() const;
    void SetImage (const juce::Image& image);

    /** Fetches the cover into the image file when it is missing (only from a trusted address,
        and kept only when it decodes), then loads it. True when a valid image was loaded.
        Web-service thread. */
    bool DownloadAndCreateImage (const std::function<bool()>& shouldAbort = {});

    // The catalogue, fixed once read.
    int packageId = 0, bundleId = 0;
    juce::String packageName, packageDescription, imageUrl;
    juce::File imageFile;   // no file when the URL does not end in a plain name
    double price = 0.0;
    bool rewardPackage = false;
    juce::String packageType, featureName;
    juce::String contentCheckValue, ownershipCheckValue;   // as received
    juce::File contentCheckPath, ownershipCheckPath;       // inside the library, or no file
    juce::String packagePreviewFileUrl;
    bool isNew = false, isDeal = false, onHomePage = false, rescanPlugins = false, reloadPluginPresets = false,
         enabled = false;
    int maximumBuildNumber = 0;
    juce::Time lastUpdated;
    std::vector<const StorePackageFile*> files;   // the records belong to the catalogue

    // The per-user state.
    std::atomic<bool> owned { false }, installed { false }, failed { false }, outOfSpace { false };
    std::atomic<bool> inCart { false }, inBundle { false }, queued { false }, downloading { false }, installing { false };
    std::atomic<int> percent { 0 };
    std::atomic<double> pricePaid { 0.0 };
    std::atomic<juce::int64> lastDownloadMs { 0 };

    juce::Time GetLastDownload() const { return juce::Time (lastDownloadMs.load()); }
    void SetLastDownload (juce::Time time) { lastDownloadMs = time.toMilliseconds(); }

    /** The build of the program: a package is shown only when its maximum build is above it. */
    static constexpr int programBuildNumber = 6114;
    /** The time of a download that never happened. */
    static juce::Time NoTime() { return juce::Time (2000, 0, 1, 0, 0, 0, 0, true); }

private:
    mutable std::mutex imageLock;
    juce::Image image;
};
