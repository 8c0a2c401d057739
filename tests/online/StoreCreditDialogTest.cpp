// The credit dialog and the download question in real windows, clicked through the peer.
#include "tests/online/DialogTestSupport.h"

#include "app/OptionsData.h"
#include "online/account/UserInfo.h"
#include "online/store/StoreContentDownloadOptionsDialog.h"
#include "online/store/StoreCreditDialog.h"
#include "online/store/StoreCreditItem.h"
#include "online/store/StoreCartPage.h"
#include "ui/DialogStack.h"

#include <atomic>

namespace
{
// Shares one window harness and one result recorder among the dialog tests. The credit list and
// the download option are process-wide, so both are put back around each test, or one test's
// choice would decide what the next dialog shows.
class StoreDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserInfo::GetInstance().ResetForTest();
        savedMethod = GetOptions().download_content_method.load();
    }
    void TearDown() override
    {
        // Open dialogs are closed and the queue flushed before the globals go back, so a dialog's
        // closing work is done before the saved option is restored.
        ui.Run ([this] { ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
        GetOptions().download_content_method = savedMethod;
        UserInfo::GetInstance().ResetForTest();
    }

    // Feeds credit rows to the user data as a service reply would. An empty string still gives a
    // credit table, only one without rows.
    static void ReadCredits (const juce::String& rows)
    {
        const auto xml = juce::parseXML ("<R><User_StoreCredits>" + rows + "</User_StoreCredits></R>");
        UserInfo::GetInstance().ReadUserStoreCredits (xml.get());
    }

    void ClickCentre (juce::Component& c)
    {
        ui.Click (c, c.getLocalBounds().getCentre());
        // The flush lets the click take effect before the caller looks at the result.
        ui.Flush();
    }

    UiHarness ui;
    DialogResults results;
    int savedMethod = 0;
};

// Joins a row's labels into one line for comparison. A hidden label becomes "-", while a visible
// label without text stays empty, so the two cases can be told apart in the expected strings.
juce::String Row (StoreCreditItem& item)
{
    juce::StringArray texts;
    for (int i = 0; i < StoreCreditItem::numLabels; ++i)
        texts.add (item.GetLabel (i).isVisible() ? item.GetLabel (i).getText() : "-");
    return texts.joinIntoString (" | ");
}
} // namespace

TEST_F (StoreDialogs, TheCreditDialogListsTheCashTotalsAndEachRewardCreditOnceAfterEveryRefresh)
{
    // Credits 1 and 2 have no expiry date and are folded into one cash row: 2 + 1 = 3 obtained,
    // 1.5 + 1 = 2.5 remaining. Credits 3 and 4 expire and each keep a reward row, even credit 4
    // with nothing left.
    ReadCredits ("<Row><StoreCreditID>1</StoreCreditID><CreditAmount>2</CreditAmount><CreditRemaining>1.5</CreditRemaining>"
                 "<DateObtained>2026-01-02 10:00:00</DateObtained></Row>"
                 "<Row><StoreCreditID>2</StoreCreditID><CreditAmount>1</CreditAmount><CreditRemaining>1</CreditRemaining></Row>"
                 "<Row><StoreCreditID>3</StoreCreditID><CreditAmount>10</CreditAmount><CreditRemaining>10</CreditRemaining>"
                 "<PendingCreditUse>4</PendingCreditUse><DateObtained>2026-03-04 08:00:00</DateObtained>"
                 "<DateExpires>2027-03-04 08:00:00</DateExpires></Row>"
                 "<Row><StoreCreditID>4</StoreCreditID><CreditAmount>5</CreditAmount><CreditRemaining>0</CreditRemaining>"
                 "<DateObtained>2025-01-01 00:00:00</DateObtained><DateExpires>2025-06-01 00:00:00</DateExpires></Row>");

    std::atomic<int> refreshes { 0 };
    // The notify callback captures this pointer by reference, so a refresh that runs before the
    // assignment below finds null and does nothing.
    StoreCreditDialog* dialog = nullptr;
    ui.Run ([&] {
        StoreCreditDialog::Environment env;
        env.refreshAndWait = [&refreshes] { ++refreshes; return true; };
        // The store window's handler of message 55, on the message thread.
        env.notifyStore = [&dialog] { juce::MessageManager::callAsync ([&dialog] { if (dialog != nullptr) dialog->Refresh(); }); };
        dialog = new StoreCreditDialog (env);
        dialog->SetDialogListener (&results);
        ShowDialog (dialog);
    });
    // The list is filled by the posted refresh and not by the constructor, so the test has to wait
    // for the first item.
    ASSERT_TRUE (dialogtest::Until (ui, [&] { return dialog->GetList().GetNumItems() > 0; }));
    EXPECT_EQ (refreshes.load(), 1);

    ui.Run ([&] {
        dialog->Refresh();   // a second 55
        // Four credits give three rows, and still three after the second refresh: refreshing
        // rebuilds the list and does not append to it.
        ASSERT_EQ (dialog->GetList().GetNumItems(), 3);
        EXPECT_EQ (Row (*dynamic_cast<StoreCreditItem*> (dialog->GetList().GetItem (0))), "$3.00 | $2.50 | cash | - |  | never");
        EXPECT_EQ (Row (*dynamic_cast<StoreCreditItem*> (dialog->GetList().GetItem (1))),
                   "$10.00 | $10.00 | reward | pending $4.00 | 2026-03-04 | 2027-03-04");
        EXPECT_EQ (Row (*dynamic_cast<StoreCreditItem*> (dialog->GetList().GetItem (2))),
                   "$5.00 | $0.00 | reward | - | 2025-01-01 | 2025-06-01");
        EXPECT_TRUE (dialog->GetList().isEnabled());
        EXPECT_TRUE (dialog->GetSummary().isVisible());
        // 2.50 cash and 10.00 + 0.00 reward make 12.50. The pending 4.00 is shown in its row but
        // not taken off the total.
        EXPECT_EQ (dialog->GetSummary().getText(), "Store Credit: $12.50 ($2.50 cash / $10.00 reward)");
        EXPECT_TRUE (dialogtest::Golden (*dialog, "store_credit_dialog"));
    });

    ClickCentre (dialog->GetCloseButton());
    ASSERT_TRUE (dialogtest::Until (ui, [&] { return results.results.size() == 1; }));
    EXPECT_EQ (results.results[0], 1);
}

// The refresh reports failure here, yet the store must still be notified, since the wait below
// depends on it.
TEST_F (StoreDialogs, WithoutCreditTheListStaysOffAndTheSummaryHidden)
{
    ReadCredits ("");
    StoreCreditDialog* dialog = nullptr;
    std::atomic<bool> notified { false };
    ui.Run ([&] {
        StoreCreditDialog::Environment env;
        env.refreshAndWait = [] { return false; };
        env.notifyStore = [&notified] { notified = true; };
        dialog = new StoreCreditDialog (env);
        ShowDialog (dialog);
    });
    ASSERT_TRUE (WaitUntil ([&] { return notified.load(); }, 30000));
    ui.Run ([&] {
        // This test's notify callback only sets a flag, so the refresh the store window would do
        // is called by hand.
        dialog->Refresh();
        EXPECT_EQ (dialog->GetList().GetNumItems(), 0);
        EXPECT_FALSE (dialog->GetList().isEnabled());
        EXPECT_FALSE (dialog->GetSummary().isVisible());
    });
}

TEST_F (StoreDialogs, TheDownloadQuestionKeepsTheChoiceAndQueuesOnlyForAutomatic)
{
    struct Case
    {
        const char* name;
        bool chooseAutomatic;
        bool viaMyStuff;
        // The option value expected after closing: 1 for automatic, 2 for manual. 0 means that no
        // choice has been made yet.
        int method;
        int queued, opened;
    };
    const Case cases[] = { { "manual, Ok", false, false, 2, 0, 0 },
                           { "automatic, Ok", true, false, 1, 1, 0 },
                           { "automatic, Go to My Stuff now", true, true, 1, 1, 1 } };
    for (const auto& c : cases)
    {
        // Back to undecided for each case, so the value checked at the end can only come from this
        // dialog.
        GetOptions().download_content_method = 0;
        int queued = 0, opened = 0;
        StoreContentDownloadOptionsDialog* dialog = nullptr;
        ui.Run ([&] {
            StoreContentDownloadOptionsDialog::Environment env;
            env.queueAndWake = [&queued] { ++queued; };
            env.openMyStuff = [&opened] { ++opened; };
            dialog = new StoreContentDownloadOptionsDialog ("Content Download", env);
            dialog->SetDialogListener (&results);
            ShowDialog (dialog);
        });
        ui.Flush();
        ui.Run ([&] {
            EXPECT_TRUE (dialog->GetManualToggle().getToggleState()) << c.name;
            EXPECT_FALSE (dialog->GetAutomaticToggle().getToggleState()) << c.name;
            // The picture is compared in the first case alone and before any click, while the
            // dialog still shows its initial state.
            if (! c.chooseAutomatic && ! c.viaMyStuff)
                EXPECT_TRUE (dialogtest::Golden (*dialog, "store_download_question"));
        });
        // In the manual case this clicks a toggle that is already on. It must stay on, since that
        // case expects method 2.
        auto& toggle = c.chooseAutomatic ? dialog->GetAutomaticToggle() : dialog->GetManualToggle();
        ui.Click (toggle, { 10, toggle.getHeight() / 2 });
        ui.Flush();
        if (c.viaMyStuff)
            ClickCentre (dialog->GetMyStuffButton());
        else
            ClickCentre (dialog->GetOkButton());
        ASSERT_TRUE (dialogtest::Until (ui, [&] { return results.results.size() == 1; })) << c.name;
        EXPECT_EQ (results.results[0], 1) << c.name;
        // The recorder is shared by all cases and the wait looks for exactly one result, so it is
        // emptied before the next dialog.
        results.results.clear();
        EXPECT_EQ (GetOptions().download_content_method.load(), c.method) << c.name;
        EXPECT_EQ (queued, c.queued) << c.name;
        EXPECT_EQ (opened, c.opened) << c.name;
    }

    // Cancel leaves the question open.
    GetOptions().download_content_method = 0;
    StoreContentDownloadOptionsDialog* dialog = nullptr;
    ui.Run ([&] {
        dialog = new StoreContentDownloadOptionsDialog();
        dialog->SetDialogListener (&results);
        ShowDialog (dialog);
    });
    ui.Flush();
    ui.Click (dialog->GetAutomaticToggle(), { 10, dialog->GetAutomaticToggle().getHeight() / 2 });
    ui.Flush();
    ClickCentre (dialog->GetCancelButton());
    ASSERT_TRUE (dialogtest::Until (ui, [&] { return results.results.size() == 1; }));
    EXPECT_EQ (results.results[0], 0);
    // Automatic was clicked before Cancel, so a value still at 0 shows that the toggles alone do
    // not write the option.
    EXPECT_EQ (GetOptions().download_content_method.load(), 0);
}

TEST_F (StoreDialogs, TheCardEditorsTakeOnlyTheirDigitsFromTheKeyboard)
{
    auto page = ui.Make<StoreCartPage>();
    ui.Run ([&] {
        ui.Show (*page, { 0, 0, 1000, 600 });
        page->SetMode (StoreCartPage::formMode);
    });
    ui.Flush();
    // Sends the text one key at a time, each with key code 0 and only a text character, so every
    // character passes the editor's handling of typed input.
    auto type = [&] (int editor, const juce::String& text) {
        for (auto c : text)
            ui.KeyTo (page->GetEditor (editor), juce::KeyPress (0, juce::ModifierKeys(), c));
        ui.Flush();
    };
    // The text holds twenty digits: the space, the dash and the x are dropped, and the twentieth
    // digit is refused.
    type (StoreCartPage::cardNumber, "4111 2222-3333x44445555");
    // The letter is skipped without using up a place: 1, 2 and 3 are kept, 4 and 5 no longer fit.
    type (StoreCartPage::cvv, "12a345");
    ui.Run ([&] {
        // Nineteen digits at most, nothing else; three CVV digits for a card that is not AMEX.
        EXPECT_EQ (page->GetEditor (StoreCartPage::cardNumber).getText(), "4111222233334444555");
        EXPECT_EQ (page->GetEditor (StoreCartPage::cvv).getText(), "123");
    });
}
