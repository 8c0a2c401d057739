// The account dialog in a real window: typed into through the peer, its request through the
// real client to the stand-in, the answer's status box, reload and reward notice, the share
// addresses, and the birthday rules as a table.

#include "tests/online/DialogTestSupport.h"
#include "tests/online/TlsStandIn.h"

#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"
#include "online/account/EditUserAccountDialog.h"
#include "online/account/UserInfo.h"
#include "online/client/ClientServer.h"
#include "server/DataTypes.h"
#include "ui/DialogStack.h"

namespace
{
// Takes the main window's place as message target and keeps each CustomMessage as a line of id,
// blank and text, so a test can look for one with a plain string comparison. Other messages are
// ignored.
class MainWindowRecorder : public juce::MessageListener
{
public:
    void handleMessage (const juce::Message& message) override
    {
        if (auto* custom = dynamic_cast<const CustomMessage*> (&message))
            lines.add (juce::String (custom->id) + " " + custom->text);
    }
    juce::StringArray lines;
};

class Account : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE });
        UserInfo::GetInstance().ResetForTest();
        auto& service = TlsStandIn::Get();
        // Scripted before the client exists, so that the answer is ready when the client asks for
        // it.
        service.SetScriptText ("{\"metrics/StartSession\": [{\"fixture\": \"StartSession.xml\"}]}");
        client = std::make_unique<ClientServer> (service.Base());
        ClientServer::SetInstance (client.get());
        client->QueueRequest (1);
        // The opening request has to be over before the log is cleared, or it could turn up among
        // the test's own requests. When this fails the test body is skipped, but TearDown still
        // runs.
        ASSERT_TRUE (WaitUntil ([this] { return client->IsIdle(); }, 30000));
        ui.Flush();
        service.ClearLog();
        // Replaces any profile the session's answer may have left, so that a dialog opens with
        // blank fields unless the test sets its own.
        UserInfo::GetInstance().SetProfile ({});
        ui.Run ([this] { SetMainWindowMessageTarget (&mainWindow); });
        // Keeps the addresses in the order they are launched, and no browser opens.
        EditUserAccountDialog::SetBrowserLauncherForTest ([this] (const juce::String& a) { opened.add (a); });
    }

    void TearDown() override
    {
        // Dialogs are closed and their queued work run first, while the client and the message
        // target they may use still exist.
        ui.Run ([this] { ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
        ui.Run ([] { SetMainWindowMessageTarget (nullptr); });
        EditUserAccountDialog::SetBrowserLauncherForTest (nullptr);
        // The global pointer is cleared before the client is deleted, so that it does not point at
        // a dead object.
        ClientServer::SetInstance (nullptr);
        client.reset();
        SetCurrentUserId (0);
        UserInfo::GetInstance().ResetForTest();
    }

    // Makes and shows the dialog on the message thread, then lets queued work finish so that the
    // caller finds it settled. Do not use the pointer once the dialog has been closed.
    EditUserAccountDialog* Open()
    {
        EditUserAccountDialog* dialog = nullptr;
        ui.Run ([&] {
            dialog = new EditUserAccountDialog();
            ShowDialog (dialog);
        });
        ui.Flush();
        return dialog;
    }

    void Type (TextEditorControl& field, const juce::String& text) { dialogtest::Type (ui, field, text); }

    void Select (DropDownListBox& box, int index)
    {
        ui.Run ([&] { box.SetSelectedIndex (index, true); });
        ui.Flush();
    }

    // Gives name and title joined by a colon, or an empty string when no dialog is open. The
    // account dialog's title is a single blank, hence the "EditUserAccountDialog: " the tests
    // compare with.
    juce::String TopTitle()
    {
        auto* top = ui.GetTopDialog();
        juce::String title;
        ui.Run ([&] { title = top != nullptr ? top->getName() + ":" + top->GetTitle() : juce::String(); });
        return title;
    }

    bool Until (const std::function<bool()>& condition) { return dialogtest::Until (ui, condition); }
    // Declared first and so destroyed last, after the client and the recorder that were used with
    // it.
    UiHarness ui;
    std::unique_ptr<ClientServer> client;
    MainWindowRecorder mainWindow;
    juce::StringArray opened;
};
}

TEST (AccountBirthday, OnlyRealDatesFromNineteenHundredToTwentyTenAreSent)
{
    // The three numbers are list indices, not calendar values: month and day count from 0 and the
    // year counts back from 2010. So 1, 28, 10 is 29 February 2000. An empty want means the date
    // is refused.
    struct Case { int month, day, year; const char* want; };
    // 2000 was a leap year and 1900 was not, so 29 February passes for index 10 and fails for 110,
    // where the 28th passes. 3, 30, 5 would be 31 April, year index 111 would be 1899, and -1 is a
    // list with nothing chosen.
    const Case cases[] = {
        { 1, 28, 10, "2000-02-29" }, { 1, 28, 110, "" }, { 1, 29, 0, "" }, { 1, 27, 110, "1900-02-28" },
        { 3, 30, 5, "" }, { 0, 0, 0, "2010-01-01" }, { 11, 30, 110, "1900-12-31" }, { 0, 0, 111, "" },
        { -1, 0, 0, "" }, { 0, -1, 0, "" }, { 12, 0, 0, "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (EditUserAccountDialog::FormatBirthday (c.month, c.day, c.year), c.want) << c.month << " " << c.day << " " << c.year;
        // The two functions have to agree: a date is valid exactly when it formats to some text.
        EXPECT_EQ (EditUserAccountDialog::IsValidBirthday (c.month, c.day, c.year), juce::String (c.want).isNotEmpty());
    }
}

TEST_F (Account, ACreatedAccountSendsTheTypedFormIntactAndAnEarnedRewardOpensTheRewardsAtOnceAndIsAnnouncedOnClose)
{
    // With no user id the dialog opens in its create form; the title checked below shows which
    // form it is.
    SetCurrentUserId (0);
    // The values are form-encoded, so "Ann+%26+Co" stands for "Ann & Co". They repeat what is
    // typed below, which matters later: the form then equals the record. EarnedCredit sets off the
    // reward steps, and RewardFirstName marks that one reward as claimed.
    TlsStandIn::Get().SetScriptText (
        "{\"store/updateUserAccount\": [{\"body\": \"<R><Code>0</Code><UserID>501</UserID><EarnedCredit>1</EarnedCredit>"
        "<FirstName>Ann+%26+Co</FirstName><LastName>x%3Dy</LastName><Genre>R%26B+%2F+Soul</Genre><Birthday>2000-02-29</Birthday>"
        "<RewardFirstName>1</RewardFirstName></R>\"}],"
        " \"metrics/UserLogin\": [{\"body\": \"<R><Result>1</Result><UserID>501</UserID><FirstName>Ann+%26+Co</FirstName>"
        "<RewardFirstName>1</RewardFirstName></R>\"}],"
        " \"store/refreshStoreCreditsXML\": [{\"body\": \"<R><User_StoreCredits/></R>\"}]}");
    auto* dialog = Open();
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetTitleLabel().getText(), "Create a user account and receive free reward credits.");
        EXPECT_EQ (dialog->GetRowLabel (EditUserAccountDialog::emailRow).getText(), "Email address (required):");
        EXPECT_EQ (dialog->GetRowLabel (EditUserAccountDialog::referralRow).getText(), "Referral code:");
        EXPECT_FALSE (dialog->GetSendButton().isEnabled());
        EXPECT_EQ (EditUserAccountDialog::GetOpenDialog(), dialog);
        EXPECT_TRUE (EditUserAccountDialog::WasOpenedThisRun());
    });

    Type (dialog->GetFirstNameField(), "Ann & Co");
    ui.Run ([&] {
        EXPECT_FALSE (dialog->GetSendButton().isEnabled()) << "a name alone does not make an account";
        EXPECT_EQ (dialog->GetSendButton().findColour (666), GetDrawingPalette().GetRoles().accent);
        EXPECT_TRUE (dialog->GetBadge (EditUserAccountDialog::firstNameRow).IsLit());
    });
    // The address is typed in two parts, the second adding to the first, to catch the moment when
    // it ends in a dot.
    Type (dialog->GetEmailField(), "a+b@x.");
    ui.Run ([&] { EXPECT_FALSE (dialog->GetSendButton().isEnabled()) << "an address ending in a dot"; });
    Type (dialog->GetEmailField(), "io");
    Type (dialog->GetLastNameField(), "x=y");
    // Indices again: February, the 29th, 2000, a date that exists only in leap years.
    Select (dialog->GetMonthBox(), 1);
    Select (dialog->GetDayBox(), 28);
    Select (dialog->GetYearBox(), 10);
    Select (dialog->GetGenreBox(), EditUserAccountDialog::GenreItems().indexOf ("R&B / Soul"));
    ui.Run ([&] {
        EXPECT_TRUE (dialog->GetSendButton().isEnabled());
        EXPECT_TRUE (dialog->GetBadge (EditUserAccountDialog::birthdayRow).IsLit());
        // Asks for the focus away from the fields, so that the picture does not depend on which
        // one was typed in last.
        dialog->grabKeyboardFocus();
        EXPECT_TRUE (dialogtest::Golden (*dialog, "account_create_filled"));
    });

    ui.Click (dialog->GetSendButton(), dialog->GetSendButton().getLocalBounds().getCentre());
    ui.Flush();
    // The status box goes when the answer has been handled; the checks on the form need that
    // answer.
    ASSERT_TRUE (Until ([&] { return dialog->GetStatusBox() == nullptr; }));
    ui.Flush();

    const auto sent = TlsStandIn::Get().RequestsTo ("store/updateUserAccount");
    // Exactly one request, so a click does not send twice; the lines below also need the entry to
    // exist.
    ASSERT_EQ (sent.size(), 1u);
    // In form encoding a bare plus means a blank, so this address arrives whole only if its plus
    // was escaped.
    EXPECT_EQ (LoggedValue (sent[0], "Email"), "a+b@x.io");
    EXPECT_EQ (LoggedValue (sent[0], "FirstName"), "Ann & Co");
    EXPECT_EQ (LoggedValue (sent[0], "LastName"), "x=y");
    EXPECT_EQ (LoggedValue (sent[0], "Birthday"), "2000-02-29");
    EXPECT_EQ (LoggedValue (sent[0], "Genre"), "R&B / Soul");
    // A list left alone is sent as an empty value.
    EXPECT_EQ (LoggedValue (sent[0], "Gender"), "");
    ASSERT_TRUE (WaitUntil ([] { return ! TlsStandIn::Get().RequestsTo ("store/refreshStoreCreditsXML").empty(); }, 30000))
        << "the reward refreshes the credits";
    ui.Flush();
    ui.Run ([&] {
        EXPECT_TRUE (mainWindow.lines.contains (juce::String (MessageId::OpenStorePage) + " Rewards")) << mainWindow.lines.joinIntoString ("|");
        // The same dialog has turned into the update form without being reopened.
        EXPECT_EQ (dialog->GetTitleLabel().getText(), "Update your user account and receive free reward credits.");
        EXPECT_EQ (dialog->GetSendButton().getButtonText(), "Update account");
        // The record now holds what was typed, so there is nothing to send.
        EXPECT_FALSE (dialog->GetSendButton().isEnabled());
        EXPECT_EQ (dialog->GetRowLabel (EditUserAccountDialog::referralRow).getText(), "Referral link:");
        EXPECT_EQ (dialog->GetReferralField()->GetText(), UserInfo::GetInstance().GetReferralLink());
        EXPECT_FALSE (dialog->GetBadge (EditUserAccountDialog::firstNameRow).isVisible()) << "that reward is claimed";
        EXPECT_FALSE (dialog->GetEmailField().isEnabled());
    });
    EXPECT_EQ (TopTitle(), "EditUserAccountDialog: ") << "the notice waits for the close";

    ui.KeyTo (*dialog, juce::KeyPress (juce::KeyPress::escapeKey));
    ui.Flush();
    EXPECT_TRUE (TopTitle().endsWith (":You earned reward credit!")) << TopTitle();
}

TEST_F (Account, UpdateModeComparesWithTheRecordAndShareButtonsOpenTheReferralLink)
{
    UserInfo::Profile p;
    p.firstName = "Ann";
    p.lastName = "Lee";
    p.gender = "Female";
    p.genre = "Jazz";
    p.skillLevel = "Making some songs";
    // The year lies just before the first one offered: the month is still selected, while the year
    // list stays without a choice.
    p.birthday = "1899-03-04";
    p.rewardLastName = true;
    UserInfo::GetInstance().SetProfile (p);
    UserInfo::GetInstance().SetEmail ("ann@x.io");
    auto* dialog = Open();
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetTitleLabel().getText(), "Update your user account and receive free reward credits.");
        EXPECT_EQ (dialog->GetGenderBox().GetSelectedIndex(), 0);
        EXPECT_EQ (dialog->GetGenreText(), "Jazz");
        EXPECT_EQ (dialog->GetSkillLevelText(), "Making some songs");
        EXPECT_EQ (dialog->GetMonthBox().GetSelectedIndex(), 2);
        EXPECT_EQ (dialog->GetYearBox().GetSelectedIndex(), -1) << "1899 is not in the list";
        EXPECT_FALSE (dialog->GetBadge (EditUserAccountDialog::lastNameRow).isVisible());
        EXPECT_FALSE (dialog->GetEmailField().isEnabled());
        EXPECT_TRUE (dialogtest::Golden (*dialog, "account_update"));
    });

    // Blanks around the same name are no change; another name is.
    ui.Run ([&] { dialog->GetFirstNameField().GetEditor().setText (" Ann ", true); });
    ui.Flush();
    ui.Run ([&] { EXPECT_FALSE (dialog->GetSendButton().isEnabled()); });
    // One more letter makes the name differ from "Ann" even after the blanks around it are
    // dropped.
    Type (dialog->GetFirstNameField(), "e");
    ui.Run ([&] { EXPECT_TRUE (dialog->GetSendButton().isEnabled()); });

    const auto link = UserInfo::GetInstance().GetReferralLink();
    juce::StringArray shared;
    ASSERT_TRUE (link.endsWith ("77"));
    ui.Run ([&] {
        const auto addresses = dialog->GetShareAddresses();
        // The Facebook address is expected with just the colon escaped and the slashes left as
        // they are, while the mail body has its slashes escaped too.
        const auto escaped = link.replace (":", "%3A");
        EXPECT_EQ (addresses[0], "https://www.facebook.com/sharer/sharer.php?u=" + escaped);
        EXPECT_TRUE (addresses[3].startsWith ("mailto:?body=https%3A%2F%2F"));
        EXPECT_TRUE (addresses[3].endsWith ("&subject=Tinderbolt%20Music%20App"));
        shared = juce::StringArray (addresses.data(), 4);
        // Cuts out the text between "body=" and "&subject" and looks for unescaped separators, so
        // that the link cannot be taken for further parts of the mail address.
        EXPECT_FALSE (addresses[3].fromFirstOccurrenceOf ("body=", false, false).upToFirstOccurrenceOf ("&subject", false, false).containsAnyOf ("/?=:"));
    });
    for (int i = 0; i < 4; ++i)
        ui.Click (*dialog->GetShareButton (i), dialog->GetShareButton (i)->getLocalBounds().getCentre());
    ui.Flush();
    // Comparing the whole lists checks the order as well, and that each button launched one
    // address.
    EXPECT_EQ (opened, shared);

    // A press on the read-only link copies it; the "?" also explains it.
    ui.Run ([] { juce::SystemClipboard::copyTextToClipboard ("before"); });
    auto* field = dialog->GetReferralField();
    ui.Click (*field, field->getLocalBounds().getCentre());
    ui.Flush();
    // The clipboard held "before", so finding the link there proves that the press copied it.
    ui.Run ([&] { EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), link); });
    ui.Click (dialog->GetQuestionLabel(), dialog->GetQuestionLabel().getLocalBounds().getCentre());
    ui.Flush();
    EXPECT_EQ (TopTitle(), "Referral Link:Referral Link");
}

TEST_F (Account, TheStatusBoxNeverOutlivesTheDialogAndWithoutAClientTheAnswerComesAtOnce)
{
    TlsStandIn::Get().SetScriptText ("{\"store/updateUserAccount\": [{\"fault\": \"stall\"}]}");
    SetCurrentUserId (0);
    auto* dialog = Open();
    Type (dialog->GetEmailField(), "me@x.io");
    ui.Click (dialog->GetSendButton(), dialog->GetSendButton().getLocalBounds().getCentre());
    ui.Flush();
    EXPECT_EQ (TopTitle(), "StatusDialog:Creating account");
    // The key goes to the topmost dialog, which is the status box and not the account dialog under
    // it.
    ui.KeyTo (*ui.GetTopDialog(), juce::KeyPress (juce::KeyPress::escapeKey));
    ui.Flush();
    EXPECT_EQ (TopTitle(), "StatusDialog:Creating account") << "Escape does not dismiss the box";
    ui.Run ([&] { dialog->CloseDialog (0); });   // as the store does when the service goes offline
    ui.Flush();
    // An empty title means no dialog is left: closing the account dialog took its status box
    // along.
    EXPECT_EQ (TopTitle(), "");
    // Lets the stalled request run out with its dialog already gone; the flush then runs whatever
    // its end has queued.
    ASSERT_TRUE (WaitUntil ([this] { return client->IsIdle(); }, 30000));
    ui.Flush();

    // The client object lives on in the fixture, but the dialog can no longer reach it through the
    // instance.
    ClientServer::SetInstance (nullptr);
    dialog = Open();
    Type (dialog->GetEmailField(), "me@x.io");
    ui.Click (dialog->GetSendButton(), dialog->GetSendButton().getLocalBounds().getCentre());
    ui.Flush();
    ui.Run ([&] {
        // There is no wait before this check: without a client the click has to be dealt with by
        // the time the flush returns, leaving no box behind.
        EXPECT_EQ (dialog->GetStatusBox(), nullptr);
        EXPECT_FALSE (dialog->GetSendButton().isEnabled());
    });
    EXPECT_EQ (TopTitle(), "EditUserAccountDialog: ");
}
