/*
 * Runs the cart as one component with three modes: the list of rows, the checkout form and the
 * thanks. The rows feed the totals, and the totals decide whether checking out buys at once or
 * opens the form first. A purchase is copied into an order and given to the purchaser, whose
 * result returns as a posted message and ends in FinishPurchase. Adding, removing and clearing
 * rows each recalculate the totals and then refresh the bottom row. ShowControls derives
 * visibility from the mode, rows, credits and country, while IsCheckoutFormComplete keeps the
 * label colours and the purchase button in step with the form.
 */
#include "online/store/StoreCartPage.h"

#include "app/AppState.h"
#include "app/CustomMessage.h"
#include "app/TextHelpers.h"
#include "online/account/UserInfo.h"
#include "online/client/ClientServer.h"
#include "online/store/StoreBundleList.h"
#include "online/store/StoreLook.h"
#include "online/store/StorePackage.h"
#include "online/store/StorePackageList.h"
#include "online/store/StorePurchaseProcessingDialog.h"
#include "platform/Threading.h"
#include "ui/CommonDialog.h"
#include "ui/ScrollableListDialog.h"

namespace
{
// The constructor gives entry i to label i and editor i, so the order here must match the editor
// indexes.
const char* const editorLabels[] = { "First Name", "Last Name", "Address", "*Apt / Suite", "City", "State/Province",
                                     "Zip", "Email", "Credit Card Number", "CVV (3 digit code)" };
const char* const monthNames[] = { "January", "February", "March", "April", "May", "June",
                                   "July", "August", "September", "October", "November", "December" };

// Both the totals and the order take their credits from here, with null entries left out.
std::vector<CartTotals::CreditPointer> UserCredits()
{
    auto& user = UserInfo::GetInstance();
    std::vector<CartTotals::CreditPointer> credits;
    for (int i = 0; i < user.GetNumStoreCredits(); ++i)
        if (auto credit = user.GetStoreCredit (i))
            credits.push_back (credit);
    return credits;
}
} // namespace

// The purchaser gets a copy of env.purchase whose finished callback is replaced, so env must be
// initialised before it. The callback posts the result instead of acting on it, which lets
// FinishPurchase stop the purchaser from the message thread and not from inside the purchaser's
// own call.
StoreCartPage::StoreCartPage (Environment environment)
    : env (std::move (environment)), purchaser ([this] {
          auto e = env.purchase;
          e.finished = [this] (int result) { PostCustomMessage (this, purchaseResultMessage, result, {}); };
          return e;
      }())
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("StoreCartPage");
    auto nothing = [] {};
    // Filling the empty callbacks here lets the rest of the page call them without a null check.
    for (auto* f : { &env.updateCartCaption, &env.rebuildMyStuff, &env.refreshPackageItems, &env.updateBundleStates })
        if (! *f)
            *f = nothing;
    if (! env.showPage)
        env.showPage = [] (int) {};
    // The default looks up the package list at each call, so a list that is created after the page
    // is still found.
    if (! env.wakeDownloads)
        env.wakeDownloads = [] {
            if (auto* packages = StorePackageList::GetInstance())
                packages->WakeStorePackageThread();
        };
    if (! env.queueRequest)
        env.queueRequest = [] (int number, const juce::String& a) {
            if (auto* client = ClientServer::GetInstance())
                client->QueueRequest (number, a);
        };
    if (! env.languageCode)
        env.languageCode = [] { return juce::String ("en"); };
    if (! env.showDialog)
        env.showDialog = [] (CommonDialog* dialog) { ShowDialog (dialog); };

    // Children are added hidden; ShowControls later decides what the current mode shows.
    auto label = [this] (juce::Label& l, const juce::String& text, juce::Justification j) {
        l.setText (text, juce::dontSendNotification);
        l.setJustificationType (j);
        l.setFont (StoreLook::MakeFont (StoreLook::MediumFontHeight(), true));
        l.setColour (juce::Label::textColourId, StoreLook::Text());
        addChildComponent (l);
    };
    list.SetItemHeight (StoreLook::ButtonHeight());
    list.SetAutoHideScrollBar (true);
    addChildComponent (list);
    label (product, "Product", juce::Justification::bottomLeft);
    label (price, "Price", juce::Justification::bottomRight);
    label (size, "Size", juce::Justification::bottomRight);
    label (rewardNote, "Reward credits can only be redeemed towards products marked with (R)", juce::Justification::centredRight);
    for (auto* b : { &checkOut, &creditApplied, &sizeDisplay })
    {
        b->addListener (this);
        addChildComponent (*b);
    }

    // Focus order starts at 1, because JUCE treats 0 as no explicit order.
    for (int i = 0; i < numEditors; ++i)
    {
        label (formLabels[(size_t) i], editorLabels[i], juce::Justification::centredLeft);
        auto& e = editors[(size_t) i];
        e.addListener (this);
        e.setExplicitFocusOrder (i + 1);
        e.setColour (juce::TextEditor::backgroundColourId, StoreLook::Tile());
        e.setColour (juce::TextEditor::outlineColourId, StoreLook::ControlOutline());
        e.setColour (juce::TextEditor::textColourId, StoreLook::Text());
        addChildComponent (e);
    }
    label (formLabels[stateLabel], "State", juce::Justification::centredLeft);
    label (formLabels[countryLabel], "Country", juce::Justification::centredLeft);
    label (formLabels[cardTypeLabel], "Credit Card Type", juce::Justification::centredLeft);
    label (formLabels[expirationLabel], "Expiration", juce::Justification::centredLeft);
    editors[cardNumber].setInputRestrictions (CheckoutForm::maxCardDigits, "0123456789");
    // Three digits is the starting limit; OnCardTypeChanged replaces it when a card type is
    // picked.
    editors[cvv].setInputRestrictions (3, "0123456789");
    // The card's digits are never shown back in the clear once typed.
    editors[cvv].setPasswordCharacter ((juce::juce_wchar) 0x2022);
    countryChooser.setButtonText ("United States");
    for (auto* b : { &stateChooser, &countryChooser })
    {
        b->addListener (this);
        addChildComponent (*b);
    }
    cardType.setName ("cc");
    // Item ids start at 1, since a ComboBox uses 0 for no selection, which is also how the reset
    // button clears these boxes.
    cardType.addItemList ({ "VISA", "Mastercard", "AMEX", "Discover" }, 1);
    month.setName ("month");
    for (int m = 0; m < 12; ++m)
        month.addItem (monthNames[m], m + 1);
    year.setName ("year");
    const int thisYear = juce::Time::getCurrentTime().getYear();
    // Offers the current year and the nine after it. The id is the year less 2000, so 2031 has id
    // 31.
    for (int y = thisYear; y < thisYear + 10; ++y)
        year.addItem (juce::String (y), y - 2000);
    for (auto* box : { &cardType, &month, &year })
    {
        box->addListener (this);
        addChildComponent (*box);
    }
    label (addressNote, "All fields are required   *If Applicable", juce::Justification::centredLeft);
    label (cardNote, "All fields are required", juce::Justification::centredLeft);
    back.setButtonText ("Back to Cart");
    reset.setButtonText ("Reset Form");
    for (auto* b : { &purchase, &back, &reset })
    {
        b->addListener (this);
        addChildComponent (*b);
    }

    label (thankYou, "Thank you for your purchase.", juce::Justification::centred);
    label (thankYouDetail, "You can view the download progress of your new content in My Stuff.", juce::Justification::centred);
    myStuff.setButtonText ("Go to My Stuff now");
    myStuff.addListener (this);
    addChildComponent (myStuff);

    // These calls need the children and the default callbacks from above. The totals come first
    // because the bottom row shows them.
    RecalculateTotals();
    RefreshBottomRow();
    IsCheckoutFormComplete();
    SetMode (cartMode);
}

namespace
{
/** The pick lists' names, filled on first use. Message thread. */
const juce::StringArray& ChooserNames (bool countries)
{
    static juce::StringArray countryNames, stateNames;
    // The dialog's rows and the lookup of its result both use this array, so a chosen index names
    // the same entry in both places.
    auto& names = countries ? countryNames : stateNames;
    if (countries)
        FillCountryList (names);
    else
        FillStateList (names);
    return names;
}
} // namespace

StoreCartPage::~StoreCartPage()
{
    // The pointer and the listener are cleared before closing, so that the close cannot call
    // DialogFinished on a page that is being destroyed.
    for (auto* open : { &stateDialog, &countryDialog })
        if (auto* dialog = open->getComponent())
        {
            *open = nullptr;
            dialog->SetDialogListener (nullptr);
            dialog->CloseDialog (ScrollableListDialog::dismissed);
        }
    // The purchaser's callback captures this page, so it is stopped while the page's members still
    // exist.
    purchaser.Stop();
    if (processing != nullptr)
        processing->CloseDialog (0);
    list.Clear();
}

// Gives null for an item that is not a CartItem. The loops over the rows use the result without a
// check, so the list must hold nothing but CartItems.
CartItem* StoreCartPage::GetRow (int index) const { return dynamic_cast<CartItem*> (list.GetItem (index)); }

bool StoreCartPage::ContainsPackage (const StorePackage& package) const
{
    for (int i = 0; i < GetNumRows(); ++i)
        if (&GetRow (i)->GetPackage() == &package)
            return true;
    return false;
}

// Compares ids where the other overload compares addresses, so a different object for the same
// package also matches.
bool StoreCartPage::ContainsPackage (int packageId) const
{
    for (int i = 0; i < GetNumRows(); ++i)
        if (GetRow (i)->GetPackage().packageId == packageId)
            return true;
    return false;
}

// Lists the cart's bundles that the given one makes redundant, without removing them. If the given
// bundle holds 1, 2 and 3, a row selling a bundle of 1 and 2 is returned. An unknown bundle gives
// an empty list.
std::vector<StorePackage*> StoreCartPage::GetBundlesCoveredBy (int bundleId) const
{
    std::vector<StorePackage*> covered;
    const auto bundle = StoreBundleList::FindStoreBundle (bundleId);
    if (! bundle)
        return covered;
    for (int i = 0; i < GetNumRows(); ++i)
    {
        auto& row = GetRow (i)->GetPackage();
        // A bundle id above 0 marks a package that sells a bundle. The bundle itself is skipped
        // because it trivially contains all its own members.
        if (row.bundleId > 0 && row.bundleId != bundleId && bundle->ContainsAllOf (row.bundleId))
            covered.push_back (&row);
    }
    return covered;
}

// The reverse question of GetBundlesCoveredBy: whether a bundle already in the cart holds
// everything in this one. Two bundles with the same members cover each other.
bool StoreCartPage::HasBundleCovering (int bundleId) const
{
    for (int i = 0; i < GetNumRows(); ++i)
    {
        const auto& row = GetRow (i)->GetPackage();
        if (row.bundleId > 0 && row.bundleId != bundleId)
            if (const auto bundle = StoreBundleList::FindStoreBundle (row.bundleId); bundle && bundle->ContainsAllOf (bundleId))
                return true;
    }
    return false;
}

// Adds a single row: the members of a bundle are not added with it. The cart caption is not
// refreshed here, as it is in ClearCart.
void StoreCartPage::AddItem (StorePackage& package)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (ContainsPackage (package))
        return;   // a package is a row once
    list.AddItem (new CartItem (package, package.price, package.packageName), false);
    list.UpdateLayout();
    RecalculateTotals();
    RefreshBottomRow();
}

void StoreCartPage::RemoveItem (StorePackage& package)
{
    TB_ASSERT_MESSAGE_THREAD;
    for (int i = 0; i < GetNumRows(); ++i)
    {
        if (&GetRow (i)->GetPackage() != &package)
            continue;
        // Rows are collected before any is removed, because removal shifts the indexes. A bundle
        // at row 2 with members at 3 and 4 collects all three and stops at the first row not
        // flagged inBundle, so member rows must directly follow their bundle.
        std::vector<juce::Component*> doomed { GetRow (i) };
        // A bundle's member rows follow it.
        for (int j = i + 1; package.bundleId > 0 && j < GetNumRows() && GetRow (j)->GetPackage().inBundle.load(); ++j)
            doomed.push_back (GetRow (j));
        for (auto* row : doomed)
        {
            // The flag is cleared while the row can still be asked for its package. Left set, it
            // would keep the package out of the download size and the order if it were added again
            // alone.
            if (auto* item = dynamic_cast<CartItem*> (row))
                item->GetPackage().inBundle = false;
            list.RemoveItem (row);
        }
        break;
    }
    list.UpdateLayout();
    RecalculateTotals();
    RefreshBottomRow();
}

// Drops the rows but leaves the packages' inCart and inBundle flags alone; FinishPurchase resets
// those itself before it calls this.
void StoreCartPage::ClearCart()
{
    TB_ASSERT_MESSAGE_THREAD;
    list.Clear();
    list.UpdateLayout();
    RecalculateTotals();
    RefreshBottomRow();
    env.updateCartCaption();
}

void StoreCartPage::RecalculateTotals()
{
    std::vector<CartTotals::Line> lines;
    for (int i = 0; i < GetNumRows(); ++i)
    {
        const auto& p = GetRow (i)->GetPackage();
        // Member rows are passed on with their flag and not dropped, so CartTotals receives one
        // line per row.
        lines.push_back ({ p.price, p.rewardPackage, p.inBundle.load() });
    }
    // The local keeps the cash totals alive while Recalculate uses the raw pointer.
    auto cash = UserInfo::GetInstance().GetCashTotals();
    totals.Recalculate (lines, UserCredits(), cash.get());
    RefreshTotals();
}

void StoreCartPage::RefreshTotals()
{
    // An empty cart keeps its own caption whatever refreshed the sums (a credit change too).
    const bool empty = GetNumRows() == 0;
    checkOut.setButtonText (empty ? juce::String ("Your cart is empty") : totals.GetCheckOutText());
    purchase.setButtonText (totals.GetPurchaseText());
    // Stays enabled when nothing is due, since CheckOut then buys without the form.
    checkOut.setEnabled (! empty);
    creditApplied.setButtonText (empty ? "Credit Applied:" + CartTotals::FormatAmount (0) : totals.GetCreditAppliedText());
}

// Sums the rows that are not bundle members; a bundle's own row stands for them. Without a package
// list the installed size is used in place of the download size.
juce::int64 StoreCartPage::GetTotalDownloadSize() const
{
    auto* packages = StorePackageList::GetInstance();
    juce::int64 sum = 0;
    for (int i = 0; i < GetNumRows(); ++i)
    {
        const auto& p = GetRow (i)->GetPackage();
        if (! p.inBundle.load())
            sum += packages != nullptr ? packages->GetDownloadSize (p) : StorePackageList::InstalledSizeOf (p);
    }
    return sum;
}

void StoreCartPage::RefreshBottomRow()
{
    RefreshTotals();
    const auto bytes = GetNumRows() > 0 ? GetTotalDownloadSize() : 0;
    // Below 1024 bytes the caption is empty, and ShowControls hides the display by the same limit,
    // so the two must change together.
    sizeDisplay.setButtonText (bytes >= 1024 ? FormatByteSize (bytes) : juce::String());
    ShowControls();
}

void StoreCartPage::SetMode (int newMode)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Set first, because ShowControls, resized and paint act on the mode.
    mode = newMode;
    // The account's address is filled in only while the field is empty, so one typed earlier
    // survives going back to the cart and returning.
    if (mode == formMode && editors[email].isEmpty())
        editors[email].setText (UserInfo::GetInstance().GetEmail(), juce::dontSendNotification);
    ShowControls();
    IsCheckoutFormComplete();
    resized();
    repaint();
}

// Works out visibility from the current state and not from what was shown before, so it can run
// after a change of mode, rows or country alike.
void StoreCartPage::ShowControls()
{
    const bool cart = mode == cartMode, form = mode == formMode, thanks = mode == thankYouMode;
    const bool rows = GetNumRows() > 0;
    auto& user = UserInfo::GetInstance();
    list.setVisible (cart);
    checkOut.setVisible (cart);
    creditApplied.setVisible (cart && user.GetTotalCreditRemaining() > 0.0);
    rewardNote.setVisible (cart && user.GetRewardCreditRemaining() > 0.0 && totals.GetRewardTotal() > 0);
    for (auto* heading : { &product, &price, &size })
        heading->setVisible (cart && rows);
    sizeDisplay.setVisible (cart && rows && GetTotalDownloadSize() >= 1024);

    // The country decides whether the state is picked from a list or typed; the two controls share
    // one place on the form.
    const bool us = GetFormValues().IsUnitedStates();
    for (auto& l : formLabels)
        l.setVisible (form);
    for (int i = 0; i < numEditors; ++i)
        editors[(size_t) i].setVisible (form && (i != stateProvince || ! us));
    // The state label serves both controls with a changing text, so this second label stays
    // hidden. It has to come after the loop that shows all form labels.
    formLabels[stateProvince].setVisible (false);
    formLabels[stateLabel].setText (us ? "State" : "State/Province", juce::dontSendNotification);
    stateChooser.setVisible (form && us);
    for (juce::Component* c : { (juce::Component*) &countryChooser, (juce::Component*) &cardType, (juce::Component*) &month,
                                (juce::Component*) &year, (juce::Component*) &addressNote, (juce::Component*) &cardNote,
                                (juce::Component*) &purchase, (juce::Component*) &back, (juce::Component*) &reset })
        c->setVisible (form);

    thankYou.setVisible (thanks);
    thankYouDetail.setVisible (thanks);
    myStuff.setVisible (thanks);
}

// The state and the country are read from the choosers' captions, so those captions are data and
// not just display. Both state values are copied, whichever control is visible.
CheckoutForm StoreCartPage::GetFormValues() const
{
    CheckoutForm f;
    f.firstName = editors[firstName].getText();
    f.lastName = editors[lastName].getText();
    f.address = editors[address].getText();
    f.apt = editors[apt].getText();
    f.city = editors[city].getText();
    f.state = stateChooser.getButtonText();
    f.stateProvince = editors[stateProvince].getText();
    f.zip = editors[zip].getText();
    f.country = countryChooser.getButtonText();
    f.email = editors[email].getText();
    f.cardNumber = editors[cardNumber].getText();
    f.cardType = cardType.getText();
    f.month = month.getText();
    f.year = year.getText();
    f.cvv = editors[cvv].getText();
    return f;
}

// Each failing field is one bit in the mask, and its label turns red while the bit is set.
// Expiration turns red when the month, the year or both fail.
bool StoreCartPage::IsCheckoutFormComplete()
{
    const auto form = GetFormValues();
    const int failing = form.GetFailingFields();
    auto paint = [this] (juce::Label& l, bool fails) {
        l.setColour (juce::Label::textColourId, fails ? juce::Colours::red : StoreLook::Text());
    };
    paint (formLabels[firstName], failing & CheckoutForm::firstNameField);
    paint (formLabels[lastName], failing & CheckoutForm::lastNameField);
    paint (formLabels[address], failing & CheckoutForm::addressField);
    paint (formLabels[city], failing & CheckoutForm::cityField);
    paint (formLabels[zip], failing & CheckoutForm::zipField);
    paint (formLabels[email], failing & CheckoutForm::emailField);
    paint (formLabels[cardNumber], failing & CheckoutForm::cardNumberField);
    paint (formLabels[cvv], failing & CheckoutForm::cvvField);
    paint (formLabels[countryLabel], failing & CheckoutForm::countryField);
    paint (formLabels[cardTypeLabel], failing & CheckoutForm::cardTypeField);
    paint (formLabels[expirationLabel], failing & (CheckoutForm::monthField | CheckoutForm::yearField));
    if (form.IsUnitedStates())
        paint (formLabels[stateLabel], failing & CheckoutForm::stateField);
    else
        formLabels[stateLabel].setColour (juce::Label::textColourId, StoreLook::Dimmed());
    // A running purchase also keeps the button disabled, but the return value speaks for the form
    // alone.
    purchase.setEnabled (failing == 0 && ! purchasing);
    return failing == 0;
}

// The country changes which state control is visible and how its label is coloured, so both
// refreshes are needed. SetState needs just the check.
void StoreCartPage::SetCountry (const juce::String& country)
{
    countryChooser.setButtonText (country);
    ShowControls();
    IsCheckoutFormComplete();
}

void StoreCartPage::SetState (const juce::String& state)
{
    stateChooser.setButtonText (state);
    IsCheckoutFormComplete();
}

// The label and the input limit come from the same length: for 4 the label reads "CVV (4 digit
// code)" and the field takes four digits.
void StoreCartPage::OnCardTypeChanged()
{
    const int digits = CheckoutForm::GetCvvLength (cardType.getText());
    formLabels[cvv].setText ("CVV (" + juce::String (digits) + " digit code)", juce::dontSendNotification);
    editors[cvv].setInputRestrictions (digits, "0123456789");
}

void StoreCartPage::CheckOut()
{
    TB_ASSERT_MESSAGE_THREAD;
    if (GetNumRows() == 0)
        return;
    // When credits or prices leave nothing to pay, no card is needed and the purchase starts
    // directly from the cart.
    if (totals.GetAmountDue() <= 0)
        StartPurchase();
    else
        SetMode (formMode);
}

void StoreCartPage::StartPurchase()
{
    TB_ASSERT_MESSAGE_THREAD;
    // Blocks a second purchase until FinishPurchase clears the flag.
    if (purchasing)
        return;
    if (GetNumRows() == 0)
    {
        RecalculateTotals();
        RefreshBottomRow();
        return;
    }
    // Everything the thread sends, copied now: the page may change while it runs.
    CartOrder order;
    order.languageCode = env.languageCode();
    if (auto* client = ClientServer::GetInstance())
        order.sessionId = client->GetSessionId();
    order.userId = GetCurrentUserId();
    order.cartTotalCents = totals.GetCartTotal();
    order.amountDueCents = totals.GetAmountDue();
    for (int i = 0; i < GetNumRows(); ++i)
    {
        const auto& p = GetRow (i)->GetPackage();
        if (! p.inBundle.load())
            order.rows.push_back ({ i + 1, p.packageId, CartTotals::ToCents (p.price), p.bundleId });
    }
    // Sends the credits that have a pending use, with the amount turned into cents; untouched
    // credits are not mentioned in the order.
    for (const auto& credit : UserCredits())
        if (credit->GetPendingCreditUse() > 0.0)
            order.redemptions.push_back ({ credit->storeCreditId, CartTotals::ToCents (credit->GetPendingCreditUse()) });
    // Address and card details are copied just when money is due; otherwise the order keeps its
    // default form.
    if (order.amountDueCents > 0)
        order.form = GetFormValues();

    // Flag, button and dialog are set before the start, so that FinishPurchase finds a complete
    // state to undo, also when Start fails and it is called right here with 0.
    purchasing = true;
    purchase.setEnabled (false);
    auto* dialog = new StorePurchaseProcessingDialog();
    processing = dialog;
    env.showDialog (dialog);
    if (! purchaser.Start (std::move (order)))
        FinishPurchase (0);
}

void StoreCartPage::handleMessage (const juce::Message& message)
{
    if (auto* custom = dynamic_cast<const CustomMessage*> (&message); custom != nullptr && custom->id == purchaseResultMessage)
        FinishPurchase (custom->value);
}

// Ends every purchase attempt that got as far as the purchaser. Result 1 is success; any other
// value counts as failure and leaves the rows and the form as they were for another try.
void StoreCartPage::FinishPurchase (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    purchaser.Stop();
    purchasing = false;
    if (processing != nullptr)
        processing->CloseDialog (0);
    processing = nullptr;
    if (result != 1)
    {
        // Enables the purchase button again if the form is complete, now that the purchasing flag
        // is down.
        IsCheckoutFormComplete();
        env.showDialog (new OkDialog ("There was a problem with your Tinderbolt purchase. Please fix any missing or incorrect "
                                      "information and try again.",
                                      "Purchase Failed"));
        return;
    }
    // Read now, because ClearCart recalculates the totals from an empty list. It looks at the cart
    // total and not at the amount due.
    const bool paidSomething = totals.GetCartTotal() > 0;
    for (int i = 0; i < GetNumRows(); ++i)
    {
        auto& p = GetRow (i)->GetPackage();
        // A package that was already owned keeps its recorded price. A newly owned bundle member
        // records 0.0, as the price is recorded on the bundle's row.
        if (! p.owned.load())
        {
            p.owned = true;
            p.pricePaid = p.inBundle.load() ? 0.0 : p.price;
        }
        // Queued packages wait for wakeDownloads at the end, which must come after these flags are
        // set.
        if (! p.installed.load())
            p.queued = true;
    }
    // The flags are reached through the rows, so this has to happen before ClearCart drops them.
    for (int i = 0; i < GetNumRows(); ++i)
    {
        auto& p = GetRow (i)->GetPackage();
        p.inCart = false;
        p.inBundle = false;
    }
    env.updateBundleStates();
    env.refreshPackageItems();
    thankYou.setText (paidSomething ? "Thank you for your purchase!" : "Thank you!", juce::dontSendNotification);
    // The card number and CVV are wiped after a success, while name and address stay for the next
    // purchase.
    editors[cardNumber].clear();
    editors[cvv].clear();
    IsCheckoutFormComplete();
    ClearCart();
    SetMode (thankYouMode);
    env.rebuildMyStuff();
    env.wakeDownloads();
    env.queueRequest (20, "1");
}

void StoreCartPage::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (! button->isEnabled())
        return;
    if (button == &checkOut)
        CheckOut();
    else if (button == &purchase)
        StartPurchase();
    else if (button == &back)
        SetMode (cartMode);
    else if (button == &reset)
    {
        // Reset keeps the email and the country. The boxes change without notification, so the
        // form is checked once at the end.
        for (auto e : { firstName, lastName, address, apt, city, zip, cardNumber, cvv })
            editors[(size_t) e].clear();
        stateChooser.setButtonText ({});
        for (auto* box : { &cardType, &month, &year })
            box->setSelectedId (0, juce::dontSendNotification);
        IsCheckoutFormComplete();
    }
    else if (button == &myStuff)
        env.showPage (8);
    else if (button == &countryChooser || button == &stateChooser)
        OpenChooser (button == &countryChooser ? countryChooser : stateChooser);
}

// Null while no list is open for that chooser.
CommonDialog* StoreCartPage::GetChooserDialog (const juce::Button& chooser) const
{
    return (&chooser == &countryChooser ? countryDialog : stateDialog).getComponent();
}

void StoreCartPage::OpenChooser (StoreButtonControl& chooser)
{
    TB_ASSERT_MESSAGE_THREAD;
    const bool country = &chooser == &countryChooser;
    auto& open = country ? countryDialog : stateDialog;
    // One list per chooser: another click while it is open does nothing.
    if (open != nullptr)
        return;
    // As high as the store window, level with its top and centred on the chooser.
    const auto* window = getParentComponent() != nullptr ? getParentComponent() : this;
    const int width = juce::roundToInt (350.0 * GetInterfaceScale());
    auto* dialog = new ScrollableListDialog (country ? "Select Country:" : "Select State:", width, window->getHeight(), ChooserNames (country));
    // Centres the list on the chooser: a centre at 900 and a width of 350 put the left edge at
    // 725.
    dialog->SetScreenPlacement ({ chooser.getScreenBounds().getCentreX() - width / 2, window->getScreenY() });
    dialog->SetDialogListener (this);
    // Remembered before the dialog is shown, because DialogFinished recognises a dialog by this
    // pointer.
    open = dialog;
    env.showDialog (dialog);
}

void StoreCartPage::DialogFinished (CommonDialog* dialog, int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    const bool country = dialog != nullptr && dialog == countryDialog.getComponent();
    // A dialog that is neither of the two open lists is ignored, and so is null.
    if (! country && (dialog == nullptr || dialog != stateDialog.getComponent()))
        return;
    (country ? countryDialog : stateDialog) = nullptr;
    // The result is a row index into the list the dialog was built from.
    const auto& names = ChooserNames (country);
    // A dismissed list changes nothing.
    if (! juce::isPositiveAndBelow (result, names.size()))
        return;
    if (country)
        SetCountry (names[result]);
    else
        SetState (names[result]);
    auto& chooser = country ? countryChooser : stateChooser;
    // Focus returns to the chooser so that keyboard use continues there. Being set from code, it
    // also gives the button its focus colour.
    if (chooser.isShowing())
        chooser.grabKeyboardFocus();
}

void StoreCartPage::textEditorTextChanged (juce::TextEditor&) { IsCheckoutFormComplete(); }

void StoreCartPage::comboBoxChanged (juce::ComboBox* box)
{
    // The CVV limit follows the card type before the form is checked again.
    if (box == &cardType)
        OnCardTypeChanged();
    IsCheckoutFormComplete();
}

void StoreCartPage::paint (juce::Graphics& g)
{
    g.fillAll (StoreLook::Background());
    if (mode == formMode)
    {
        // The same inset of four margins that resized uses as its outer margin, so the panel
        // frames the form.
        auto area = getLocalBounds().reduced (StoreLook::Margin() * 4);
        g.setColour (juce::Colour (0, 19, 35));
        g.fillRoundedRectangle (area.toFloat(), 6.0f);
        g.setColour (juce::Colour (52, 51, 56));
        g.drawRoundedRectangle (area.toFloat(), 6.0f, 1.0f);
    }
}

// Places the controls of all three modes on every call, whether they are visible or not. Fixed
// sizes go through px, which applies the interface scale.
void StoreCartPage::resized()
{
    const double s = StoreLook::Metrics().scale;
    auto px = [s] (int v) { return juce::roundToInt (v * s); };
    const int m = StoreLook::Margin() * 4, w = getWidth(), h = getHeight();
    const int bh = StoreLook::ButtonHeight(), bw = StoreLook::ButtonWidth();

    // The cart.
    product.setBounds (m, 0, px (150), bh);
    // The headings are measured from the right edge: at scale 1 with w 1000 and m 40, Price spans
    // 699 to 787 and Size 827 to 945.
    price.setBounds (w - m - px (173) - px (88), 0, px (88), bh);
    size.setBounds (w - m - px (15) - px (118), 0, px (118), bh);
    const int bottom = h - m - bh;
    // Leaves one margin and the reward note's line free above the bottom row. With h 600, m 40 and
    // bh 30 the bottom row is at 530, the list runs from 30 to 460 and the note starts at 500. A
    // very low page gives a height of 0.
    list.setBounds (m, bh, w - 2 * m, juce::jmax (0, bottom - bh - m - bh));
    sizeDisplay.setBounds (w - m - bw, bottom, bw, bh);
    // The bottom row is chained from right to left, so each control needs the bounds of the one
    // before it.
    checkOut.setBounds (sizeDisplay.getX() - 2 * bw, bottom, 2 * bw, bh);
    creditApplied.setBounds (checkOut.getX() - 2 * bw, bottom, 2 * bw, bh);
    rewardNote.setBounds (w / 2, bottom - bh, w / 2 - m, bh);

    // The form: five address rows in two columns, then the card rows.
    const int labelW = px (120), editorW = px (300), rowH = px (24), rowStep = px (44);
    // The right column starts after the left column's label, gap, editor and a wider gap: at scale
    // 1 with m 40 that is 80 + 120 + 20 + 300 + 40 = 560.
    const int left = 2 * m, right = left + labelW + px (20) + editorW + px (40);
    auto place = [&] (int row, int column, juce::Label& label, juce::Component* control, int width) {
        // Rows are 44 apart at scale 1, so with m 40 row 6 lies at 80 + 264 = 344. Row 5 is not
        // used, which separates the address from the card.
        const int x = column == 0 ? left : right, y = 2 * m + row * rowStep;
        label.setBounds (x, y, labelW, rowH);
        if (control != nullptr)
            control->setBounds (x + labelW + px (20), y, width, rowH);
    };
    place (0, 0, formLabels[firstName], &editors[firstName], editorW);
    place (0, 1, formLabels[lastName], &editors[lastName], editorW);
    place (1, 0, formLabels[address], &editors[address], editorW);
    place (1, 1, formLabels[apt], &editors[apt], editorW);
    place (2, 0, formLabels[city], &editors[city], editorW);
    place (2, 1, formLabels[stateLabel], &stateChooser, px (200));
    // Takes the place of the state chooser, so the chooser must be positioned first.
    editors[stateProvince].setBounds (stateChooser.getBounds().withWidth (editorW));
    place (3, 0, formLabels[zip], &editors[zip], editorW);
    place (3, 1, formLabels[countryLabel], &countryChooser, px (200));
    place (4, 0, formLabels[email], &editors[email], editorW);
    addressNote.setBounds (right, 2 * m + 4 * rowStep, labelW + editorW, rowH);
    place (6, 0, formLabels[cardNumber], &editors[cardNumber], editorW);
    place (6, 1, formLabels[cardTypeLabel], nullptr, 0);
    // The box is 40 high beside a label of 24, so it moves up by half the difference, 8, to stay
    // centred on the label.
    cardType.setBounds (formLabels[cardTypeLabel].getRight() + px (20), formLabels[cardTypeLabel].getY() - px (8), px (200), px (40));
    place (7, 0, formLabels[expirationLabel], nullptr, 0);
    month.setBounds (formLabels[expirationLabel].getRight() + px (20), formLabels[expirationLabel].getY() - px (8), px (100), px (40));
    year.setBounds (month.getRight() + px (20), month.getY(), px (80), px (40));
    place (7, 1, formLabels[cvv], &editors[cvv], px (80));
    cardNote.setBounds (left, 2 * m + 8 * rowStep, labelW + editorW, rowH);
    purchase.setBounds (w - m - px (344), h - m - px (54), px (344), px (54));
    // Measured from the purchase button, which is fixed to the bottom right corner.
    back.setBounds (purchase.getX() - px (20) - px (210), purchase.getY(), px (210), px (54));
    reset.setBounds (m, purchase.getY(), px (210), px (54));

    // The thanks.
    thankYou.setBounds (m, h / 3, w - 2 * m, bh);
    thankYouDetail.setBounds (m, thankYou.getBottom(), w - 2 * m, bh);
    myStuff.setBounds ((w - 2 * bw) / 2, thankYouDetail.getBottom() + m, 2 * bw, bh);
}
