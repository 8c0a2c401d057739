/*
 * Lists the packages the user owns under group headings and keeps their status text, bar and
 * button in step with the download. Rebuild creates the rows from the package flags. After that,
 * HandleStoreMessage routes progress, installed, failed and installing messages to handlers that
 * touch the rows of the named package and, except for installing, of bundles containing it. A
 * button click goes the other way: it clears and sets the package flags, then wakes the download
 * thread. The bundle functions must be in place before the first Rebuild, because showing a
 * waiting row calls them.
 */
#include "online/store/StoreMyStuffPage.h"

#include "app/CustomMessage.h"
#include "online/store/StoreBundleList.h"
#include "online/store/StoreLook.h"
#include "online/store/StorePackageList.h"
#include "platform/Threading.h"

namespace
{
struct Group
{
    // Handed to the row as its kind, for the heading and its packages alike.
    int kind;
    // Compared with a package's packageType; a package whose type is not in the table gets no row.
    const char* type;
    const char* heading;
};

// The table order is the order on the page. It puts bundle rows before loop and sound rows, so
// handlers that walk the rows reach a bundle before those members.
constexpr Group groups[] = { { MyStuffItem::features, "Feature", "Features" },
                             { MyStuffItem::bundles, "Bundle", "Bundles" },
                             { MyStuffItem::loops, "Loop", "Loops" },
                             { MyStuffItem::sounds, "Sound", "Sounds" } };
} // namespace

StoreMyStuffPage::StoreMyStuffPage (StorePackageList& list_, const juce::String& titleText, Bundles b)
    : packages (list_), bundles (std::move (b))
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("StoreMyStuffPage");
    // Functions the caller left empty get defaults that read the catalogue at call time, so they
    // follow a catalogue that arrives or changes later. They capture this, so they must not
    // outlive the page.
    if (! bundles.exists)
        bundles.exists = [this] (int id) {
            const auto catalogue = packages.GetCatalogue();
            return catalogue != nullptr && catalogue->bundles.count (id) > 0;
        };
    if (! bundles.contains)
        bundles.contains = [this] (int id, int packageId) {
            const auto catalogue = packages.GetCatalogue();
            // The count test has to come first: at() throws for a bundle id the catalogue does not
            // hold.
            if (catalogue == nullptr || catalogue->bundles.count (id) == 0)
                return false;
            const auto& members = catalogue->bundles.at (id);
            return std::find (members.begin(), members.end(), packageId) != members.end();
        };
    if (! bundles.progress)
        bundles.progress = [this] (int id, int packageId, int percent) {
            const auto catalogue = packages.GetCatalogue();
            if (catalogue == nullptr || catalogue->bundles.count (id) == 0)
                return 0;
            std::vector<StorePackage*> members;
            // Member ids with no package in the list are left out of the calculation, so they
            // neither add to nor hold back the percent.
            for (auto memberId : catalogue->bundles.at (id))
                if (auto* member = packages.FindPackage (memberId))
                    members.push_back (member);
            return BundleProgressPercent (members, &packages, packageId, percent);
        };

    title.setText (titleText, juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    title.setFont (StoreLook::MakeFont (StoreLook::LargeFontHeight(), true));
    title.setColour (juce::Label::textColourId, StoreLook::Attention());
    title.setColour (juce::Label::backgroundColourId, StoreLook::Background());
    addAndMakeVisible (title);
    list.SetItemHeight (StoreLook::Metrics().rowHeight);
    list.SetAutoHideScrollBar (true);
    addAndMakeVisible (list);
    // Needs the bundle functions and the item height set above.
    Rebuild();
    // An opaque component must cover its whole area itself, which paint does by filling it with
    // the background.
    setOpaque (true);
}

StoreMyStuffPage::~StoreMyStuffPage() { list.Clear(); }

// Null when the list item is not a MyStuffItem, so callers test the result before using it.
MyStuffItem* StoreMyStuffPage::GetRow (int index) const { return dynamic_cast<MyStuffItem*> (list.GetItem (index)); }

MyStuffItem* StoreMyStuffPage::FindRow (int packageId) const
{
    for (int i = 0; i < GetNumRows(); ++i)
        if (auto* row = GetRow (i); row != nullptr && row->GetPackage() != nullptr && row->GetPackage()->packageId == packageId)
            return row;
    return nullptr;
}

juce::String StoreMyStuffPage::NoSpaceText (juce::int64 installedSize, juce::int64 downloadSize)
{
    // The sizes are added before the division, and the result is rounded down to whole units of
    // 1048576 bytes: 104857600 installed plus 41943040 to download gives 140.
    return "needs " + juce::String ((installedSize + downloadSize) / 1048576) + "MB " + "of space";
}

// Throws away the old rows, so a row pointer obtained before this call must not be used after it.
// Text and bar values set by the handlers are lost too; what the new rows show comes from the
// package flags alone.
void StoreMyStuffPage::Rebuild()
{
    TB_ASSERT_MESSAGE_THREAD;
    list.Clear();
    packages.RefreshStorePackageStates();
    for (const auto& group : groups)
    {
        // A type with nothing owned gets no heading either.
        if (packages.CountOwnedPackagesOfType (group.type) == 0)
            continue;
        // A heading is a row with a null package; the other methods recognise it by that and skip
        // it.
        list.AddItem (new MyStuffItem (nullptr, group.kind, group.heading), false);
        for (int i = 0; i < packages.GetNumPackages(); ++i)
        {
            auto* package = packages.GetStorePackage (i);
            if (package == nullptr || ! package->owned.load() || package->packageType != group.type)
                continue;
            auto* row = new MyStuffItem (package, group.kind, package->packageName, packages.GetInstalledSize (*package));
            list.AddItem (row, false);
            // The flags are separate atomics and several can be set at once, so the order decides:
            // a package both downloading and installing shows as installing, and failed shows only
            // when nothing is running or installed. With none set it is waiting.
            const auto state = package->installed.load()     ? State::installed
                               : package->installing.load()  ? State::installing
                               : package->downloading.load() ? State::downloading
                               : package->failed.load()      ? State::failed
                                                             : State::waiting;
            ShowState (*row, state);
        }
    }
    list.UpdateLayout();
}

// Dereferences the row's package, so it must not be given a heading.
void StoreMyStuffPage::ShowState (MyStuffItem& row, State state)
{
    auto& package = *row.GetPackage();
    switch (state)
    {
        case State::installed:
            row.SetStatusText ("installed");
            row.SetProgress (100, false, false);
            row.SetButtonText (package.NeedsUpdate() ? "update" : "reload");
            row.SetButtonEnabled (true);
            break;
        case State::installing:
        case State::downloading:
            row.SetStatusText (state == State::installing ? "installing" : "downloading");
            // Installing shows a full bar, since the download part is over; downloading takes the
            // percent last stored in the package.
            row.SetProgress (state == State::installing ? 100 : package.percent.load(), false, false);
            row.SetButtonText ("download");
            row.SetButtonEnabled (false);
            break;
        case State::failed:
            ShowFailed (row);
            break;
        case State::waiting:
        {
            const bool bundle = package.bundleId > 0 && bundles.exists (package.bundleId);
            row.SetStatusText ("download pending");
            // A waiting bundle shows what its installed members already make up. The zeros stand
            // for no running member. A single package starts at 0.
            row.SetProgress (bundle ? BundleProgress (package.bundleId, 0, 0) : 0, false, true);
            row.SetButtonText ("download");
            // A package already queued cannot be clicked a second time.
            row.SetButtonEnabled (! package.queued.load());
            break;
        }
    }
}

// The button stays enabled so that the user can try again; the click clears the failed flag.
void StoreMyStuffPage::ShowFailed (MyStuffItem& row)
{
    auto& package = *row.GetPackage();
    row.SetStatusText (package.outOfSpace.load() ? NoSpaceText (packages.GetInstalledSize (package), packages.GetDownloadSize (package))
                                                 : juce::String ("failed"));
    row.SetProgress (0, true, false);
    row.SetButtonText ("download");
    row.SetButtonEnabled (true);
}

int StoreMyStuffPage::BundleProgress (int bundleId, int packageId, int percent) const
{
    return bundles.progress (bundleId, packageId, percent);
}

bool StoreMyStuffPage::IsMemberOf (const StorePackage& package, int bundleId) const
{
    return bundleId > 0 && bundles.contains (bundleId, package.packageId);
}

// The value is the package id for the four download messages, and the progress message carries its
// percent as text. Text that is not a number reads as 0.
bool StoreMyStuffPage::HandleStoreMessage (int id, int value, const juce::String& text)
{
    TB_ASSERT_MESSAGE_THREAD;
    switch (id)
    {
        case MessageId::PackageDownloading: OnDownloadProgress (value, text.getIntValue()); return true;
        case MessageId::PackageDownloaded: OnPackageInstalled (value); return true;
        case MessageId::HideDownloadProgress: OnDownloadFailed (value); return true;
        case MessageId::PackageInstalling: OnPackageInstalling (value); return true;
        case 41:
        case 61: Rebuild(); return true;
        default: return false;
    }
}

void StoreMyStuffPage::ForEachPackageRow (const std::function<void (MyStuffItem&, StorePackage&)>& function) const
{
    for (int i = 0; i < GetNumRows(); ++i)
        if (auto* row = GetRow (i); row != nullptr && row->GetPackage() != nullptr)
            function (*row, *row->GetPackage());
}

void StoreMyStuffPage::OnDownloadProgress (int packageId, int percent)
{
    TB_ASSERT_MESSAGE_THREAD;
    ForEachPackageRow ([&] (MyStuffItem& rowRef, StorePackage& packageRef) {
        auto* row = &rowRef;
        auto* package = &packageRef;
        // Stays at -1 for rows the message does not concern. With package 7 in bundle 3 at 40
        // percent, the row of 7 shows 40 and the row of 3 shows the bundle's percent with 7
        // counted at 40.
        int shown = -1;
        if (package->packageId == packageId)
            shown = percent;
        else if (package->bundleId > 0 && bundles.contains (package->bundleId, packageId))
            shown = BundleProgress (package->bundleId, packageId, percent);
        if (shown < 0)
            return;
        row->SetStatusText ("downloading");
        row->SetProgress (shown, false, false);
        // The disabled button is also what OnPackageInstalled reads as the sign of a busy member.
        row->SetButtonEnabled (false);
    });
}

// Changes the row and the download time but not the installed flag.
void StoreMyStuffPage::ShowInstalledNow (MyStuffItem& row, StorePackage& package, juce::Time now)
{
    // Installed now, so no update is pending.
    package.SetLastDownload (now);
    row.SetStatusText ("installed");
    row.SetProgress (100, false, false);
    row.SetButtonText ("reload");
    row.SetButtonEnabled (true);
}

void StoreMyStuffPage::OnPackageInstalled (int packageId)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Read once, so the package and a bundle it completes get the same download time.
    const auto now = juce::Time::getCurrentTime();
    ForEachPackageRow ([&] (MyStuffItem& rowRef, StorePackage& packageRef) {
        auto* row = &rowRef;
        auto* package = &packageRef;
        if (package->packageId == packageId)
        {
            ShowInstalledNow (*row, *package, now);
            return;
        }
        const int bundleId = package->bundleId;
        if (bundleId <= 0 || ! bundles.contains (bundleId, packageId))
            return;
        // Counts the package as 100 percent here, whatever its own flags say at this moment.
        const int p = BundleProgress (bundleId, packageId, 100);
        // Moves the bar but keeps its failed and pending look, because the bundle may still be
        // downloading other members.
        row->SetProgress (p, row->GetProgressBar().failed, row->GetProgressBar().pending);
        if (p == 100)
        {
            ShowInstalledNow (*row, *package, now);
            return;
        }
        // The bundle is incomplete. While another member's button is disabled, whether queued,
        // downloading or installing, the bundle row keeps its text and button. Otherwise nothing
        // more is coming, and the row goes back to pending with a button to fetch the rest.
        bool memberBusy = false;
        for (int j = 0; j < GetNumRows() && ! memberBusy; ++j)
        {
            auto* other = GetRow (j);
            auto* otherPackage = other != nullptr ? other->GetPackage() : nullptr;
            // The finished package is excluded because its own row may come later in the walk and
            // still have its button disabled, which would make the bundle look busy.
            memberBusy = otherPackage != nullptr && otherPackage->bundleId <= 0 && otherPackage->packageId != packageId
                         && IsMemberOf (*otherPackage, bundleId) && ! other->IsButtonEnabled();
        }
        if (memberBusy)
            return;
        row->SetStatusText ("download pending");
        row->SetProgress (p, false, true);
        row->SetButtonText ("download");
        row->SetButtonEnabled (true);
    });
}

// Bundle rows are left as they are, and a package without a row is ignored.
void StoreMyStuffPage::OnPackageInstalling (int packageId)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (auto* row = FindRow (packageId))
    {
        row->SetStatusText ("installing");
        row->SetProgress (100, false, false);
        row->SetButtonEnabled (false);
    }
}

void StoreMyStuffPage::OnDownloadFailed (int packageId)
{
    TB_ASSERT_MESSAGE_THREAD;
    ForEachPackageRow ([&] (MyStuffItem& rowRef, StorePackage& packageRef) {
        auto* row = &rowRef;
        auto* package = &packageRef;
        if (package->packageId == packageId)
            ShowFailed (*row);
        else if (package->bundleId > 0 && bundles.contains (package->bundleId, packageId))
        {
            // The bundle itself is not marked failed: the member drops back to 0 percent in its
            // bar and the button can queue the missing members again.
            row->SetStatusText ("download pending");
            row->SetProgress (BundleProgress (package->bundleId, packageId, 0), false, true);
            row->SetButtonText ("download");
            row->SetButtonEnabled (true);
        }
    });
}

// Works through the rows, so members the user does not own are not queued. The queued flag is set
// after installed and failed are cleared, so a thread that sees it set also sees the other two
// cleared. Waking the download thread is left to the caller.
void StoreMyStuffPage::QueueBundleMembers (int bundleId)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (! bundles.exists (bundleId))
        return;
    // Must be read before the loop, which clears the installed flags that the percent counts. With
    // two of three members installed only the third is queued; with all three installed the click
    // means reload and all three are.
    const bool complete = BundleProgress (bundleId, 0, 0) == 100;
    for (int i = 0; i < GetNumRows(); ++i)
    {
        auto* row = GetRow (i);
        auto* package = row != nullptr ? row->GetPackage() : nullptr;
        if (package == nullptr || package->bundleId > 0 || ! IsMemberOf (*package, bundleId))
            continue;
        if (package->installed.load() && ! complete)
            continue;
        package->installed = false;
        package->failed = false;
        row->SetStatusText ("download pending");
        row->SetProgress (0, false, true);
        row->SetButtonText ("download");
        row->SetButtonEnabled (false);
        package->queued = true;
    }
}

void StoreMyStuffPage::OnButtonClicked (MyStuffItem& row)
{
    TB_ASSERT_MESSAGE_THREAD;
    auto* package = row.GetPackage();
    // Headings and rows already at work ignore the click.
    if (package == nullptr || ! row.IsButtonEnabled())
        return;
    package->installed = false;
    package->failed = false;
    row.SetStatusText ("download pending");
    row.SetButtonText ("download");
    row.SetButtonEnabled (false);
    if (package->bundleId > 0)
    {
        // A bundle keeps its current percent, since installed members may stay installed; it is
        // not queued itself, its members are.
        row.SetProgress (row.GetProgressBar().percent, false, true);
        QueueBundleMembers (package->bundleId);
    }
    else
    {
        row.SetProgress (0, false, true);
        package->queued = true;
    }
    // Comes last, so the flags are already set when the thread looks for work.
    Wake();
}

void StoreMyStuffPage::Wake() { packages.WakeStorePackageThread(); }

void StoreMyStuffPage::resized()
{
    // With a row height of 30 and a page 400 high, the title takes 60 and the list 340. The jmax
    // calls keep a very small page from giving negative sizes.
    const int unit = StoreLook::Metrics().rowHeight;
    title.setBounds (0, 0, juce::jmax (0, getWidth() - StoreLook::Margin()), 2 * unit);
    list.setBounds (0, 2 * unit, getWidth(), juce::jmax (0, getHeight() - 2 * unit));
    list.UpdateLayout();
}

void StoreMyStuffPage::paint (juce::Graphics& g) { g.fillAll (StoreLook::Background()); }
