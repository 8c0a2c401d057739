// The MIDI learn properties dialog on a real controller map: what it shows of an action, the
// sensitivity scale both ways, the type rules on Ok, Cancel changing nothing, and an unlearn
// while it is open. The control menu's "MIDI Learn Properties" item opens it.

#include "tests/ui/UiHarness.h"

#include "model/ControllerMap.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "ui/ButtonControl.h"
#include "ui/ControllerPropertiesDialog.h"
#include "ui/DialogStack.h"

#include <atomic>
#include <thread>

namespace
{
// Fixture for the tests on a learned action: Learn puts one into the song's controller map, Open
// shows the dialog on it, and Ok presses the dialog's Ok button and so closes it. The server
// thread's view of the action is guarded by the server lock, while dialogs are built and read on
// the message thread through ui.Run. Because the map is shared by all Learn calls of one test, a
// loop of cases has to set each field it later checks.
class LearnProperties : public ::testing::Test
{
protected:
    // The two numbers in one code: (3 - 1) * 128 + 10 = 266, which the info label splits again
    // into "MIDI CC: 10  ch: 3".
    static constexpr int code = 266;   // controller 10 on channel 3

    void SetUp() override
    {
        // Dialogs ask about the on-screen keyboard when they are laid out, so its handler has to
        // be there before the first one opens.
        ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE });
        song = ui.GetServer().AddSong ("Song");
    }

    void TearDown() override
    {
        // A test that stops at a failed ASSERT may leave its dialog open. It is closed here on the
        // message thread, and the flush then handles messages still queued for it.
        ui.Run ([this] { ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
    }

    /** A learned action of the mute of track 0, set up by the function under the lock. */
    ControllerAction* Learn (const std::function<void (ControllerAction&)>& setUp = {})
    {
        // The lock is held until the return, so the map change, the lookup and setUp are one step
        // for other holders of the lock.
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        auto& map = song->GetControllerMap();
        map.AddLearnedAction (code, 3, nullptr, DT_TRACK, DF_MUTE, 0);
        auto* action = map.GetAction (map.FindAction (DT_TRACK, DF_MUTE, 0));
        // The default setUp is an empty std::function, and calling that would throw, hence the
        // second test. An action that was not found goes back to the caller as null.
        if (action != nullptr && setUp)
            setUp (*action);
        return action;
    }

    // ShowDialog only posts a message, so the flush is needed before the dialog is really on the
    // stack. The stack owns the dialog from then on; callers keep a plain pointer that is good
    // until the dialog closes.
    ControllerPropertiesDialog* Open (ControllerAction* action)
    {
        ControllerPropertiesDialog* dialog = nullptr;
        ui.Run ([&] {
            dialog = new ControllerPropertiesDialog (action);
            ShowDialog (dialog);
        });
        ui.Flush();
        return dialog;
    }

    // After this the dialog is closing and its pointer must not be used again. A test that needs
    // the dialog once more opens a new one.
    void Ok (ControllerPropertiesDialog* dialog) { ui.ClickClosing (dialog->GetOkButton(), { 5, 5 }); }

    UiHarness ui;
    SongData* song = nullptr;
};
}

TEST_F (LearnProperties, TheDialogShowsTheControlAndTheActionsSettings)
{
    auto* action = Learn ([] (ControllerAction& a) {
        a.SetSoftTakeover (false);
        a.SetInvert (true);
        // The two ends differ, so swapped knobs would show up. Both are exact in binary, so float
        // to double loses nothing and the later EXPECT_DOUBLE_EQ can hold.
        a.SetLowRange (0.25f);
        a.SetHighRange (0.75f);
        a.SetType (ControllerAction::momentaryButton);
    });
    ASSERT_NE (action, nullptr);
    auto* dialog = Open (action);
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetTitle(), "MIDI Learn Properties");
        EXPECT_EQ (dialog->GetInfoLabel().getText(), "MIDI CC: 10  ch: 3");
        EXPECT_EQ (dialog->GetInfoLabel().getName(), "link description");
        EXPECT_FALSE (dialog->GetPotToggle().getToggleState());
        EXPECT_TRUE (dialog->GetMomentaryToggle().getToggleState());
        EXPECT_FALSE (dialog->GetSoftTakeoverToggle().getToggleState());
        EXPECT_TRUE (dialog->GetInvertToggle().getToggleState());
        EXPECT_DOUBLE_EQ (dialog->GetLowRangeKnob().GetValue(), 0.25);
        EXPECT_DOUBLE_EQ (dialog->GetHighRangeKnob().GetValue(), 0.75);
        EXPECT_TRUE (dialog->GetEncoderToggle().isEnabled());
    });
}

TEST_F (LearnProperties, SensitivityMapsOntoTheKnobsTwoHalves)
{
    struct Case { double sensitivity, knob; };
    // The lower half is twice the knob, 2 * 0.25 = 0.5. The upper half runs from 1 to 4, so 0.75
    // gives 1 + (0.75 - 0.5) * 6 = 2.5. The halves meet at knob 0.5 with sensitivity 1.
    for (const auto& c : { Case { 4.0, 1.0 }, Case { 1.0, 0.5 }, Case { 0.5, 0.25 }, Case { 2.5, 0.75 } })
    {
        EXPECT_DOUBLE_EQ (ControllerPropertiesDialog::SensitivityToKnob (c.sensitivity), c.knob) << c.sensitivity;
        EXPECT_DOUBLE_EQ (ControllerPropertiesDialog::KnobToSensitivity (c.knob), c.sensitivity) << c.knob;
    }
    // By the lower half's rule knob 0 would give 2 * 0 = 0; the result is held at 0.01 instead, so
    // this end does not map back to exactly 0.
    EXPECT_DOUBLE_EQ (ControllerPropertiesDialog::KnobToSensitivity (0.0), 0.01) << "never zero";

    // Through the dialog: 4.0 opens at the knob's end and comes back as 4.0; knob 0 writes 0.01.
    auto* action = Learn ([] (ControllerAction& a) { a.SetEncoderSensitivity (4.0f); });
    auto* dialog = Open (action);
    ui.Run ([&] { EXPECT_DOUBLE_EQ (dialog->GetSensitivityKnob().GetValue(), 1.0); });
    Ok (dialog);
    EXPECT_FLOAT_EQ (action->GetEncoderSensitivity(), 4.0f);
    // The first dialog went with its Ok, so a second one is opened on the same action, which is
    // still in the map.
    dialog = Open (action);
    ui.Run ([&] { dialog->GetSensitivityKnob().SetValue (0.0); });
    Ok (dialog);
    // 0.01 has no exact binary form and the action stores a float, so the comparison is made in
    // float, not in double.
    EXPECT_FLOAT_EQ (action->GetEncoderSensitivity(), 0.01f);
}

TEST_F (LearnProperties, OkSetsTheTypeFromTheTogglesAndCancelChangesNothing)
{
    struct Case
    {
        const char* name;
        int type, productId;
        std::function<ButtonControl& (ControllerPropertiesDialog&)> click;   // null: none
        bool cancel;
        // Plain numbers of the types, as the rows use them: 0 is the pot, 1 the toggle button and
        // 3 the encoder.
        int typeAfter, oldTypeAfter;
        bool encoderEnabled;
    };
    // The old type is written only when the type changes. The first row goes from 3 to 0 and
    // records 3; the product row ends at 3 as it began and keeps the old type 0 it was given. The
    // Cancel row keeps both numbers although a toggle was clicked.
    const Case cases[] = {
        { "encoder to pot keeps the encoder as the old type", ControllerAction::encoder, 0,
          [] (ControllerPropertiesDialog& d) -> ButtonControl& { return d.GetPotToggle(); }, false, 0, 3, true },
        { "pot to toggle button", ControllerAction::pot, 0,
          [] (ControllerPropertiesDialog& d) -> ButtonControl& { return d.GetToggleButtonToggle(); }, false, 1, 0, true },
        { "pot to encoder", ControllerAction::pot, 0,
          [] (ControllerPropertiesDialog& d) -> ButtonControl& { return d.GetEncoderToggle(); }, false, 3, 0, true },
        { "a product's encoder is fixed and stays one", ControllerAction::encoder, 7, nullptr, false, 3, 0, false },
        { "Cancel leaves the type", ControllerAction::encoder, 0,
          [] (ControllerPropertiesDialog& d) -> ButtonControl& { return d.GetMomentaryToggle(); }, true, 3, 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // All rows learn the same target in the same song, so the four fields are set afresh;
        // otherwise the invert written by one row's Ok could be the start of the next.
        auto* action = Learn ([&c] (ControllerAction& a) {
            a.SetType (c.type);
            a.SetOldType (0);
            a.SetProductId (c.productId);
            a.SetInvert (false);
        });
        auto* dialog = Open (action);
        ui.Run ([&] {
            EXPECT_EQ (dialog->GetEncoderToggle().getToggleState(), c.type == ControllerAction::encoder);
            EXPECT_EQ (dialog->GetEncoderToggle().isEnabled(), c.encoderEnabled);
            EXPECT_EQ (dialog->GetPotToggle().getToggleState(), c.type == ControllerAction::pot);
        });
        // The product row has no click, because its encoder toggle is disabled and its type is
        // expected to stay.
        if (c.click)
            ui.Click (c.click (*dialog), { 5, 5 });
        // Inverting is an edit made in all rows, so the product row also has something for Ok to
        // write and the Cancel row something to throw away.
        ui.Click (dialog->GetInvertToggle(), { 5, 5 });
        ui.ClickClosing (c.cancel ? dialog->GetCancelButton() : dialog->GetOkButton(), { 5, 5 });
        EXPECT_EQ (action->GetType(), c.typeAfter);
        EXPECT_EQ (action->GetOldType(), c.oldTypeAfter);
        // Invert starts false and is clicked once: Ok leaves true, Cancel leaves the false that
        // Learn set.
        EXPECT_EQ (action->GetInvert(), ! c.cancel);
    }
}

TEST_F (LearnProperties, TheMenuItemOpensTheDialogWhichKeepsItsActionThroughAnUnlearn)
{
    ControllerAction* action = Learn();
    ButtonControl* control = nullptr;
    auto owner = ui.Make<ButtonControl> ("Mute");
    ui.Run ([&] {
        control = owner.get();
        // The same target as the learned action: track, mute, 0. The control has no pointer to the
        // action, so this is what ties the two together.
        control->SetTarget (DT_TRACK, DF_MUTE, 0);
        control->SetMidiLearn (true, false);
        // Stands in for the popup menu closing with this item chosen; no menu is shown.
        control->modalStateFinished (BaseGuiControl::learnPropertiesItem);
    });
    ui.Flush();
    ControllerPropertiesDialog* dialog = nullptr;
    ui.Run ([&] {
        // An ASSERT in a lambda leaves only the lambda. The dialog then stays null, and the ASSERT
        // after the block is what ends the test.
        ASSERT_NE (ui.GetDialogs().GetTop(), nullptr);
        dialog = dynamic_cast<ControllerPropertiesDialog*> (&ui.GetDialogs().GetTop()->GetDialog());
    });
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->GetAction(), action);

    // The unlearn drops the action from the map; the open dialog still holds it.
    ui.Run ([] { CallServer (DT_CONTROLLER_ACTION, DF_REMOVE, ServerValue::FromInt (DT_TRACK), ServerValue::FromInt (DF_MUTE),
                             ServerValue::FromInt (0)); });
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        EXPECT_EQ (song->GetControllerMap().FindAction (DT_TRACK, DF_MUTE, 0), -1);
    }
    // One reference is left, the dialog's. The plain action pointer from Learn is therefore valid
    // only as long as the dialog lives.
    ui.Run ([&] { EXPECT_EQ (dialog->GetAction()->getReferenceCount(), 1); });
    ui.Click (dialog->GetInvertToggle(), { 5, 5 });
    // A second reference, taken before Ok: closing deletes the dialog, and with it would go the
    // last reference to the action whose invert is checked next.
    ControllerAction::Ptr kept;
    ui.Run ([&] { kept = dialog->GetAction(); });
    Ok (dialog);
    EXPECT_TRUE (kept->GetInvert()) << "written into the action the dialog held";
    ui.Run ([&] { kept = nullptr; });

    // A control without a learned action opens nothing.
    ui.Run ([&] { control->modalStateFinished (BaseGuiControl::learnPropertiesItem); });
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (ui.GetDialogs().GetSize(), 0); });
}

TEST_F (LearnProperties, OkWritesUnderTheLockTheEngineReadsTheActionWith)
{
    // The engine's side: reads of the action under the server lock while the dialog is open and
    // its Ok writes (ThreadSanitizer sees a write made without the lock).
    auto* action = Learn ([] (ControllerAction& a) { a.SetType (ControllerAction::pot); });
    // Checked before the thread starts. A failed ASSERT returns from the test, and returning with
    // a thread not yet joined would end the whole program; for the same reason no ASSERT stands
    // between the start and the join.
    ASSERT_NE (action, nullptr);
    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };
    // Written by the engine thread alone and read here only after the join, so it needs neither
    // the lock nor an atomic.
    float sum = 0.0f;
    auto& lock = ui.GetServer().GetServer().GetServerLock();
    std::thread engine ([&] {
        while (! stop.load())
        {
            {
                // The inner block ends the lock before the yield, which gives the message thread a
                // chance to take it for the dialog's reads and writes.
                const ServerLock::ScopedLockType sl (lock);
                sum += (action->GetInvert() ? 1.0f : 0.0f) + (float) action->GetType() + action->GetEncoderSensitivity()
                       + action->GetLowRange() + action->GetHighRange();
            }
            reads.fetch_add (1);
            std::this_thread::yield();
        }
    });
    // Waits for a first read, so the engine is known to be running before the dialog opens.
    // Without this the thread might start only after Ok, and the two sides would not overlap.
    while (reads.load() == 0)
        std::this_thread::yield();

    auto* dialog = Open (action);
    ui.Click (dialog->GetInvertToggle(), { 5, 5 });
    ui.Click (dialog->GetEncoderToggle(), { 5, 5 });
    Ok (dialog);
    stop = true;
    engine.join();

    // The sum depends on how many reads were made, so no exact value can be expected; using it
    // keeps the reads from being dropped as unused.
    EXPECT_TRUE (std::isfinite (sum));
    const ServerLock::ScopedLockType sl (lock);
    EXPECT_TRUE (action->GetInvert());
    EXPECT_EQ (action->GetType(), ControllerAction::encoder);
    EXPECT_EQ (action->GetOldType(), ControllerAction::pot);
}
