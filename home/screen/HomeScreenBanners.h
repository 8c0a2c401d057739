#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>
#include <vector>

/** One banner of the web service: an image at a web address, how long it stays, its texts, and
    where a click goes (a web address, else a store page). */
struct HomeBanner
{
    int bannerId = 0;
    juce::String imageUrl, targetUrl, storeTargetPage;
    juce::File cacheFile;
    juce::Image image;
    int displayTime = 0;        // seconds
    int imageBytes = 0;         // the image file's exact size
    juce::String bannerText, bannerTitle, selectText;
};

/** A set of banners that the session start sends: their images cached in the library's
    "Skins/Banners" folder, only the banners whose image could be had kept, and, while active,
    rotated on a timer with a change notice (message 25, the set number) to the target, or to the
    main window without one.

    The session start reads and loads on the client's thread into a list of its own, which the
    message thread then takes over whole (SetBanners): the shown list is only ever touched on the
    message thread. */
class HomeScreenBanners : public juce::Timer
{
public:
    HomeScreenBanners (juce::Image fallbackImage, const juce::String& fallbackText, const juce::String& fallbackTitle,
                       const juce::String& fallbackSelectText, bool active, int setNumber);
    ~HomeScreenBanners() override;

    // The client's thread.
    /** Replaces the incoming list with one banner per row of the reply's table, in order. */
    bool ReadBanners (const juce::XmlElement* reply, const juce::String& tableName);
    /** Fetches or loads the incoming banners' images, drops those without one; the count kept. */
    int LoadImages();
    /** Hands the incoming list over (to SetBanners on the message thread). */
    std::vector<HomeBanner> TakeIncoming() { return std::move (incoming); }

    /** Fills the banner's image from its cache file, downloading it first when missing. A
        download goes to a temporary file that becomes the cache file only at the announced size;
        a cache file that does not decode is deleted, so the next session start fetches it again. */
    static bool DownloadAndCreateImage (HomeBanner& banner);
    /** The cache file's name: the image address after its last "/" (the whole address when that
        slash is its first character); empty when the name is not a plain file name. */
    static juce::String CacheFileName (const juce::String& imageUrl);
    static juce::File GetCacheFolder();

    // The message thread.
    /** Makes the list current: the first banner, rotating when active, with a change notice;
        with none, no rotation and the fallback image. */
    void SetBanners (std::vector<HomeBanner> banners);
    void SetActive (bool active);
    bool IsActive() const noexcept { return active; }
    void SetTarget (juce::MessageListener* target) { targetComponent = target; }
    juce::MessageListener* GetTarget() const noexcept { return targetComponent; }

    int GetCurrentIndex() const noexcept { return currentIndex; }
    int GetNumBanners() const noexcept { return (int) banners.size(); }
    const HomeBanner* GetCurrentBanner() const;
    juce::Image GetCurrentImage() const;
    juce::String GetCurrentTargetUrl() const;
    juce::String GetCurrentStorePage() const;
    juce::String GetCurrentText() const;
    juce::String GetCurrentTitle() const;
    juce::String GetCurrentSelectText() const;
    void CountCachedImages (int& total, int& cached) const;

    void timerCallback() override;

private:
    void StartRotation();
    void SendChangeNotice();

    juce::Image fallbackImage;
    juce::String fallbackText, fallbackTitle, fallbackSelectText;
    std::vector<HomeBanner> banners, incoming;
    int currentIndex = -1;
    juce::MessageListener* targetComponent = nullptr;
    bool active;
    const int setNumber;
};

/** The program's six banner sets, in the order of their creation. */
enum class BannerSet
{
    general, homeScreen, store, lessonButton, storeButton, myProjectsButton, count
};

/** Makes the six sets (message thread, at start-up) and registers their readers with the
    web-service client's session start; fallback images come from the window scheme. */
void CreateHomeBannerSets (const std::function<void (const juce::String& listName)>& created = {});
/** The sets go in the order of their lists in the session reply; `deleted` hears each one. */
void DeleteHomeBannerSets (const std::function<void (const juce::String& listName)>& deleted = {});
/** After a language change: the six sets made again (their fallback texts in the new language),
    each keeping its target and whether it rotates, so an open store stays the store set's target. */
void RecreateHomeBannerSets();
/** The set, or null before creation. Message thread. */
std::shared_ptr<HomeScreenBanners> GetBannerSet (BannerSet which);
/** Totals over the six sets: banners and banners whose image file is cached. */
void CountCachedBannerImages (int& total, int& cached);

// The store banner set, which the store shows. Message thread.
void SetHomeBannersActive (bool active);
juce::Image GetCurrentBannerImage();
juce::String GetCurrentBannerTargetUrl();
juce::String GetCurrentBannerStorePage();
/** Sends the current banner's click to the web service (request 7). */
void RecordCurrentBannerClick();
/** A click on the store banner: its web address in the browser (http and https only) with the
    click recorded, else its store page. */
void ClickCurrentStoreBanner();

/** Where the click goes; the shell installs the store page opener, tests record both. */
struct BannerClickHooks
{
    std::function<void (const juce::URL&)> openInBrowser;          // default: the system's browser
    std::function<void (const juce::String& page)> showStorePage;
};
BannerClickHooks& GetBannerClickHooks();
