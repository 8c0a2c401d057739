// The store window in a real window: its pages and navigation through the peer, the cart's
// bundle rules and caption, the header's account and credit figures, My Stuff's rows as the
// download messages reach them, the checkout form's pick lists, and closing with and without
// rows, with the server calls and web-service requests it makes.

#include "tests/online/DialogTestSupport.h"

#include "app/CustomMessage.h"
#include "app/OptionsData.h"
#include "online/store/HomePlayButton.h"
#include "online/account/UserInfo.h"
#include "online/client/ClientServer.h"
#include "online/store/ExitStoreDialog.h"
#include "online/store/CloseStoreDialog.h"
#include "online/store/StoreBundleList.h"
#include "online/store/StoreItem.h"
#include "online/store/StoreDownloadProgress.h"
#include "online/store/StoreLook.h"
#include "online/store/StorePackageList.h"
#include "online/store/StoreSignInDialog.h"
#include "online/store/StoreTabList.h"
#include "online/store/TinderBoltStore.h"
#include "server/DataTypes.h"
#include "ui/DialogStack.h"
#include "ui/ScrollableListDialog.h"

namespace
{
// Builds one package row of the store reply. The strings go into the XML as they are, without
// escaping, so a name holding an ampersand or an angle bracket would break the parse. The extra
// text is placed just before the closing tag, which is how a bundle's row gets its BundleID. The
// id also goes into ContentCheckPath, so no two packages share a path.
juce::String Package (int id, const char* name, const char* type, const juce::String& extra = {})
{
    return "<Row><PackageID>" + juce::String (id) + "</PackageID><PackageName>" + name + "</PackageName><PackageType>" + type
           + "</PackageType><Enabled>1</Enabled><MaximumBuildNumber>7000</MaximumBuildNumber><Price>2.99</Price><ContentCheckPath>None/"
           + juce::String (id) + "</ContentCheckPath>" + extra + "</Row>";
}

// Links one package to a bundle. The first argument is the BundleID, not the id of the package
// that sells the bundle: package 50 sells bundle 5, so its members are listed under 5.
juce::String BundleRow (int bundle, int package)
{
    return "<Row><BundleID>" + juce::String (bundle) + "</BundleID><PackageID>" + juce::String (package) + "</PackageID></Row>";
}

// The window and its dialogs are touched inside ui.Run, which has finished by the time it returns,
// so lambdas may write to locals by reference. A message posted there is handled later, so a
// ui.Flush has to come before checking its effect.
class StoreWindow : public ::testing::Test
{
protected:
    // The user, the client and the tab list are process-wide, so they are reset here as well as in
    // TearDown; a test then doesn't depend on what ran before it in the same process.
    void SetUp() override
    {
        library.createDirectory();
        UserInfo::GetInstance().ResetForTest();
        SetCurrentUserId (0);
        ui.RecordHandlers ({ DF_SHOW_STORE });
        ui.Run ([this] {
            client = std::make_unique<ClientServer>();
            ClientServer::SetInstance (client.get());
            client->RecordRequestsForTest();
            StoreTabList::Clear();
            // Reading the tabs yields a callable that puts them in place, or an empty one, hence
            // the test before the call. Loops gets a display name unlike its tab name, so tests
            // can tell whether a lookup or a caption used the right one.
            if (auto swap = StoreTabList::ReadStoreTabs (*juce::parseXML (
                    "<R><TinderBolt_StoreTabs><Row><TabName>Loops</TabName><TabDisplayName>Loop Packs</TabDisplayName><TabDescription>Loops for every groove</TabDescription></Row>"
                    "<Row><TabName>My Stuff</TabName><TabDisplayName>My Stuff</TabDisplayName><TabDescription>Everything you own</TabDescription></Row>"
                    "</TinderBolt_StoreTabs></R>")))
                swap();
        });
    }

    // The order follows who uses whom. Dialogs close while the store still exists, and the store
    // goes while the package list and the client are still there. Each instance pointer is cleared
    // before its object is freed, so the global pointer doesn't dangle. The folder is deleted
    // last, after the flush has handled what was still posted.
    void TearDown() override
    {
        ui.Run ([this] {
            ui.GetDialogs().CloseAllDialogs();
            store.reset();
            StorePackageList::SetInstance (nullptr);
            list.reset();
            ClientServer::SetInstance (nullptr);
            client.reset();
            StoreTabList::Clear();
        });
        ui.Flush();
        SetCurrentUserId (0);
        UserInfo::GetInstance().ResetForTest();
        library.deleteRecursively();
    }

    /** The store's package list before any session brought packages. */
    void MakeEmptyCatalogue()
    {
        ui.Run ([this] {
            StorePackageList::Environment e;
            // The lambda captures the fixture and is asked for the folder when the list needs it,
            // so the list must not outlive the fixture.
            e.libraryRoot = [this] { return library; };
            e.serverExists = [] { return false; };
            list = std::make_unique<StorePackageList> (e);
            StorePackageList::SetInstance (list.get());
        });
    }

    /** Loops 1 and 2, the bundle 50 selling bundle 5 (1 and 2), the bundle 60 selling bundle 6 (2);
        no sounds, features or rewards. */
    void MakeCatalogue()
    {
        MakeEmptyCatalogue();
        ui.Run ([this] {
            // Package ids and bundle ids are kept apart on purpose: 50 and 60 are what the cart
            // and the flags use, 5 and 6 are what the membership rows and IsCoveredByCartBundle
            // use. Bundle 6's only member also belongs to bundle 5, which gives the tests one
            // bundle wholly covered by another.
            const auto reply = juce::parseXML ("<Reply><Store_Packages>" + Package (1, "Night Drive", "Loop") + Package (2, "Analog Dust", "Loop")
                                               + Package (50, "Both Packs", "Bundle", "<BundleID>5</BundleID>")
                                               + Package (60, "Dust Only", "Bundle", "<BundleID>6</BundleID>") + "</Store_Packages>"
                                               "<Store_BundlePackages>" + BundleRow (5, 1) + BundleRow (5, 2) + BundleRow (6, 2)
                                               + "</Store_BundlePackages></Reply>");
            // The same reply is read twice: first for the packages, then for the tables that tie
            // them together, which take effect once the returned callable runs.
            list->ReadStorePackages (*reply);
            if (auto swap = list->ReadStorePackageTables (*reply))
                swap();
            StorePackageList::SetInstance (list.get());
        });
    }

    // Builds the store, shows it at the harness window's size and handles the messages this posts.
    // It makes no package list, so a test that needs navigation for a catalogue calls
    // MakeCatalogue first. The reference is good until the store is reset or opened again.
    TinderBoltStore& Open (TinderBoltStore::Environment environment = {})
    {
        ui.Run ([this, &environment] {
            // The new store is constructed before the assignment destroys an old one. A test that
            // reopens the store therefore resets it first, so that two stores don't exist at once.
            store = std::make_unique<TinderBoltStore> (juce::String(), juce::String(), std::move (environment));
            ui.Show (*store, { 0, 0, UiHarness::windowWidth, UiHarness::windowHeight });
        });
        ui.Flush();
        return *store;
    }

    // Starts from -1 because 0 is a real answer: a store that shows no page yet.
    int Page()
    {
        int page = -1;
        ui.Run ([&] { page = store->GetCurrentPage(); });
        return page;
    }

    /** The visible page's name and the selected buttons' captions. */
    juce::String Shown()
    {
        // Gathers every visible page and every selected button instead of stopping at the first. A
        // page left visible under the new one, or a second lit button, would lengthen the text and
        // fail the comparison. The result looks like "StoreLoopsPage [Loop Packs]", and is empty
        // when nothing is shown or selected.
        juce::StringArray shown;
        ui.Run ([&] {
            for (int id = 1; id <= TinderBoltStore::pageCount; ++id)
                if (auto* page = store->GetPage (id); page != nullptr && page->isVisible())
                    shown.add (page->getName());
            for (auto* button : store->GetNavigationOrder())
                if (button->IsSelected())
                    shown.add ("[" + button->GetCaption() + "]");
        });
        return shown.joinIntoString (" ");
    }

    // Needs a catalogue that holds the id, since the result of the lookup is dereferenced
    // unchecked. The reference points to the list's own package, so setting a flag through it
    // changes what the store sees.
    StorePackage& P (int id) { return *list->FindPackage (id); }

    // Lists the cart's package ids in row order, with a "b" after those whose inBundle flag is
    // set. Bundle 50 with its two members reads "50,1b,2b".
    juce::String CartRows()
    {
        juce::StringArray rows;
        ui.Run ([&] {
            auto& cart = store->GetCartPage();
            for (int i = 0; i < cart.GetNumRows(); ++i)
                rows.add (juce::String (cart.GetRow (i)->GetPackage().packageId) + (cart.GetRow (i)->GetPackage().inBundle.load() ? "b" : ""));
        });
        return rows.joinIntoString (",");
    }

    // Reads the caption from the navigation column, so it checks that a cart change reached the
    // button and not just the cart page.
    juce::String CartCaption()
    {
        juce::String caption;
        ui.Run ([&] { caption = store->GetNavigationButton (TinderBoltStore::cartPage)->GetCaption(); });
        return caption;
    }

    // Members are destroyed in reverse order, so the store goes before the list and the client it
    // uses, and the harness goes last. Keep this order when adding members.
    UiHarness ui;
    // This only picks an unused name in the temporary folder; SetUp creates the directory.
    juce::File library = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("storewindow", "");
    std::unique_ptr<ClientServer> client;
    std::unique_ptr<StorePackageList> list;
    std::unique_ptr<TinderBoltStore> store;
};
} // namespace

// The column is derived from two sources. The catalogue's package kinds decide which category
// buttons exist: there are loops and bundles, but no sounds. The tab list supplies display names
// where it has a row, so Loops becomes "Loop Packs", while Bundles has no row here and still gets
// a caption.
TEST_F (StoreWindow, ButtonsExistForTheCataloguesKindsAndTabNamesMapToPagesOnlyThroughThem)
{
    MakeCatalogue();
    auto& window = Open();
    juce::StringArray captions;
    ui.Run ([&] {
        for (auto* button : window.GetNavigationOrder())
            captions.add (button->GetCaption());
        EXPECT_EQ (window.GetNavigationButton (TinderBoltStore::soundsPage), nullptr);
        // A new store shows no page until its first message.
        EXPECT_EQ (window.GetCurrentPage(), 0);
        EXPECT_EQ (window.GetHomePage().isVisible(), false);
    });
    EXPECT_EQ (captions.joinIntoString (","), "Home,Loop Packs,Bundles,My Stuff,Cart");

    struct Case { const char* tab; const char* detail; int page; const char* shown; };
    // The cases run in order on one window, so each starts from the page the previous one left.
    // "Sounds" comes after Loops and "loops" after My Stuff, which shows that an unmatched tab
    // goes to Home and doesn't merely leave the page alone.
    const Case cases[] = {
        { "Loops", "", TinderBoltStore::loopsPage, "StoreLoopsPage [Loop Packs]" },
        { "Sounds", "", TinderBoltStore::homePage, "StoreHomePage [Home]" },      // no button
        { "Cart", "", TinderBoltStore::cartPage, "StoreCartPage [Cart]" },
        { "My Stuff", "", TinderBoltStore::myStuffPage, "StoreMyStuffPage [My Stuff]" },
        { "loops", "", TinderBoltStore::homePage, "StoreHomePage [Home]" },       // names compare exactly
        { "Rewards", "User Account", TinderBoltStore::homePage, "StoreHomePage [Home]" },
        { "Bundles", "Both Packs", TinderBoltStore::bundlesPage, "StoreBundlesPage [Bundles]" },
        { "", "", TinderBoltStore::homePage, "StoreHomePage [Home]" },
    };
    for (auto& c : cases)
    {
        ui.Run ([&] { window.ShowTab (c.tab, c.detail); });
        ui.Flush();
        EXPECT_EQ (Page(), c.page) << c.tab;
        EXPECT_EQ (Shown(), c.shown) << c.tab;
    }

    // A banner's target names "MyStuff" without a blank; Rewards and "My Stuff" change nothing.
    struct Target { const char* name; int page; };
    // The order carries the meaning here too. "Rewards" is tried while My Stuff is showing and "My
    // Stuff" while Loops is, so staying put can be told apart from going to Home, which is what
    // ShowTab does with a name it can't match.
    const Target targets[] = { { "MyStuff", TinderBoltStore::myStuffPage }, { "Rewards", TinderBoltStore::myStuffPage },
                               { "Loops", TinderBoltStore::loopsPage }, { "My Stuff", TinderBoltStore::loopsPage },
                               { "Home", TinderBoltStore::homePage } };
    for (auto& t : targets)
    {
        // No flush follows, so the page has to change before ShowTargetPage returns.
        ui.Run ([&] { window.ShowTargetPage (t.name); });
        EXPECT_EQ (Page(), t.page) << t.name;
    }
}

TEST_F (StoreWindow, NavigationButtonsSwitchPagesOnAClickThroughThePeerAndTheWindowLooksRight)
{
    MakeCatalogue();
    auto& window = Open();
    ui.Run ([&] { window.ShowTab ("Home", {}); });
    ui.Flush();
    // Home is clicked last so that the pointer comes to rest on its button; the fill checks and
    // the picture below depend on that hover.
    const std::pair<int, const char*> clicks[] = { { TinderBoltStore::loopsPage, "StoreLoopsPage [Loop Packs]" },
                                                   { TinderBoltStore::myStuffPage, "StoreMyStuffPage [My Stuff]" },
                                                   { TinderBoltStore::cartPage, "StoreCartPage [Cart]" },
                                                   { TinderBoltStore::homePage, "StoreHomePage [Home]" } };
    for (auto& [page, shown] : clicks)
    {
        StoreNavigationButton* button = nullptr;
        juce::Point<int> centre;
        // The button is looked up and measured inside Run, and the click then goes in at the
        // button's own centre, in its local coordinates.
        ui.Run ([&] {
            button = window.GetNavigationButton (page);
            centre = button->getLocalBounds().getCentre();
        });
        ui.Click (*button, centre);
        ui.Flush();
        EXPECT_EQ (Page(), page);
        EXPECT_EQ (Shown(), shown);
    }
    ui.Run ([&] {
        // The page is changed by a call and not a click, so the pointer stays where it was. That
        // leaves three kinds of button to compare: selected, hovered and plain.
        window.ShowPage (TinderBoltStore::loopsPage, {});
        // Column: as wide as the widest caption needs, never under the scheme's minimum; the
        // selected button lit in the scheme's link colour, the others in the tile colour.
        auto* selected = window.GetNavigationButton (TinderBoltStore::loopsPage);
        auto* other = window.GetNavigationButton (TinderBoltStore::bundlesPage);
        // The pointer still rests on Home, which the last click selected: 5 % brighter.
        EXPECT_EQ (window.GetNavigationButton (TinderBoltStore::homePage)->GetFill(), StoreLook::Tile().brighter (0.05f));
        EXPECT_GE (window.GetNavigationWidth(), StoreLook::WideButtonWidth());
        EXPECT_EQ (selected->GetFill(), StoreLook::Link());
        EXPECT_EQ (other->GetFill(), StoreLook::Tile());
        // The page starts exactly where the navigation column ends, so a wider caption pushes the
        // page to the right instead of being covered by it.
        EXPECT_EQ (window.GetPage (TinderBoltStore::loopsPage)->getX(), window.GetNavigationWidth());
        EXPECT_TRUE (dialogtest::Golden (window, "store_window_loops"));
    });
}

TEST_F (StoreWindow, ABundleAddedOverItsMemberReplacesTheMemberRowAndTheCaptionCountsMemberRows)
{
    MakeCatalogue();
    // This reference dies with the store.reset() below. From there on only the fresh store may be
    // used.
    auto& window = Open();
    ui.Run ([&] {
        P (1).inCart = true;   // stale flags from an earlier store are cleared by a new one
    });
    // Destroying the first store here, and not through the assignment in Open, leaves the stale
    // flag to the new store's constructor alone.
    ui.Run ([&] { store.reset(); });
    auto& fresh = Open();
    ui.Run ([&] { EXPECT_FALSE (P (1).inCart.load()); });
    (void) window;

    ui.Run ([&] { fresh.AddToCart (P (1)); });
    EXPECT_EQ (CartRows(), "1");
    EXPECT_EQ (CartCaption(), "Cart (1)");
    // Bundle 5 holds loops 1 and 2, so the row for loop 1 is replaced by three rows: the bundle
    // and its two members. The caption counts rows, not purchases, hence 3.
    ui.Run ([&] { fresh.AddToCart (P (50)); });
    EXPECT_EQ (CartRows(), "50,1b,2b");
    EXPECT_EQ (CartCaption(), "Cart (3)");
    ui.Run ([&] {
        // The argument is a BundleID. Bundle 6 holds only loop 2, which bundle 5 in the cart
        // already brings, so it counts as covered.
        EXPECT_TRUE (fresh.IsCoveredByCartBundle (6));
        EXPECT_TRUE (fresh.IsCoveredByCartBundle (5) == false);   // a bundle does not cover itself
        // Removing the bundle takes its member rows along. Loop 1 had been added by itself before,
        // but it doesn't come back: its own row was replaced, not set aside.
        fresh.RemoveFromCart (P (50));
        EXPECT_FALSE (P (1).inCart.load() || P (1).inBundle.load() || P (2).inBundle.load());
    });
    EXPECT_EQ (CartRows(), "");
    EXPECT_EQ (CartCaption(), "Cart");

    // A smaller bundle already in the cart gives way to the bundle that covers it.
    ui.Run ([&] { fresh.AddToCart (P (60)); });
    EXPECT_EQ (CartRows(), "60,2b");
    ui.Run ([&] { fresh.AddToCart (P (50)); });
    EXPECT_EQ (CartRows(), "50,1b,2b");
    ui.Run ([&] { EXPECT_FALSE (P (60).inCart.load()); });
}

TEST_F (StoreWindow, ClosingWithRowsAsksFirstAndAnEmptyCloseHidesTheStoreAndResetsPendingCredits)
{
    MakeCatalogue();
    auto& window = Open();
    ui.Run ([&] { window.ShowTab ("Cart", {}); });
    ui.Flush();
    // Taking the records also empties them, so the comparisons below see only what closing causes
    // and not what opening the store or showing the cart sent.
    ui.TakeServerCalls();
    client->TakeRequests();

    // With a row: the question, and nothing sent. "No" keeps the store and its cart.
    ui.Run ([&] { window.AddToCart (P (1)); });
    juce::Point<int> centre;
    ui.Run ([&] { centre = window.GetCloseButton().getLocalBounds().getCentre(); });
    ui.Click (window.GetCloseButton(), centre);
    ui.Flush();
    CommonDialog* asked = nullptr;
    ui.Run ([&] { asked = window.GetExitDialog(); });
    // Stops the test if there is no dialog, since it is used through this pointer below. The cast
    // also tells the exit question from the offline notice, which is a different class.
    ASSERT_NE (dynamic_cast<ExitStoreDialog*> (asked), nullptr);
    EXPECT_EQ (ui.GetTopDialog(), asked);
    EXPECT_EQ (ui.TakeServerCalls().joinIntoString ("|"), "");
    // The dialog's result decides: 0 is "No" and 1 is "Yes". The flush then lets the store act on
    // it and drop its pointer to the dialog.
    ui.Run ([&] { asked->CloseDialog (0); });
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (window.GetExitDialog(), nullptr); });
    EXPECT_EQ (CartRows(), "1");
    EXPECT_EQ (ui.TakeServerCalls().joinIntoString ("|"), "");
    EXPECT_EQ (client->TakeRequests().joinIntoString (","), "");

    // "Yes": the store closes.
    ui.Click (window.GetCloseButton(), centre);
    ui.Flush();
    ui.Run ([&] { asked = window.GetExitDialog(); });
    ASSERT_NE (asked, nullptr);
    ui.Run ([&] { asked->CloseDialog (1); });
    ui.Flush();
    // Closing comes down to this call, which the harness records. The store object stays alive, so
    // the test can go on using the same window for the next ways of closing.
    EXPECT_EQ (ui.TakeServerCalls().joinIntoString ("|"), "DT_GLOBAL DF_SHOW_STORE bool:false str: str:");
    EXPECT_EQ (client->TakeRequests().joinIntoString (","), "21 |||");

    // Empty: at once, with every pending credit use cleared.
    UserInfo::GetInstance().ReadUserStoreCredits (juce::parseXML ("<R><User_StoreCredits><Row><StoreCreditID>5</StoreCreditID><CreditAmount>6</CreditAmount>"
                                                                  "<CreditRemaining>5.5</CreditRemaining><PendingCreditUse>3.0</PendingCreditUse></Row>"
                                                                  "</User_StoreCredits></R>").get());
    // The row has to be gone before Close runs, or the close would ask first. Both happen in one
    // Run, so nothing else is handled in between.
    ui.Run ([&] { window.RemoveFromCart (P (1)); window.Close (true); });
    ui.Flush();
    EXPECT_EQ (ui.TakeServerCalls().joinIntoString ("|"), "DT_GLOBAL DF_SHOW_STORE bool:false str: str:");
    EXPECT_EQ (client->TakeRequests().joinIntoString (","), "21 |||");
    // The argument is a position in the list, not the StoreCreditID, which is 5 here.
    EXPECT_EQ (UserInfo::GetInstance().GetStoreCredit (0)->GetPendingCreditUse(), 0.0);

    // Offline: the question gives way to the offline notice, whose Ok closes the store.
    ui.Run ([&] { window.AddToCart (P (2)); window.Close (true); });
    ui.Flush();
    ui.Run ([&] { window.HideDialogs(); });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (window.GetExitDialog(), nullptr);
        asked = window.GetOfflineDialog();
    });
    ASSERT_NE (dynamic_cast<CloseStoreDialog*> (asked), nullptr);
    EXPECT_EQ (ui.GetTopDialog(), asked);
    // Drops whatever was recorded up to now, so the call compared below can only come from
    // pressing Ok. The cart still holds loop 2 at that point, yet the notice closes the store
    // without asking again.
    ui.TakeServerCalls();
    ui.Run ([&] { asked->CloseDialog (1); });
    ui.Flush();
    EXPECT_EQ (ui.TakeServerCalls().joinIntoString ("|"), "DT_GLOBAL DF_SHOW_STORE bool:false str: str:");
}

TEST_F (StoreWindow, TheHeaderShowsTheAccountAndTheCreditOnlyForASignedInUser)
{
    // The credit has to be read before the store is opened, because the constructor already fills
    // in the figure. The remaining 7.5 is shown, not the original 6, and with two decimals.
    UserInfo::GetInstance().ReadUserStoreCredits (juce::parseXML ("<R><User_StoreCredits><Row><StoreCreditID>5</StoreCreditID><CreditAmount>6</CreditAmount>"
                                                                  "<CreditRemaining>7.5</CreditRemaining></Row></User_StoreCredits></R>").get());
    MakeEmptyCatalogue();
    auto& window = Open();
    ui.Run ([&] {
        EXPECT_TRUE (window.GetLogInButton().isVisible());
        EXPECT_FALSE (window.GetAccountLabel().isVisible());
        EXPECT_EQ (window.GetAccountLabel().getText(), "");
        // At construction the figure shows whenever credit remains.
        EXPECT_TRUE (window.GetCreditLabel().isVisible());
        // The same credit is still there, so it is the missing user and not a zero amount that
        // hides the figure once this message is handled.
        EXPECT_EQ (window.GetCreditLabel().getText(), "Store Credit: $7.50");
        // Without a user it hides after a credit change.
        window.postMessage (new CustomMessage (TinderBoltStore::creditsChanged, 0, {}));
    });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_FALSE (window.GetCreditLabel().isVisible());
        // The change recalculates the cart's sums; an empty cart still says so.
        auto& checkOut = window.GetCartPage().GetCheckOutButton();
        EXPECT_EQ (checkOut.getButtonText(), "Your cart is empty");
        EXPECT_FALSE (checkOut.isEnabled());
        EXPECT_EQ (window.GetCartPage().GetCreditAppliedDisplay().getButtonText(), "Credit Applied: $0.00");
    });

    // The user and the profile are set before the messages are posted, since the header reads both
    // when it handles them. The messages themselves carry no account data.
    SetCurrentUserId (42);
    UserInfo::Profile profile;
    profile.firstName = "Alex";
    UserInfo::GetInstance().SetProfile (profile);
    ui.Run ([&] {
        window.postMessage (new CustomMessage (TinderBoltStore::accountChanged, 0, {}));
        window.postMessage (new CustomMessage (TinderBoltStore::creditsChanged, 0, {}));
    });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_FALSE (window.GetLogInButton().isVisible());
        EXPECT_TRUE (window.GetAccountLabel().isVisible());
        EXPECT_EQ (window.GetAccountLabel().getText(), "Alex (update)");
        EXPECT_TRUE (window.GetCreditLabel().isVisible());
        EXPECT_TRUE (dialogtest::Golden (window, "store_window_header"));
    });
    // Signing out is announced by the account message alone, which must both bring back the log-in
    // button and clear the name.
    SetCurrentUserId (0);
    ui.Run ([&] { window.postMessage (new CustomMessage (TinderBoltStore::accountChanged, 0, {})); });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_TRUE (window.GetLogInButton().isVisible());
        EXPECT_EQ (window.GetAccountLabel().getText(), "");
    });
}

TEST_F (StoreWindow, TheDownloadBarIsBlueAsWideAsThePercentWithItsTextAndRedWithoutTextOnceFailed)
{
    ui.Run ([] {
        // Inner area 202 x 38: one pixel in on each side.
        const auto paint = [] (int percent, bool failed, bool pending) {
            StoreDownloadProgress bar (juce::Font (14.0f));
            bar.setSize (204, 40);
            bar.percent = percent;
            bar.failed = failed;
            bar.pending = pending;
            juce::Image image (juce::Image::ARGB, 204, 40, true);
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            bar.paintEntireComponent (g, false);
            return image;
        };
        // Counts as text whatever is neither the background nor the given bar colour, smoothed
        // glyph edges included. The colour passed in must be the one painted, or the bar itself
        // would be counted.
        const auto textPixels = [] (const juce::Image& image, juce::Colour bar) {
            int count = 0;
            // Clear of the panels' rounded corners.
            for (int y = 6; y < 34; ++y)
                for (int x = 8; x < 196; ++x)
                    if (const auto c = image.getPixelAt (x, y); c != juce::Colours::black && c != bar)
                        ++count;
            return count;
        };

        const auto failed = paint (42, true, false);
        // Both samples are red although the percent is 42: column 102 lies beyond column 85, where
        // a 42 % bar ends. A failed bar therefore fills the whole width whatever the percent says.
        EXPECT_EQ (failed.getPixelAt (102, 20), juce::Colour (169, 85, 63));
        EXPECT_EQ (failed.getPixelAt (10, 10), juce::Colour (169, 85, 63));
        EXPECT_EQ (textPixels (failed, juce::Colour (169, 85, 63)), 0);

        // round (202 × 0.42) = 85: columns 1 to 85.
        const auto at42 = paint (42, false, false);
        const juce::Colour blue (48, 90, 127);
        EXPECT_EQ (StoreDownloadProgress::BarWidth (202, 42), 85);
        EXPECT_EQ (at42.getPixelAt (10, 8), blue);
        EXPECT_EQ (at42.getPixelAt (85, 8), blue);
        EXPECT_EQ (at42.getPixelAt (86, 8), juce::Colours::black);
        EXPECT_EQ (at42.getPixelAt (0, 20), juce::Colours::black);   // the inset
        // A lower bound and not an exact count, because the number of glyph pixels depends on how
        // the font is rendered.
        EXPECT_GT (textPixels (at42, blue), 20);
        EXPECT_TRUE (UiHarness::ImageMatchesGolden (at42, GetSourceDirectory().getChildFile ("tests/online/golden"), "store_download_bar_42"));

        // Pending at 0: nothing at all; not pending at 0: only "0%".
        EXPECT_EQ (textPixels (paint (0, false, true), blue), 0);
        EXPECT_GT (textPixels (paint (0, false, false), blue), 10);
        EXPECT_EQ (paint (0, false, false).getPixelAt (10, 8), juce::Colours::black);
        // Out of range values are held to 0..100.
        EXPECT_EQ (paint (250, false, false).getPixelAt (200, 8), blue);
    });
}

TEST_F (StoreWindow, APriceClickOnATileFillsTheCartAndTheStoreRoutesItsMessages)
{
    MakeCatalogue();
    // The environment's lambdas hold references to these two locals. The store that keeps the
    // lambdas is therefore reset at the end of the test, while the locals still exist.
    juce::StringArray hooks;
    int method = 0;
    TinderBoltStore::Environment e;
    // Read through the reference on each call, so the cases further down can change the answer
    // without opening a new store.
    e.downloadContentMethod = [&method] { return method; };
    // Returning null records the request without putting a dialog on the screen, so the later
    // cases aren't blocked by one.
    e.makeContentDownloadOptionsDialog = [&hooks] { hooks.add ("download options"); return (CommonDialog*) nullptr; };
    e.bannerRotation = [&hooks] (bool active, juce::MessageListener* receiver) {
        hooks.add (juce::String ("banners ") + (active ? "on" : "off") + (receiver != nullptr ? " to the store" : ""));
    };
    e.closeTouchKeyboard = [&hooks] { hooks.add ("keyboard closed"); };
    auto& window = Open (std::move (e));
    EXPECT_EQ (hooks.joinIntoString (","), "banners on to the store");
    hooks.clear();

    // The tile's price button, clicked through the peer, reaches the store's cart.
    ui.Run ([&] { window.ShowTab ("Loops", {}); });
    ui.Flush();
    StoreItem* tile = nullptr;
    juce::Point<int> centre;
    ui.Run ([&] {
        // The argument is a position: the tile at 1 is the second one, package 2, which is why the
        // cart then reads "2".
        tile = window.GetCategoryPage (TinderBoltStore::loopsPage).GetItem (1);
        centre = tile->GetPriceButton().getLocalBounds().getCentre();
    });
    ASSERT_NE (tile, nullptr);
    ui.Click (tile->GetPriceButton(), centre);
    ui.Flush();
    EXPECT_EQ (CartRows(), "2");
    EXPECT_EQ (CartCaption(), "Cart (1)");
    ui.Run ([&] { EXPECT_EQ (tile->GetPriceButton().getButtonText(), "In Cart"); });

    // My Stuff lists what is owned once the queue or a signed-in account change rebuilds it; a
    // change to no account leaves the list alone.
    const auto myStuffRows = [&] {
        juce::StringArray rows;
        ui.Run ([&] {
            auto* page = window.GetMyStuffPage();
            for (int i = 0; page != nullptr && i < page->GetNumRows(); ++i)
            {
                auto* row = page->GetRow (i);
                rows.add (row->GetPackage() == nullptr ? juce::String ("[heading]")
                                                       : row->GetPackage()->packageName + ": " + row->GetStatusText() + " "
                                                             + juce::String (row->GetProgressBar().percent) + (row->IsButtonEnabled() ? " on" : " off"));
            }
        });
        return rows.joinIntoString (" | ");
    };
    ASSERT_NE (window.GetMyStuffPage(), nullptr);
    EXPECT_EQ (myStuffRows(), "");
    // Owning Analog Dust owns the bundle that sells it alone; a bundle of members without files
    // shows 0 until they are all installed.
    struct Step { int id, value; const char* text; int user; const char* rows; };
    // The steps build on one another. In the messages the value is the package id and, while
    // downloading, the text is the percent. A bundle row follows its member: Dust Only says
    // downloading and locks its button while Analog Dust downloads or installs, then returns to
    // pending. An id without a row changes nothing. In the last step loop 1 is owned as well,
    // which completes bundle 5 and adds Both Packs.
    const Step steps[] = {
        { TinderBoltStore::accountChanged, 0, "", 0, "" },   // no account: no rebuild
        { TinderBoltStore::queuedDownloadsChanged, 0, "", 0, "[heading] | Dust Only: download pending 0 on | [heading] | Analog Dust: download pending 0 on" },
        // The download thread's messages.
        { 33, 2, "42", 0, "[heading] | Dust Only: downloading 0 off | [heading] | Analog Dust: downloading 42 off" },
        { 38, 2, "", 0, "[heading] | Dust Only: downloading 0 off | [heading] | Analog Dust: installing 100 off" },
        { 34, 2, "", 0, "[heading] | Dust Only: download pending 0 on | [heading] | Analog Dust: installed 100 on" },
        { 35, 999, "", 0, "[heading] | Dust Only: download pending 0 on | [heading] | Analog Dust: installed 100 on" },   // no row
        { 35, 2, "", 0, "[heading] | Dust Only: download pending 0 on | [heading] | Analog Dust: failed 0 on" },
        // A rebuild reads the packages' own flags, which the download thread (not here) keeps.
        { TinderBoltStore::accountChanged, 0, "", 7,
          "[heading] | Both Packs: download pending 0 on | Dust Only: download pending 0 on | [heading] | Night Drive: download pending 0 on | Analog Dust: download pending 0 on" },
    };
    // Owned before the first step, so the list staying empty there shows that no rebuild took
    // place and not that there was nothing to list.
    ui.Run ([&] { P (2).owned = true; });
    for (auto& step : steps)
    {
        // The user is set before the message is posted because the handler looks it up to decide
        // whether to rebuild.
        SetCurrentUserId (step.user);
        ui.Run ([&] {
            if (step.user != 0)
                P (1).owned = true;
            PostCustomMessage (&window, step.id, step.value, step.text);
        });
        ui.Flush();
        EXPECT_EQ (myStuffRows(), juce::String (step.rows)) << step.id << " " << step.value;
    }
    SetCurrentUserId (0);
    // The bundles are cleared along with the loops, because owning the members had made them owned
    // too. Otherwise the case below that owns nothing would still find purchases waiting.
    ui.Run ([&] {
        for (int id : { 1, 2, 50, 60 })
            P (id).owned = false;
    });

    hooks.clear();
    // The download choice is offered with a page while purchases wait for a signed-in user
    // who never chose, but not with My Stuff.
    struct Case { int method, user; bool owned; const char* tab; const char* offered; };
    // The first case meets every condition for the offer, and the others each change one thing:
    // the page, the method, the user or the ownership. The hooks are compared in the order they
    // ran, so the keyboard has to close before the options are offered.
    const Case cases[] = {
        { 0, 7, true, "Home", "keyboard closed,download options" },
        { 0, 7, true, "My Stuff", "keyboard closed" },
        { 1, 7, true, "Home", "keyboard closed" },
        { 0, 0, true, "Home", "keyboard closed" },
        { 0, 7, false, "Home", "keyboard closed" },
        { 0, 7, true, "Cart", "download options" },   // the cart keeps the keyboard
    };
    for (auto& c : cases)
    {
        method = c.method;
        SetCurrentUserId (c.user);
        ui.Run ([&] {
            P (1).owned = c.owned;
            window.ShowTab (c.tab, {});
        });
        ui.Flush();
        EXPECT_EQ (hooks.joinIntoString (","), juce::String (c.offered)) << c.method << " " << c.user << " " << c.tab;
        hooks.clear();
    }
    SetCurrentUserId (0);
    // Destroying the store must switch the banner rotation off and pass no receiver; "banners off"
    // without "to the store" shows both.
    ui.Run ([&] { store.reset(); });
    EXPECT_EQ (hooks.joinIntoString (","), "banners off");
}

TEST_F (StoreWindow, ChangingPageStopsThePlayingPreviewBeforeTheCloseHidesTheStore)
{
    MakeCatalogue();
    // The options outlive the test, so the previous folder is kept and put back at the end.
    const auto previousRoot = GetOptions().library_root.Get();
    GetOptions().library_root.Set (library.getFullPathName());
    library.getChildFile ("Previews").createDirectory();
    // The file has the name that ends the preview's address, so a local file of that name is
    // already in the Previews folder. Its content is plain text, since no sound is needed here.
    library.getChildFile ("Previews").getChildFile ("night.mp3").replaceWithText ("not played for real");
    auto& window = Open();
    ui.Run ([&] { window.ShowPage (TinderBoltStore::homePage, {}); });
    auto preview = ui.Make<HomePlayButton> ("https://content.example/previews/night.mp3", 1);
    // SetUp records only the store's own call. The audition calls have to be recorded too, or
    // their order against the close could not be compared.
    ui.RecordEveryCall();
    ui.Run ([&] { preview->Click(); });
    ui.Flush();
    // Drops the calls that started the preview, so the one audition call left to find is its stop.
    ui.TakeServerCalls();
    client->TakeRequests();   // the preview's own report
    ui.Run ([&] {
        window.ShowPage (TinderBoltStore::homePage, {});   // the same page: the preview plays on
        EXPECT_TRUE (preview->IsPlaying());
        window.ShowPage (TinderBoltStore::loopsPage, {});
        EXPECT_FALSE (preview->IsPlaying());
        window.Close (false);
    });
    ui.Flush();
    juce::StringArray calls;
    // Recording everything also brings in calls this test isn't about, so only the two kinds of
    // interest are kept, in the order they were made.
    for (auto& line : ui.TakeServerCalls())
        if (line.contains ("DF_AUDITION") || line.contains ("DF_SHOW_STORE"))
            calls.add (line);
    // The audition's stop (an empty file), then the store's close.
    EXPECT_EQ (calls.joinIntoString ("|"), juce::String ("DT_GLOBAL DF_AUDITION - str: -|DT_GLOBAL DF_SHOW_STORE bool:false str: str:"));
    EXPECT_EQ (client->TakeRequests().joinIntoString (","), "21 |||");
    // The button was made by the test and not by the store, so it is released here, before the
    // folder setting it was used with changes back.
    preview.reset();
    GetOptions().library_root.Set (previousRoot);
}

TEST_F (StoreWindow, LogInAsksForTheAddressTypedThroughThePeerAndSendsTheLogIn)
{
    auto& window = Open();
    // Discards what opening the store requested, so that the empty comparison after the rejected
    // address holds.
    client->TakeRequests();
    juce::Point<int> centre;
    ui.Run ([&] { centre = window.GetLogInButton().getLocalBounds().getCentre(); });
    ui.Click (window.GetLogInButton(), centre);
    ui.Flush();
    auto* dialog = dynamic_cast<StoreSignInDialog*> (ui.GetTopDialog());
    ASSERT_NE (dialog, nullptr);
    ui.Run ([&] {
        // The caret blinks on its own clock, so the picture is taken without it.
        auto& editor = dialog->GetNameEditor().GetEditor();
        editor.setCaretVisible (false);
        EXPECT_TRUE (dialogtest::Golden (*dialog, "store_sign_in"));
        editor.setCaretVisible (true);
    });

    // Not an address: the dialog stays and nothing is sent.
    dialogtest::Type (ui, dialog->GetNameEditor(), "ann");
    // A result of 1 asks to log in, but "ann" has no @, so the dialog refuses to close.
    ui.Run ([&] { dialog->CloseDialog (1); });
    ui.Flush();
    EXPECT_EQ (ui.GetTopDialog(), dialog);
    EXPECT_EQ (client->TakeRequests().joinIntoString (","), "");
    struct Case { const char* text; const char* email; };
    for (auto& c : { Case { "@x.io", "" }, Case { "a@", "" }, Case { "a@b@c", "" }, Case { " a+b @x.io ", "a+b@x.io" } })
    {
        ui.Run ([&] { dialog->GetNameEditor().GetEditor().setText (c.text, false); });
        ui.Run ([&] { EXPECT_EQ (dialog->GetEmail(), juce::String (c.email)) << c.text; });
    }
    ui.Run ([&] { dialog->CloseDialog (1); });
    ui.Flush();
    // The pointer is only compared, not followed, since the dialog may be gone by now.
    EXPECT_NE (ui.GetTopDialog(), dialog);
    EXPECT_EQ (client->TakeRequests().joinIntoString (","), "3 a+b@x.io|||");
}

TEST_F (StoreWindow, MyStuffComesWithThePackageListEvenWhenTheListIsMadeAfterTheWindow)
{
    auto& window = Open();
    ui.Run ([&] {
        // Without a package list the store builds no My Stuff page. Asking for it anyway must
        // leave the window without a visible page and without a selected button.
        EXPECT_EQ (window.GetMyStuffPage(), nullptr);
        EXPECT_EQ (window.GetPage (TinderBoltStore::myStuffPage), nullptr);
        window.ShowPage (TinderBoltStore::myStuffPage, {});
    });
    EXPECT_EQ (Shown(), "");

    // The list arrives while the window is already open. Handling the tab request is then enough
    // to give the window its page and button, without reopening it.
    MakeCatalogue();
    ui.Run ([&] {
        P (1).owned = true;
        window.ShowTab ("My Stuff", {});
    });
    ui.Flush();
    EXPECT_EQ (Shown(), "StoreMyStuffPage [My Stuff]");
    ui.Run ([&] {
        auto* page = window.GetMyStuffPage();
        // Inside a lambda this leaves only the lambda, but that is enough to skip the lines that
        // would use the null page.
        ASSERT_NE (page, nullptr);
        // A page added late misses the layout the other pages got when the window was sized, so it
        // has to be given the same bounds itself.
        EXPECT_EQ (page->getBounds(), window.GetPage (TinderBoltStore::homePage)->getBounds());
        EXPECT_EQ (page->GetTitle().getText(), "Everything you own");
        ASSERT_NE (page->FindRow (1), nullptr);
        EXPECT_EQ (page->FindRow (1)->GetStatusText(), "download pending");
    });
}

TEST_F (StoreWindow, TheFormsPickListsTakeTheirFirstRowButNotADismissal)
{
    MakeCatalogue();
    auto& window = Open();
    ui.Run ([&] {
        // The form needs a desktop-sized store.
        ui.GetContent().getTopLevelComponent()->setSize (1280, 720);
        window.setBounds (0, 0, 1280, 720);
        window.AddToCart (P (1));
        window.ShowTab ("Cart", {});
    });
    ui.Flush();
    ui.Run ([&] { window.GetCartPage().CheckOut(); });
    ui.Flush();
    auto& cart = window.GetCartPage();
    ASSERT_EQ (cart.GetMode(), StoreCartPage::formMode);

    // Clicks a chooser as a user would and returns the list that opens on top, or null if none
    // did. The expectation inside only reports that, so the callers assert before using the
    // pointer.
    const auto open = [&] (StoreButtonControl& chooser) {
        juce::Point<int> centre;
        ui.Run ([&] { centre = chooser.getLocalBounds().getCentre(); });
        ui.Click (chooser, centre);
        ui.Flush();
        auto* dialog = dynamic_cast<ScrollableListDialog*> (ui.GetTopDialog());
        EXPECT_NE (dialog, nullptr);
        return dialog;
    };
    // Clicks the row itself, near its upper left corner, so the choice passes through the list's
    // own mouse handling.
    const auto pickFirstRow = [&] (ScrollableListDialog& dialog) {
        ui.Click (*dialog.GetCollection().GetItem (0), { 20, 10 });
        ui.Flush();
    };
    // Joins the chosen state and the label above it, so one comparison covers both: "|State" means
    // that nothing is chosen yet.
    const auto state = [&] {
        juce::String text;
        ui.Run ([&] { text = cart.GetStateChooser().getButtonText() + "|" + cart.GetFormLabel (StoreCartPage::stateLabel).getText(); });
        return text;
    };

    // The state list: Escape leaves the choice as it was, the first row is a choice.
    auto* states = open (cart.GetStateChooser());
    ASSERT_NE (states, nullptr);
    ui.Run ([&] {
        EXPECT_EQ (states->GetTitle(), "Select State:");
        EXPECT_EQ (states->GetCollection().GetNumItems(), 51);
        EXPECT_EQ (cart.GetChooserDialog (cart.GetStateChooser()), states);
    });
    ui.KeyTo (states->GetCollection(), juce::KeyPress (juce::KeyPress::escapeKey));
    ui.Flush();
    EXPECT_EQ (ui.GetTopDialog(), nullptr);
    EXPECT_EQ (state(), "|State");
    // The cart has to forget the dismissed list. The next click then opens a new one, which is why
    // the pointer is fetched again below.
    ui.Run ([&] { EXPECT_EQ (cart.GetChooserDialog (cart.GetStateChooser()), nullptr); });

    states = open (cart.GetStateChooser());
    ASSERT_NE (states, nullptr);
    pickFirstRow (*states);
    EXPECT_EQ (state(), "Alabama|State");
    // After a choice the keyboard focus goes back to the chooser, so typing continues in the form.
    ui.Run ([&] { EXPECT_TRUE (cart.GetStateChooser().hasKeyboardFocus (false)); });

    // The country list: as high as the store, level with its top, centred on the chooser as far
    // as the window allows.
    auto* countries = open (cart.GetCountryChooser());
    ASSERT_NE (countries, nullptr);
    ui.Move (ui.GetContent(), { 5, 700 });   // no row lit under the pointer
    ui.Run ([&] {
        EXPECT_EQ (countries->GetTitle(), "Select Country:");
        EXPECT_EQ (countries->GetCollection().GetNumItems(), 239);
        EXPECT_EQ (countries->getWidth(), 350);
        EXPECT_EQ (countries->getHeight(), window.getHeight());
        const auto bounds = countries->getScreenBounds();
        EXPECT_EQ (bounds.getY(), window.getScreenY());
        // The list is 350 wide, so its left edge is wanted 175 left of the chooser's centre. In a
        // store 1280 wide that edge may lie 0 to 930 from the store's left side; anything beyond
        // is held at the limit.
        const int wanted = cart.GetCountryChooser().getScreenBounds().getCentreX() - 175;
        EXPECT_EQ (bounds.getX(), juce::jlimit (window.getScreenX(), window.getScreenBounds().getRight() - 350, wanted));
        EXPECT_TRUE (dialogtest::Golden (*countries, "store_country_list"));
    });
    pickFirstRow (*countries);
    ui.Run ([&] {
        EXPECT_EQ (cart.GetCountryChooser().getButtonText(), "Afghanistan");
        // Outside the United States the state comes from the editor.
        EXPECT_FALSE (cart.GetStateChooser().isVisible());
        EXPECT_TRUE (cart.GetEditor (StoreCartPage::stateProvince).isVisible());
        EXPECT_EQ (cart.GetFormLabel (StoreCartPage::stateLabel).getText(), "State/Province");
        // The form's values must hold the choice too, not just the caption on the button.
        EXPECT_EQ (cart.GetFormValues().country, "Afghanistan");
    });
}
