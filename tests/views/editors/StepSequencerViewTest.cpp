// The step sequencer's view on the real server: its top bar and the switch between the step grid
// and the piano roll, the menu window with its pattern size box and the row and pattern clears,
// and the drum kit box over the library's kits.

#include "tests/views/editors/EditorFixture.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "instruments/DrumKitList.h"
#include "server/Server.h"
#include "ui/SaveDialogs.h"
#include "views/editors/MidiEditorControl.h"
#include "views/editors/StepSequencerView.h"

using namespace EditorTesting;

namespace
{
// The whole view over an empty one-bar pattern in step mode. Clicks go in through the window, the
// calls they cause are read from the recorder, and the server's notifications come back to the
// view through forward.
class StepView : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // The editor and the step sequencer are switched on before the view is made, and the
        // recorder starts later still, so these calls appear in no test's list.
        Call (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, {}, ServerValue::FromBool (true));
        Call (DT_PATTERN, DF_SHOW_STEP_SEQUENCER, {}, ServerValue::FromBool (true));
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            Pattern()->SetLowNote (36);
            Pattern()->ClearAllNotes();
        }
        Call (DT_PATTERN, DF_END_REGION, {}, ServerValue::FromDouble (4.0));   // one bar
        view = ui.Make<StepSequencerView>();
        ui.Run ([this] {
            view->GetControl().stopTimer();
            // This function uses view through this, so TearDown clears it before the view is
            // destroyed.
            forward = [this] (const ServerNotification& n) { view->UpdateGui (n); };
        });
        ui.Show (*view, { 0, 0, UiHarness::windowWidth, UiHarness::windowHeight });
        ui.Run ([this] { view->ShowView(); });
        ui.Flush();
        recorder = std::make_unique<ChangeRecorder>();
    }
    void TearDown() override
    {
        recorder.reset();
        ui.Run ([this] { forward = nullptr; });
        view.reset();
        EditorFixture::TearDown();
    }

    // Writes the notes straight into the pattern under the lock, so no call is recorded for them.
    // Each ends 1e-6 of a beat short of the next step, so that it doesn't reach into it, and still
    // reads as a quarter beat at four decimals: beat 0.5 gives 0.5000 to 0.7500.
    void AddNotes (std::initializer_list<std::pair<int, double>> notes)
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        for (const auto& [pitch, beat] : notes)
            Pattern()->AddNote (pitch, beat, beat + 0.25 - 1e-6)->SetVelocity (127);
        Pattern()->DeselectAllNotes();
    }

    StepSequencerMenuWindow& Menu() { return view->GetMenuButton().GetWindow(); }

    // Opening by a click records a DF_SHOW_MENU call, which tests that are not about the menu drop
    // by calling Calls() once.
    void OpenMenu()
    {
        ui.Click (view->GetMenuButton(), { 5, 5 });
        ui.Flush();
        ui.Run ([this] { ASSERT_TRUE (Menu().IsOpen()); });
    }

    /** Chooses an item of an open drop-down the way a user does: a click on its row. */
    void Choose (DropDownListBox& box, int item)
    {
        ui.Click (box, box.getLocalBounds().getCentre());
        ui.Flush();
        juce::Point<int> at;
        // The row's place can be read only once the first click has opened the list. It is
        // relative to the list component, which is what the second click needs.
        ui.Run ([&] {
            ASSERT_TRUE (box.GetListWindow().IsOpen());
            at = box.GetListWindow().GetList().getRowPosition (item, true).getCentre();
        });
        ui.Click (box.GetListWindow().GetList(), at);
        ui.Flush();
    }

    /** The calls of the view and its menu, without the rows and page the body sets again on
        every refresh (its own tests show those). */
    juce::StringArray Calls()
    {
        // The flush lets calls still under way arrive before the list is taken. Taking it also
        // empties the recorder, so a bare Calls() in a test throws away what came before.
        ui.Flush();
        auto calls = recorder->Take();
        // Runs backwards, so that removing an entry does not shift those still to be looked at.
        for (int i = calls.size(); --i >= 0;)
            if (calls[i].startsWith ("DT_PATTERN DF_VIEWPORT_NOTE_") || calls[i].startsWith ("DT_PATTERN DF_STEP_SEQUENCER_VIEWPORT_"))
                calls.remove (i);
        return calls;
    }

    std::shared_ptr<StepSequencerView> view;
    std::unique_ptr<ChangeRecorder> recorder;
};
} // namespace

TEST_F (StepView, TheModeSwitchGoesThroughTheServerAndTheToolButtonServesThePianoRollOnly)
{
    AddNotes ({ { 36, 0.0 }, { 36, 1.0 }, { 36, 2.0 }, { 36, 3.0 }, { 38, 1.0 }, { 38, 3.0 }, { 42, 0.5 }, { 42, 1.5 } });
    // AddNotes sends no call that would tell the view about the notes, so the view and its cells
    // are refreshed by hand.
    ui.Run ([this] { view->Refresh(); view->GetControl().GetGrid().RefreshCells(); });
    ui.Run ([this] {
        EXPECT_TRUE (view->GetControl().GetStepMode());
        EXPECT_TRUE (view->GetModeSwitch().isVisible());
        EXPECT_FALSE (view->GetToolboxButton().isVisible());
        EXPECT_FALSE (view->GetKitBox().isVisible()) << "no drum sampler on the track";
        // The top bar: the menu button first, the close button at the right edge, the body below.
        const auto& m = GetDrawingMetrics();
        const int gap = m.borderUnit;
        EXPECT_EQ (view->GetMenuButton().getPosition(), juce::Point<int> (2 * gap, gap));
        EXPECT_EQ (view->GetCloseButton().getRight(), view->getWidth() - 2 * gap);
        // The bar takes one row plus a gap above and a gap below; the body starts there and loses
        // the same amount of height.
        EXPECT_EQ (view->GetControl().getBounds(),
                   juce::Rectangle<int> (0, m.rowHeight + 2 * gap, view->getWidth(), view->getHeight() - m.rowHeight - 2 * gap));
    });
    EXPECT_TRUE (Golden (*view, "step_view"));

    ui.Click (view->GetModeSwitch(), { 5, 5 });
    // The call carries the new state, false, and is not a bare toggle. The checks after it look at
    // both ends, the pattern's flag and the mode the view took from it.
    EXPECT_EQ (Calls(), Lines ({ "DT_PATTERN DF_SHOW_STEP_SEQUENCER - bool:false -" }));
    ui.Run ([this] {
        EXPECT_FALSE (Pattern()->GetShowStepSequencer());
        EXPECT_FALSE (view->GetControl().GetStepMode()) << "the view follows the server's flag";
        EXPECT_TRUE (view->GetControl().GetMidiEditor().isVisible());
        EXPECT_TRUE (view->GetToolboxButton().isVisible());
    });
    EXPECT_TRUE (Golden (*view, "step_view_piano_roll"));

    ui.Click (view->GetModeSwitch(), { 5, 5 });
    EXPECT_EQ (Calls(), Lines ({ "DT_PATTERN DF_SHOW_STEP_SEQUENCER - bool:true -" }));
    ui.Run ([this] { EXPECT_TRUE (view->GetControl().GetStepMode()); });
}

TEST_F (StepView, MoreThanEightPagesHideTheModeSwitchAndKeepThePianoRoll)
{
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // Nine bars of 4/4 are 36 beats, or 144 steps. At sixteen steps a page that is nine pages,
        // one more than the step grid allows.
        Pattern()->SetEndBeat (36.0);
    }
    Call (DT_PATTERN, DF_END_REGION, {}, ServerValue::FromDouble (36.0));   // nine bars
    ui.Run ([this] { view->Refresh(); });
    ui.Run ([this] {
        ASSERT_TRUE (view->GetControl().HasTooManyPages());
        EXPECT_FALSE (view->GetModeSwitch().isVisible());
        // The pattern's own flag was set to the step sequencer in SetUp and has not been changed
        // since; the number of pages overrides it.
        EXPECT_FALSE (view->GetControl().GetStepMode());
        EXPECT_TRUE (view->GetToolboxButton().isVisible());
    });
}

TEST_F (StepView, TheMenuOpensThroughTheServerAndGreysGridAndSnapOnTheStepGrid)
{
    OpenMenu();
    EXPECT_EQ (Calls(), Lines ({ "DT_PATTERN DF_SHOW_MENU - bool:true -" }));
    ui.Run ([this] {
        // The snap button shows the pattern's setting from its poll, which a busy machine runs
        // late: here it has run. The pattern snaps, greyed or not.
        Menu().GetSnap().timerCallback();
        EXPECT_TRUE (Menu().GetSnap().getToggleState());
        // The step grid is showing, so grid size and snap are greyed together with their labels;
        // they come back below once the piano roll is chosen.
        EXPECT_FALSE (Menu().GetGridSize().isEnabled());
        EXPECT_FALSE (Menu().GetGridLabel().isEnabled());
        EXPECT_FALSE (Menu().GetSnap().isEnabled());
        EXPECT_FALSE (Menu().GetSnapLabel().isEnabled());
        EXPECT_EQ (Menu().GetPatternSize().GetShownText(), "1 Bar");
        EXPECT_EQ (Menu().GetTimeSignature().GetText(), "4 / 4");
        const auto& m = GetDrawingMetrics();
        // P is the margin around the panel's content. It counts twice in the width and twice in
        // the height, and the last row has to end exactly P above the bottom edge.
        const int P = 10 * m.borderUnit;
        EXPECT_EQ (Menu().getWidth(), m.extraWideControlWidth + 2 * P + m.wideControlWidth);
        EXPECT_EQ (Menu().getHeight(), 2 * P + 7 * m.rowHeight + 16 * m.borderUnit);
        EXPECT_EQ (Menu().GetClearRow().getBottom(), Menu().getHeight() - P) << "the rows fill the panel";
    });
    EXPECT_TRUE (Golden (Menu(), "step_menu"));

    // In the piano roll the grid and snap apply again.
    Call (DT_PATTERN, DF_SHOW_STEP_SEQUENCER, {}, ServerValue::FromBool (false));
    // Reads the mode again, since the menu was filled while the step grid was still showing.
    ui.Run ([this] { Menu().Refresh(); });
    ui.Run ([this] {
        EXPECT_TRUE (Menu().GetGridSize().isEnabled());
        EXPECT_TRUE (Menu().GetSnap().isEnabled());
    });
}

TEST_F (StepView, ClearRowRemovesTheSelectedSoundsRowUndoablyAndNothingWithoutADrumSampler)
{
    // Two notes on 38 and one on each of two other pitches, so that a clear that took too little
    // or too much would show.
    AddNotes ({ { 36, 0.0 }, { 38, 0.5 }, { 38, 2.0 }, { 39, 1.0 } });
    const auto all = Lines ({ "36 0.0000 0.2500 127", "38 0.5000 0.7500 127", "38 2.0000 2.2500 127", "39 1.0000 1.2500 127" });
    OpenMenu();
    Calls();

    // No drum sampler: no sound is selected, so there is no row to clear (not pitch 35).
    ui.Click (Menu().GetClearRow(), { 5, 5 });
    // With no sound selected the index is -1, and adding that to the low note 36 would give the
    // pitch 35 named above. No call at all may go out.
    EXPECT_EQ (Calls(), juce::StringArray());
    EXPECT_EQ (Notes(), all);

    ASSERT_NE (AddDrumSampler (4), nullptr);
    // Sound 2 belongs to pitch 36 + 2 = 38, the row with two notes.
    Call (DT_DRUM_SOUND, DF_SELECT, ServerValue::FromInt (2));
    Pass();
    Calls();
    // Taken after the sampler was added and the sound selected, so that the clear is the only step
    // the undo has to take back.
    const auto before = SetXml();
    // The menu may have closed in the meantime. It is shown directly, because a click on its
    // button would add a DF_SHOW_MENU call to the list compared below.
    ui.Run ([this] { if (! Menu().IsOpen()) Menu().Show (&view->GetMenuButton(), FloatingWindow::placeBelow); });
    ui.Click (Menu().GetClearRow(), { 5, 5 });
    // The range starts at beat 0 on pitch 38, so both notes of the row go in one call and one undo
    // brings both back.
    EXPECT_EQ (Calls(), Lines ({ "DT_NOTE DF_REMOVE_RANGE int:38 real:0.00000 -" }));
    EXPECT_EQ (Notes(), Lines ({ "36 0.0000 0.2500 127", "39 1.0000 1.2500 127" }));
    Call (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
    EXPECT_EQ (SetXml(), before);

    // "Clear All" empties the pattern.
    Pass();
    // The undo has put the notes back, so there is something to clear; its own calls are dropped
    // here.
    Calls();
    ui.Run ([this] { if (! Menu().IsOpen()) Menu().Show (&view->GetMenuButton(), FloatingWindow::placeBelow); });
    ui.Click (Menu().GetClearAll(), { 5, 5 });
    EXPECT_EQ (Calls(), Lines ({ "DT_PATTERN DF_REMOVE_ALL - bool:true -" }));
    EXPECT_EQ (Notes(), juce::StringArray());
}

TEST_F (StepView, ThePatternSizeBoxShowsBarsAndSizesTheLoop)
{
    // A time signature with a loop length in beats, and what the box should make of it. An item of
    // -1 means that no entry of the list fits.
    struct Shown
    {
        int numerator, denominator;
        double length;
        const char* text;
        int item;
    };
    // A bar has numerator * 4 / denominator beats. In 3/4 that is 3, so 6 beats are 2 bars; in 7/8
    // it is 3.5, so 28 beats are 8 bars. Twelve beats of 4/4 are 3 bars, which the list does not
    // offer: the box shows the bare number and selects nothing.
    const Shown shown[] = {
        { 3, 4, 6.0, "2 Bars", 1 }, { 4, 4, 12.0, "3", -1 }, { 4, 4, 4.0, "1 Bar", 0 }, { 7, 8, 28.0, "8 Bars", 3 },
    };
    auto& box = Menu().GetPatternSize();
    for (const auto& c : shown)
    {
        SCOPED_TRACE (c.text);
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            Pattern()->SetTimeSignature (c.numerator, c.denominator);
            // The pattern reaches at least as far as the loop that is set next: 28 beats for the
            // 7/8 case, 8 for the others except the one of 12.
            Pattern()->SetEndBeat (juce::jmax (8.0, c.length));
        }
        Call (DT_PATTERN, DF_END_REGION, {}, ServerValue::FromDouble (c.length));
        ui.Run ([&] {
            // The time signature was set on the pattern itself, so the box is told to read it
            // again.
            box.Refresh();
            EXPECT_EQ (box.GetShownText(), c.text);
            EXPECT_EQ (box.GetSelectedIndex(), c.item);
        });
    }

    // Longer: the loop's notes are asked to repeat up to the new end before the loop grows.
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        Pattern()->SetTimeSignature (4, 4);
        Pattern()->SetEndBeat (16.0);
    }
    // The loop is one bar long inside a pattern of four, so choosing four bars makes it grow.
    Call (DT_PATTERN, DF_END_REGION, {}, ServerValue::FromDouble (4.0));
    AddNotes ({ { 36, 0.0 }, { 38, 1.0 } });
    OpenMenu();
    Calls();
    // Item 2 is four bars, 16 beats of 4/4.
    Choose (box, 2);
    // The repeat has to come first, while the loop is still the one bar that is to be repeated.
    // The last two calls bring the visible range out to the new end.
    EXPECT_EQ (Calls(), Lines ({ "DT_NOTE DF_DUPLICATE - real:16.00000 -", "DT_CLIP_PATTERN DF_REGION_SIZE - real:16.00000 -",
                                 "DT_CLIP_PATTERN DF_VIEWPORT_UPPER_BOUND - real:16.00000 -",
                                 "DT_CLIP_PATTERN DF_VIEWPORT_END - real:16.00000 -" }));
    ui.Run ([this] {
        EXPECT_DOUBLE_EQ (Pattern()->GetLoopLength(), 16.0);
        EXPECT_DOUBLE_EQ (Pattern()->GetViewportEnd(), 16.0);
    });
    // The bar's notes are repeated into the new bars.
    juce::StringArray repeated;
    // Four bars with two notes each make eight notes, written out in the same form as Notes()
    // gives them.
    for (const double bar : { 0.0, 4.0, 8.0, 12.0 })
        for (const auto& [pitch, beat] : { std::pair<int, double> { 36, 0.0 }, { 38, 1.0 } })
            repeated.add (juce::String (pitch) + " " + juce::String (bar + beat, 4) + " " + juce::String (bar + beat + 0.25, 4) + " 127");
    // Sorting as text puts "36 12.0000" before "36 4.0000", so both lists are sorted the same way
    // before they are compared.
    repeated.sort (false);
    auto notes = Notes();
    notes.sort (false);
    EXPECT_EQ (notes, repeated);

    // Shorter: only the loop shrinks.
    Pass();
    ui.Run ([this] { if (! Menu().IsOpen()) Menu().Show (&view->GetMenuButton(), FloatingWindow::placeBelow); });
    Calls();
    Choose (box, 0);
    // No DF_DUPLICATE this time and no call that removes notes: the loop and the visible range go
    // back to 4 beats.
    EXPECT_EQ (Calls(), Lines ({ "DT_CLIP_PATTERN DF_REGION_SIZE - real:4.00000 -", "DT_CLIP_PATTERN DF_VIEWPORT_UPPER_BOUND - real:4.00000 -",
                                 "DT_CLIP_PATTERN DF_VIEWPORT_END - real:4.00000 -" }));
    ui.Run ([this] { EXPECT_DOUBLE_EQ (Pattern()->GetLoopLength(), 4.0); });

    // A time signature stored with a zero gives a bar no length: the box leaves the pattern.
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        Pattern()->SetTimeSignature (4, 0);
    }
    // Picks eight bars through the box's own handler, without opening the list. With no bar length
    // there is no loop length to work out, so no call may go out and the loop stays at 4 beats.
    ui.Run ([&] { box.SetSelectedIndex (3, false); box.SelectionChanged(); });
    EXPECT_EQ (Calls(), juce::StringArray());
    ui.Run ([this] { EXPECT_DOUBLE_EQ (Pattern()->GetLoopLength(), 4.0); });
}

TEST_F (StepView, TheKitBoxLoadsALibraryKitAndTheRowsShowItsSounds)
{
    // Two kits in the library's "Drum Kits", one in a folder of its own.
    const auto kits = juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::DrumKits));
    const auto source = GetSourceDirectory().getChildFile ("tests/fixtures/instruments/three.drumkit");
    ASSERT_TRUE (kits.getChildFile ("Three").createDirectory());
    ASSERT_TRUE (source.copyFileTo (kits.getChildFile ("Three/three.drumkit")));
    ASSERT_TRUE (kits.getChildFile ("Pair.drumkit")
                     .replaceWithText ("<drumkit name=\"Pair\" version=\"1\"><sound name=\"kick\"/><sound name=\"hat\"/></drumkit>"));
    // The kits were put into the folder just now, so the list has to read it again before the box
    // can offer them.
    ui.Run ([this] { ui.GetServer().GetServer().GetDrumKitList()->LoadKits(); });

    ASSERT_NE (AddDrumSampler (4), nullptr);
    // The kit box shows only when the track has a drum sampler, so the view is refreshed and laid
    // out again after one is added.
    ui.Run ([this] { view->Refresh(); view->resized(); });
    juce::StringArray items;
    ui.Run ([&] {
        auto& box = view->GetKitBox();
        EXPECT_TRUE (box.isVisible());
        for (int i = 0; i < box.GetNumItems(); ++i)
            items.add (box.GetItemText (i));
        EXPECT_EQ (box.GetShownText(), "Drum Kits") << "the pads came from no kit of the list";
    });
    // The order of the kits in the box is not what is tested, so the names are sorted here and the
    // place of "Three" is looked up below.
    items.sort (true);
    ASSERT_EQ (items, Lines ({ "Pair", "Three" }));

    int three = -1;
    // With exactly two kits in the list, "Three" is either first or second, and the other kit is
    // at 1 - three.
    ui.Run ([&] { three = view->GetKitBox().GetItemText (0) == "Three" ? 0 : 1; });
    Calls();
    Choose (view->GetKitBox(), three);
    // The pointer from toRawUTF8 belongs to a temporary string that lives until the end of this
    // statement, long enough for Lines to read it.
    EXPECT_EQ (Calls(), Lines ({ ("DT_DRUM_KIT DF_SELECT int:" + juce::String (three) + " - -").toRawUTF8() }));
    // The kit is loaded by a job. The rows can be checked only after the job has finished and the
    // flush has brought its news to the view.
    ui.GetServer().WaitForJobs();
    ui.Flush();
    ui.Run ([&] {
        // The sampler had four pads before, so three rows show that the kit replaced them and was
        // not added to them.
        EXPECT_EQ (view->GetControl().GetRowsShown(), 3);
        EXPECT_EQ (view->GetControl().GetHeader (0).getButtonText(), "one");
        EXPECT_EQ (view->GetControl().GetHeader (2).getButtonText(), "three");
        EXPECT_EQ (view->GetKitBox().GetSelectedIndex(), three);
        EXPECT_EQ (view->GetKitBox().GetShownText(), "Three");
    });

    // The next arrow steps on, past the end back to the first kit, and loads it like a choice.
    Pass();
    ui.Click (view->GetKitBox().GetNextArrow(), { 5, 5 });
    // One step on from the second kit wraps round to index 0, and from the first it goes to 1; 1 -
    // three covers both.
    EXPECT_EQ (Calls(), Lines ({ ("DT_DRUM_KIT DF_SELECT int:" + juce::String (1 - three) + " - -").toRawUTF8() }));
    ui.GetServer().WaitForJobs();
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (view->GetControl().GetRowsShown(), 2);
        EXPECT_EQ (view->GetControl().GetHeader (0).getButtonText(), "kick");
        EXPECT_EQ (view->GetKitBox().GetShownText(), "Pair");
    });
    EXPECT_TRUE (Golden (*view, "step_view_kit"));

    // Its context menu saves the kit under a name in the same folder.
    ui.Run ([&] {
        // The menu is built and read without being shown, and modalStateFinished then delivers the
        // choice as a closing menu would.
        auto menu = view->GetKitBox().BuildMenu();
        juce::PopupMenu::MenuItemIterator it (menu);
        ASSERT_TRUE (it.next());
        EXPECT_EQ (it.getItem().itemID, DrumKitDropDown::saveKitItem);
        EXPECT_EQ (it.getItem().text, "Save Drum Kit...");
        view->GetKitBox().modalStateFinished (DrumKitDropDown::saveKitItem);
    });
    ui.Flush();
    // The cast gives null if no dialog is open or the top one is of another kind, and the check
    // below stops the test before it is used.
    auto* dialog = dynamic_cast<SaveDialog*> (ui.GetTopDialog());
    ASSERT_NE (dialog, nullptr);
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetKind(), DT_DRUM_KIT);
        dialog->GetNameField().SetText ("Mine", false);
        // Closing with 1 accepts the dialog; the flush that follows lets the save happen before
        // the file is looked for.
        dialog->CloseDialog (1);
    });
    ui.Flush();
    EXPECT_TRUE (kits.getChildFile ("Mine.drumkit").existsAsFile());
}

TEST_F (StepView, NotificationsReachTheViewOnlyWhileItIsShown)
{
    // The forward function still passes every notification on, so it is the view itself that has
    // to ignore them while hidden. ShowView then has to read the server's state afresh, because
    // the missed change is not sent again.
    ui.Run ([this] { view->setVisible (false); });
    Call (DT_PATTERN, DF_SHOW_STEP_SEQUENCER, {}, ServerValue::FromBool (false));
    ui.Flush();
    ui.Run ([this] { EXPECT_TRUE (view->GetControl().GetStepMode()) << "hidden: it waits for ShowView"; });
    ui.Run ([this] { view->ShowView(); });
    ui.Run ([this] { EXPECT_FALSE (view->GetControl().GetStepMode()); });
}
