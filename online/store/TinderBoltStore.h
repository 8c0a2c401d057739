#pragma once

#include "online/store/StoreCartTarget.h"
#include "online/store/StoreCategoryPage.h"
#include "online/store/StoreHomePage.h"
#include "online/store/StoreNavigationButton.h"
#include "online/store/StoreNavigationButtonListener.h"
#include "online/store/StoreCartPage.h"
#include "online/store/StoreMyStuffPage.h"
#include "ui/ButtonControl.h"
#include "ui/ModalDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CommonDialog;

/** The store window: a header (close button, account area, store-credit figure), the column of
    navigation buttons and eight pages, one shown at a time. It routes the store's messages to
    its pages, keeps its small dialogs and closes itself, asking first while the cart holds
    rows. Created once by the main window's content and only hidden when closed, so the cart and
    the current page last the run. Message thread. */
class TinderBoltStore : public juce::Component,
                        public juce::MessageListener,
                        public StoreNavigationButtonListener,
                        public ModalDialogListener,
                        public juce::KeyListener,
                        public StoreCartTarget
{
public:
    enum PageId { noPage = 0, homePage, loopsPage, soundsPage, bundlesPage, featuresPage, rewardsPage, cartPage, myStuffPage };
    static constexpr int pageCount = 8;

    /** The messages the window handles besides the download thread's (33, 34, 35, 38) and the
        banner set's (25). */
    enum MessageIds { showPageMessage = 39, queuedDownloadsChanged = 41, creditsChanged = 55, accountChanged = 61 };

    /** What the window asks of the shell and of the parts built beside it; each has a default
        that does nothing. */
    struct Environment
    {
        StoreHomePage::BannerSource currentBanner;
        /** The store banner set's rotation on or off, with the window as its receiver or none. */
        std::function<void (bool active, juce::MessageListener* receiver)> bannerRotation;
        std::function<CommonDialog*()> makeCreditDialog;
        std::function<CommonDialog*()> makeContentDownloadOptionsDialog;
        std::function<CommonDialog*()> makeAccountDialog;
        std::function<void()> closeAccountDialog;
        std::function<void()> closeTouchKeyboard;
        std::function<int()> downloadContentMethod;
        std::function<void (CommonDialog* creditDialog)> refreshCreditDialog;
    };

    TinderBoltStore (const juce::String& pageName = {}, const juce::String& detail = {}, Environment environment = {});
    ~TinderBoltStore() override;

    void ShowTab (const juce::String& name, const juce::String& detail);
    void ShowPage (int pageId, const juce::String& detail);
    void ShowTargetPage (const juce::String& name);
    void Close (bool ask);
    void HideDialogs();
    void StopPreview();
    void RefreshPackageItems (const StorePackage* package);
    bool IsCoveredByCartBundle (int bundleId) const;
    void UpdateCartCaption();

    // The store items' calls.
    void AddToCart (StorePackage& package) override;
    void RemoveFromCart (StorePackage& package) override;
    bool IsBundleInCart (int bundleId) const override { return IsCoveredByCartBundle (bundleId); }
    void ShowPageByName (const juce::String& page) override { ShowTargetPage (page); }

    int GetCurrentPage() const noexcept { return currentPage; }
    /** The page's navigation button, or null when the page has none. */
    StoreNavigationButton* GetNavigationButton (int pageId) const;
    const std::vector<StoreNavigationButton*>& GetNavigationOrder() const noexcept { return order; }
    juce::Component* GetPage (int pageId) const;
    StoreHomePage& GetHomePage() const noexcept { return *home; }
    StoreCategoryPage& GetCategoryPage (int pageId) const;
    StoreCartPage& GetCartPage() const noexcept { return *cart; }
    /** The owned-packages page, or null while the store has no package list to show (the
        program makes the list before any store window; the page then comes with the window). */
    StoreMyStuffPage* GetMyStuffPage() const noexcept { return myStuff.get(); }
    ButtonControl& GetCloseButton() noexcept { return closeButton; }
    ButtonControl& GetLogInButton() noexcept { return logInButton; }
    juce::Label& GetAccountLabel() noexcept { return accountLabel; }
    juce::Label& GetCreditLabel() noexcept { return creditLabel; }
    CommonDialog* GetExitDialog() const noexcept { return exitDialog; }
    CommonDialog* GetOfflineDialog() const noexcept { return offlineDialog; }
    CommonDialog* GetCreditDialog() const noexcept { return creditDialog; }
    /** The credit dialog forgets itself here when it is deleted. */
    void ForgetCreditDialog (CommonDialog* dialog) noexcept;

    void NavigationButtonClicked (StoreNavigationButton* button) override;
    void DialogFinished (CommonDialog* dialog, int result) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void handleMessage (const juce::Message& message) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The navigation column's width for the buttons that exist. */
    int GetNavigationWidth() const;

private:
    void RefreshAccountArea();
    void RefreshCreditLabel (bool needsUser);
    void Show (CommonDialog* dialog, CommonDialog*& remembered);
    bool HasButton (int pageId) const { return GetNavigationButton (pageId) != nullptr; }
    /** The My Stuff page, made once the package list exists; null before. */
    StoreMyStuffPage* MyStuff();
    juce::Rectangle<int> PageArea() const;

    Environment env;
    ButtonControl closeButton, logInButton { "Log In" };
    juce::Label accountLabel, creditLabel;
    std::array<std::unique_ptr<StoreNavigationButton>, pageCount> buttons;
    std::vector<StoreNavigationButton*> order;
    std::unique_ptr<StoreHomePage> home;
    std::array<std::unique_ptr<StoreCategoryPage>, 5> categories;
    std::unique_ptr<StoreCartPage> cart;
    std::unique_ptr<StoreMyStuffPage> myStuff;
    CommonDialog* creditDialog = nullptr;
    CommonDialog* exitDialog = nullptr;
    CommonDialog* offlineDialog = nullptr;
    int currentPage = noPage;
};
