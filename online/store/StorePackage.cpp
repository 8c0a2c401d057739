/*
 * Turns a catalogue row into a package, answers questions about its type, ribbon, update and
 * visibility, and fetches its cover picture. FromRow fills the catalogue fields once, including
 * the image address and the local image file. DownloadAndCreateImage later uses those two: it
 * downloads when nothing exists at the file's path, then loads the picture from disk and publishes
 * it through SetImage. The image is guarded by a mutex, so other threads can call GetImage
 * meanwhile.
 */
#include "online/store/StorePackage.h"

#include "app/ContentAddresses.h"
#include "app/ImageFileHelpers.h"
#include "platform/Log.h"
#include "app/SystemInfo.h"
#include "app/XmlFileHelpers.h"
#include "online/client/ClientTargets.h"
#include "online/client/HttpExchange.h"
#include "online/store/StorePaths.h"
#include "platform/AtomicFileWriter.h"

namespace
{
/** A cover larger than this is not a cover. */
constexpr size_t maxImageBytes = (size_t) 16 << 20;

/** Collects a download in memory up to a cap; a write past it fails, which ends the transfer. */
class CappedMemoryStream : public juce::MemoryOutputStream
{
public:
    explicit CappedMemoryStream (size_t capBytes) : cap (capBytes) {}
    bool write (const void* data, size_t numBytes) override
    {
        // A total of exactly the cap is still accepted. A write that would pass it is refused
        // whole, and the bytes collected earlier stay in the stream.
        if (getDataSize() + numBytes > cap)
            return false;
        return juce::MemoryOutputStream::write (data, numBytes);
    }

private:
    size_t cap;
};
} // namespace

std::unique_ptr<StorePackage> StorePackage::FromRow (const juce::XmlElement& row, const juce::String& serviceBase,
                                                     const juce::File& libraryRoot)
{
    auto p = std::make_unique<StorePackage>();
    const auto text = [&row] (const char* name) { return GetXmlChildText (&row, name); };
    // Only a text whose integer value is 1 counts as set; "true" reads as 0 and so as false.
    const auto flag = [&text] (const char* name) { return text (name).getIntValue() == 1; };
    p->packageId = text ("PackageID").getIntValue();
    p->bundleId = text ("BundleID").getIntValue();
    p->packageName = text ("PackageName");
    p->packageDescription = text ("PackageDescription");
    p->imageUrl = text ("ImageURL");
    if (p->imageUrl.isNotEmpty() && ! p->imageUrl.startsWith ("http"))
        p->imageUrl = serviceBase.trimCharactersAtEnd ("/") + p->imageUrl;
    // Without a usable name or a library folder imageFile stays empty, and DownloadAndCreateImage
    // then gives up at once.
    const auto imageName = StorePaths::LastSegmentName (p->imageUrl);
    if (imageName.isNotEmpty() && libraryRoot != juce::File())
        p->imageFile = libraryRoot.getChildFile ("Skins/Store").getChildFile (imageName);
    p->price = text ("Price").getDoubleValue();
    p->rewardPackage = flag ("RewardPackage");
    p->packageType = text ("PackageType");
    p->featureName = text ("FeatureName");
    p->contentCheckValue = text ("ContentCheckPath");
    p->ownershipCheckValue = text ("OwnershipCheckPath");
    // A check path that would leave the library names nothing, so it reads as absent.
    if (p->contentCheckValue.isNotEmpty())
        p->contentCheckPath = StorePaths::ChildInside (libraryRoot, p->contentCheckValue);
    if (p->ownershipCheckValue.isNotEmpty())
        p->ownershipCheckPath = StorePaths::ChildInside (libraryRoot, p->ownershipCheckValue);
    p->packagePreviewFileUrl = text ("PackagePreviewFileURL");
    p->isNew = flag ("IsNew");
    p->isDeal = flag ("IsDeal");
    p->onHomePage = flag ("OnHomePage");
    p->rescanPlugins = flag ("RescanPlugins");
    p->reloadPluginPresets = flag ("ReloadPluginPresets");
    p->enabled = flag ("Enabled");
    p->maximumBuildNumber = text ("MaximumBuildNumber").getIntValue();
    // Starts at the fixed time in 2000, so a package updated after that counts as needing an
    // update until a real download time is set.
    p->SetLastDownload (NoTime());
    p->lastUpdated = ParseDateTime (text ("LastUpdated"));
    return p;
}

int StorePackage::GetTypeCode() const
{
    if (packageType == "Loop") return 1;
    if (packageType == "Sound") return 2;
    if (packageType == "Bundle") return 3;
    if (packageType == "Feature") return 4;
    return 0;
}

// The first match wins: a new package on the home page at price 0 gets 1, not 3.
int StorePackage::GetRibbonKind() const
{
    if (! onHomePage)
        return 0;
    if (isNew)
        return 1;
    if (isDeal)
        return 2;
    return price <= 0.0 ? 3 : 0;
}

bool StorePackage::NeedsUpdate() const
{
    // Equal times do not count as an update.
    return lastUpdated > GetLastDownload();
}

bool StorePackage::HasImageFile() const
{
    return imageFile != juce::File() && imageFile.existsAsFile();
}

bool StorePackage::IsVisible() const
{
    // The comparison is strict: with the program at build 6114, a maximum of 6114 hides the
    // package and 6115 shows it.
    return enabled && maximumBuildNumber > programBuildNumber;
}

const StorePackageFile* StorePackage::GetFile (int index) const
{
    // Null for a negative index or one past the end.
    return juce::isPositiveAndBelow (index, (int) files.size()) ? files[(size_t) index] : nullptr;
}

juce::Image StorePackage::GetImage() const
{
    // The lock covers copying the handle. A juce::Image shares its pixels with its copies, so
    // callers should not draw into the result.
    const std::lock_guard<std::mutex> l (imageLock);
    return image;
}

void StorePackage::SetImage (const juce::Image& newImage)
{
    const std::lock_guard<std::mutex> l (imageLock);
    image = newImage;
}

bool StorePackage::DownloadAndCreateImage (const std::function<bool()>& shouldAbort)
{
    if (imageFile == juce::File())
        return false;
    // Anything already at this path prevents a download; whether it is a usable file is tested
    // further down.
    if (! imageFile.exists())
    {
        imageFile.getParentDirectory().createDirectory();
        if (IsTrustedContentUrl (imageUrl))
        {
            CappedMemoryStream bytes (maxImageBytes);
            HttpExchange::Options options;
            options.shouldAbort = shouldAbort;
            // A redirect target has to pass the same address test as the first URL, or the
            // redirect is not followed.
            options.acceptRedirect = [] (const juce::String& next) { return IsTrustedContentUrl (next); };
            const auto result = HttpExchange::Get (imageUrl, bytes, options);
            if (bytes.getDataSize() > 0)
                ClientTargets::Post (ClientTargets::Window::storeUpdating, 33, 0);
            // Only a complete reply that decodes is kept: a broken cover leaves no file.
            if (result.transferred && result.status == 200 && bytes.getDataSize() > 0
                && DecodeImageData (bytes.getData(), bytes.getDataSize()).isValid())
                WriteFileAtomically (imageFile, bytes.getData(), bytes.getDataSize());
        }
    }
    // Tested again here because the download may have been refused, failed or aborted. A link is
    // not followed to a picture elsewhere.
    if (! imageFile.existsAsFile() || StorePaths::IsLink (imageFile))
        return false;
    const auto loaded = LoadImageFile (imageFile);
    // On failure the image held before stays in place, since SetImage is reached only with a valid
    // picture.
    if (! loaded.isValid())
    {
        LogLine ("StorePackage::DownloadAndCreateImage() failed to load: " + imageFile.getFullPathName());
        return false;
    }
    SetImage (loaded);
    return true;
}
