// A purchase from end to end in the real store window: a price clicked on a tile, the cart's
// Check Out, the form typed through the peer, Purchase clicked; the stand-in hears the credit's
// redemption, then the order, then the package's download, and the files land in the library.
// Card data reaches only the order: not the log, the library or the settings.

#include "tests/online/CapturedStderr.h"
#include "tests/online/DialogTestSupport.h"
#include "tests/online/StoreSaleFixture.h"
#include "tests/online/TlsStandIn.h"

#include "app/OptionsData.h"
#include "online/account/UserInfo.h"
#include "online/client/ClientServer.h"
#include "online/client/ClientTargets.h"
#include "online/store/StoreItem.h"
#include "online/store/StorePackageList.h"
#include "online/store/StoreTabList.h"
#include "online/store/TinderBoltStore.h"
#include "server/DataTypes.h"
#include "ui/DialogStack.h"
#include "ui/ScrollableListDialog.h"

namespace
{
constexpr const char* cardNumber = "4111222233334444";
constexpr const char* cvv = "987";

/** A session for user 77 with the package on sale. */
juce::String SessionReply()
{
    return "<Reply><SessionID>4242</SessionID><UserID>77</UserID><DeviceID>31</DeviceID>" + storesale::SessionTables (TlsStandIn::Get().Base())
           + "</Reply>";
}

class StorePurchase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.RecordHandlers ({ DF_SHOW_STORE });
        GetOptions().CreateLibraryFolders (library.Get().getFullPathName());
        UserInfo::GetInstance().ResetForTest();
        ClientTargets::ClearAllForTest();
        SetCurrentUserId (0);
        payload.replaceWithText ("loops!");

        juce::DynamicObject::Ptr script (new juce::DynamicObject());
        script->setProperty ("metrics/StartSession", storesale::Reply ("body", SessionReply()));
        storesale::AddPurchaseReplies (*script, payload);
        auto& service = TlsStandIn::Get();
        service.SetScript (juce::var (script.get()));
        service.ClearLog();

        ui.Run ([this] {
            StoreTabList::Clear();
            StorePackageList::Environment e;
            e.libraryRoot = [this] { return library.Get(); };
            e.programFolder = [this] { return program.Get(); };
            e.serviceBase = [] { return TlsStandIn::Get().Base(); };
            e.downloadMethod = [] { return 1; };   // bought packages download at once
            e.freeSpace = [] (const juce::File&) { return (juce::int64) 1 << 40; };
            e.serverExists = [] { return true; };
            e.postMain = [] (int, int, const juce::String&) {};
            e.taskbarProgress = [] (int) {};
            list = std::make_unique<StorePackageList> (e);
            StorePackageList::SetInstance (list.get());
            client = std::make_unique<ClientServer> (TlsStandIn::Get().Base());
            ClientServer::SetInstance (client.get());
            client->QueueRequest (1);
        });
        ASSERT_TRUE (WaitUntil ([this] { return client->IsIdle(); }, 30000));
        ui.Flush();
        ASSERT_TRUE (dialogtest::Until (ui, [this] { return list->FindPackage (12) != nullptr; }));
        service.ClearLog();
    }

    void TearDown() override
    {
        ui.Run ([this] {
            ui.GetDialogs().CloseAllDialogs();
            store.reset();
        });
        ui.Flush();
        // The closed store's own request ends before the client goes.
        if (client != nullptr)
            WaitUntil ([this] { return client->IsIdle(); }, 30000);
        ui.Run ([this] {
            ClientServer::SetInstance (nullptr);
            client.reset();
            StorePackageList::SetInstance (nullptr);
            list.reset();
            StoreTabList::Clear();
        });
        ClientTargets::ClearAllForTest();
        SetCurrentUserId (0);
        UserInfo::GetInstance().ResetForTest();
    }

    /** A click at the centre of the component, through the peer, and its consequences. */
    void ClickCentre (juce::Component& c)
    {
        juce::Point<int> centre;
        ui.Run ([&] { centre = c.getLocalBounds().getCentre(); });
        ui.Click (c, centre);
        ui.Flush();
    }

    void Type (juce::TextEditor& editor, const juce::String& text)
    {
        ClickCentre (editor);
        for (auto ch : text)
            ui.KeyTo (editor, juce::KeyPress (0, juce::ModifierKeys(), ch));
        ui.Flush();
    }

    /** The paths the stand-in heard since the session, in order, without its base. */
    static juce::StringArray Paths()
    {
        juce::StringArray paths;
        for (auto& entry : TlsStandIn::Get().ReadLog())
            paths.add (entry["path"].toString().fromFirstOccurrenceOf ("/prod/", false, false));
        return paths;
    }

    UiHarness ui;
    TempFolder library, program, work;
    ScopedSettingsStore settings;
    juce::File payload = work.Get().getChildFile ("payload.txt");
    std::unique_ptr<StorePackageList> list;
    std::unique_ptr<ClientServer> client;
    std::unique_ptr<TinderBoltStore> store;
};
} // namespace

TEST_F (StorePurchase, APackageBoughtFromItsTileIsRedeemedOrderedAndDownloaded)
{
    const auto stderrFile = work.Get().getChildFile ("stderr.txt");
    CapturedStderr captured (stderrFile);

    ui.Run ([this] {
        TinderBoltStore::Environment e;
        e.downloadContentMethod = [] { return 1; };
        store = std::make_unique<TinderBoltStore> (juce::String(), juce::String(), std::move (e));
        // The checkout form needs a desktop-sized store.
        ui.GetContent().getTopLevelComponent()->setSize (1280, 720);
        ui.Show (*store, { 0, 0, 1280, 720 });
    });
    ui.Flush();
    auto& window = *store;

    // Loops, then the tile's price: the package goes into the cart.
    auto* loops = window.GetNavigationButton (TinderBoltStore::loopsPage);
    ASSERT_NE (loops, nullptr);
    ClickCentre (*loops);
    ASSERT_EQ (window.GetCurrentPage(), (int) TinderBoltStore::loopsPage);
    StoreItem* tile = nullptr;
    ui.Run ([&] { tile = window.GetCategoryPage (TinderBoltStore::loopsPage).GetItem (0); });
    ASSERT_NE (tile, nullptr);
    ClickCentre (tile->GetPriceButton());
    ui.Run ([&] { EXPECT_EQ (tile->GetPriceButton().getButtonText(), "In Cart"); });

    // The cart, its Check Out with the card's share due, the form.
    ClickCentre (*window.GetNavigationButton (TinderBoltStore::cartPage));
    auto& cart = window.GetCartPage();
    ui.Run ([&] {
        EXPECT_EQ (window.GetCurrentPage(), (int) TinderBoltStore::cartPage);
        EXPECT_EQ (cart.GetNumRows(), 1);
        EXPECT_EQ (cart.GetCheckOutButton().getButtonText(), "Check Out: $1.99");
    });
    ClickCentre (cart.GetCheckOutButton());
    ASSERT_EQ (cart.GetMode(), (int) StoreCartPage::formMode);

    Type (cart.GetEditor (StoreCartPage::firstName), "Ann");
    Type (cart.GetEditor (StoreCartPage::lastName), "Lee");
    Type (cart.GetEditor (StoreCartPage::address), "1 Road");
    Type (cart.GetEditor (StoreCartPage::city), "Town");
    Type (cart.GetEditor (StoreCartPage::zip), "35004");
    ui.Run ([&] {
        if (cart.GetEditor (StoreCartPage::email).isEmpty())
            cart.GetEditor (StoreCartPage::email).setText ("ann@lee.com", true);
    });
    Type (cart.GetEditor (StoreCartPage::cardNumber), cardNumber);
    Type (cart.GetEditor (StoreCartPage::cvv), cvv);
    // The state from its pick list (the first row), the card's kind and date from their boxes.
    ClickCentre (cart.GetStateChooser());
    auto* states = dynamic_cast<ScrollableListDialog*> (ui.GetTopDialog());
    ASSERT_NE (states, nullptr);
    ui.Click (*states->GetCollection().GetItem (0), { 20, 10 });
    ui.Flush();
    ui.Run ([&] {
        cart.GetCardType().setSelectedId (1, juce::sendNotificationSync);
        cart.GetMonth().setSelectedId (9, juce::sendNotificationSync);
        cart.GetYear().setSelectedItemIndex (2, juce::sendNotificationSync);
    });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (cart.GetFormValues().GetFailingFields(), 0);
        EXPECT_TRUE (cart.GetPurchaseButton().isEnabled());
    });

    ClickCentre (cart.GetPurchaseButton());
    ASSERT_TRUE (dialogtest::Until (ui, [&] { return ! cart.IsPurchasing() && cart.GetMode() == StoreCartPage::thankYouMode; }));
    // The download runs on by itself: its file lands where the package's check path looks.
    const auto installed = library.Get().getChildFile ("Loops/P12/f12.txt");
    ASSERT_TRUE (WaitUntil ([&] { return installed.existsAsFile(); }, 60000)) << Paths().joinIntoString (" ");
    EXPECT_EQ (installed.loadFileAsString(), "loops!");
    ASSERT_TRUE (dialogtest::Until (ui, [&] {
        auto* page = window.GetMyStuffPage();
        auto* row = page != nullptr ? page->FindRow (12) : nullptr;
        return row != nullptr && row->GetStatusText() == "installed";
    }));

    // In order: the credit's redemption, the order, then the download's file and its record
    // (queued with the client, so either may come first), and the record of its end.
    ASSERT_TRUE (WaitUntil ([&] { return ! TlsStandIn::Get().RequestsTo ("RecordPackageDownloadFinish").empty() && client->IsIdle(); }, 30000))
        << Paths().joinIntoString (" ");
    const auto paths = Paths();
    const auto at = [&] (const char* p) { return paths.indexOf (p); };
    EXPECT_GE (at ("store/redeemStoreCreditXML"), 0) << paths.joinIntoString (" ");
    EXPECT_LT (at ("store/redeemStoreCreditXML"), at ("store/RecordPackagePurchases")) << paths.joinIntoString (" ");
    EXPECT_LT (at ("store/RecordPackagePurchases"), at ("store/RecordPackageDownloadStart")) << paths.joinIntoString (" ");
    EXPECT_LT (at ("store/RecordPackagePurchases"), at ("files/12")) << paths.joinIntoString (" ");
    // The credits are asked again once bought.
    EXPECT_LT (at ("store/RecordPackagePurchases"), at ("store/refreshStoreCreditsXML")) << paths.joinIntoString (" ");

    auto& service = TlsStandIn::Get();
    storesale::ExpectTheCreditRedeemedOnce (service);
    const auto orders = service.RequestsTo ("RecordPackagePurchases");
    ASSERT_EQ (orders.size(), 1u);
    EXPECT_EQ (LoggedValue (orders[0], "PackageID1"), "12");
    EXPECT_EQ (LoggedValue (orders[0], "PacksPurchased"), "1");
    EXPECT_EQ (LoggedValue (orders[0], "TotalCost"), "1.99");
    EXPECT_EQ (LoggedValue (orders[0], "TotalCreditUsed"), "1.00");
    EXPECT_EQ (LoggedValue (orders[0], "first_name"), "Ann");
    EXPECT_EQ (LoggedValue (orders[0], "zip"), "35004");
    EXPECT_EQ (LoggedValue (orders[0], "cc_number"), cardNumber);
    EXPECT_EQ (LoggedValue (orders[0], "cvv"), cvv);
    EXPECT_EQ (LoggedValue (orders[0], "State"), "Alabama");
    EXPECT_EQ (LoggedValue (orders[0], "SessionID"), "4242");

    // The card's number went out in the order alone; neither it nor the code reached the log,
    // the library or the settings.
    for (auto& entry : service.ReadLog())
    {
        const auto text = juce::JSON::toString (entry, true);
        const bool isOrder = entry["path"].toString().endsWith ("RecordPackagePurchases");
        EXPECT_EQ (text.contains (cardNumber), isOrder) << entry["path"].toString();
    }
    ui.Run ([&] {
        EXPECT_TRUE (cart.GetEditor (StoreCartPage::cardNumber).isEmpty());
        EXPECT_TRUE (cart.GetEditor (StoreCartPage::cvv).isEmpty());
    });
    const auto written = captured.Restore();
    EXPECT_TRUE (written.contains ("RecordPackagePurchases"));   // the capture saw the exchange
    EXPECT_FALSE (written.contains (cardNumber));
    EXPECT_FALSE (written.contains ("cvv=") || written.contains (juce::String ("cvv: ") + cvv));
    for (const auto& folder : { library.Get(), settings.UserFile().getParentDirectory(), settings.MachineFile().getParentDirectory() })
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
        {
            const auto text = f.loadFileAsString();
            EXPECT_FALSE (text.contains (cardNumber) || text.contains (juce::String ("cvv=") + cvv)) << f.getFullPathName();
        }
}
