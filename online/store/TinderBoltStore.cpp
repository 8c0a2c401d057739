/*
 * Runs the store window: a header, a column of page buttons and the pages, of which one is visible
 * at a time. The constructor builds all of it from the package list, and ShowPage then does every
 * page switch, called directly by buttons or through a message posted by ShowTab. AddToCart and
 * RemoveFromCart keep the cart rows, the packages' inCart and inBundle flags, the price buttons
 * and the cart caption in step. News from other parts of the program arrives in handleMessage.
 * Dialogs that matter later are remembered by pointer and recognised in DialogFinished.
 */
#include "online/store/TinderBoltStore.h"

#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "online/account/UserInfo.h"
#include "online/client/ClientServer.h"
#include "online/client/ClientTargets.h"
#include "online/store/CloseStoreDialog.h"
#include "online/store/ExitStoreDialog.h"
#include "online/store/HomePlayButton.h"
#include "online/store/StoreBundleList.h"
#include "online/store/StoreLook.h"
#include "online/store/StoreSignInDialog.h"
#include "online/store/StorePackageList.h"
#include "online/store/StoreTabList.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/CommonDialog.h"

namespace
{
// The table of these is indexed with the page id minus one, so its order must follow the page ids.
// The tab name is the key for StoreTabList as well as the name ShowTab matches.
struct PageInfo
{
    const char* tabName;
    const char* icon;
    const char* packageType;   // the type whose listed packages give the page its button; null: always
};

// By page id - 1.
const PageInfo pageInfo[TinderBoltStore::pageCount] = {
    { "Home", "store_home_icon.svg", nullptr },
    { "Loops", "store_loops_icon.svg", "Loop" },
    { "Sounds", "store_sounds_icon.svg", "Sound" },
    { "Bundles", "store_bundles_icon.svg", "Bundle" },
    { "Features", "store_features_icon.svg", "Feature" },
    { "Rewards", "store_rewards_icon.svg", "" },
    { "Cart", "store_cart_icon.svg", nullptr },
    { "My Stuff", "store_my_stuff_icon.svg", nullptr },
};

// The layout order of the buttons.
const int buttonOrder[] = { TinderBoltStore::homePage, TinderBoltStore::loopsPage, TinderBoltStore::soundsPage,
                            TinderBoltStore::bundlesPage, TinderBoltStore::featuresPage, TinderBoltStore::rewardsPage,
                            TinderBoltStore::myStuffPage, TinderBoltStore::cartPage };

// The type has three cases: null needs no packages, an empty string counts the visible rewards,
// and anything else counts the visible packages of that type. Without a package list only the null
// pages remain.
bool PageHasPackages (const PageInfo& info)
{
    if (info.packageType == nullptr)
        return true;
    auto* list = StorePackageList::GetInstance();
    if (list == nullptr)
        return false;
    return *info.packageType == 0 ? list->CountVisibleRewardPackages() > 0 : list->CountVisiblePackagesOfType (info.packageType) > 0;
}

StoreCategoryPage::Kind KindOf (int pageId)
{
    switch (pageId)
    {
        case TinderBoltStore::loopsPage: return StoreCategoryPage::Kind::loops;
        case TinderBoltStore::soundsPage: return StoreCategoryPage::Kind::sounds;
        case TinderBoltStore::bundlesPage: return StoreCategoryPage::Kind::bundles;
        case TinderBoltStore::featuresPage: return StoreCategoryPage::Kind::features;
        // The constructor calls this for the loops to rewards pages only, so the default stands
        // for rewards.
        default: return StoreCategoryPage::Kind::rewards;
    }
}

juce::String CreditText()
{
    // A credit of 12.5 reads "Store Credit: $12.50" in English.
    return TRANS ("Store Credit") + juce::String::formatted (": $%.2f", UserInfo::GetInstance().GetTotalCreditRemaining());
}

// Shared by resized and PageArea, which must cut the same strip off the top.
int HeaderHeight() { return StoreLook::ButtonHeight() + 2 * StoreLook::Margin(); }
} // namespace

TinderBoltStore::TinderBoltStore (const juce::String&, const juce::String&, Environment environment)
    : env (std::move (environment))
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("TinderBoltStore");
    setOpaque (true);
    addKeyListener (this);

    // The header.
    const auto headerFont = StoreLook::MakeFont (StoreLook::MediumFontHeight(), false);
    closeButton.setName ("close");
    const auto closeImage = StoreLook::SkinImage ("close_window_icon.png");
    if (closeImage.isValid())
        closeButton.SetImage (closeImage, 0, 0);
    else
        closeButton.setButtonText ("X");
    closeButton.onClick = [this] { Close (true); };
    addAndMakeVisible (closeButton);
    accountLabel.setFont (headerFont);
    accountLabel.setJustificationType (juce::Justification::centredLeft);
    // Clicks on the two labels reach mouseUp through these listeners, which the destructor removes
    // again.
    accountLabel.addMouseListener (this, false);
    addChildComponent (accountLabel);
    logInButton.setName ("Log In");
    logInButton.SetFont (headerFont);
    logInButton.onClick = [] { ShowDialog (new StoreSignInDialog()); };
    addChildComponent (logInButton);
    creditLabel.setFont (headerFont);
    creditLabel.setJustificationType (juce::Justification::centredRight);
    creditLabel.setColour (juce::Label::textColourId, StoreLook::Text());
    creditLabel.addMouseListener (this, false);
    addChildComponent (creditLabel);
    RefreshAccountArea();
    // With false the credit shows even if nobody is signed in; the later refresh in handleMessage
    // passes true and asks for a user.
    RefreshCreditLabel (false);

    // The buttons of the pages that have something to show.
    for (const int id : buttonOrder)
    {
        const auto& info = pageInfo[id - 1];
        // A page without a button leaves a null in buttons and is missing from order. The layout
        // and the selection go by order, so they need no null check.
        if (! PageHasPackages (info))
            continue;
        const auto colour = id == cartPage ? StoreLook::Attention() : StoreLook::Tile();
        auto& button = buttons[(size_t) (id - 1)];
        button = std::make_unique<StoreNavigationButton> (StoreLook::SkinImage (info.icon), StoreTabList::GetStoreTabDisplayName (info.tabName),
                                                          id, colour, *this);
        addAndMakeVisible (*button);
        // order holds plain pointers in layout order; buttons owns the objects, indexed by page
        // id.
        order.push_back (button.get());
    }

    // Every button gets the width of the widest icon as its slot: icons 24, 32 and 28 wide give 32
    // for all.
    int slot = 0;
    for (auto* button : order)
        slot = juce::jmax (slot, button->GetIcon().getWidth());
    for (auto* button : order)
        button->SetIconSlot (slot);

    // The pages, all hidden until the first page is asked for.
    home = std::make_unique<StoreHomePage> (env.currentBanner ? env.currentBanner : [] { return StoreHomePage::Banner(); });
    addChildComponent (*home);
    // The five category pages are made even if they have no button, so the loops over categories
    // can use each entry without a null check. The index relies on the ids from loopsPage to
    // rewardsPage being consecutive.
    for (int id = loopsPage; id <= rewardsPage; ++id)
    {
        auto& page = categories[(size_t) (id - loopsPage)];
        page = std::make_unique<StoreCategoryPage> (KindOf (id), StoreTabList::GetStoreTabDescription (pageInfo[id - 1].tabName));
        addChildComponent (*page);
    }
    // The cart page reaches the window only through these callbacks. They capture this, so they
    // must not be called once the window is gone.
    StoreCartPage::Environment cartEnv;
    cartEnv.updateCartCaption = [this] { UpdateCartCaption(); };
    cartEnv.showPage = [this] (int page) { ShowPage (page, {}); };
    cartEnv.rebuildMyStuff = [this] {
        if (auto* page = MyStuff())
            page->Rebuild();
    };
    cartEnv.refreshPackageItems = [this] { RefreshPackageItems (nullptr); };
    cart = std::make_unique<StoreCartPage> (std::move (cartEnv));
    addChildComponent (*cart);
    // Creates the page now if there is a package list; otherwise a later call does it.
    MyStuff();

    if (env.bannerRotation)
        env.bannerRotation (true, this);

    // The new cart is empty.
    if (auto* list = StorePackageList::GetInstance())
        for (int i = 0; i < list->GetNumPackages(); ++i)
            if (auto* package = list->GetStorePackage (i))
            {
                package->inCart = false;
                package->inBundle = false;
            }
    // Registered after the pages are built, because AddToCart and handleMessage use home and cart
    // without a null check.
    StoreCartTarget::SetCurrent (this);
    ClientTargets::SetListener (ClientTargets::Window::store, this);
    // Taking the size last lets the resulting layout cover all the buttons and pages.
    if (auto* parent = juce::TopLevelWindow::getActiveTopLevelWindow())
        setSize (parent->getWidth(), parent->getHeight());
}

TinderBoltStore::~TinderBoltStore()
{
    TB_ASSERT_MESSAGE_THREAD;
    // Messages are cut off before anything is taken down.
    ClientTargets::SetListener (ClientTargets::Window::store, nullptr);
    removeKeyListener (this);
    StopPreview();
    UserInfo::GetInstance().ClearPendingCreditUse (true);
    if (env.bannerRotation)
        env.bannerRotation (false, nullptr);
    // Cleared only if it still points here, so that a target set by another window survives.
    if (StoreCartTarget::GetCurrent() == this)
        StoreCartTarget::SetCurrent (nullptr);
    accountLabel.removeMouseListener (this);
    creditLabel.removeMouseListener (this);
}

StoreNavigationButton* TinderBoltStore::GetNavigationButton (int pageId) const
{
    // JUCE's range test lets zero through, and zero would index entry -1, hence the second test. A
    // page without a button gives null.
    return juce::isPositiveAndNotGreaterThan (pageId, pageCount) && pageId > 0 ? buttons[(size_t) (pageId - 1)].get() : nullptr;
}

StoreMyStuffPage* TinderBoltStore::MyStuff()
{
    // Created on first need, and null as long as there is no package list, so each caller has to
    // check the result.
    if (myStuff == nullptr)
        if (auto* list = StorePackageList::GetInstance())
        {
            myStuff = std::make_unique<StoreMyStuffPage> (*list, StoreTabList::GetStoreTabDescription (pageInfo[myStuffPage - 1].tabName));
            // The window may have been laid out before this page existed, so it gets its bounds
            // here and not only in resized.
            myStuff->setBounds (PageArea());
            addChildComponent (*myStuff);
        }
    return myStuff.get();
}

// Null for an unknown id, and for My Stuff while that page has not been created.
juce::Component* TinderBoltStore::GetPage (int pageId) const
{
    switch (pageId)
    {
        case homePage: return home.get();
        case cartPage: return cart.get();
        case myStuffPage: return myStuff.get();
        case loopsPage: case soundsPage: case bundlesPage: case featuresPage: case rewardsPage:
            return categories[(size_t) (pageId - loopsPage)].get();
        default: return nullptr;
    }
}

StoreCategoryPage& TinderBoltStore::GetCategoryPage (int pageId) const
{
    jassert (pageId >= loopsPage && pageId <= rewardsPage);
    // The limit also holds in release builds, where jassert does nothing: cartPage gives offset 5,
    // which is cut to 4, the rewards page.
    return *categories[(size_t) juce::jlimit (0, 4, pageId - loopsPage)];
}

void TinderBoltStore::ShowTab (const juce::String& name, const juce::String& detail)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Home is the fallback for an unknown name and for a page that has no button.
    int id = homePage;
    if (name == "My Stuff")
        id = myStuffPage;
    for (int page = loopsPage; page <= cartPage; ++page)
        if (name == pageInfo[page - 1].tabName && HasButton (page))
            id = page;
    // Posted and not called, so the switch happens in handleMessage, which may also offer the
    // download options afterwards. The detail travels as the message's text.
    PostCustomMessage (this, showPageMessage, id, detail);
}

void TinderBoltStore::ShowPage (int pageId, const juce::String& detail)
{
    TB_ASSERT_MESSAGE_THREAD;
    // A preview keeps playing when the current page is asked for again.
    if (pageId != currentPage)
        StopPreview();
    currentPage = pageId;
    // Makes sure the page exists, if it can, before GetPage looks it up.
    if (pageId == myStuffPage)
        MyStuff();
    auto* page = GetPage (pageId);
    // A category page that got no button cannot be opened, and the page shown before stays
    // visible.
    if (page == nullptr || (pageId >= loopsPage && pageId <= rewardsPage && ! HasButton (pageId)))
        return;
    for (auto* button : order)
        button->SetSelected (button->GetPageId() == pageId);
    // The cart page starts in mode 0 on each visit; on the way to any other page the touch
    // keyboard is closed.
    if (pageId == cartPage)
        cart->SetMode (0);
    else if (env.closeTouchKeyboard)
        env.closeTouchKeyboard();
    for (int id = homePage; id <= pageCount; ++id)
        if (auto* other = GetPage (id))
            other->setVisible (id == pageId);

    // The cases ask for the keyboard focus only after the loop above has made the page visible,
    // since JUCE gives no focus to a hidden component.
    switch (pageId)
    {
        case bundlesPage:
            // Bundles are highlighted only if a detail was given, while the features page is
            // passed the detail even when it is empty.
            if (detail.isNotEmpty())
                GetCategoryPage (bundlesPage).HighlightPackage (detail);
            page->grabKeyboardFocus();
            break;
        case featuresPage:
            page->grabKeyboardFocus();
            GetCategoryPage (featuresPage).HighlightPackage (detail);
            break;
        case rewardsPage:
            page->grabKeyboardFocus();
            // This detail opens the account dialog on top of the rewards page, provided the
            // environment can make one.
            if (detail == "User Account" && env.makeAccountDialog)
                if (auto* dialog = env.makeAccountDialog())
                    ShowDialog (dialog);
            break;
        default:
            page->grabKeyboardFocus();
            break;
    }
}

// Differs from ShowTab: the page changes at once, "MyStuff" is written without a blank, and an
// unknown name changes nothing instead of leading home.
void TinderBoltStore::ShowTargetPage (const juce::String& name)
{
    TB_ASSERT_MESSAGE_THREAD;
    struct Target { const char* name; int id; };
    static const Target targets[] = { { "Home", homePage }, { "Loops", loopsPage }, { "Sounds", soundsPage }, { "Bundles", bundlesPage },
                                      { "Features", featuresPage }, { "Cart", cartPage }, { "MyStuff", myStuffPage } };
    for (auto& t : targets)
        if (name == t.name)
        {
            ShowPage (t.id, {});
            return;
        }
}

void TinderBoltStore::Show (CommonDialog* dialog, CommonDialog*& remembered)
{
    dialog->SetDialogListener (this);
    // Stored before the dialog is shown, so DialogFinished can recognise it by its pointer.
    remembered = dialog;
    ShowDialog (dialog);
}

void TinderBoltStore::Close (bool ask)
{
    TB_ASSERT_MESSAGE_THREAD;
    // With rows in the cart the user is asked first, by one dialog at most. Nothing is closed yet:
    // a result above zero comes back through DialogFinished as Close (false), which skips this
    // question.
    if (ask && cart->GetNumRows() > 0)
    {
        if (exitDialog == nullptr)
            Show (new ExitStoreDialog(), exitDialog);
        return;
    }
    // Tells the server that the store is no longer shown; the preview, pending credit use and
    // banner rotation end here as well as in the destructor.
    CallServer (DT_GLOBAL, DF_SHOW_STORE, ServerValue::FromBool (false), ServerValue::FromString ({}), ServerValue::FromString ({}));
    StopPreview();
    UserInfo::GetInstance().ClearPendingCreditUse (true);
    if (env.bannerRotation)
        env.bannerRotation (false, nullptr);
}

void TinderBoltStore::DialogFinished (CommonDialog* dialog, int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (dialog == nullptr)
        return;
    // Each pointer is cleared when its dialog finishes, which allows the next one to be opened.
    // The exit dialog closes the store only on a result above zero, the offline dialog on any
    // result.
    if (dialog == creditDialog)
        creditDialog = nullptr;
    else if (dialog == exitDialog)
    {
        exitDialog = nullptr;
        if (result > 0)
            Close (false);
    }
    else if (dialog == offlineDialog)
    {
        offlineDialog = nullptr;
        Close (false);
    }
}

void TinderBoltStore::ForgetCreditDialog (CommonDialog* dialog) noexcept
{
    // The comparison protects the pointer of a newer credit dialog from a late call for an older
    // one.
    if (creditDialog == dialog)
        creditDialog = nullptr;
}

void TinderBoltStore::HideDialogs()
{
    TB_ASSERT_MESSAGE_THREAD;
    for (auto** remembered : { &exitDialog, &creditDialog })
        if (auto* dialog = std::exchange (*remembered, nullptr))
            dialog->CloseDialog (0);
    if (env.closeAccountDialog)
        env.closeAccountDialog();
    // Shown once, however often this method is called; when it finishes, the store closes without
    // asking about the cart.
    if (offlineDialog == nullptr)
        Show (new CloseStoreDialog(), offlineDialog);
}

void TinderBoltStore::StopPreview()
{
    HomePlayButton::StopCurrentPreview();
}

void TinderBoltStore::RefreshPackageItems (const StorePackage* package)
{
    home->RefreshPriceButtons (package);
    for (auto& page : categories)
        page->RefreshPriceButtons (package);
}

bool TinderBoltStore::IsCoveredByCartBundle (int bundleId) const
{
    return cart->HasBundleCovering (bundleId);
}

// Adds the package and, for a bundle, its members through recursion. If member 2 of a bundle with
// members 1, 2 and 3 is already in the cart on its own, it is removed first, then the bundle is
// added and after it 1, 2 and 3, now flagged as members.
void TinderBoltStore::AddToCart (StorePackage& package)
{
    TB_ASSERT_MESSAGE_THREAD;
    const bool sellsBundle = package.bundleId > 0;
    const auto bundle = sellsBundle ? StoreBundleList::FindStoreBundle (package.bundleId) : std::nullopt;
    if (sellsBundle)
    {
        // Members in the cart on their own, and smaller bundles, give way to the bundle.
        if (bundle)
            for (int i = 0; i < bundle->GetNumPackages(); ++i)
                if (auto* member = bundle->GetPackage (i); member->inCart.load() && ! member->inBundle.load())
                    RemoveFromCart (*member);
        for (auto* covered : cart->GetBundlesCoveredBy (package.bundleId))
            RemoveFromCart (*covered);
    }
    // The bundle goes in before its members, so that the members are added after it.
    cart->AddItem (package);
    package.inCart = true;
    // A bundle also changes the state of its members, so null is passed in place of a single
    // package.
    RefreshPackageItems (sellsBundle ? nullptr : &package);
    if (bundle)
        for (int i = 0; i < bundle->GetNumPackages(); ++i)
        {
            auto* member = bundle->GetPackage (i);
            // Skips a member that is already in the cart, for instance through another bundle, and
            // keeps a bundle that lists itself from recursing without end.
            if (member == &package || cart->ContainsPackage (member->packageId))
                continue;
            // Set before the call, so the flag is already in place when the cart takes the member.
            member->inBundle = true;
            AddToCart (*member);
        }
    UpdateCartCaption();
}

void TinderBoltStore::RemoveFromCart (StorePackage& package)
{
    TB_ASSERT_MESSAGE_THREAD;
    const bool sellsBundle = package.bundleId > 0;
    cart->RemoveItem (package);
    package.inCart = false;
    RefreshPackageItems (sellsBundle ? nullptr : &package);
    // Which members have left is read from the cart after the removal. If members 1 and 2 are gone
    // but 3 still has a row, only 1 and 2 lose their flags and get their price buttons refreshed.
    if (sellsBundle)
        if (const auto bundle = StoreBundleList::FindStoreBundle (package.bundleId))
            for (int i = 0; i < bundle->GetNumPackages(); ++i)
                if (auto* member = bundle->GetPackage (i); ! cart->ContainsPackage (member->packageId))
                {
                    member->inCart = false;
                    member->inBundle = false;
                    RefreshPackageItems (member);
                }
    UpdateCartCaption();
}

void TinderBoltStore::UpdateCartCaption()
{
    if (auto* button = GetNavigationButton (cartPage))
    {
        const auto caption = StoreTabList::GetStoreTabDisplayName ("Cart");
        const int rows = cart->GetNumRows();
        // No rows give "Cart", three give "Cart (3)", with the name taken from the tab table.
        // Without a cart button nothing happens.
        button->SetCaption (rows == 0 ? caption : caption + juce::String::formatted (" (%d)", rows));
    }
}

void TinderBoltStore::NavigationButtonClicked (StoreNavigationButton* button)
{
    if (button != nullptr)
        ShowPage (button->GetPageId(), {});
}

bool TinderBoltStore::keyPressed (const juce::KeyPress&, juce::Component*)
{
    // False leaves the key to whoever handles it next.
    return false;
}

void TinderBoltStore::RefreshAccountArea()
{
    // The label and the log-in button start at the same place in the header, so exactly one of
    // them is visible after this.
    if (GetCurrentUserId() != 0)
    {
        accountLabel.setText (UserInfo::GetInstance().GetUserDisplayName() + " (" + TRANS ("update") + ")", juce::dontSendNotification);
        accountLabel.setColour (juce::Label::textColourId, StoreLook::Link());
        accountLabel.setVisible (true);
        logInButton.setVisible (false);
    }
    else
    {
        accountLabel.setText ({}, juce::dontSendNotification);
        accountLabel.setVisible (false);
        logInButton.setVisible (true);
    }
}

void TinderBoltStore::RefreshCreditLabel (bool needsUser)
{
    creditLabel.setText (CreditText(), juce::dontSendNotification);
    // Both conditions are needed once needsUser is true: some credit left and a signed-in user.
    creditLabel.setVisible (UserInfo::GetInstance().GetTotalCreditRemaining() > 0.0 && (! needsUser || GetCurrentUserId() > 0));
}

void TinderBoltStore::handleMessage (const juce::Message& message)
{
    TB_ASSERT_MESSAGE_THREAD;
    // JUCE delivers any posted message here, and those of another type are ignored.
    const auto* m = dynamic_cast<const CustomMessage*> (&message);
    if (m == nullptr)
        return;
    switch (m->id)
    {
        case MessageId::BannerChanged:
            home->RefreshBanner();
            if (m->value == 1)
                home->RefreshRibbons();
            break;
        case MessageId::PackageDownloading:
        case MessageId::PackageDownloaded:
        case MessageId::HideDownloadProgress:
        case MessageId::PackageInstalling:
            // The page is created if needed, so a download message can reach it before the user
            // has opened it.
            if (auto* page = MyStuff())
                page->HandleStoreMessage (m->id, m->value, m->text);
            break;
        case showPageMessage:
            ShowPage (m->value, m->text);
            // The download options are offered after the page has been shown, and only if the
            // method is 0, a user is signed in and purchases are still to be downloaded. My Stuff
            // is exempt.
            if (m->value != myStuffPage && env.downloadContentMethod && env.downloadContentMethod() == 0 && GetCurrentUserId() > 0
                && env.makeContentDownloadOptionsDialog)
                if (auto* list = StorePackageList::GetInstance(); list != nullptr && list->HasUndownloadedPurchases())
                    if (auto* dialog = env.makeContentDownloadOptionsDialog())
                        ShowDialog (dialog);
            break;
        case queuedDownloadsChanged:
            if (auto* page = MyStuff())
                page->Rebuild();
            break;
        case creditsChanged:
            // The label, the cart totals and an open credit dialog all depend on the credit, so
            // one message refreshes them together.
            RefreshCreditLabel (true);
            cart->RecalculateTotals();
            resized();
            if (creditDialog != nullptr && env.refreshCreditDialog)
                env.refreshCreditDialog (creditDialog);
            break;
        case accountChanged:
            RefreshAccountArea();
            if (GetCurrentUserId() != 0)
                if (auto* page = MyStuff())
                    page->Rebuild();
            break;
        default:
            break;
    }
}

void TinderBoltStore::mouseUp (const juce::MouseEvent& event)
{
    if (event.eventComponent == &accountLabel)
    {
        if (GetCurrentUserId() > 0 && env.makeAccountDialog)
            if (auto* dialog = env.makeAccountDialog())
                ShowDialog (dialog);
    }
    else if (event.eventComponent == &creditLabel)
    {
        // Only one credit dialog is open at a time, and it is remembered so that a credit change
        // can update it.
        if (creditDialog == nullptr && env.makeCreditDialog)
            if (auto* dialog = env.makeCreditDialog())
                Show (dialog, creditDialog);
    }
}

void TinderBoltStore::paint (juce::Graphics& g)
{
    g.fillAll (StoreLook::Background());
}

// The widest caption sets the width, with the wide button as the minimum: a caption of 90, gaps of
// 8 and an icon of 32 give 90 + 24 + 32 = 146. The home button supplies the icon width, since its
// page always has a button.
int TinderBoltStore::GetNavigationWidth() const
{
    const auto font = StoreNavigationButton::CaptionFont();
    const int iconWidth = buttons[0] != nullptr ? buttons[0]->GetIcon().getWidth() : 0;
    int widest = 0;
    for (auto* button : order)
        widest = juce::jmax (widest, font.getStringWidth (button->GetCaption()));
    return juce::jmax (StoreLook::WideButtonWidth(), widest + 3 * StoreLook::Gap() + iconWidth);
}

void TinderBoltStore::resized()
{
    const int margin = StoreLook::Margin();
    auto area = getLocalBounds();
    auto header = area.removeFromTop (HeaderHeight()).reduced (margin);
    // The width equals the header's height, which makes the button square.
    closeButton.setBounds (header.removeFromLeft (header.getHeight()));
    header.removeFromLeft (StoreLook::Gap());
    // Worked out once before either side is cut off, so the credit and account areas get the same
    // width and cannot overlap: 1000 left and a wide button of 120 give the smaller of 500 and
    // 360.
    const int textWidth = juce::jmin (header.getWidth() / 2, StoreLook::WideButtonWidth() * 3);
    creditLabel.setBounds (header.removeFromRight (textWidth));
    auto account = header.removeFromLeft (textWidth);
    accountLabel.setBounds (account);
    logInButton.setBounds (account.withWidth (StoreLook::WideButtonWidth()));

    auto column = area.removeFromLeft (GetNavigationWidth());
    if (! order.empty())
    {
        // The buttons share the column evenly but are at least two button heights tall: 600 for 8
        // buttons gives 75 each if a button height is 30. The check for an empty order prevents a
        // division by zero.
        const int rowHeight = juce::jmax (StoreLook::ButtonHeight() * 2, column.getHeight() / (int) order.size());
        for (auto* button : order)
            button->setBounds (column.removeFromTop (rowHeight).reduced (margin));
    }
    // Hidden pages are sized too, so ShowPage only has to switch visibility.
    for (int id = homePage; id <= pageCount; ++id)
        if (auto* page = GetPage (id))
            page->setBounds (area);
}

// Repeats the cuts that resized makes for the pages, so a change to the layout there must be made
// here too.
juce::Rectangle<int> TinderBoltStore::PageArea() const
{
    auto area = getLocalBounds();
    area.removeFromTop (HeaderHeight());
    area.removeFromLeft (GetNavigationWidth());
    return area;
}
