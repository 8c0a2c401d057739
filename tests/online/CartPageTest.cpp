// The cart page: its sums with the user's credit, the form's rules and the purchase against
// the stand-in, with the store window's calls recorded.
#include "tests/online/OnlineFixture.h"
#include "tests/ui/UiHarness.h"

#include "online/store/StoreCartPage.h"
#include "online/store/StorePackage.h"
#include "ui/CommonDialog.h"
#include "ui/CustomLookAndFeel.h"

namespace
{
// Holds the page together with what it works on. Each callback of the page's environment adds a
// line to calls, so a test can check which ones came and in what order.
class CartPage : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        CreateCustomLookAndFeel ("DejaVu Sans");
    }
    // The page goes first, while the look and feel its components draw with and the base fixture's
    // state still exist.
    void TearDown() override
    {
        page.reset();
        DeleteCustomLookAndFeel();
        OnlineTest::TearDown();
    }

    // The reference stays valid when more packages are added, because the vector moves only the
    // pointers. Tests reach packages by the order of creation: after FillCart(), 0 is the bundle,
    // 1 and 2 its members and 3 the reward package.
    StorePackage& Package (int id, double price, int bundleId = 0, bool reward = false)
    {
        auto p = std::make_unique<StorePackage>();
        p->packageId = id;
        p->price = price;
        p->bundleId = bundleId;
        p->rewardPackage = reward;
        p->packageName = "P" + juce::String (id);
        p->packageType = bundleId > 0 ? "Bundle" : "Loop";
        packages.push_back (std::move (p));
        return *packages.back();
    }

    void MakePage()
    {
        StoreCartPage::Environment env;
        env.updateCartCaption = [this] { calls.add ("caption"); };
        env.showPage = [this] (int p) { calls.add ("page " + juce::String (p)); };
        env.rebuildMyStuff = [this] { calls.add ("rebuild"); };
        env.refreshPackageItems = [this] { calls.add ("tiles"); };
        env.updateBundleStates = [this] { calls.add ("bundles"); };
        env.wakeDownloads = [this] { calls.add ("wake"); };
        env.queueRequest = [this] (int n, const juce::String& a) { calls.add ("request " + juce::String (n) + " " + a); };
        // The page hands over a raw pointer. dialogs owns it from here and keeps it until the
        // fixture is destroyed, which is after TearDown() has removed the page.
        env.showDialog = [this] (CommonDialog* d) {
            calls.add ("dialog " + d->GetTitle());
            dialogs.emplace_back (d);
        };
        page = std::make_unique<StoreCartPage> (env);
        page->setSize (1000, 600);
    }

    /** The cart of the service's example: a bundle (rows 1-3) and a reward package (row 4). */
    void FillCart()
    {
        auto& bundle = Package (30, 18.0, 12);
        auto& a = Package (31, 9.0);
        auto& b = Package (32, 9.0);
        auto& single = Package (41, 12.5, 0, true);
        page->AddItem (bundle);
        // inBundle is set before AddItem() so that the page already knows the row as a member when
        // it sums the cart. The total is then 18.00 + 12.50 = 30.50; with the members counted it
        // would be 48.50.
        for (auto* member : { &a, &b })
        {
            member->inBundle = true;
            page->AddItem (*member);
        }
        page->AddItem (single);
    }

    /** Sets the editor's text; its change reaches the page as the editor's posted message. */
    void Type (int editor, const juce::String& text)
    {
        page->GetEditor (editor).setText (text, true);
        DeliverPosted();
    }

    // Fills in a valid form. The "&", "=" and "+" in the names and the address have a meaning of
    // their own in form-encoded posts, so they would show up a missing escape.
    void FillForm()
    {
        Type (StoreCartPage::firstName, "Ann & Co");
        Type (StoreCartPage::lastName, "Lee=");
        Type (StoreCartPage::address, "1 Road");
        Type (StoreCartPage::city, "Town");
        Type (StoreCartPage::zip, "H0H");
        // With a country other than the United States, the typed province counts as the state.
        page->SetCountry ("Canada");
        Type (StoreCartPage::stateProvince, "Quebec");
        Type (StoreCartPage::cardNumber, "4111222233334444");
        // The synchronous notification runs the listeners within the call, so the boxes need no
        // DeliverPosted() as the editors do.
        page->GetCardType().setSelectedId (1, juce::sendNotificationSync);
        page->GetMonth().setSelectedId (9, juce::sendNotificationSync);
        page->GetYear().setSelectedItemIndex (2, juce::sendNotificationSync);
        Type (StoreCartPage::cvv, "987");
        // Keeps an address that the page has already filled in from UserInfo.
        if (page->GetEditor (StoreCartPage::email).isEmpty())
            Type (StoreCartPage::email, "a+b@x.io");
    }

    // Counts on StartPurchase() having turned IsPurchasing() on before it returns; otherwise the
    // wait would end before the purchase began. Returns false after a minute.
    bool WaitForPurchaseEnd()
    {
        return PumpMessagesUntil ([this] { return ! page->IsPurchasing(); }, 60000);
    }

    std::vector<std::unique_ptr<StorePackage>> packages;
    std::vector<std::unique_ptr<CommonDialog>> dialogs;
    std::unique_ptr<StoreCartPage> page;
    juce::StringArray calls;
};

// Puts two credits into the shared UserInfo: 5.00 with an expiry date, which makes it a reward
// credit, and 10.00 without one, which is cash. The tests address them by this order, as 0 and 1.
void ReadCredits()
{
    const auto xml = juce::parseXML ("<R><User_StoreCredits>"
                                     "<Row><StoreCreditID>5</StoreCreditID><CreditAmount>5</CreditAmount><CreditRemaining>5</CreditRemaining>"
                                     "<DateExpires>2027-01-01 00:00:00</DateExpires></Row>"
                                     "<Row><StoreCreditID>6</StoreCreditID><CreditAmount>10</CreditAmount><CreditRemaining>10</CreditRemaining></Row>"
                                     "</User_StoreCredits></R>");
    UserInfo::GetInstance().ReadUserStoreCredits (xml.get());
}
} // namespace

TEST_F (CartPage, TheBottomRowFollowsTheRowsAndTheCreditsUse)
{
    ReadCredits();
    MakePage();
    EXPECT_EQ (page->GetCheckOutButton().getButtonText(), "Your cart is empty");
    EXPECT_FALSE (page->GetCheckOutButton().isEnabled());

    FillCart();
    // In cents: 1800 for the bundle and 1250 for the reward package. The two members are rows of
    // the cart but add nothing.
    EXPECT_EQ (page->GetTotals().GetCartTotal(), 3050);
    // 30.50 less both credits, 5.00 and 10.00. The reward credit goes to the reward package and
    // the cash credit to the bundle, so both are used up.
    EXPECT_EQ (page->GetCheckOutButton().getButtonText(), "Check Out: $15.50");
    EXPECT_TRUE (page->GetCheckOutButton().isEnabled());
    EXPECT_EQ (page->GetCreditAppliedDisplay().getButtonText(), "Credit Applied: $15.00");
    EXPECT_TRUE (page->GetRewardNote().isVisible());
    EXPECT_TRUE (UiHarness::ImageMatchesGolden (UiHarness::Snapshot (*page), GetSourceDirectory().getChildFile ("tests/online/golden"),
                                                "store_cart_rows"));
    EXPECT_EQ (CartTotals::ToCents (UserInfo::GetInstance().GetStoreCredit (0)->GetPendingCreditUse()), 500);
    EXPECT_EQ (CartTotals::ToCents (UserInfo::GetInstance().GetStoreCredit (1)->GetPendingCreditUse()), 1000);

    // Removing the bundle takes its members along; removing the last row empties the cart.
    page->RemoveItem (*packages[0]);
    EXPECT_EQ (page->GetNumRows(), 1);
    // Only the 12.50 reward package is left. The reward credit pays 5.00 and cash the other 7.50,
    // so nothing is due and the button shows no sum.
    EXPECT_EQ (page->GetCheckOutButton().getButtonText(), "Check Out");
    page->RemoveItem (*packages[3]);
    EXPECT_EQ (page->GetCheckOutButton().getButtonText(), "Your cart is empty");
    EXPECT_FALSE (page->GetCheckOutButton().isEnabled());
    EXPECT_EQ (page->GetCreditAppliedDisplay().getButtonText(), "Credit Applied: $0.00");
    // Emptying the cart must also release the credit it had set aside, or a later cart would start
    // with less.
    EXPECT_EQ (UserInfo::GetInstance().GetStoreCredit (1)->GetPendingCreditUse(), 0.0);
}

TEST_F (CartPage, TheFormEnablesPurchaseOnlyWhenEveryFieldPasses)
{
    UserInfo::GetInstance().SetEmail ("ann@lee.com");
    MakePage();
    FillCart();
    page->CheckOut();
    EXPECT_EQ (page->GetMode(), StoreCartPage::formMode);
    EXPECT_EQ (page->GetEditor (StoreCartPage::email).getText(), "ann@lee.com");
    EXPECT_FALSE (page->GetPurchaseButton().isEnabled());
    // A red label marks a field that fails its rule; it loses the colour once the field passes.
    EXPECT_EQ (page->GetFormLabel (StoreCartPage::firstName).findColour (juce::Label::textColourId), juce::Colours::red);

    FillForm();
    EXPECT_TRUE (UiHarness::ImageMatchesGolden (UiHarness::Snapshot (*page), GetSourceDirectory().getChildFile ("tests/online/golden"),
                                                "store_cart_form"));
    EXPECT_EQ (page->GetFormValues().GetFailingFields(), 0);
    EXPECT_TRUE (page->GetPurchaseButton().isEnabled());
    EXPECT_NE (page->GetFormLabel (StoreCartPage::firstName).findColour (juce::Label::textColourId), juce::Colours::red);
    EXPECT_EQ (page->GetFormLabel (StoreCartPage::stateLabel).getText(), "State/Province");

    page->GetCardType().setSelectedId (3, juce::sendNotificationSync);   // AMEX wants four digits
    EXPECT_EQ (page->GetFormLabel (StoreCartPage::cvv).getText(), "CVV (4 digit code)");
    // The three digits "987" passed for the first card type and fail for this one, though the
    // editor's text has not changed. So a new card type has to run the check again.
    EXPECT_FALSE (page->GetPurchaseButton().isEnabled());
    Type (StoreCartPage::cvv, "9876");
    EXPECT_TRUE (page->GetPurchaseButton().isEnabled());

    page->GetResetButton().triggerClick();
    DeliverPosted();
    EXPECT_TRUE (page->GetEditor (StoreCartPage::firstName).isEmpty());
    EXPECT_TRUE (page->GetEditor (StoreCartPage::cardNumber).isEmpty());
    // Reset clears what was typed, but the e-mail goes back to the address known from UserInfo.
    EXPECT_EQ (page->GetEditor (StoreCartPage::email).getText(), "ann@lee.com");
    EXPECT_FALSE (page->GetPurchaseButton().isEnabled());
}

TEST_F (CartPage, APurchaseMarksThePackagesAndARefusedRedemptionBuysNothing)
{
    OpenSession();
    ReadCredits();
    MakePage();
    FillCart();
    page->CheckOut();
    FillForm();

    // A refused redemption: nothing bought, the form kept, the failure shown.
    SetScript ("{\"store/redeemStoreCreditXML\": [{\"body\": \"<R><Result>3</Result></R>\"}],"
               " \"store/RecordPackagePurchases\": [{\"body\": \"<R><Result>1</Result></R>\"}]}");
    page->StartPurchase();
    ASSERT_TRUE (WaitForPurchaseEnd());
    EXPECT_TRUE (TlsStandIn::Get().RequestsTo ("RecordPackagePurchases").empty());
    // The full list is compared, so it also shows that no package, tile or caption update was
    // asked for.
    EXPECT_EQ (calls, juce::StringArray ({ "dialog Processing Store Purchase", "dialog Purchase Failed" }));
    EXPECT_EQ (page->GetMode(), StoreCartPage::formMode);
    EXPECT_EQ (page->GetNumRows(), 4);
    EXPECT_FALSE (packages[3]->owned.load());
    // The button must work again after a failure, as the second attempt below uses the same page
    // and form.
    EXPECT_TRUE (page->GetPurchaseButton().isEnabled());

    calls.clear();
    // Drops the requests of the failed attempt, so that the count below covers the second one
    // alone.
    TlsStandIn::Get().ClearLog();
    SetScript ("{\"store/redeemStoreCreditXML\": [{\"body\": \"<R><Result>0</Result></R>\"}],"
               " \"store/RecordPackagePurchases\": [{\"body\": \"<R><Result>1</Result></R>\"}]}");
    page->StartPurchase();
    ASSERT_TRUE (WaitForPurchaseEnd());
    Drain();
    const auto posts = TlsStandIn::Get().RequestsTo ("RecordPackagePurchases");
    ASSERT_EQ (posts.size(), 1u);
    // The number in the key is the row in the cart, so the reward package is 4 and not 2. The
    // members in rows 2 and 3 are left out of the count of packs.
    EXPECT_EQ (LoggedValue (posts[0], "PackageID1"), "30");
    EXPECT_EQ (LoggedValue (posts[0], "PackageID4"), "41");
    EXPECT_EQ (LoggedValue (posts[0], "PacksPurchased"), "2");
    EXPECT_EQ (LoggedValue (posts[0], "TotalCost"), "15.50");
    EXPECT_EQ (LoggedValue (posts[0], "SessionID"), "4242");
    EXPECT_EQ (LoggedValue (posts[0], "State"), "Quebec");

    // The order matters here, and an extra call, such as a failure dialog, would fail the
    // comparison too.
    EXPECT_EQ (calls, juce::StringArray ({ "dialog Processing Store Purchase", "bundles", "tiles", "caption", "rebuild", "wake",
                                           "request 20 1" }));
    EXPECT_EQ (page->GetMode(), StoreCartPage::thankYouMode);
    EXPECT_EQ (page->GetThankYouLabel().getText(), "Thank you for your purchase!");
    EXPECT_EQ (page->GetNumRows(), 0);
    // The card number and the code must not stay in the editors once the purchase is done.
    EXPECT_TRUE (page->GetEditor (StoreCartPage::cardNumber).isEmpty());
    EXPECT_TRUE (page->GetEditor (StoreCartPage::cvv).isEmpty());
    for (auto& p : packages)
    {
        EXPECT_TRUE (p->owned.load()) << p->packageId;
        EXPECT_TRUE (p->queued.load()) << p->packageId;
        EXPECT_FALSE (p->inBundle.load()) << p->packageId;
    }
    // A member costs nothing by itself, since the bundle's price covers it. The reward package
    // records its full 12.50, although credit paid for part of the cart.
    EXPECT_EQ (packages[1]->pricePaid.load(), 0.0);
    EXPECT_EQ (packages[3]->pricePaid.load(), 12.5);

    page->GetMyStuffButton().triggerClick();
    DeliverPosted();
    EXPECT_TRUE (calls.contains ("page 8"));
}
