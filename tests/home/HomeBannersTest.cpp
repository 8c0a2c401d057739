// The banner sets against the stand-in web service: the session start's six tables with hostile
// rows, the images fetched over https into the library's cache, the rotation stepped through
// its timer, the change notices, and a click that reaches the service and the banner's target.

#include "home/screen/HomeScreenBanners.h"
#include "tests/online/OnlineFixture.h"

namespace juce
{
// GoogleTest finds a printer by argument-dependent lookup, so this has to live in namespace juce
// beside StringArray. A failed comparison then prints as [a.png | d.png] on one line.
inline void PrintTo (const StringArray& lines, std::ostream* out) { *out << "[" << lines.joinIntoString (" | ") << "]"; }
}

namespace
{
// Encodes a plain w by h picture in memory. The tests use both halves of the result: the size of
// the block goes into a row as its ImageBytes, and the colour tells later which banner's picture
// is showing.
juce::MemoryBlock Png (juce::Colour colour, int w = 40, int h = 20)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

class HomeBanners : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        CreateHomeBannerSets();
        // The hooks stand in for the browser and the store page, so a click leaves a line in
        // opened or pages and nothing on the desktop. Both lambdas capture this fixture.
        GetBannerClickHooks().openInBrowser = [this] (const juce::URL& url) { opened.add (url.toString (true)); };
        GetBannerClickHooks().showStorePage = [this] (const juce::String& page) { pages.add (page); };
    }

    void TearDown() override
    {
        DeleteHomeBannerSets();
        // The hooks outlive a single test, so they are emptied here; otherwise they would keep a
        // pointer to a fixture that is gone.
        GetBannerClickHooks() = {};
        OnlineTest::TearDown();
    }

    juce::String Image (const juce::String& name) const { return TlsStandIn::Get().Base() + "img/" + name; }
    // An empty name gives the cache folder itself, which is how the first test lists everything in
    // it.
    juce::File Cache (const juce::String& name) const { return library.Get().getChildFile ("Skins/Banners/" + name); }

    // Builds one banner row as XML text. The values go in unescaped, so an argument must not hold
    // a bare & or <. The bytes argument is what the reply claims, not what is served, and the
    // title is padded with spaces so that trimming can be checked.
    static juce::String Row (const juce::String& id, const juce::String& url, juce::int64 bytes, const juce::String& time,
                             const juce::String& target = {}, const juce::String& page = {})
    {
        return "<Row><BannerID>" + id + "</BannerID><ImageURL>" + url + "</ImageURL><ImageBytes>" + juce::String (bytes)
               + "</ImageBytes><DisplayTime>" + time + "</DisplayTime><TargetURL>" + target + "</TargetURL>"
               + "<StoreTargetPage>" + page + "</StoreTargetPage><BannerTitle> Title " + id
               + " </BannerTitle><BannerText>Text</BannerText><SelectText>Go</SelectText></Row>";
    }

    /** A session start whose reply carries the tables, with the images the stand-in serves. */
    void StartSession (const juce::String& tables, const std::map<juce::String, juce::MemoryBlock>& images)
    {
        // The raw pointers are not leaked: DynamicObject is reference counted, and each one is
        // owned by the juce::var it is wrapped in. The script maps a path below the base to an
        // array of replies.
        auto* script = new juce::DynamicObject();
        const auto reply = "<Reply><SessionID>4242</SessionID><UserID>77</UserID>" + tables + "</Reply>";
        auto* startReply = new juce::DynamicObject();
        startReply->setProperty ("body", reply);
        script->setProperty ("metrics/StartSession", juce::Array<juce::var> { juce::var (startReply) });
        for (const auto& [name, bytes] : images)
        {
            auto* r = new juce::DynamicObject();
            r->setProperty ("body_base64", juce::Base64::toBase64 (bytes.getData(), bytes.getSize()));
            r->setProperty ("content_type", "image/png");
            script->setProperty ("img/" + name, juce::Array<juce::var> { juce::var (r) });
        }
        TlsStandIn::Get().SetScript (juce::var (script));
        // Clearing before the request leaves just this session start's traffic in the log, which
        // ImageRequests reads afterwards.
        TlsStandIn::Get().ClearLog();
        // A second call within a test keeps the same client, so it acts as a new session start in
        // a running program and not as a restart.
        if (client == nullptr)
            StartClient();
        client->QueueRequest (1);
        Drain();
        // A failed ASSERT returns from this helper alone; the calling test runs on and reports its
        // own failures as well.
        ASSERT_TRUE (client->IsOnline());
    }

    juce::StringArray ImageRequests() const
    {
        // Whatever is not under metrics/ counts as an image request. The names stay in the order
        // of the log, so a test can compare the order of the requests too.
        juce::StringArray paths;
        for (const auto& r : TlsStandIn::Get().ReadLog())
            if (! r["path"].toString().contains ("metrics/"))
                paths.add (r["path"].toString().fromLastOccurrenceOf ("/", false, false));
        return paths;
    }

    juce::StringArray opened, pages;
};

/** The ids of a set's banners in order, read through rotation (index 0, then the timer steps). */
juce::Array<int> RotateIds (HomeScreenBanners& set)
{
    juce::Array<int> ids;
    for (int i = 0; i < set.GetNumBanners(); ++i)
    {
        ids.add (set.GetCurrentBanner()->bannerId);
        // Calling the callback directly steps the rotation without waiting for seconds to pass.
        // With three banners the loop reads indexes 0, 1 and 2, and the last step wraps to 0, so
        // the set ends on the banner it began with.
        set.timerCallback();
    }
    return ids;
}
} // namespace

// Nine store rows go in and three banners come out: 11, 14 and 15, in the order of their rows. The
// other six each break a different condition, so a rejected row must neither stop the later ones
// nor leave a gap in the rotation.
TEST_F (HomeBanners, TheSessionStartKeepsTheBannersWhoseImageArrivedWholeAndRequestsNothingUntrusted)
{
    const auto a = Png (juce::Colours::red), d = Png (juce::Colours::green), e = Png (juce::Colours::blue),
               g = Png (juce::Colours::yellow);
    // The text is exactly 20 bytes long and its row states that same size, so the size check
    // passes and the row has to fail at decoding.
    juce::MemoryBlock notPng ("not a picture at all", 20);
    // Same host and port, but a path outside /prod/: comparing the host alone would let this
    // address through.
    const auto elsewhere = TlsStandIn::Get().Base().replace ("/prod/", "/elsewhere/") + "c.png";
    const auto store = "<TinderBolt_StoreBanners>"
        + Row ("11", Image ("a.png"), (juce::int64) a.getSize(), "5", "https://www.example.com/offer")
        + Row ("12", Image ("b.png"), (juce::int64) a.getSize() + 1, "5")          // one byte short of its size
        + Row ("13", elsewhere, (juce::int64) a.getSize(), "5")                  // outside the trusted addresses
        + Row ("16", Image (".."), 10, "5")                                       // names no file
        + Row ("17", Image ("x.png?s=1"), (juce::int64) a.getSize(), "5")          // no plain file name
        + Row ("18", "/a.png", (juce::int64) a.getSize(), "5")                     // a slash first: the whole text
        + Row ("14", Image ("d.png"), (juce::int64) d.getSize(), "10", "", "Loops")
        + Row ("abc", Image ("f.png"), (juce::int64) notPng.getSize(), "x")        // no image in it
        + Row ("15", Image ("e.png"), (juce::int64) e.getSize(), "2")
        + "</TinderBolt_StoreBanners>";
    const auto general = "<TinderBolt_Banners>" + Row ("21", Image ("g.png"), (juce::int64) g.getSize(), "7") + "</TinderBolt_Banners>";
    // b.png serves the bytes of a.png, a complete picture, so row 12 can fail only because its
    // stated size is one too large.
    StartSession (general + store + "<TinderBolt_RiffmasonButtonBanners/>",
                  { { "a.png", a }, { "b.png", a }, { "d.png", d }, { "e.png", e }, { "f.png", notPng }, { "g.png", g },
                    { "x.png", a } });

    auto set = GetBannerSet (BannerSet::store);
    ASSERT_NE (set, nullptr);
    ASSERT_EQ (set->GetNumBanners(), 3);
    EXPECT_EQ (set->GetCurrentIndex(), 0);
    EXPECT_FALSE (set->isTimerRunning()) << "the store set rotates only while the store is open";
    EXPECT_EQ (RotateIds (*set), juce::Array<int> ({ 11, 14, 15 }));
    // This relies on RotateIds having wrapped round to banner 11, whose picture is the red one.
    EXPECT_EQ (set->GetCurrentImage().getPixelAt (3, 3), juce::Colours::red);
    EXPECT_EQ (set->GetCurrentTitle(), "Title 11") << "texts are trimmed";
    EXPECT_EQ (GetBannerSet (BannerSet::general)->GetNumBanners(), 1);
    EXPECT_EQ (GetBannerSet (BannerSet::lessonButton)->GetNumBanners(), 0);
    EXPECT_EQ (GetBannerSet (BannerSet::lessonButton)->GetCurrentText(), "Learn to Create");

    // Only whole images stay in the cache; nothing half-written, nothing outside it.
    juce::StringArray cached;
    // Folders are listed along with files, so a stray directory or a leftover partial download
    // would show up in the comparison below.
    for (const auto& f : juce::RangedDirectoryIterator (Cache ({}), false, "*", juce::File::findFilesAndDirectories))
        cached.add (f.getFile().getFileName());
    cached.sort (false);
    EXPECT_EQ (cached, juce::StringArray ({ "a.png", "d.png", "e.png", "g.png" }));
    const auto requests = ImageRequests();
    EXPECT_FALSE (requests.contains ("c.png")) << "an untrusted address is never asked";
    EXPECT_FALSE (requests.contains ("x.png"));
    EXPECT_FALSE (library.Get().getParentDirectory().getChildFile ("a.png").exists());

    // The active general set told the main window (set number 0).
    bool notified = false;
    for (const auto& m : mainWindow.entries)
        notified = notified || (m.id == 25 && m.value == 0 && m.text.isEmpty());
    EXPECT_TRUE (notified);

    int total = 0, loaded = 0;
    CountCachedBannerImages (total, loaded);
    // Three store banners and one general banner; the rejected rows count neither as total nor as
    // loaded.
    EXPECT_EQ (total, 4);
    EXPECT_EQ (loaded, 4);

    // The next session loads the cached images from disk, and fetches a cut-short one again.
    const auto cut = Cache ("a.png");
    // Half the bytes remain under the right name, so the file's existence is not enough: its size
    // must be held against the row's ImageBytes.
    ASSERT_TRUE (cut.replaceWithData (a.getData(), a.getSize() / 2));
    StartSession (store, { { "a.png", a }, { "d.png", d }, { "e.png", e } });
    // The expected order is the reverse of the rows: f.png stands near the end of the table, a.png
    // at its start. d.png and e.png are served as well, yet must not be asked for.
    EXPECT_EQ (ImageRequests(), juce::StringArray ({ "f.png", "b.png", "a.png" }))
        << "the cached ones come from disk; those that failed and the cut one are asked again";
    set = GetBannerSet (BannerSet::store);
    EXPECT_EQ (set->GetNumBanners(), 3);
    EXPECT_EQ (cut.getSize(), (juce::int64) a.getSize());
}

TEST_F (HomeBanners, AnOpenStoreRotatesFiveTenTwoSecondsAndEachChangeReachesTheStore)
{
    const auto a = Png (juce::Colours::red);
    StartSession ("<TinderBolt_StoreBanners>" + Row ("1", Image ("r1.png"), (juce::int64) a.getSize(), "5")
                      + Row ("2", Image ("r2.png"), (juce::int64) a.getSize(), "10")
                      + Row ("3", Image ("r3.png"), (juce::int64) a.getSize(), "2") + "</TinderBolt_StoreBanners>",
                  { { "r1.png", a }, { "r2.png", a }, { "r3.png", a } });
    auto set = GetBannerSet (BannerSet::store);
    ASSERT_EQ (set->GetNumBanners(), 3);

    RecordingTarget store;
    // The set keeps a pointer to this local target, so it is reset to nullptr before the test
    // returns.
    set->SetTarget (&store);
    SetHomeBannersActive (true);
    struct Step { int index, intervalMs; };
    // The interval is each banner's own display time in milliseconds, so it changes with every
    // step: 5 gives 5000, 10 gives 10000. The fourth entry checks the wrap back to index 0.
    const Step steps[] = { { 0, 5000 }, { 1, 10000 }, { 2, 2000 }, { 0, 5000 } };
    for (const auto& step : steps)
    {
        EXPECT_EQ (set->GetCurrentIndex(), step.index);
        EXPECT_TRUE (set->isTimerRunning());
        EXPECT_EQ (set->getTimerInterval(), step.intervalMs);
        set->timerCallback();
    }
    // The notices are posted, not called directly, so they have to be delivered before they can be
    // counted. Four come from the timer steps, and the fifth from opening the store before the
    // loop.
    DeliverPosted();
    ASSERT_EQ (store.entries.size(), 5u);
    for (const auto& m : store.entries)
        EXPECT_TRUE (m.id == 25 && m.value == 0) << m.id;

    // A session start while the store is open restarts the rotation at the first banner.
    store.entries.clear();
    // No images are served this time: r2.png and r3.png must come from the cache that the first
    // session filled.
    StartSession ("<TinderBolt_StoreBanners>" + Row ("2", Image ("r2.png"), (juce::int64) a.getSize(), "10")
                      + Row ("3", Image ("r3.png"), (juce::int64) a.getSize(), "2") + "</TinderBolt_StoreBanners>",
                  {});
    EXPECT_EQ (set->GetCurrentIndex(), 0);
    EXPECT_EQ (set->GetCurrentBanner()->bannerId, 2);
    EXPECT_EQ (set->getTimerInterval(), 10000);
    EXPECT_EQ (store.entries.size(), 1u);

    // Banners that all fail leave the active set empty, stopped, with the fallback image.
    StartSession ("<TinderBolt_StoreBanners>" + Row ("9", Image ("none.png"), 100, "3") + "</TinderBolt_StoreBanners>", {});
    EXPECT_EQ (set->GetNumBanners(), 0);
    EXPECT_FALSE (set->isTimerRunning());
    EXPECT_FALSE (GetCurrentBannerImage().isValid()) << "no scheme here: the fallback is no image";
    SetHomeBannersActive (false);
    set->SetTarget (nullptr);
}

TEST_F (HomeBanners, AClickSendsTheBannersIdAndOpensOnlyAWebPageElseItsStorePage)
{
    // Before any reply there is nothing to click.
    StartClient();
    EXPECT_TRUE (GetCurrentBannerTargetUrl().isEmpty());
    EXPECT_TRUE (GetCurrentBannerStorePage().isEmpty());
    RecordCurrentBannerClick();
    ClickCurrentStoreBanner();
    Drain();
    EXPECT_TRUE (TlsStandIn::Get().RequestsTo ("metrics/RecordBannerClick").empty());

    // Both banners share one picture; they differ in where they lead. Banner 31 has a web address
    // and no store page, banner 32 the reverse.
    const auto a = Png (juce::Colours::red);
    StartSession ("<TinderBolt_StoreBanners>" + Row ("31", Image ("k.png"), (juce::int64) a.getSize(), "5", "https://www.example.com/sale?x=1")
                      + Row ("32", Image ("k.png"), (juce::int64) a.getSize(), "5", "", "Bundles")
                      + "</TinderBolt_StoreBanners>",
                  { { "k.png", a } });
    auto set = GetBannerSet (BannerSet::store);
    ASSERT_EQ (set->GetNumBanners(), 2);
    TlsStandIn::Get().ClearLog();

    ClickCurrentStoreBanner();
    // Moves from banner 31 to banner 32, so the two clicks take the two different routes.
    set->timerCallback();
    ClickCurrentStoreBanner();
    Drain();
    EXPECT_EQ (opened, juce::StringArray ("https://www.example.com/sale?x=1"));
    EXPECT_EQ (pages, juce::StringArray ("Bundles"));
    const auto clicks = TlsStandIn::Get().RequestsTo ("metrics/RecordBannerClick");
    ASSERT_EQ (clicks.size(), 1u) << "a store page click is not a web click";
    EXPECT_EQ (LoggedValue (clicks[0], "BannerID"), "31");
    // The user id is the one from the session start's reply, which shows that the click is
    // reported under the open session.
    EXPECT_EQ (LoggedValue (clicks[0], "UserID"), "77");

    // Addresses that are no web page are never handed to the system.
    opened.clear();
    for (const auto* target : { "file:///etc/passwd", "javascript:alert(1)", "ftp://www.example.com/x", "smb://host/share",
                                "https://", "/usr/bin/xterm", "HTTP://www.example.com/ok" })
    {
        HomeBanner banner;
        banner.bannerId = 40;
        banner.targetUrl = target;
        // Puts the banner straight into the set, past the download and its checks, so the click
        // handling itself has to judge the address.
        set->SetBanners ({ banner });
        ClickCurrentStoreBanner();
    }
    EXPECT_EQ (opened, juce::StringArray ("HTTP://www.example.com/ok"));
}

TEST (HomeBannerNames, TheCacheFileIsThePlainNameAfterTheLastSlashOrNothing)
{
    struct Case { const char* url; const char* name; };
    // An empty name means the row cannot be cached. The part after the last slash is refused when
    // it is empty, is . or .., or holds a colon, a backslash or a leading tilde.
    const Case cases[] = {
        { "https://host/prod/img/a.png", "a.png" },
        { "a.png", "a.png" },
        { "/a.png", "" },                         // the whole text, which is no file name
        { "https://host/prod/img/", "" },
        { "https://host/prod/img/..", "" },
        { "https://host/prod/img/.", "" },
        { "https://host/prod/a:b.png", "" },
        { "https://host/prod/a\\..\\b.png", "" },
        { "https://host/prod/img/~a.png", "" },   // the framework's name for a home folder
        { "~", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (HomeScreenBanners::CacheFileName (c.url), c.name) << c.url;
}

TEST (HomeBannerRotation, ADisplayTimeOfNoneOrLessStaysOneSecondRatherThanSpinning)
{
    // Zero and -5 both give 1000 ms, 1 gives 1000 and 3 gives 3000. JUCE raises a timer interval
    // of 0 to 1 ms, so an unchecked zero would step the banners about a thousand times a second.
    for (const int seconds : { 0, -5, 1, 3 })
    {
        HomeScreenBanners set ({}, {}, {}, {}, true, 0);
        HomeBanner banner;
        banner.displayTime = seconds;
        set.SetBanners ({ banner });
        EXPECT_EQ (set.getTimerInterval(), juce::jmax (1, seconds) * 1000) << seconds;
    }
}
