#pragma once

#include "ui/CommonDialog.h"
#include "ui/ScrollableCollection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** "Your Store Credits": the cash totals and each reward credit with what the cart is about to
    use of it, and the summary of the remaining credit. Its "Store Credit Dialog Thread" asks
    the service for fresh credits once, then tells the store window (message 55), whose handler
    calls Refresh. Refresh replaces the rows. The thread's wait ends on the exit request, so
    closing joins it quickly. Message thread, except run. */
class StoreCreditDialog : public CommonDialog,
                          private juce::Thread
{
public:
    /** The credit refresh (blocking) and the hand-over to the store window; both default to the
        web-service client and the registered store window. */
    struct Environment
    {
        std::function<bool()> refreshAndWait;
        std::function<void()> notifyStore;
    };

    explicit StoreCreditDialog (Environment environment = {});
    ~StoreCreditDialog() override;

    /** Replaces the rows and the summary from the user record. */
    void Refresh();

    /** "Store Credit: $12.50 ($2.50 cash / $10.00 reward)". */
    static juce::String SummaryText (double total, double cash, double reward);

    ScrollableCollection& GetList() noexcept { return list; }
    juce::Label& GetSummary() noexcept { return summary; }
    ButtonControl& GetCloseButton() noexcept { return closeButton; }
    juce::Label& GetHeading (int index) noexcept { return headings[(size_t) index]; }

    void LayoutContent() override;
    void buttonClicked (juce::Button* button) override;
    void CloseDialog (int result) override;

    /** Set by the store window to learn of the dialog's end. */
    std::function<void()> onDestroyed;

private:
    void run() override;
    void StopWorker();

    Environment env;
    ScrollableCollection list { true };
    std::array<juce::Label, 5> headings;
    juce::Label summary;
    ButtonControl closeButton { "Close" };
};
