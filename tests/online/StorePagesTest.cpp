/*
 * Drives the store's tiles, pages, dialogs, preview buttons and banner links directly as JUCE
 * components and compares their texts, bounds, pixels and outgoing calls with literal
 * expectations. The fixture puts recorders behind process-wide hooks: the cart target and the
 * server call observer are installed before each test and removed after it, while some tests add a
 * browser launcher, a client or a catalogue and take it away themselves. A click therefore travels
 * from a component through a static hook into a string list, which the test reads. Triggered
 * button clicks are delivered through the message loop, so tests pump messages before they look,
 * whereas mouse, timer and focus handlers are mostly called by hand.
 */
#include "tests/online/OnlineFixture.h"
#include "tests/ui/UiHarness.h"

#include "online/store/CartItem.h"
#include "online/store/CloseStoreDialog.h"
#include "online/store/ExitStoreDialog.h"
#include "online/store/HomePlayButton.h"
#include "online/store/StoreBannerLink.h"
#include "online/store/StoreButtonControl.h"
#include "online/store/StoreCartTarget.h"
#include "online/store/StoreCategoryPage.h"
#include "online/store/StoreComboBox.h"
#include "online/store/StoreHomePage.h"
#include "online/store/StoreItem.h"
#include "online/store/StoreLook.h"
#include "online/store/StorePackage.h"
#include "online/store/StorePackageList.h"
#include "online/store/StorePurchaseProcessingDialog.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/CustomLookAndFeel.h"

#include <mutex>

namespace
{
/** The store window's cart as the tiles see it. */
struct RecordingCart : StoreCartTarget
{
    // Setting inCart here is what makes a second click on the same price button take the package
    // out again: the tile reads the flag from the package, and this class stands in for the cart
    // that would change it.
    void AddToCart (StorePackage& p) override { calls.add ("add " + juce::String (p.packageId)); p.inCart = true; }
    void RemoveFromCart (StorePackage& p) override { calls.add ("remove " + juce::String (p.packageId)); p.inCart = false; }
    // One id is enough to stand for the bundles in the cart. The default of -1 matches neither the
    // 0 nor the 7 used as bundle ids in the price button table, so a test has to opt in.
    bool IsBundleInCart (int bundleId) const override { return bundleId == bundleInCart; }
    void ShowPageByName (const juce::String& page) override { calls.add ("page " + page); }
    juce::StringArray calls;
    int bundleInCart = -1;
};

/** The audition calls the preview buttons make. */
struct AuditionRecorder : ServerCallObserver
{
    // Filters the server traffic down to undoable audition calls on the global target and reduces
    // each to a short word. The second argument carries the file path: an empty one is noted as
    // "stop", and a path ending in previews/a.mp3 as "play a.mp3", so expectations don't depend on
    // the library folder.
    void ServerCalled (bool undoable, int target, int function, const ServerValue&, const ServerValue& a2, const ServerValue&) override
    {
        if (function != DF_AUDITION || target != DT_GLOBAL || ! undoable)
            return;
        const std::lock_guard<std::mutex> l (lock);
        calls.add (a2.GetString().isEmpty() ? "stop" : "play " + juce::File (a2.GetString()).getFileName());
    }
    // Hands over the calls noted since the last Take and empties the list in the same locked step,
    // so no call can fall between the copy and the clear. Each expectation then covers just the
    // actions after the previous one.
    juce::StringArray Take()
    {
        const std::lock_guard<std::mutex> l (lock);
        auto taken = calls;
        calls.clear();
        return taken;
    }
    // Guards calls, so that the observer may be called on a different thread from the one that
    // runs the test.
    std::mutex lock;
    juce::StringArray calls;
};

// Shared ground for the store tests. It owns the packages and files that tiles and rows refer to,
// so tests can change a package after building a tile on it and see the tile follow.
class StorePages : public OnlineTest
{
protected:
    void SetUp() override
    {
        // The base goes first and the look and feel comes before any component a test builds.
        // TearDown undoes these steps in reverse order.
        OnlineTest::SetUp();
        CreateCustomLookAndFeel ("DejaVu Sans");
        StoreCartTarget::SetCurrent (&cart);
        SetServerCallObserver (&auditions);
    }
    void TearDown() override
    {
        // The observer and the cart are members of this fixture, so both static pointers must be
        // cleared before the fixture is destroyed.
        SetServerCallObserver (nullptr);
        StoreCartTarget::SetCurrent (nullptr);
        DeleteCustomLookAndFeel();
        OnlineTest::TearDown();
    }

    // Makes a package with the fields the tiles show and keeps it until the test ends. The
    // description text is relied on by the test of the installed size. Calling it twice with one
    // id makes two separate packages.
    StorePackage& Package (int id, double price, const juce::String& name = "Deep Loops")
    {
        auto p = std::make_unique<StorePackage>();
        p->packageId = id;
        p->price = price;
        p->packageName = name;
        p->packageType = "Loop";
        p->packageDescription = "Eighty grooves";
        packages.push_back (std::move (p));
        // The reference stays good when later calls grow the vector, because the vector moves the
        // unique_ptrs and not the packages themselves.
        return *packages.back();
    }

    static juce::Image Paint (juce::Component& c) { return UiHarness::Snapshot (c); }
    static juce::File Goldens() { return GetSourceDirectory().getChildFile ("tests/online/golden"); }

    RecordingCart cart;
    AuditionRecorder auditions;
    std::vector<std::unique_ptr<StorePackage>> packages;
    // StorePackage::files takes plain pointers, so the file records need an owner here that
    // outlasts the tiles reading them.
    std::vector<std::unique_ptr<StorePackageFile>> files;
};
} // namespace

TEST_F (StorePages, ThePriceButtonReadsThePackagesStateAtConstructionAndAfterARefresh)
{
    // Each row gives a package state and the button's text and visibility twice: as the
    // constructor leaves them, and after RefreshPriceButton.
    struct Case
    {
        const char* name;
        double price;
        bool owned, inCart, inBundle;
        int bundleId;
        const char* built;
        bool builtVisible;
        const char* refreshed;
        bool refreshedVisible;
    };
    // The two readings differ on purpose. Ownership counts at once, but the cart shows only after
    // a refresh: a package in the cart is built as "$4.99" and then reads "In Cart". Whole dollars
    // also change, from "$5.00" to "$5". A package that is in the cart through a bundle gets the
    // text but its button is hidden.
    const Case cases[] = {
        { "in the cart", 4.99, false, true, false, 0, "$4.99", true, "In Cart", true },
        { "in the cart with a bundle", 4.99, false, true, true, 0, "$4.99", true, "In Cart", false },
        { "owned", 4.99, true, false, false, 0, "Owned", false, "Owned", false },
        { "priced", 4.99, false, false, false, 0, "$4.99", true, "$4.99", true },
        { "whole dollars", 5.0, false, false, false, 0, "$5.00", true, "$5", true },
        { "free", 0.0, false, false, false, 0, "FREE", true, "FREE", true },
        { "its bundle in the cart", 9.0, false, false, false, 7, "$9.00", true, "In Cart", false },
    };
    // Matches the bundleId of the last row alone; the others have 0 and so are judged by their own
    // flags.
    cart.bundleInCart = 7;
    for (auto& c : cases)
    {
        auto& p = Package (1, c.price);
        p.owned = c.owned;
        p.inCart = c.inCart;
        p.inBundle = c.inBundle;
        p.bundleId = c.bundleId;
        // The item is built after the flags are set, since the first two checks read what the
        // constructor made of them.
        StoreItem item (p, 0, 0);
        EXPECT_EQ (item.GetPriceButton().getButtonText(), c.built) << c.name;
        EXPECT_EQ (item.GetPriceButton().isVisible(), c.builtVisible) << c.name;
        item.RefreshPriceButton();
        EXPECT_EQ (item.GetPriceButton().getButtonText(), c.refreshed) << c.name;
        EXPECT_EQ (item.GetPriceButton().isVisible(), c.refreshedVisible) << c.name;
    }
}

TEST_F (StorePages, TheDescriptionNamesTheInstalledSizeInWholeUnits)
{
    struct Case { juce::int64 bytes; int layout; const char* suffix; };
    // Sizes are cut down to whole units of 1024, not rounded: 2048 bytes give 2KB, and 1048575,
    // one byte short of a megabyte, gives 1023KB. 1000 bytes are less than one KB and add nothing.
    // Layout 2 sets the size apart with a blank line, while layouts 0 and 1 keep it on the same
    // line after a space.
    const Case cases[] = { { 2048, 0, " (2KB)" }, { 3 << 20, 2, "\n\n(3MB)" }, { 1000, 0, "" }, { 1048575, 1, " (1023KB)" } };
    for (auto& c : cases)
    {
        auto& p = Package (2, 1.0);
        files.push_back (std::make_unique<StorePackageFile>());
        files.back()->fileSize = c.bytes;
        // The files are attached before the tile is built, because the label is read straight
        // after construction without any refresh.
        p.files = { files.back().get() };
        StoreItem item (p, c.layout, 0);
        EXPECT_EQ (item.GetDescriptionLabel().getText(), juce::String ("Eighty grooves") + c.suffix) << c.bytes;
    }
}

TEST_F (StorePages, ATileOfTheSmallSizePlacesItsButtonsAndPaintsItsPanelByTheRules)
{
    auto& p = Package (3, 4.99);
    // Set before the tile is built, which is expected to have a preview button afterwards. Names
    // under .invalid are reserved and never resolve, so this address can't lead to a real host.
    p.packagePreviewFileUrl = "https://example.invalid/previews/deep.mp3";
    StoreItem item (p, 0, 0);
    item.setSize (StoreLook::Metrics().storeTileWidth, StoreLook::Metrics().storeTileHeight);
    EXPECT_EQ (item.getBounds(), juce::Rectangle<int> (0, 0, 280, 270));
    // The numbers follow from the 280 by 270 tile: the button ends at 215 + 40 = 255, which leaves
    // 15 below it, and the preview button shares that bottom edge. The name label spans 280 - 2 *
    // 15 = 250.
    EXPECT_EQ (item.GetPriceButton().getBounds(), juce::Rectangle<int> (30, 215, 147, 40));
    // Stops the test here if the button is missing, as the next lines dereference the pointer.
    ASSERT_NE (item.GetPreviewButton(), nullptr);
    EXPECT_EQ (item.GetPreviewButton()->getBottom(), 255);
    EXPECT_EQ (item.GetPreviewButton()->getRight(), 280 - 30);
    EXPECT_EQ (item.GetNameLabel().getBounds(), juce::Rectangle<int> (15, 15, 250, 20));

    // The frame of one margin shows the store's background; inside, the tile colour, which
    // hovering changes by the contrasting amount.
    const auto plain = Paint (item);
    // x = 1 lies in the 15 pixel frame, and x = 20 lies 5 pixels inside the panel. The second
    // point is sampled again for the hover and blink colours below.
    EXPECT_EQ (plain.getPixelAt (1, 100), StoreLook::Background());
    EXPECT_EQ (plain.getPixelAt (20, 150), StoreLook::Tile());
    // A hand-made event lets the tile hover without a window or a real pointer. No mouseExit
    // follows, so the tile counts as hovered for the rest of the test.
    const juce::MouseEvent enter (juce::Desktop::getInstance().getMainMouseSource(), { 20.0f, 150.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &item, &item, juce::Time::getCurrentTime(), { 20.0f, 150.0f }, juce::Time::getCurrentTime(), 0, false);
    item.mouseEnter (enter);
    EXPECT_EQ (Paint (item).getPixelAt (20, 150), StoreLook::Tile().contrasting (0.1f));
    EXPECT_TRUE (UiHarness::ImageMatchesGolden (Paint (item), Goldens(), "store_tile_hovered"));

    // A blink: ten ticks in all, ending off, and the hover colour stays away meanwhile.
    item.StartBlink();
    juce::String states;
    // The state right after StartBlink is noted too, so ten ticks give eleven digits.
    states << (item.IsHighlighted() ? "1" : "0");
    // Blinking uses twice the contrast of hovering, 0.2 against 0.1, so this pixel tells the two
    // apart.
    EXPECT_EQ (Paint (item).getPixelAt (20, 150), StoreLook::Tile().contrasting (0.2f));
    for (int tick = 0; tick < 10; ++tick)
    {
        // Ticks are delivered by hand. JUCE timers fire through the message loop, which isn't
        // pumped here, so no extra tick can upset the count.
        item.timerCallback();
        states << (item.IsHighlighted() ? "1" : "0");
        if (tick == 0)
        {
            // In the dark half of a blink the plain tile colour is expected although the tile is
            // still hovered.
            EXPECT_EQ (Paint (item).getPixelAt (20, 150), StoreLook::Tile());
        }
    }
    // Starts lit and flips on each of the first nine ticks, which ends on 0. The tenth finishes
    // the blink instead of lighting the tile again, hence the two zeros at the end.
    EXPECT_EQ (states, "10101010100");
    EXPECT_EQ (item.GetBlinkCount(), 0);
    EXPECT_FALSE (item.IsBlinking());
    EXPECT_EQ (Paint (item).getPixelAt (20, 150), StoreLook::Tile().contrasting (0.1f));
}

TEST_F (StorePages, ThePriceButtonPutsThePackageIntoTheCartAndTakesItOutButNotWhenOwned)
{
    auto& p = Package (4, 1.99);
    StoreItem item (p, 0, 0);
    item.GetPriceButton().triggerClick();
    // triggerClick only posts the click, so the second must wait until the first has reached the
    // cart and changed inCart; otherwise it would find the package still outside.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return cart.calls.size() == 1; }, 5000));
    item.GetPriceButton().triggerClick();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return cart.calls.size() == 2; }, 5000));
    p.owned = true;
    item.GetPriceButton().triggerClick();
    // Delivers the third click before the list is compared. Without it the test would pass simply
    // because the click had not arrived yet.
    DeliverPosted();
    EXPECT_EQ (cart.calls, juce::StringArray ({ "add 4", "remove 4" }));
}

TEST_F (StorePages, APreviewWithoutBytesDeletesItsFileAndOnlyStopsOnTheNextClick)
{
    // Scripts one answer with an empty body for the preview's path.
    SetScript ("{\"previews/empty.mp3\": [{\"body\": \"\"}]}");
    HomePlayButton button (TlsStandIn::Get().Base() + "previews/empty.mp3", 9);
    button.Click();
    EXPECT_TRUE (button.IsPlaying());
    // Both conditions are needed: the button must have finished, and the request must really have
    // been made, so a button that never began a download can't satisfy the wait.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! button.IsDownloading() && TlsStandIn::Get().RequestsTo ("empty.mp3").size() == 1; }, 20000));
    DeliverPosted();
    EXPECT_FALSE (button.GetPreviewFile().exists());
    EXPECT_TRUE (button.IsPlaying());   // the playing look stays until the click
    // The empty file never reached the audition, so neither a play nor a stop has been sent so
    // far.
    EXPECT_TRUE (auditions.Take().isEmpty());
    // Since the button still counts as playing, this click is a stop and not a second attempt to
    // download.
    button.Click();
    EXPECT_FALSE (button.IsPlaying());
    EXPECT_EQ (auditions.Take(), juce::StringArray ({ "stop" }));
    EXPECT_EQ (HomePlayButton::GetCurrentPreview(), nullptr);
}

TEST_F (StorePages, StartingASecondPreviewStopsTheFirstAndAnUntrustedAddressIsNeverFetched)
{
    const auto previews = library.Get().getChildFile ("Previews");
    previews.createDirectory();
    // With both files already in Previews, the buttons can play them without a download. The first
    // address ends in ?v=1, yet a.mp3 is what plays, so the query is no part of the file name.
    previews.getChildFile ("a.mp3").replaceWithText ("a");
    previews.getChildFile ("b.mp3").replaceWithText ("b");
    client = std::make_unique<ClientServer>();   // no service: request 12 is only queued
    ClientServer::SetInstance (client.get());
    client->RecordRequestsForTest();
    HomePlayButton first (TlsStandIn::Get().Base() + "previews/a.mp3?v=1", 21);
    HomePlayButton second (TlsStandIn::Get().Base() + "previews/b.mp3", 22);
    first.Click();
    DeliverPosted();
    EXPECT_EQ (auditions.Take(), juce::StringArray ({ "play a.mp3" }));
    EXPECT_EQ (HomePlayButton::GetCurrentPreview(), &first);
    second.Click();
    DeliverPosted();
    // One preview plays at a time: the second button first stops the current one and then starts
    // its own, and this order is part of the expectation.
    EXPECT_EQ (auditions.Take(), juce::StringArray ({ "stop", "play b.mp3" }));
    EXPECT_FALSE (first.IsPlaying());
    EXPECT_TRUE (second.IsPlaying());
    // The number after the 12 is the id given to each button's constructor, 21 and 22, so each
    // start is reported once.
    EXPECT_EQ (client->TakeRequests(), juce::StringArray ({ "12 21|||", "12 22|||" }));
    // The audition has ended (no server plays anything here): the poll returns the button to play.
    second.timerCallback();
    EXPECT_FALSE (second.IsPlaying());
    EXPECT_EQ (HomePlayButton::GetCurrentPreview(), nullptr);

    HomePlayButton far ("https://evil.example/previews/c.mp3", 23);
    far.Click();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! far.IsDownloading(); }, 5000));
    DeliverPosted();
    EXPECT_FALSE (previews.getChildFile ("c.mp3").exists());
    far.Stop();
    // The fixture still owns the client; only the static pointer is cleared.
    ClientServer::SetInstance (nullptr);
}

TEST_F (StorePages, OnlyHttpAndHttpsBannerAddressesReachTheBrowser)
{
    juce::StringArray opened;
    // Replaces the step that starts a browser. The lambda refers to a local list, so the launcher
    // has to be reset before the test returns.
    StoreBannerLink::SetLauncherForTest ([&opened] (const juce::String& url) { opened.add (url); });
    struct Case { const char* url; bool opens; };
    const Case cases[] = {
        { "https://www.tinderbolt.com/sale", true }, { "http://www.tinderbolt.com/", true }, { "HTTPS://Example.com/x", true },
        { "file:///etc/passwd", false }, { "javascript:alert(1)", false }, { "ftp://example.com/f", false },
        { "https://user@evil.example/", false }, { "", false }, { "https//missing.colon", false },
    };
    for (auto& c : cases)
        EXPECT_EQ (StoreBannerLink::Open (c.url), c.opens) << c.url;
    StoreBannerLink::SetLauncherForTest ({});
    EXPECT_EQ (opened, juce::StringArray ({ "https://www.tinderbolt.com/sale", "http://www.tinderbolt.com/", "HTTPS://Example.com/x" }));
}

TEST_F (StorePages, TheStoreDialogsCarryTheirTextsAndTheProcessingNoticeItsSize)
{
    ExitStoreDialog exit;
    EXPECT_EQ (exit.GetMessageLabel().getText(), "You have items in your shopping cart.\n\nDo you really want to exit the Tinderbolt store?");
    EXPECT_EQ (exit.GetOkButton().getButtonText(), "Yes");
    EXPECT_EQ (exit.GetCancelButton().getButtonText(), "No");
    EXPECT_EQ (exit.GetTitle(), "");
    CloseStoreDialog close;
    EXPECT_EQ (close.GetMessageLabel().getText(), "Tinderbolt is now offline. The store will now close.");
    EXPECT_EQ (close.GetOkButton().getButtonText(), "Ok");
    StorePurchaseProcessingDialog processing;
    EXPECT_EQ (processing.getWidth(), 460);
    // 3 * 40 + 24 * 3 is 192. The label below starts at 30 and is 162 high, so it reaches exactly
    // to the bottom edge.
    EXPECT_EQ (processing.getHeight(), 3 * 40 + 24 * 3);
    EXPECT_FALSE (processing.GetOkButton().isVisible());
    EXPECT_FALSE (processing.GetCancelButton().isVisible());
    // Called by hand so that the label's bounds are up to date before they are read.
    processing.LayoutContent();
    EXPECT_EQ (processing.GetLabel().getBounds(), juce::Rectangle<int> (0, 30, 460, 162));
    EXPECT_EQ (processing.GetLabel().getText(), "Processing transaction...");
}

TEST_F (StorePages, ReturnClicksAnEnabledStoreButtonAndPassesOnWhenDisabled)
{
    StoreButtonControl button;
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    // The return value tells JUCE whether the key was used. False lets it travel on to the parent,
    // which is why a disabled button and an unrelated key must both give false.
    EXPECT_TRUE (button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return clicks == 1; }, 5000));
    EXPECT_FALSE (button.keyPressed (juce::KeyPress ('a')));
    button.setEnabled (false);
    EXPECT_FALSE (button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // Gives a wrongly posted click the chance to arrive before the count is compared.
    DeliverPosted();
    EXPECT_EQ (clicks, 1);
}

namespace
{
/** A catalogue made current the way a session start makes it, without a service. */
std::unique_ptr<StorePackageList> MakeCatalogue (const juce::File& library, const juce::String& packageRows)
{
    // The callbacks replace the catalogue's surroundings: a folder from the test and a server that
    // is reported as absent. The folder is captured by value, since the callback can run after
    // this function has returned.
    StorePackageList::Environment e;
    e.libraryRoot = [library] { return library; };
    e.serverExists = [] { return false; };
    auto list = std::make_unique<StorePackageList> (e);
    // One file of 2048 bytes is linked to package 1, so a row with that id shows 2KB in its
    // description. Rows with other ids get no files.
    const auto reply = juce::parseXML ("<Reply><Store_Files><Row><FileID>1</FileID><FileSize>2048</FileSize></Row></Store_Files>"
                                       "<Store_Packages>" + packageRows + "</Store_Packages>"
                                       "<Store_PackageFiles><Row><PackageID>1</PackageID><FileID>1</FileID></Row></Store_PackageFiles></Reply>");
    // Files and packages are read before the table that links them by id. That last read may
    // return a function, which has to be called for its result to take effect.
    list->ReadStoreFiles (*reply);
    list->ReadStorePackages (*reply);
    if (auto swap = list->ReadStorePackageTables (*reply))
        swap();
    // The static pointer doesn't own the list. Callers must keep the returned object while pages
    // use it and clear the instance before it goes.
    StorePackageList::SetInstance (list.get());
    return list;
}

juce::String PackageRow (int id, const char* name, const char* type, int maximumBuild, const char* price)
{
    // Builds one enabled row. Tests add further fields by replacing the closing Row tag, so that
    // has to be done on a single row before rows are joined, or each of them would get the fields.
    return juce::String ("<Row><PackageID>") + juce::String (id) + "</PackageID><PackageName>" + name + "</PackageName><PackageType>" + type
           + "</PackageType><Enabled>1</Enabled><MaximumBuildNumber>" + juce::String (maximumBuild) + "</MaximumBuildNumber><Price>" + price
           + "</Price><PackageDescription>Grooves for the late set</PackageDescription><ContentCheckPath>None/" + juce::String (id)
           + "</ContentCheckPath></Row>";
}
} // namespace

TEST_F (StorePages, TheLoopsPageShowsTheVisibleLoopsInCatalogueOrderAndAClickOnAPriceAddsToTheCart)
{
    // Rows 1 and 4 remain. Row 3 has another type, and row 2 is dropped for its maximum build of
    // 6114, while 6115 in row 4 is just high enough. By name, Analog Dust would come before Night
    // Drive, so the order checked below is the catalogue's and not the alphabet's.
    const auto list = MakeCatalogue (library.Get(), PackageRow (1, "Night Drive", "Loop", 7000, "4.99")
                                                        + PackageRow (2, "Old Build", "Loop", 6114, "1")
                                                        + PackageRow (3, "Drum Kit", "Sound", 7000, "2")
                                                        + PackageRow (4, "Analog Dust", "Loop", 6115, "0"));
    // The catalogue must be current by now, as the page's items are counted right after it is
    // built.
    StoreCategoryPage page (StoreCategoryPage::Kind::loops, "Loops");
    ASSERT_EQ (page.GetNumItems(), 2);
    EXPECT_EQ (page.GetItem (0)->GetPackage().packageId, 1);
    EXPECT_EQ (page.GetItem (1)->GetPackage().packageId, 4);
    EXPECT_EQ (page.GetItem (0)->GetDescriptionLabel().getText(), "Grooves for the late set (2KB)");
    page.setSize (600, 400);
    EXPECT_EQ (page.GetTitle().getBounds(), juce::Rectangle<int> (0, 0, 600 - 65, 80));
    const auto snapshot = Paint (page);
    EXPECT_EQ (snapshot.getPixelAt (599, 399), StoreLook::Background());
    EXPECT_TRUE (UiHarness::ImageMatchesGolden (snapshot, Goldens(), "store_loops_page"));

    // The page in a real window: a click through the X server on the first tile's price button.
    PrepareXlibAsInTheProgram();
    // JUCE decides from this flag whether the native window is made semi-transparent, so it is set
    // before addToDesktop.
    page.setOpaque (true);
    page.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    page.setTopLeftPosition (40, 40);
    page.setVisible (true);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return page.isShowing() && page.getPeer() != nullptr; }, 10000));
    PumpMessagesFor (300);   // the window is mapped before the pointer goes there
    auto& button = page.GetItem (0)->GetPriceButton();
    // Read after the window is placed and shown, because xdotool moves the pointer in screen
    // coordinates.
    const auto centre = button.getScreenBounds().getCentre();
    const auto command = "xdotool mousemove " + juce::String (centre.x) + " " + juce::String (centre.y) + " click 1";
    // Needs a running X display and xdotool on the path; a non-zero exit ends the test here
    // instead of letting the wait below run out.
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << command;
    ASSERT_TRUE (PumpMessagesUntil ([&] { return cart.calls.size() == 1; }, 10000));
    EXPECT_EQ (cart.calls, juce::StringArray ({ "add 1" }));
    // The recording cart changes the package but tells no tile, so the text is brought up to date
    // by hand.
    page.GetItem (0)->RefreshPriceButton();
    EXPECT_EQ (button.getButtonText(), "In Cart");
    page.removeFromDesktop();
    StorePackageList::SetInstance (nullptr);
}

TEST_F (StorePages, TheHomeBannerOpensOnlyWebAddressesAfterRecordingTheClickOrElseItsPage)
{
    juce::StringArray opened;
    StoreBannerLink::SetLauncherForTest ([&opened] (const juce::String& url) { opened.add (url); });
    client = std::make_unique<ClientServer>();
    ClientServer::SetInstance (client.get());
    client->RecordRequestsForTest();
    // Only the first row gets the home page flag, since replace binds to that row before the two
    // are joined. That is why the page is expected to hold one tile.
    const auto list = MakeCatalogue (library.Get(), PackageRow (1, "Free And New", "Loop", 7000, "0").replace ("</Row>", "<OnHomePage>1</OnHomePage><IsNew>1</IsNew></Row>")
                                                        + PackageRow (2, "Elsewhere", "Loop", 7000, "3"));
    juce::Image picture (juce::Image::RGB, 800, 200, true);
    struct Case { const char* url; const char* page; const char* opened; const char* request; const char* cart; };
    // A web address opens and sends request 7 with the banner's id, 5. The page name is used only
    // when the address is empty: the second row has the page "Loops" but also an address that is
    // refused, so nothing happens at all.
    const Case cases[] = {
        { "https://www.tinderbolt.com/sale", "", "https://www.tinderbolt.com/sale", "7 5|||", "" },
        { "javascript:alert(1)", "Loops", "", "", "" },
        { "file:///etc/passwd", "", "", "", "" },
        { "", "Bundles", "", "", "page Bundles" },
    };
    for (auto& c : cases)
    {
        StoreHomePage page ([&] { return StoreHomePage::Banner { 5, picture, c.url, c.page }; });
        page.setSize (1000, 600);
        // 40 % of the height at the banner's aspect, centred, one margin down; the tiles below it.
        EXPECT_EQ (page.GetBannerComponent().getBounds(), juce::Rectangle<int> (20, 3, 960, 240)) << c.url;
        ASSERT_EQ (page.GetNumItems(), 1);
        EXPECT_EQ (page.GetItem (0)->GetPackage().GetRibbonKind(), 1);   // new, though free
        auto& banner = page.GetBannerComponent();
        const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &banner, &banner, juce::Time::getCurrentTime(), { 10.0f, 10.0f }, juce::Time::getCurrentTime(), 1, false);
        // The page receives the press while the event names the banner as its component, the form
        // in which JUCE passes events to a mouse listener.
        page.mouseDown (press);
        EXPECT_EQ (opened.joinIntoString (","), c.opened) << c.url;
        EXPECT_EQ (client->TakeRequests().joinIntoString (","), c.request) << c.url;
        EXPECT_EQ (cart.calls.joinIntoString (","), c.cart) << c.url;
        // Both lists live across the cases, so they are emptied to keep one case's result out of
        // the next.
        opened.clear();
        cart.calls.clear();
    }
    StoreBannerLink::SetLauncherForTest ({});
    StorePackageList::SetInstance (nullptr);
    ClientServer::SetInstance (nullptr);
}

TEST_F (StorePages, ATabbedStoreDropDownIsOutlinedWhiteAndLosesItOnBlur)
{
    StoreComboBox box;
    // Taken before the focus changes, so that the check after the blur proves the old colour came
    // back and not just another one.
    const auto outline = box.findColour (juce::ComboBox::outlineColourId);
    // The reason matters to this test: it is focus gained by the tab key that is expected to turn
    // the outline white.
    box.focusGained (juce::Component::focusChangedByTabKey);
    EXPECT_EQ (box.findColour (juce::ComboBox::outlineColourId), juce::Colour (0xffffffff));
    box.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (box.findColour (juce::ComboBox::outlineColourId), outline);
    EXPECT_EQ (outline, StoreLook::ControlOutline());
}

TEST_F (StorePages, ACartRowPlacesItsColumnsFromTheRightAndRemovesOnlyWhenNotInABundle)
{
    auto& p = Package (8, 4.5, "Night Drive");
    files.push_back (std::make_unique<StorePackageFile>());
    files.back()->fileSize = 3 << 20;
    p.files = { files.back().get() };
    CartItem row (p, 4.5, "Night Drive");
    row.setSize (800, 50);
    // Columns are measured from the right edge and join up: in a row of 800 they start at 416,
    // 544, 632 and 672. The last is 118 wide and ends at 790, which leaves 10 free.
    EXPECT_EQ (row.GetActionLabel().getBounds(), juce::Rectangle<int> (800 - 384, 0, 128, 50));
    EXPECT_EQ (row.GetPriceLabel().getBounds(), juce::Rectangle<int> (800 - 256, 0, 88, 50));
    EXPECT_EQ (row.GetRewardLabel().getBounds(), juce::Rectangle<int> (800 - 168, 0, 40, 50));
    EXPECT_EQ (row.GetSizeLabel().getBounds(), juce::Rectangle<int> (800 - 128, 0, 118, 50));
    EXPECT_EQ (row.GetNameLabel().getX(), 20);
    EXPECT_EQ (row.GetActionLabel().getText(), "remove");
    EXPECT_EQ (row.GetPriceLabel().getText(), "$4.50");
    EXPECT_EQ (row.GetSizeLabel().getText(), "3MB");
    EXPECT_FALSE (row.GetRewardLabel().isVisible());
    EXPECT_EQ (Paint (row).getPixelAt (400, 25), juce::Colour (CartItem::panelColour));
    const auto click = [] (juce::Component& c, juce::Point<float> at) {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                 juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
    };
    // x = 430 falls in the action column, which runs from 416 to 544, and x = 100 falls outside
    // it. Of the two clicks only the first may remove the package.
    row.mouseUp (click (row, { 430.0f, 25.0f }));
    row.mouseUp (click (row, { 100.0f, 25.0f }));
    EXPECT_EQ (cart.calls, juce::StringArray ({ "remove 8" }));

    // Changed between the two rows, so the second row is built on the same package in its new
    // state.
    p.inBundle = true;
    p.owned = true;
    CartItem member (p, 4.5, "Night Drive");
    member.setSize (800, 50);
    EXPECT_EQ (member.GetActionLabel().getText(), "owned");
    EXPECT_EQ (member.GetActionLabel().findColour (juce::Label::textColourId), StoreLook::Attention());
    // The row was given the price 4.5 as before, but being in a bundle takes its place.
    EXPECT_EQ (member.GetPriceLabel().getText(), "in bundle");
    // The same spot that removed the package above does nothing here, so the count stays at the
    // one call from the first row.
    member.mouseUp (click (member, { 430.0f, 25.0f }));
    EXPECT_EQ (cart.calls.size(), 1);
}

TEST_F (StorePages, TheFeaturesPageBlinksTheTileOfAFeatureNameAndIgnoresAnEmptyOne)
{
    // The feature names are lower case while the package names are capitalised, so the lookup of
    // "looper" is matched against FeatureName as it is written.
    const auto list = MakeCatalogue (library.Get(), PackageRow (1, "Tuner", "Feature", 7000, "3").replace ("</Row>", "<FeatureName>tuner</FeatureName></Row>")
                                                        + PackageRow (2, "Looper", "Feature", 7000, "3").replace ("</Row>", "<FeatureName>looper</FeatureName></Row>"));
    StoreCategoryPage page (StoreCategoryPage::Kind::features, "Features");
    page.setSize (900, 600);
    ASSERT_EQ (page.GetNumItems(), 2);
    EXPECT_GE (page.GetItem (0)->getWidth(), 380);   // the large tiles, stretched to the row
    page.HighlightPackage ({});
    EXPECT_FALSE (page.GetItem (0)->IsBlinking() || page.GetItem (1)->IsBlinking());
    page.HighlightPackage ("looper");
    EXPECT_FALSE (page.GetItem (0)->IsBlinking());
    EXPECT_TRUE (page.GetItem (1)->IsBlinking());
    // All ten ticks are still to come, as no messages are pumped after the blink starts.
    EXPECT_EQ (page.GetItem (1)->GetBlinkCount(), 10);
    StorePackageList::SetInstance (nullptr);
}
