// The learn, learn-information, recovery, reward, unfreeze and store-refresh dialogs on the
// harness's real dialog stack: what each sends when it closes, in order, and when it closes
// by itself.

#include "tests/ui/DialogFixture.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "model/ControllerMap.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/DialogStack.h"
#include "ui/SmallDialogs.h"

namespace
{
// Shows each dialog on the stack, ends it by a button, a server notification or a store message,
// and compares the text lines that come out. Show, or ShowMade for a dialog built beforehand, puts
// it up; Take returns the lines gathered so far and empties the list, so a Take before an action
// drops what opening caused. Listener results such as "finished 1" share that list with the
// recorded server calls, which is what lets a test check their order. Learn state is read from the
// song's controller map instead.
class SmallDialogs : public DialogFixture
{
protected:
    void SetUp() override
    {
        // Recording stand-ins in place of the real unfreeze, record and load handlers: what the
        // dialogs send, in order, is the point here.
        ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE, DF_UNFREEZE, DF_RECORD_CLIPS_TO_TIMELINE, DF_LOAD });
        song = MakeSong ("Small", { "One", "Two" });
    }

    void TearDown() override
    {
        DialogFixture::TearDown();
        // The hooks and the learn-information flag are not owned by a dialog and would carry over
        // into the next test. The store test's hooks also refer to its local variables, so they
        // must not stay set after it.
        StoreUpdatingDialog::SetStoreHooks ({});
        SetShowLearnInformation (true);
    }

    ControllerMap& Map() const { return song->GetControllerMap(); }
    void StartLearn()
    {
        ui.Run ([this] { Map().StartLearn (DT_TRACK, DF_MUTE, 0, false); });
    }
    bool Learning()
    {
        bool on = false;
        ui.Run ([&] { on = Map().IsLearning(); });
        return on;
    }
    // Separate from Learning: this mode is switched through DF_LEARN_UI, the other through
    // DF_LEARN_HARDWARE, and the tests check each on its own.
    bool LearnUiMode()
    {
        bool on = false;
        ui.Run ([&] { on = Map().IsLearnUiMode(); });
        return on;
    }

    SongData* song = nullptr;
};
}

// The controller-action calls are routed before the handler table, so their effect on the real
// controller map is what the tests read.
TEST_F (SmallDialogs, TheLearnDialogClosesItselfNotTheDialogAboveIt)
{
    // Started before the dialog is shown, so that there is a running learn for the notification to
    // end.
    StartLearn();
    auto* learn = Show<LearnHardwareControllerDialog>();
    ui.Run ([&] {
        EXPECT_EQ (learn->GetTitle(), "Learn");
        EXPECT_EQ (learn->GetMessageLabel().getText(), "Move a knob or button on your MIDI controller to learn");
        EXPECT_EQ (learn->GetOkButton().getButtonText(), "Cancel");
        EXPECT_FALSE (learn->GetCancelButton().isVisible());
    });
    auto* above = Show<OkCancelDialog> ("Above", "Above");
    // Without a listener the upper dialog can add no line, so the single "finished 0" below has to
    // come from the learn dialog.
    ui.Run ([&] { above->SetDialogListener (nullptr); });
    Take();

    // The model reports the learn finished.
    ui.Run ([] { NotifyGui (DT_CONTROLLER_ACTION, DF_LEARN_HARDWARE, ServerValue::FromBool (false)); });
    ui.GetServer().TakeNotifications();
    ui.Flush();
    EXPECT_EQ (Take(), juce::StringArray ({ "finished 0" }));
    EXPECT_FALSE (Learning());
    ui.Run ([&] {
        // The next line dereferences the top entry, so a wrong stack size must stop the test
        // first.
        ASSERT_EQ (ui.GetDialogs().GetSize(), 1);
        EXPECT_EQ (&ui.GetDialogs().GetTop()->GetDialog(), above) << "the dialog above stays, unanswered";
        EXPECT_FALSE (above->IsFinished());
    });
}

TEST_F (SmallDialogs, EveryCloseOfTheLearnDialogStopsTheLearnAndOtherNotificationsDoNothing)
{
    auto* learn = Show<LearnHardwareControllerDialog>();
    StartLearn();
    Take();
    ui.Run ([&] {
        // Neither may close the dialog: the first has the right function but says the learn is on,
        // the second says off for a different function.
        learn->UpdateGui (ServerNotification (DT_CONTROLLER_ACTION, DF_LEARN_HARDWARE, ServerValue::FromBool (true), {}, {}));
        learn->UpdateGui (ServerNotification (DT_CONTROLLER_ACTION, DF_LEARN_UI, ServerValue::FromBool (false), {}, {}));
    });
    EXPECT_EQ (Take(), juce::StringArray());
    EXPECT_TRUE (Learning());
    ui.Run ([&] {
        learn->UpdateGui (ServerNotification (DT_CONTROLLER_ACTION, DF_LEARN_HARDWARE, ServerValue::FromBool (false), {}, {}));
    });
    EXPECT_EQ (Take(), juce::StringArray ({ "finished 0" }));
    EXPECT_FALSE (Learning());

    // A later Close, before the stack deletes the dialog: a harmless second stop.
    auto* later = Show<LearnHardwareControllerDialog>();
    StartLearn();
    // All in one Run, so the stack gets no chance to delete the dialog between the two closes. The
    // learn is started again in between to give the second close something to stop: it stops the
    // learn but sends the listener no second result.
    ui.Run ([&] {
        later->UpdateGui (ServerNotification (DT_CONTROLLER_ACTION, DF_LEARN_HARDWARE, ServerValue::FromBool (false), {}, {}));
        Map().StartLearn (DT_TRACK, DF_MUTE, 0, false);
        later->CloseDialog (0);
        EXPECT_FALSE (Map().IsLearning());
    });
    EXPECT_EQ (Take(), juce::StringArray ({ "finished 0" })) << "the listener heard once";

    // Cancel by the user.
    auto* cancelled = Show<LearnHardwareControllerDialog>();
    StartLearn();
    Take();
    // The only visible button is the OK button relabelled Cancel, so the result is 1 although the
    // user gave up. Callers cannot read 1 from this dialog as a finished learn.
    ClickClosing (cancelled->GetOkButton());
    EXPECT_EQ (Take(), juce::StringArray ({ "finished 1" })) << "the single button stands in Cancel's place";
    EXPECT_FALSE (Learning());
}

TEST_F (SmallDialogs, DontShowAgainIsStoredOnItsClickEvenWhenCancelFollows)
{
    auto* info = Show<LearnModeInfoDialog>();
    ui.Run ([&] {
        const auto& m = GetDrawingMetrics();
        const auto& ok = info->GetOkButton();
        // The width is the OK button's x less the margin, so the box starts at the margin and ends
        // exactly where the button begins.
        EXPECT_EQ (info->GetDontShowAgain().getBounds(),
                   juce::Rectangle<int> (m.dialogMargin, ok.getY(), ok.getX() - m.dialogMargin, m.buttonHeight));
    });
    Take();
    // The flag must start out true, or the check after the click would prove nothing.
    ASSERT_TRUE (GetShowLearnInformation());
    // A plain Click, since this button leaves the dialog open; the flag has already changed before
    // Cancel is pressed.
    ui.Click (info->GetDontShowAgain(), { 5, 5 });
    EXPECT_FALSE (GetShowLearnInformation());
    ClickClosing (info->GetCancelButton());
    EXPECT_EQ (Take(), juce::StringArray ({ "finished 0" }));
    EXPECT_FALSE (GetShowLearnInformation());
    EXPECT_FALSE (LearnUiMode()) << "Cancel starts no learn";

    auto* confirmed = Show<LearnModeInfoDialog>();
    Take();
    ClickClosing (confirmed->GetOkButton());
    EXPECT_EQ (Take(), juce::StringArray ({ "finished 1" }));
    // Starting the learn leaves no line in the record, because controller-action calls do not
    // reach the recording handlers. The map is asked instead.
    EXPECT_TRUE (LearnUiMode());
    // Leaves the learn mode again, so the test does not end with it switched on.
    ui.Run ([] { CallServer (DT_CONTROLLER_ACTION, DF_LEARN_UI, {}, ServerValue::FromBool (false)); });
}

TEST_F (SmallDialogs, RecoveryNoLoadsNothingAndYesLoadsAfterClosing)
{
    auto* declined = Show<LoadAutoSaveDialog>();
    ui.Run ([&] {
        EXPECT_EQ (declined->GetTitle(), "");
        EXPECT_EQ (declined->GetMessageLabel().getText(), "Do you want to recover the last song you were working on?");
        EXPECT_EQ (declined->GetOkButton().getButtonText(), "Yes");
        EXPECT_EQ (declined->GetCancelButton().getButtonText(), "No");
    });
    Take();
    ClickClosing (declined->GetCancelButton());
    EXPECT_EQ (Take(), juce::StringArray ({ "finished 0" }));

    auto* accepted = Show<LoadAutoSaveDialog>();
    Take();
    ClickClosing (accepted->GetOkButton());
    // The result comes before the load, so the listener has its answer before the song is
    // replaced. The unfreeze dialogs work the other way round and send their calls first.
    EXPECT_EQ (Take(), juce::StringArray ({ "finished 1", "DT_AUTOSAVE_SONG DF_LOAD - - -" }));
}

TEST_F (SmallDialogs, BothUnfreezeDialogsSendTheirCallsInOrderOnlyOnOk)
{
    // A factory and not a dialog, because the two types take different arguments and each case
    // needs a new one: the stack deletes a dialog after it closes.
    struct Case { std::function<OkCancelDialog*()> make; bool ok; juce::StringArray calls; };
    // Unfreezing has to come before the recording call, since the timeline cannot be recorded into
    // while tracks are frozen. Cancel sends the result alone.
    const Case cases[] = {
        { [] { return new RecordClipsToTimelineUnfreezeDialog(); }, true,
          { "DT_SONG DF_UNFREEZE - bool:true -", "DT_SONG DF_RECORD_CLIPS_TO_TIMELINE - bool:true -", "finished 1" } },
        { [] { return new RecordClipsToTimelineUnfreezeDialog(); }, false, { "finished 0" } },
        { [] { return new UnfreezeDialog (1); }, true, { "DT_TRACK DF_UNFREEZE int:1 bool:true -", "finished 1" } },
        { [] { return new UnfreezeDialog (1); }, false, { "finished 0" } },
    };
    for (const auto& c : cases)
    {
        OkCancelDialog* dialog = nullptr;
        ui.Run ([&] { dialog = c.make(); });
        ShowMade (dialog);
        Take();
        ClickClosing (c.ok ? dialog->GetOkButton() : dialog->GetCancelButton());
        EXPECT_EQ (Take(), c.calls);
    }
    // These two are locals that are never shown; only their texts are read.
    ui.Run ([] {
        UnfreezeDialog dialog (0);
        EXPECT_EQ (dialog.GetMessageLabel().getText(), "Do you want to unfreeze this track?");
        EXPECT_EQ (dialog.GetOkButton().getButtonText(), "Unfreeze");
        RecordClipsToTimelineUnfreezeDialog all;
        EXPECT_EQ (all.GetMessageLabel().getText(),
                   "You must unfreeze all tracks before being able to record into the timeline.");
    });
}

TEST_F (SmallDialogs, TheRewardOfferClaimsWithOneAndDeclinesWithZero)
{
    for (bool claim : { true, false })
    {
        auto* offer = Show<ClaimRewardDialog>();
        ui.Run ([&] {
            const auto& m = GetDrawingMetrics();
            const int width = juce::roundToInt (1.5 * m.wideButtonWidth);
            EXPECT_FALSE (offer->GetOkButton().isVisible());
            EXPECT_EQ (offer->GetCancelButton().getButtonText(), "No Thanks");
            EXPECT_EQ (offer->GetMessageLabel().getText(), "Thanks for playing!\nYou earned a reward credit.");
            // The two buttons meet at the middle of the dialog: the claim button ends where the
            // other begins.
            EXPECT_EQ (offer->GetClaimButton().getRight(), offer->getWidth() / 2);
            EXPECT_EQ (offer->GetCancelButton().getX(), offer->getWidth() / 2);
            EXPECT_EQ (offer->GetClaimButton().getWidth(), width);
            EXPECT_EQ (offer->GetClaimButton().getY(), offer->GetCancelButton().getY());
        });
        Take();
        // The cast gives both arms of the conditional one common type, juce::Button.
        ClickClosing (claim ? static_cast<juce::Button&> (offer->GetClaimButton()) : offer->GetCancelButton());
        EXPECT_EQ (Take(), juce::StringArray ({ claim ? "finished 1" : "finished 0" }));
    }
}

TEST_F (SmallDialogs, StoreRefreshFollowsTheBannersAndOpensItsPageOnlyWhenTheContentIsReady)
{
    int total = 0, loaded = 0;
    // The first hook reads the two counts by reference, so changing the locals later changes what
    // the dialog sees. The second writes the opened page into the same list as the results, so
    // their order can be compared.
    StoreUpdatingDialog::SetStoreHooks ({ [&] (int& t, int& l) { t = total; l = loaded; },
                                          [this] (const juce::String& page, const juce::String& tab) {
                                              ui.Note ("store " + page + " " + tab);
                                          } });
    auto* dialog = Show<StoreUpdatingDialog> ("Sounds", "Drums");
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetProgressPercent(), 0) << "no banner known yet";
        EXPECT_EQ (GetCurrentStoreRefreshDialog(), dialog);
        EXPECT_EQ (dialog->GetRefreshLabel().getText(), "Refreshing store content");
        EXPECT_EQ (dialog->GetOkButton().getButtonText(), "Close");
    });
    // One of 3 gives 33 and 5 of 8, which is 62.5, gives 63. A total of 0 gives 0 and no division,
    // and brings the figure back down from 63. At 8 of 8 the dialog shows 100 but stays open:
    // loaded banners alone do not close it.
    for (auto [t, l, percent] : { std::tuple { 3, 1, 33 }, std::tuple { 8, 5, 63 }, std::tuple { 0, 0, 0 }, std::tuple { 8, 8, 100 } })
    {
        total = t;
        loaded = l;
        // New counts are shown only after a message, so each pair is followed by one and a flush.
        ui.Run ([] { PostStoreRefreshMessage (StoreUpdatingDialog::imageLoadedMessage); });
        ui.Flush();
        ui.Run ([&] { EXPECT_EQ (dialog->GetProgressPercent(), percent); });
    }
    Take();
    ui.Run ([] { PostStoreRefreshMessage (StoreUpdatingDialog::contentReadyMessage); });
    ui.Flush();
    // The dialog closes with 0 first and the page opens after it, with the page and tab given to
    // the constructor.
    EXPECT_EQ (Take(), juce::StringArray ({ "finished 0", "store Sounds Drums" }));
    ui.Run ([] { EXPECT_EQ (GetCurrentStoreRefreshDialog(), nullptr); });

    // Closed by hand: nothing opens, and a late message finds no dialog.
    auto* manual = Show<StoreUpdatingDialog> ("Sounds", "Drums");
    Take();
    ClickClosing (manual->GetOkButton());
    // The dialog is already gone, so this message must neither open the page nor add a second
    // result.
    ui.Run ([] { PostStoreRefreshMessage (StoreUpdatingDialog::contentReadyMessage); });
    EXPECT_EQ (Take(), juce::StringArray ({ "finished 1" }));
    ui.Run ([] { EXPECT_EQ (GetCurrentStoreRefreshDialog(), nullptr); });
}
