// The step sequencer's body on the real server: the page size the grid's width allows, the page
// buttons and following the play position, the rows that fit and their scroll bar, and a pattern
// in a time signature too short for a step.

#include "tests/views/editors/EditorFixture.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "instruments/DrumSampler.h"
#include "views/editors/MidiEditorControl.h"
#include "views/editors/StepSequencerControl.h"

using namespace EditorTesting;

namespace
{
// Holds a step sequencer control over a sixteen-beat pattern whose rows start at note 36. A test
// picks a width with WidthForGrid, lays the control out with ShowAt and reads it inside ui.Run;
// direct changes to the pattern are made under the server lock. Notifications reach the control
// through the forward hook. Its timer is stopped, so the tests call timerCallback by hand to make
// it look at the play position.
class StepBody : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        Call (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, {}, ServerValue::FromBool (true));
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            Pattern()->SetLowNote (36);
        }
        control = ui.Make<StepSequencerControl>();
        ui.Run ([this] {
            control->stopTimer();
            forward = [this] (const ServerNotification& n) { control->UpdateGui (n); };
        });
        // Sixteen beats at four steps a beat give the 64 steps that the paging tests divide into
        // pages.
        Call (DT_PATTERN, DF_END_REGION, {}, ServerValue::FromDouble (16.0));   // four bars
        ui.Flush();
    }
    void TearDown() override
    {
        // The hook goes before the control does: its lambda reads control when a notification
        // arrives, and after the reset that would be a call through a null pointer.
        ui.Run ([this] { forward = nullptr; });
        control.reset();
        EditorFixture::TearDown();
    }

    /** Lays the control out at the width, by default with room for twelve rows of the smallest
        height, so that the buttons below them are inside the window. */
    static int TwelveRows()
    {
        const auto& m = GetDrawingMetrics();
        // The cast truncates, so a row height of 21 counts its half row as 10 pixels.
        return m.margin + (int) (m.rowHeight * 0.5) + 12 * m.rowHeight + m.margin + m.rowHeight;
    }
    void ShowAt (int width, int height = TwelveRows())
    {
        ui.Show (*control, { 0, 0, width, height });
        // JUCE calls resized by itself only when the size changes, so this lays the control out
        // again even if it already had these bounds and just the pattern is different.
        ui.Run ([this] { control->resized(); });
        ui.Flush();
    }
    /** The width whose grid is that many wide buttons wide, plus a few pixels, beside the row
        scroll bar that twelve of sixteen rows show. */
    static int WidthForGrid (int wideButtons)
    {
        const auto& m = GetDrawingMetrics();
        // The 5 spare pixels put the grid just over a whole number of wide buttons, so a case
        // doesn't sit exactly on the width where the page size changes.
        return m.controlWidth + m.margin + m.buttonHeight + wideButtons * m.wideButtonWidth + 5;
    }
    static int WindowWidth() { return UiHarness::windowWidth; }
    juce::String Visible()
    {
        // Follow comes first and the page buttons after it in index order, so the result compares
        // directly with a string such as "Follow 1 2". With no button visible it is empty.
        juce::StringArray shown;
        ui.Run ([&] {
            if (control->GetFollowButton().isVisible())
                shown.add ("Follow");
            for (int i = 0; i < StepSequencerControl::pageButtonCount; ++i)
                if (control->GetPageButton (i).isVisible())
                    shown.add (control->GetPageButton (i).getButtonText());
        });
        return shown.joinIntoString (" ");
    }

    std::shared_ptr<StepSequencerControl> control;
};
} // namespace

TEST_F (StepBody, TheGridsWidthGivesThePageSizeAndItsButtons)
{
    struct Case
    {
        // The 64 steps fill one page of 64, two of 32 or four of 16, and a single page shows no
        // buttons. Room for ten wide buttons still gives 16 steps, a whole bar, rather than a part
        // of one.
        int wideButtons, stepsPerPage;
        const char* buttons;
    } cases[] = { { 64, 64, "" }, { 32, 32, "Follow 1 2" }, { 16, 16, "Follow 1 2 3 4" }, { 10, 16, "Follow 1 2 3 4" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wideButtons);
        ShowAt (WidthForGrid (c.wideButtons));
        ui.Run ([&] {
            EXPECT_EQ (control->GetStepsPerPage(), c.stepsPerPage);
            EXPECT_EQ (control->GetTotalSteps(), 64);
            EXPECT_EQ (control->GetGrid().GetCellCount(), 12 * c.stepsPerPage);
            EXPECT_FALSE (control->HasTooManyPages());
        });
        EXPECT_EQ (Visible(), c.buttons);
    }
}

TEST_F (StepBody, APageClickStopsFollowingUntilFollowIsClicked)
{
    ShowAt (WidthForGrid (16));
    // Page buttons count from 0, so this is page 2: it starts at step 16, and at a quarter of a
    // beat a step it spans beats 4 to 8.
    ui.Click (control->GetPageButton (1), { 5, 5 });
    ui.Flush();
    ui.Run ([this] {
        EXPECT_FALSE (control->IsFollowing());
        EXPECT_FALSE (control->GetFollowButton().getToggleState());
        EXPECT_EQ (control->GetFirstStep(), 16);
        EXPECT_DOUBLE_EQ (Pattern()->GetStepSequencerViewportStart(), 4.0);
        EXPECT_DOUBLE_EQ (Pattern()->GetStepSequencerViewportEnd(), 8.0);
        EXPECT_DOUBLE_EQ (control->GetGrid().GetCell (0)->GetStepStart(), 4.0) << "the cells show page 2";
    });

    // Playing on page 1 leaves page 2 shown while not following, and moves to page 1 once following.
    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
    Call (DT_SONG, DF_PLAY_START_MARKER, {}, ServerValue::FromDouble (0.0));
    Call (DT_SONG, DF_PLAY, {}, ServerValue::FromBool (true));
    double position = 0.0;
    // The limit of 200 blocks turns a transport that doesn't move into a failed assertion below
    // instead of an endless loop. Stopping soon after beat 1 keeps the position inside page 1,
    // which ends at beat 4.
    for (int i = 0; i < 200 && position < 1.0; ++i)
    {
        ui.GetServer().RunBlocks (1);
        ui.Run ([&] { position = CallServerDirect (DT_PATTERN, DF_PLAY_MARKER).GetDouble(); });
    }
    ASSERT_GE (position, 1.0);
    // Not following, the callback must leave the first step at 16 although the position is on page
    // 1.
    ui.Run ([this] { control->timerCallback(); });
    ui.Run ([this] { EXPECT_EQ (control->GetFirstStep(), 16); });
    ui.Click (control->GetFollowButton(), { 5, 5 });
    ui.Flush();
    ui.Run ([this] { control->timerCallback(); });
    ui.Flush();
    ui.Run ([this] {
        EXPECT_TRUE (control->IsFollowing());
        EXPECT_EQ (control->GetFirstStep(), 0);
        EXPECT_TRUE (control->GetPageButton (0).getToggleState());
        EXPECT_DOUBLE_EQ (control->GetGrid().GetCell (0)->GetStepStart(), 0.0);
    });
    Call (DT_SONG, DF_STOP);
}

TEST_F (StepBody, RowsThatDoNotFitScrollAndTheScrollReturnsToPageOne)
{
    ShowAt (WidthForGrid (16));
    // Page 2 is shown first, since the return to step 0 checked at the end would prove nothing
    // from page 1.
    ui.Click (control->GetPageButton (1), { 5, 5 });
    ui.Flush();
    ui.Run ([this] {
        EXPECT_EQ (control->GetRowsShown(), 12);
        EXPECT_TRUE (control->GetRowScrollBar().isVisible());
        EXPECT_EQ (Pattern()->GetLowNote(), 36);
        EXPECT_EQ (Pattern()->GetHighNote(), 47);
        EXPECT_EQ (control->GetHeader (0).getButtonText(), "1") << "no drum sampler: the pads are numbered";
        // Scrolling by three rows moves both ends of the range: 36 to 47 becomes 39 to 50, still
        // twelve rows. The pad numbers count from note 36, so note 39 is pad 4.
        control->ScrollBarMoved (3.0, true);
    });
    ui.Flush();
    ui.Run ([this] {
        EXPECT_EQ (Pattern()->GetLowNote(), 39);
        EXPECT_EQ (Pattern()->GetHighNote(), 50);
        EXPECT_EQ (control->GetHeader (0).GetNote(), 39);
        EXPECT_EQ (control->GetHeader (0).getButtonText(), "4");
        EXPECT_EQ (control->GetFirstStep(), 0) << "back to page 1";
        EXPECT_EQ (control->GetGrid().GetCell (0)->GetPitch(), 39);
    });
}

TEST_F (StepBody, APatternWhoseBarIsShorterThanAStepDoesNotPage)
{
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // A bar of 1/32 lasts an eighth of a beat, half a step, so the whole steps in a bar come
        // to 0. That must not become the page size.
        Pattern()->SetTimeSignature (1, 32);
    }
    ShowAt (WidthForGrid (0));   // under a bar's width of wide buttons: no whole step per page
    ui.Run ([this] {
        EXPECT_EQ (control->GetStepsPerPage(), 16) << "the last page size stays";
        EXPECT_FALSE (control->HasTooManyPages());
    });
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // A denominator of 0 gives no usable bar length, and Update must again keep the 16 steps.
        Pattern()->SetTimeSignature (4, 0);
    }
    ui.Run ([this] { control->Update(); });
    ui.Run ([this] { EXPECT_EQ (control->GetStepsPerPage(), 16); });
}

TEST_F (StepBody, NineBarsNeedMorePagesThanButtons)
{
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        Pattern()->SetEndBeat (36.0);
    }
    // SetUp left the region's end at 16, so it has to move too. 36 beats are 144 steps, nine pages
    // of 16.
    Call (DT_PATTERN, DF_END_REGION, {}, ServerValue::FromDouble (36.0));
    ShowAt (WidthForGrid (16));
    ui.Run ([this] { control->Update(); });
    ui.Run ([this] {
        EXPECT_EQ (control->GetTotalSteps(), 144);
        EXPECT_TRUE (control->HasTooManyPages());
    });
}

TEST_F (StepBody, BothModesDrawTheDrumRowsInTheirColours)
{
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        for (int step : { 0, 4, 8, 12 })
            Pattern()->AddNote (36, step * 0.25, step * 0.25 + 0.2)->SetVelocity (127);
        // The same row gets a half and a full velocity, so the picture holds two shades of one
        // colour.
        Pattern()->AddNote (38, 1.0, 1.2)->SetVelocity (64);
        Pattern()->AddNote (38, 3.0, 3.2)->SetVelocity (127);
        Pattern()->AddNote (42, 0.5, 0.7)->SetVelocity (100);
        Pattern()->DeselectAllNotes();
    }
    ShowAt (WindowWidth());
    // The notes were written straight to the pattern, so the cells are told to read them again
    // before the picture is taken.
    ui.Run ([this] { control->GetGrid().RefreshCells(); });
    EXPECT_TRUE (Golden (*control, "step_control"));
    ui.Run ([this] { control->SetStepMode (false); });
    ui.Flush();
    ui.Run ([this] {
        EXPECT_TRUE (control->GetMidiEditor().isVisible());
        EXPECT_FALSE (control->GetGrid().isVisible());
        EXPECT_FALSE (control->GetFollowButton().isVisible()) << "no paging in the piano roll";
    });
    EXPECT_TRUE (Golden (*control, "step_control_piano_roll"));
}

TEST_F (StepBody, AMutedPadAndOneMutedByAnothersSoloDrawTheirHeadersFaint)
{
    auto* sampler = AddDrumSampler (4);
    ASSERT_NE (sampler, nullptr) << "the track's drum sampler is the one the server finds";
    // Sounds count from 0, so index 1 is the second pad, the one whose header is read below.
    Call (DT_DRUM_SOUND, DF_MUTE, ServerValue::FromInt (1), ServerValue::FromBool (true));
    ShowAt (WindowWidth());
    ui.Run ([this] {
        EXPECT_EQ (control->GetRowsShown(), 4);
        EXPECT_FALSE (control->GetRowScrollBar().isVisible());
        EXPECT_TRUE (control->GetAddSoundButton().isVisible());
        EXPECT_EQ (control->GetHeader (0).getAlpha(), 1.0f);
        // JUCE keeps a component's alpha in 8 bits, so 0.25 comes back as 64/255, about 0.251. The
        // tolerance is one such level; 1.0 survives exactly.
        EXPECT_NEAR (control->GetHeader (1).getAlpha(), 0.25f, 1.0f / 255) << "muted";
        EXPECT_TRUE (control->GetHeader (0).getToggleState()) << "the selected sound";
    });
    // The mute is taken off first, so that the solo is the sole cause of the faint header that
    // follows.
    Call (DT_DRUM_SOUND, DF_MUTE, ServerValue::FromInt (1), ServerValue::FromBool (false));
    Call (DT_DRUM_SOUND, DF_SOLO, ServerValue::FromInt (3), ServerValue::FromBool (true));
    ui.Flush();
    ui.Run ([this] {
        EXPECT_NEAR (control->GetHeader (0).getAlpha(), 0.25f, 1.0f / 255) << "muted by pad 4's solo";
        EXPECT_EQ (control->GetHeader (3).getAlpha(), 1.0f);
    });
}
