#pragma once

#include "online/store/MyStuffItem.h"
#include "ui/ScrollableCollection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class StorePackageList;

/** The store page of everything the user owns, grouped Features, Bundles, Loops, Sounds, with
    each package's download state and its download, reload or update button. The store window
    hosts it as its My Stuff page and forwards the download thread's messages to
    HandleStoreMessage. The rows read the packages' flags; the download thread does the work.
    Message thread. */
class StoreMyStuffPage : public juce::Component
{
public:
    /** What the page asks of the store's bundle table; each has a default over the catalogue's
        bundle members. */
    struct Bundles
    {
        std::function<bool (int bundleId)> exists;
        std::function<bool (int bundleId, int packageId)> contains;
        /** The bundle's percent while the package stands at the percent (installed members
            count whole). */
        std::function<int (int bundleId, int packageId, int percent)> progress;
    };

    explicit StoreMyStuffPage (StorePackageList& packages, const juce::String& title = "My Stuff", Bundles bundles = {});
    ~StoreMyStuffPage() override;

    /** Recreates every row from the package list. */
    void Rebuild();

    /** The download thread's messages (33 progress, 34 installed, 35 failed, 38 installing) and
        the rebuilds (41 downloads queued, 61 user changed); false for any other message. */
    bool HandleStoreMessage (int id, int value, const juce::String& text);

    void OnDownloadProgress (int packageId, int percent);
    void OnPackageInstalled (int packageId);
    void OnDownloadFailed (int packageId);
    void OnPackageInstalling (int packageId);
    /** Queues the bundle's members that are not installed, or all of them when the bundle is
        complete. */
    void QueueBundleMembers (int bundleId);

    /** A row's enabled button was clicked. */
    void OnButtonClicked (MyStuffItem& item);

    int GetNumRows() const noexcept { return list.GetNumItems(); }
    MyStuffItem* GetRow (int index) const;
    /** The first package row of the package, or null. */
    MyStuffItem* FindRow (int packageId) const;
    juce::Label& GetTitle() noexcept { return title; }

    /** "needs 140MB of space". */
    static juce::String NoSpaceText (juce::int64 installedSize, juce::int64 downloadSize);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    enum class State { installed, installing, downloading, failed, waiting };
    void ShowState (MyStuffItem& row, State state);
    void ShowFailed (MyStuffItem& row);
    void ShowInstalledNow (MyStuffItem& row, StorePackage& package, juce::Time now);
    int BundleProgress (int bundleId, int packageId, int percent) const;
    bool IsMemberOf (const StorePackage& package, int bundleId) const;
    void Wake();
    /** The package rows in list order; headings are skipped. */
    void ForEachPackageRow (const std::function<void (MyStuffItem&, StorePackage&)>& function) const;

    StorePackageList& packages;
    Bundles bundles;
    juce::Label title;
    ScrollableCollection list { true };
};
