/*
 * Keeps six sets of web banners, each a list that rotates on a timer, with a fallback picture and
 * texts for when it is empty. CreateHomeBannerSets installs one reader per reply table, which
 * parses rows into the set's incoming list, and a final reader that fetches the pictures through a
 * disk cache and then hands the finished lists to SetBanners. So ReadBanners has to come before
 * LoadImages, and the list being shown changes only in SetBanners, on the message thread. The sets
 * are held by shared pointers under one lock, so a reader can go on using a set that was just
 * deleted.
 */
#include "home/screen/HomeScreenBanners.h"

#include "app/AppState.h"
#include "app/ContentAddresses.h"
#include "app/CustomMessage.h"
#include "app/ImageFileHelpers.h"
#include "app/OptionsData.h"
#include "app/WindowScheme.h"
#include "app/XmlFileHelpers.h"
#include "online/client/ClientServer.h"
#include "online/client/ClientTargets.h"
#include "online/client/HttpExchange.h"
#include "platform/Threading.h"

#include <array>
#include <mutex>

namespace
{
bool ShuttingDown() { return IsApplicationClosing(); }

juce::String Text (const juce::XmlElement* row, const char* name) { return GetXmlChildText (row, name).trim(); }

// A hostile display time would spin the rotation; one second is the shortest a banner stays.
int DisplayMilliseconds (const HomeBanner& banner) { return juce::jmax (1, banner.displayTime) * 1000; }
} // namespace

HomeScreenBanners::HomeScreenBanners (juce::Image fallback, const juce::String& text, const juce::String& title,
                                      const juce::String& selectText, bool isActive, int number)
    : fallbackImage (std::move (fallback)), fallbackText (text), fallbackTitle (title), fallbackSelectText (selectText),
      active (isActive), setNumber (number)
{
}

HomeScreenBanners::~HomeScreenBanners()
{
    stopTimer();
}

// Empty unless the library root is an absolute path. ReadBanners then gives its banners no cache
// file, and DownloadAndCreateImage turns them down, so nothing is written relative to the working
// directory.
juce::File HomeScreenBanners::GetCacheFolder()
{
    const auto root = GetOptions().library_root.Get().replaceCharacter ('\\', '/');
    if (! juce::File::isAbsolutePath (root))
        return {};
    return juce::File (root).getChildFile ("Skins").getChildFile ("Banners");
}

juce::String HomeScreenBanners::CacheFileName (const juce::String& imageUrl)
{
    // Takes the part after the last slash: an address ending in /art/sale.png gives sale.png, and
    // one ending in a slash gives an empty name, which is refused. A query such as sale.png?v=2 is
    // refused too, because the question mark is not legal in a file name.
    const int slash = imageUrl.lastIndexOfChar ('/');
    const auto name = slash > 0 ? imageUrl.substring (slash + 1) : imageUrl;
    // The name comes from the web: it must name a file of the cache folder and nothing else (the
    // framework takes a name that starts with "~" for a home folder).
    if (name.isEmpty() || name == "." || name == ".." || name.startsWithChar ('~') || juce::File::createLegalFileName (name) != name)
        return {};
    return name;
}

bool HomeScreenBanners::ReadBanners (const juce::XmlElement* reply, const juce::String& tableName)
{
    incoming.clear();
    const auto* table = reply != nullptr ? reply->getChildByName (tableName) : nullptr;
    if (table == nullptr)
        return true;
    const auto folder = GetCacheFolder();
    for (const auto* row : table->getChildIterator())
    {
        if (ShuttingDown())
            break;
        HomeBanner banner;
        banner.bannerId = Text (row, "BannerID").getIntValue();
        banner.imageUrl = Text (row, "ImageURL");
        banner.targetUrl = Text (row, "TargetURL");
        banner.storeTargetPage = Text (row, "StoreTargetPage");
        banner.displayTime = Text (row, "DisplayTime").getIntValue();
        banner.imageBytes = Text (row, "ImageBytes").getIntValue();
        banner.bannerText = Text (row, "BannerText");
        banner.bannerTitle = Text (row, "BannerTitle");
        banner.selectText = Text (row, "SelectText");
        const auto name = CacheFileName (banner.imageUrl);
        if (folder != juce::File() && name.isNotEmpty())
            banner.cacheFile = folder.getChildFile (name);
        incoming.push_back (std::move (banner));
    }
    return true;
}

// Runs from the end so that erasing a failed banner does not shift those still to be visited. With
// A, B, C and a failing B, C is loaded at 2, B is erased at 1, and A is still at 0. After a full
// run each remaining banner has a decoded picture.
int HomeScreenBanners::LoadImages()
{
    if (! incoming.empty() && ! ShuttingDown())
        for (int i = (int) incoming.size(); --i >= 0;)
        {
            auto copy = incoming[(size_t) i];
            if (DownloadAndCreateImage (copy))
                incoming[(size_t) i] = std::move (copy);
            else
                incoming.erase (incoming.begin() + i);
        }
    return (int) incoming.size();
}

namespace
{
/** Fetches the image into the cache file through a temporary file of the cache folder, which
    becomes the cache file only when the whole announced size arrived. */
void Download (const HomeBanner& banner)
{
    const auto cache = banner.cacheFile;
    cache.getParentDirectory().createDirectory();
    if (! IsTrustedContentUrl (banner.imageUrl))
        return;

    const auto part = cache.getSiblingFile (cache.getFileName() + ".download");
    part.deleteFile();
    bool complete = false;
    {
        // The stream lives in its own block so that the file is closed before it is moved; Windows
        // does not let a file opened this way be renamed.
        juce::FileOutputStream out (part, 65536);
        if (out.openedOk())
        {
            HttpExchange::Options options;
            options.shouldAbort = [] { return ShuttingDown(); };
            const auto result = HttpExchange::Get (banner.imageUrl, out, options);
            // Flushing first brings out write errors still hidden behind the 64 KB buffer, such as
            // a full disk, before the status is tested.
            out.flush();
            complete = result.transferred && result.status == 200 && ! out.getStatus().failed()
                       && out.getPosition() == (juce::int64) banner.imageBytes;
        }
    }
    if (complete && part.moveFileTo (cache))
        ClientTargets::Post (ClientTargets::Window::storeUpdating, (int) MessageId::PackageDownloading, 0);
    else
        part.deleteFile();
}
} // namespace

// Returns true with a decoded picture in the banner. At most one download is made per call: either
// the file was missing and is fetched before the first decode, or it was there but unreadable and
// is fetched after it. A file that fails to decode is deleted, so that it does not count as cached
// next time.
bool HomeScreenBanners::DownloadAndCreateImage (HomeBanner& banner)
{
    const auto cache = banner.cacheFile;
    // The folder is computed again here, so a banner read before the library root changed is
    // dropped instead of being written to the old place.
    if (cache == juce::File() || ! cache.isAChildOf (GetCacheFolder()))
        return false;

    const auto decode = [&] {
        if (! cache.existsAsFile())
            return false;
        banner.image = LoadImageFile (cache);
        if (banner.image.isValid())
            return true;
        DBG ("TINDERBOLT : HomeScreenBanners::DownloadAndCreateImage failed to load: " + cache.getFullPathName());
        cache.deleteFile();
        return false;
    };

    const bool cached = cache.existsAsFile();
    if (! cached)
        Download (banner);
    if (decode())
        return true;
    // A cached file that did not decode (cut short, damaged) is fetched once more.
    if (! cached || ShuttingDown())
        return false;
    Download (banner);
    return decode();
}

// An empty list sets the index to -1, so the getters fall back. An inactive set takes the list but
// starts no timer; SetActive does that later.
void HomeScreenBanners::SetBanners (std::vector<HomeBanner> newBanners)
{
    TB_ASSERT_MESSAGE_THREAD;
    stopTimer();
    banners = std::move (newBanners);
    currentIndex = banners.empty() ? -1 : 0;
    if (active && ! banners.empty())
        StartRotation();
}

// Switching on starts again at the first banner. Switching off only stops the timer, so the
// getters keep returning the banner that was current.
void HomeScreenBanners::SetActive (bool flag)
{
    TB_ASSERT_MESSAGE_THREAD;
    active = flag;
    if (! flag)
    {
        stopTimer();
        return;
    }
    currentIndex = 0;
    if (! banners.empty())
        StartRotation();
}

// Needs a valid currentIndex, as it reads that banner's display time. The timer is set anew for
// each banner because the times may differ: 5 gives 5000 ms, 0 or less gives 1000 ms.
void HomeScreenBanners::StartRotation()
{
    startTimer (DisplayMilliseconds (banners[(size_t) currentIndex]));
    SendChangeNotice();
}

void HomeScreenBanners::timerCallback()
{
    stopTimer();
    if (banners.empty())
        return;
    // Wraps round: with three banners the index goes 0, 1, 2, 0. A single banner stays at 0 but
    // still sends a notice each time.
    currentIndex = currentIndex + 1 >= (int) banners.size() ? 0 : currentIndex + 1;
    StartRotation();
}

// The set number is 1 to 3 for the button sets, while the general, home screen and store sets all
// send 0, so the number alone does not tell those three apart.
void HomeScreenBanners::SendChangeNotice()
{
    if (targetComponent != nullptr)
        PostCustomMessage (targetComponent, (int) MessageId::BannerChanged, setNumber, {});
    else if (HasMainWindowMessageTarget())
        PostMainWindowMessage ((int) MessageId::BannerChanged, setNumber, {});
}

// Null for -1 and also for index 0 in an empty list, which SetActive can leave behind. The pointer
// goes into the banner list, so it must not be kept across SetBanners.
const HomeBanner* HomeScreenBanners::GetCurrentBanner() const
{
    return juce::isPositiveAndBelow (currentIndex, (int) banners.size()) ? &banners[(size_t) currentIndex] : nullptr;
}

juce::Image HomeScreenBanners::GetCurrentImage() const
{
    const auto* b = GetCurrentBanner();
    return b != nullptr ? b->image : fallbackImage;
}

juce::String HomeScreenBanners::GetCurrentTargetUrl() const
{
    const auto* b = GetCurrentBanner();
    return b != nullptr ? b->targetUrl : juce::String();
}

juce::String HomeScreenBanners::GetCurrentStorePage() const
{
    const auto* b = GetCurrentBanner();
    return b != nullptr ? b->storeTargetPage : juce::String();
}

juce::String HomeScreenBanners::GetCurrentText() const
{
    const auto* b = GetCurrentBanner();
    return b != nullptr ? b->bannerText : fallbackText;
}

juce::String HomeScreenBanners::GetCurrentTitle() const
{
    const auto* b = GetCurrentBanner();
    return b != nullptr ? b->bannerTitle : fallbackTitle;
}

juce::String HomeScreenBanners::GetCurrentSelectText() const
{
    const auto* b = GetCurrentBanner();
    return b != nullptr ? b->selectText : fallbackSelectText;
}

void HomeScreenBanners::CountCachedImages (int& total, int& cached) const
{
    total = (int) banners.size();
    cached = 0;
    for (const auto& b : banners)
        if (b.cacheFile.existsAsFile())
            ++cached;
}

// The six sets ---------------------------------------------------------------------------------

namespace
{
struct Sets
{
    std::mutex lock;
    std::array<std::shared_ptr<HomeScreenBanners>, (size_t) BannerSet::count> sets;
};

Sets& GetSets()
{
    static Sets sets;
    return sets;
}

// Returns a shared copy, so the set stays alive for the caller after the lock is released, even if
// DeleteHomeBannerSets drops it meanwhile. The lock guards the pointers, not the contents of a
// set.
std::shared_ptr<HomeScreenBanners> Find (BannerSet which)
{
    auto& s = GetSets();
    const std::lock_guard<std::mutex> l (s.lock);
    return s.sets[(size_t) which];
}

// The reply tables, and the order in which the session start reads them.
struct TableReader
{
    ClientTargets::Reader reader;
    BannerSet set;
    const char* table;
};
const TableReader tableReaders[] = {
    { ClientTargets::Reader::banners, BannerSet::general, "TinderBolt_Banners" },
    { ClientTargets::Reader::homeScreenBanners, BannerSet::homeScreen, "TinderBolt_HomeScreenBanners" },
    { ClientTargets::Reader::storeBanners, BannerSet::store, "TinderBolt_StoreBanners" },
    { ClientTargets::Reader::storeButtonBanners, BannerSet::storeButton, "TinderBolt_StoreButtonBanners" },
    { ClientTargets::Reader::riffmasonButtonBanners, BannerSet::lessonButton, "TinderBolt_RiffmasonButtonBanners" },
    { ClientTargets::Reader::myProjectsButtonBanners, BannerSet::myProjectsButton, "TinderBolt_MyProjectsButtonBanners" },
};
} // namespace

void CreateHomeBannerSets (const std::function<void (const juce::String&)>& created)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The three button sets are not shown in this program; the scheme has no button images
    // for them, so they fall back to no image.
    juce::Image logo, lessons, getMore, newSong;
    if (auto* scheme = WindowScheme::GetInstance())
        logo = scheme->GetHomeScreenLogo();
    const auto select = TRANS ("Select");
    {
        auto& s = GetSets();
        const std::lock_guard<std::mutex> l (s.lock);
        s.sets[(size_t) BannerSet::general] = std::make_shared<HomeScreenBanners> (logo, "", "", "", true, 0);
        s.sets[(size_t) BannerSet::homeScreen] = std::make_shared<HomeScreenBanners> (logo, "", "", "", true, 0);
        s.sets[(size_t) BannerSet::store] = std::make_shared<HomeScreenBanners> (logo, "", "", "", false, 0);
        s.sets[(size_t) BannerSet::lessonButton] = std::make_shared<HomeScreenBanners> (
            lessons, TRANS ("Learn to Create"), TRANS ("Lessons"), select, false, 1);
        s.sets[(size_t) BannerSet::storeButton] = std::make_shared<HomeScreenBanners> (
            getMore, TRANS ("Get More Sounds"), TRANS ("Store"), select, false, 2);
        s.sets[(size_t) BannerSet::myProjectsButton] = std::make_shared<HomeScreenBanners> (
            newSong, TRANS ("Create and Share"), TRANS ("Play"), select, false, 3);
    }
    // Called in BannerSet order, not table order, and after the lock is released, so the callback
    // may call GetBannerSet without blocking on the same mutex.
    if (created)
        for (int i = 0; i < (int) BannerSet::count; ++i)
            for (const auto& r : tableReaders)
                if ((int) r.set == i)
                    created (r.table);

    for (const auto& r : tableReaders)
    {
        const auto set = r.set;
        const juce::String table (r.table);
        // The set is looked up when the reply is read instead of being captured here: after a
        // deletion Find gives null and the reply is ignored.
        ClientTargets::SetReader (r.reader, [set, table] (const juce::XmlElement& reply) -> std::function<void()> {
            if (auto banners = Find (set))
                banners->ReadBanners (&reply, table);
            return {};
        });
    }
    ClientTargets::SetReader (ClientTargets::Reader::bannerImages, [] (const juce::XmlElement&) -> std::function<void()> {
        // The images in the order the tables were read; each set's list becomes current whole.
        std::vector<std::pair<std::shared_ptr<HomeScreenBanners>, std::vector<HomeBanner>>> loaded;
        for (const auto& r : tableReaders)
            if (auto banners = Find (r.set))
            {
                banners->LoadImages();
                loaded.emplace_back (banners, banners->TakeIncoming());
            }
        // SetBanners must run on the message thread, so the swap is left to the returned function,
        // and the shared pointers keep the sets alive until then. It moves the lists out and
        // therefore must be run only once.
        return [loaded = std::move (loaded)]() mutable {
            for (auto& [banners, list] : loaded)
                banners->SetBanners (std::move (list));
        };
    });
}

void DeleteHomeBannerSets (const std::function<void (const juce::String&)>& deleted)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The readers go first, so that no further reply starts filling a set that is being removed.
    for (const auto& r : tableReaders)
        ClientTargets::SetReader (r.reader, nullptr);
    ClientTargets::SetReader (ClientTargets::Reader::bannerImages, nullptr);
    auto& s = GetSets();
    for (const auto& r : tableReaders)
    {
        std::shared_ptr<HomeScreenBanners> gone;
        {
            const std::lock_guard<std::mutex> l (s.lock);
            gone = std::move (s.sets[(size_t) r.set]);
        }
        const bool existed = gone != nullptr;
        gone.reset();   // a reader still holding it keeps it a little longer
        if (existed && deleted)
            deleted (r.table);
    }
}

// Gives the sets fallback pictures and texts from the current scheme and language. Only the target
// and the active flag are carried over; the banner lists are not, so the new sets show their
// fallbacks until the tables are read again.
void RecreateHomeBannerSets()
{
    TB_ASSERT_MESSAGE_THREAD;
    struct Kept { juce::MessageListener* target = nullptr; bool active = false, existed = false; };
    std::array<Kept, (size_t) BannerSet::count> kept;
    for (size_t i = 0; i < kept.size(); ++i)
        if (auto set = Find ((BannerSet) i))
            kept[i] = { set->GetTarget(), set->IsActive(), true };
    DeleteHomeBannerSets();
    CreateHomeBannerSets();
    for (size_t i = 0; i < kept.size(); ++i)
        if (auto set = Find ((BannerSet) i); set != nullptr && kept[i].existed)
        {
            set->SetTarget (kept[i].target);
            set->SetActive (kept[i].active);
        }
}

std::shared_ptr<HomeScreenBanners> GetBannerSet (BannerSet which) { return Find (which); }

void CountCachedBannerImages (int& total, int& cached)
{
    total = cached = 0;
    for (int i = 0; i < (int) BannerSet::count; ++i)
        if (auto set = Find ((BannerSet) i))
        {
            int t = 0, c = 0;
            set->CountCachedImages (t, c);
            total += t;
            cached += c;
        }
}

// Switches the store set alone; the general and home screen sets are active from their creation.
void SetHomeBannersActive (bool active)
{
    if (auto set = Find (BannerSet::store))
        set->SetActive (active);
}

juce::Image GetCurrentBannerImage()
{
    auto set = Find (BannerSet::store);
    return set != nullptr ? set->GetCurrentImage() : juce::Image();
}

juce::String GetCurrentBannerTargetUrl()
{
    auto set = Find (BannerSet::store);
    return set != nullptr ? set->GetCurrentTargetUrl() : juce::String();
}

juce::String GetCurrentBannerStorePage()
{
    auto set = Find (BannerSet::store);
    return set != nullptr ? set->GetCurrentStorePage() : juce::String();
}

void RecordCurrentBannerClick()
{
    auto set = Find (BannerSet::store);
    if (set == nullptr)
        return;
    if (const auto* banner = set->GetCurrentBanner())
        if (auto* client = ClientServer::GetInstance())
            client->QueueRequest (7, juce::String (banner->bannerId), {}, {});
}

BannerClickHooks& GetBannerClickHooks()
{
    static BannerClickHooks hooks;
    return hooks;
}

// A target address wins over a store page. If the address is refused the click ends there, without
// a record and without trying the store page.
void ClickCurrentStoreBanner()
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto target = GetCurrentBannerTargetUrl();
    if (target.isNotEmpty())
    {
        // The address comes from the web service: only a web page is opened, never a file or a program.
        const juce::URL url (target);
        const auto scheme = target.upToFirstOccurrenceOf (":", false, false).toLowerCase();
        if ((scheme != "http" && scheme != "https") || ! url.isWellFormed() || url.getDomain().isEmpty())
            return;
        RecordCurrentBannerClick();
        auto& hooks = GetBannerClickHooks();
        if (hooks.openInBrowser)
            hooks.openInBrowser (url);
        else
            url.launchInDefaultBrowser();
        return;
    }
    const auto page = GetCurrentBannerStorePage();
    if (page.isNotEmpty() && GetBannerClickHooks().showStorePage)
        GetBannerClickHooks().showStorePage (page);
}
