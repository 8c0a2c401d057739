/*
 * Lists the user's credits while a worker thread has them refreshed. The constructor starts the
 * thread, which waits for the refresh and then calls notifyStore, by default a message to the
 * store window. The worker touches no controls: the rows and the summary are built by Refresh,
 * which must be called on the message thread and reads UserInfo. Closing and destroying the dialog
 * both join the worker first.
 */
#include "online/store/StoreCreditDialog.h"

#include "online/account/UserInfo.h"
#include "online/client/ClientServer.h"
#include "online/client/ClientTargets.h"
#include "online/store/StoreCreditItem.h"
#include "online/store/StoreLook.h"
#include "platform/Threading.h"
#include "ui/MainWindowContent.h"

StoreCreditDialog::StoreCreditDialog (Environment environment)
    : CommonDialog ("Your Store Credits"), juce::Thread ("Store Credit Dialog Thread"), env (std::move (environment))
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("StoreCreditDialog");
    if (! env.refreshAndWait)
        env.refreshAndWait = [] {
            auto* client = ClientServer::GetInstance();
            return client != nullptr && client->RefreshStoreCreditsAndWait();
        };
    if (! env.notifyStore)
        env.notifyStore = [] { ClientTargets::Post (ClientTargets::Window::store, 55, 0); };

    GetOkButton().setVisible (false);
    GetCancelButton().setVisible (false);
    list.SetItemHeight (StoreLook::Metrics().rowHeight);
    list.SetAutoHideScrollBar (true);
    // The list stays disabled until Refresh finds credit remaining.
    list.setEnabled (false);
    addAndMakeVisible (list);
    const char* names[] = { "Credit", "Available", "Type", "Obtained", "Expires" };
    for (size_t i = 0; i < headings.size(); ++i)
    {
        headings[i].setText (names[i], juce::dontSendNotification);
        headings[i].setJustificationType (juce::Justification::bottomLeft);
        headings[i].setFont (StoreLook::MakeFont (StoreLook::MediumFontHeight(), true));
        headings[i].setColour (juce::Label::textColourId, StoreLook::Title());
        addAndMakeVisible (headings[i]);
    }
    summary.setJustificationType (juce::Justification::bottomLeft);
    summary.setFont (StoreLook::MakeFont (StoreLook::MediumFontHeight(), true));
    summary.setColour (juce::Label::textColourId, StoreLook::Text());
    addChildComponent (summary);
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);
    // Started only after both callbacks are set, since run reads env without a lock.
    startThread();

    // 90 % of the main window's content.
    juce::Rectangle<int> area (1280, 800);
    // With no main window content, or with empty bounds, the 1280 x 800 default stands and the
    // dialog becomes 1152 x 720.
    if (auto* content = dynamic_cast<juce::Component*> (GetMainWindowContent()); content != nullptr && ! content->getBounds().isEmpty())
        area = content->getLocalBounds();
    setSize (juce::roundToInt (area.getWidth() * 0.9), juce::roundToInt (area.getHeight() * 0.9));
}

StoreCreditDialog::~StoreCreditDialog()
{
    // The worker must be joined before the members go, because run uses env.
    StopWorker();
    list.Clear();
    if (onDestroyed)
        onDestroyed();
}

// The join has no time limit, so a replacement refreshAndWait that ignores the exit request blocks
// the caller until it returns.
void StoreCreditDialog::StopWorker()
{
    signalThreadShouldExit();
    // The client's wait checks the exit request every 50 ms: a join, never a kill.
    stopThread (-1);
}

// The result of the wait is ignored: the store is notified after a failed refresh too, but not
// once an exit has been requested.
void StoreCreditDialog::run()
{
    env.refreshAndWait();
    if (! threadShouldExit())
        env.notifyStore();
}

juce::String StoreCreditDialog::SummaryText (double total, double cash, double reward)
{
    return "Store Credit: " + StoreCreditItem::Dollars (total) + " (" + StoreCreditItem::Dollars (cash) + " cash / "
           + StoreCreditItem::Dollars (reward) + " reward)";
}

void StoreCreditDialog::Refresh()
{
    TB_ASSERT_MESSAGE_THREAD;
    auto& user = UserInfo::GetInstance();
    // Replaced, not appended: the earlier rows would list the credits twice.
    list.Clear();
    // Cash appears as one row of totals at the top, and the loop below skips the single cash
    // credits so that they are not listed again. Two cash credits and one reward thus give two
    // rows.
    if (auto cash = user.GetCashTotals(); cash != nullptr && cash->creditRemaining > 0.0)
        list.AddItem (new StoreCreditItem (cash), false);
    for (int i = 0; i < user.GetNumStoreCredits(); ++i)
        if (auto credit = user.GetStoreCredit (i); credit != nullptr && ! credit->IsCash())
            list.AddItem (new StoreCreditItem (credit), false);
    list.UpdateLayout();
    const auto total = user.GetTotalCreditRemaining();
    if (total > 0.0)
    {
        list.setEnabled (true);
        summary.setText (SummaryText (total, user.GetCashCreditRemaining(), user.GetRewardCreditRemaining()), juce::dontSendNotification);
        summary.setVisible (true);
    }
    else
        summary.setVisible (false);
}

void StoreCreditDialog::LayoutContent()
{
    const int m = StoreLook::Margin() * 4, row = StoreLook::Metrics().rowHeight;
    const int top = 10 * StoreLook::Margin() + row;
    const int inner = getWidth() - 2 * m;
    // The columns share the list's width less one margin on each side, which matches the x at
    // which the headings begin.
    const auto widths = StoreCreditItem::ColumnWidths (inner - 2 * StoreLook::Margin());
    // The headings stand over the columns; "Obtained" over the obtained column, after "pending".
    const int starts[] = { 0, 1, 2, 4, 5 };
    for (size_t i = 0; i < headings.size(); ++i)
    {
        int x = m + StoreLook::Margin();
        // Adds up the columns before the heading's own: with columns of 100 each, "Obtained" has
        // start 4 and stands 400 to the right of "Credit".
        for (int c = 0; c < starts[i]; ++c)
            x += widths[(size_t) c];
        headings[i].setBounds (x, top, widths[(size_t) starts[i]], row);
    }
    const int bottom = getHeight() - m - StoreLook::ButtonHeight();
    summary.setBounds (m, bottom, inner / 2, StoreLook::ButtonHeight());
    closeButton.setBounds (getWidth() - m - StoreLook::ButtonWidth(), bottom, StoreLook::ButtonWidth(), StoreLook::ButtonHeight());
    // The list takes what is left between the headings and the bottom row. With m 40, top 130, row
    // 30 and bottom 640 it runs from 160 to 600, which keeps a gap of m above the summary; jmax
    // stops a small dialog from giving a negative height.
    list.setBounds (m, top + row, inner, juce::jmax (0, bottom - m - top - row));
    list.UpdateLayout();
}

void StoreCreditDialog::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
    {
        CloseDialog (1);
        return;
    }
    CommonDialog::buttonClicked (button);
}

void StoreCreditDialog::CloseDialog (int result)
{
    // Joined before the base class closes the dialog, so the worker can't send its notification
    // after that point.
    StopWorker();
    CommonDialog::CloseDialog (result);
}
