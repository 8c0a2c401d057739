#pragma once

#include <vector>

#include "online/store/CartItem.h"
#include "online/store/CartPurchase.h"
#include "online/store/CartTotals.h"
#include "online/store/StoreButtonControl.h"
#include "online/store/StoreComboBox.h"
#include "ui/ButtonControl.h"
#include "ui/ModalDialogListener.h"
#include "ui/ScrollableCollection.h"
#include "ui/TextEditorControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class CommonDialog;
class StorePackage;

/** The store's cart: the rows and their sums with the user's credit applied, the checkout
    form, the purchase on the "Store Cart Purchase Thread" and the thank-you view. The store
    window hosts it as its Cart page, adds and removes rows through AddItem and RemoveItem and
    calls SetMode (0) whenever it shows the cart. The purchase reads only the order copied at
    the press; its result comes back as message 56. Message thread. */
class StoreCartPage : public juce::Component,
                      public juce::MessageListener,
                      private juce::Button::Listener,
                      private juce::TextEditor::Listener,
                      private juce::ComboBox::Listener,
                      private ModalDialogListener
{
public:
    /** What the page asks of the store window and the rest of the program; each has a default
        that does nothing or uses the program's own. */
    struct Environment
    {
        std::function<void()> updateCartCaption;
        std::function<void (int page)> showPage;          // 8 is My Stuff
        std::function<void()> rebuildMyStuff;
        std::function<void()> refreshPackageItems;        // redraw every store tile
        std::function<void()> updateBundleStates;
        std::function<void()> wakeDownloads;
        std::function<void (int number, const juce::String& a)> queueRequest;
        std::function<juce::String()> languageCode;
        std::function<void (CommonDialog*)> showDialog;
        CartPurchase::Environment purchase;                // the thread's service calls
    };

    explicit StoreCartPage (Environment environment = {});
    ~StoreCartPage() override;

    enum Mode { cartMode = 0, formMode = 1, thankYouMode = 2 };

    void AddItem (StorePackage& package);
    void RemoveItem (StorePackage& package);
    bool ContainsPackage (const StorePackage& package) const;
    bool ContainsPackage (int packageId) const;
    /** The bundles in the cart, other than the given one, whose members all belong to it. */
    std::vector<StorePackage*> GetBundlesCoveredBy (int bundleId) const;
    /** True when a bundle in the cart holds every member of the given bundle. */
    bool HasBundleCovering (int bundleId) const;
    void ClearCart();
    int GetNumRows() const noexcept { return list.GetNumItems(); }
    CartItem* GetRow (int index) const;

    void RecalculateTotals();
    void RefreshTotals();
    const CartTotals& GetTotals() const noexcept { return totals; }
    juce::int64 GetTotalDownloadSize() const;

    void SetMode (int mode);
    int GetMode() const noexcept { return mode; }

    /** Check Out: the purchase at once when nothing is due, else the form. */
    void CheckOut();
    /** Copies the order and starts the thread; with no rows only the totals are rewritten. */
    void StartPurchase();
    bool IsPurchasing() const noexcept { return purchasing; }

    /** Re-evaluates the form, colours its labels and enables Purchase; true when complete. */
    bool IsCheckoutFormComplete();
    CheckoutForm GetFormValues() const;
    void SetCountry (const juce::String& country);
    void SetState (const juce::String& state);

    // The controls, for the store window's focus handling and for tests.
    ButtonControl& GetCheckOutButton() noexcept { return checkOut; }
    ButtonControl& GetCreditAppliedDisplay() noexcept { return creditApplied; }
    ButtonControl& GetSizeDisplay() noexcept { return sizeDisplay; }
    ButtonControl& GetPurchaseButton() noexcept { return purchase; }
    ButtonControl& GetBackButton() noexcept { return back; }
    ButtonControl& GetResetButton() noexcept { return reset; }
    ButtonControl& GetMyStuffButton() noexcept { return myStuff; }
    juce::Label& GetThankYouLabel() noexcept { return thankYou; }
    juce::Label& GetRewardNote() noexcept { return rewardNote; }
    juce::Label& GetFormLabel (int field) noexcept { return formLabels[(size_t) field]; }
    TextEditorEx& GetEditor (int field) noexcept { return editors[(size_t) field]; }
    StoreComboBox& GetCardType() noexcept { return cardType; }
    StoreComboBox& GetMonth() noexcept { return month; }
    StoreComboBox& GetYear() noexcept { return year; }
    StoreButtonControl& GetStateChooser() noexcept { return stateChooser; }
    StoreButtonControl& GetCountryChooser() noexcept { return countryChooser; }
    /** The open pick list of the chooser, or null. */
    CommonDialog* GetChooserDialog (const juce::Button& chooser) const;

    /** The editors in their order. */
    enum Editor { firstName, lastName, address, apt, city, stateProvince, zip, email, cardNumber, cvv, numEditors };
    /** The labels: the editors' and then these. */
    enum { stateLabel = numEditors, countryLabel, cardTypeLabel, expirationLabel, numLabels };

    void handleMessage (const juce::Message& message) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int purchaseResultMessage = 56;

private:
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void RefreshBottomRow();
    void ShowControls();
    void FinishPurchase (int result);
    void OnCardTypeChanged();
    void OpenChooser (StoreButtonControl& chooser);
    void DialogFinished (CommonDialog* dialog, int result) override;

    Environment env;
    int mode = cartMode;
    CartTotals totals;
    CartPurchase purchaser;
    bool purchasing = false;
    juce::Component::SafePointer<CommonDialog> processing;

    ScrollableCollection list { true };
    juce::Label product, price, size, rewardNote;
    ButtonControl checkOut, creditApplied, sizeDisplay;

    std::array<juce::Label, numLabels> formLabels;
    std::array<TextEditorEx, numEditors> editors;
    StoreButtonControl stateChooser, countryChooser;
    juce::Component::SafePointer<CommonDialog> stateDialog, countryDialog;
    StoreComboBox cardType, month, year;
    juce::Label addressNote, cardNote;
    ButtonControl purchase, back, reset;

    juce::Label thankYou, thankYouDetail;
    ButtonControl myStuff;
};
