// The dialog animator on a dialog shown over the harness window, stepped on the toolkit's clock:
// showing starts no zoom; each zoom's two phases move and fade linearly over the scheme's
// animation time, end with one change message, and leave no frame behind; the frame's paint.

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "ui/CommonDialog.h"
#include "ui/DialogAnimator.h"
#include "ui/DialogStack.h"

namespace
{
// Counts the animator's change messages. JUCE delivers them later on the message thread, so the
// tests flush before they read the count.
class Changes : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

class DialogAnimators : public ::testing::Test
{
protected:
    // Half of one phase, not of the whole zoom: each of the two phases lasts the full animation
    // time, so two of these steps end a phase.
    static constexpr juce::uint32 half = SchemeMetrics::dialogAnimationTimeMs / 2;

    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE });
        ui.Run ([&] {
            dialog = new OkCancelDialog ("Replace the take?", "Recording");
            ShowDialog (dialog);
        });
        ui.Flush();
        // Added after the dialog is shown and flushed, so the count holds only what the zooms
        // send.
        ui.Run ([&] { dialog->GetAnimator().addChangeListener (&changes); });
    }
    void TearDown() override
    {
        ui.Run ([&] {
            // The animator is reached through the dialog and goes with it, so the listener is
            // removed before the dialogs are closed.
            dialog->GetAnimator().removeChangeListener (&changes);
            ui.GetDialogs().CloseAllDialogs();
        });
        ui.Flush();
    }

    /** Moves the clock and takes one step. */
    void StepAfter (juce::uint32 ms)
    {
        // The clock moves first, because Step works out its progress from the time. Calling Step
        // directly makes each position exact, with no wait for a timer.
        ui.Advance (ms);
        ui.Run ([&] { dialog->GetAnimator().Step(); });
    }

    UiHarness ui;
    OkCancelDialog* dialog = nullptr;
    Changes changes;
};
}

TEST_F (DialogAnimators, ShowingStartsNoZoomAndAZoomInGrowsTheFrameThenFadesTheDialogIn)
{
    juce::Rectangle<int> bounds;
    ui.Run ([&] {
        auto& animator = dialog->GetAnimator();
        EXPECT_EQ (animator.GetPhase(), DialogAnimator::Phase::idle);
        EXPECT_EQ (animator.getParentComponent(), nullptr);
        EXPECT_TRUE (dialog->isVisible());
        EXPECT_EQ (dialog->getAlpha(), 1.0f);
        bounds = dialog->getBounds();
        animator.ZoomIn();
        EXPECT_FALSE (dialog->isVisible());
        EXPECT_EQ (animator.getParentComponent(), dialog->getParentComponent()) << "beside the dialog";
        // The frame starts as one pixel at the dialog's centre, which is the start value for the
        // averages checked after the first step.
        EXPECT_EQ (animator.getBounds(), juce::Rectangle<int> (bounds.getCentreX(), bounds.getCentreY(), 1, 1));
    });
    StepAfter (half);
    ui.Run ([&] {
        const auto& frame = dialog->GetAnimator().getBounds();
        // Halfway between the one-pixel start and the dialog's bounds, each of the four numbers by
        // itself: a dialog 301 wide gives (1 + 301) / 2 = 151.
        EXPECT_EQ (frame, juce::Rectangle<int> (juce::roundToInt ((bounds.getCentreX() + bounds.getX()) / 2.0),
                                                juce::roundToInt ((bounds.getCentreY() + bounds.getY()) / 2.0),
                                                juce::roundToInt ((1 + bounds.getWidth()) / 2.0),
                                                juce::roundToInt ((1 + bounds.getHeight()) / 2.0)));
        EXPECT_FALSE (dialog->isVisible());
    });
    StepAfter (half);
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetAnimator().GetPhase(), DialogAnimator::Phase::fadeDialogIn);
        EXPECT_EQ (dialog->GetAnimator().getBounds(), bounds);
        EXPECT_TRUE (dialog->isVisible());
        // The dialog is made visible at alpha 0, so the change of phase causes no flash.
        EXPECT_EQ (dialog->getAlpha(), 0.0f);
    });
    StepAfter (half / 2);
    // A quarter of the phase. JUCE keeps a component's alpha in 8 bits, so 0.25 comes back
    // slightly off, hence the tolerance.
    ui.Run ([&] { EXPECT_NEAR (dialog->getAlpha(), 0.25f, 0.01f); });
    // Goes past the end, to about 1.25 of the phase. One late step has to land on exactly full
    // alpha and the idle phase.
    StepAfter (half * 2);
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetAnimator().GetPhase(), DialogAnimator::Phase::idle);
        EXPECT_EQ (dialog->getAlpha(), 1.0f);
        EXPECT_EQ (dialog->getBounds(), bounds);
        EXPECT_EQ (dialog->GetAnimator().getParentComponent(), nullptr) << "the frame is taken away";
        // One message for the whole zoom, not one for each phase.
        EXPECT_EQ (changes.count, 1);
    });
}

TEST_F (DialogAnimators, AZoomOutFadesTheDialogThenShrinksTheFrameToItsCentreAndHidesBoth)
{
    juce::Rectangle<int> bounds;
    ui.Run ([&] {
        bounds = dialog->getBounds();
        dialog->GetAnimator().ZoomOut();
    });
    StepAfter (half);
    ui.Run ([&] { EXPECT_NEAR (dialog->getAlpha(), 0.5f, 0.01f); });
    StepAfter (half);
    ui.Run ([&] {
        auto& animator = dialog->GetAnimator();
        EXPECT_EQ (animator.GetPhase(), DialogAnimator::Phase::shrinkFrame);
        // The shrinking frame begins with exactly the dialog's bounds, so it takes the dialog's
        // place without a jump.
        EXPECT_EQ (animator.getBounds(), bounds);
        EXPECT_TRUE (animator.isVisible());

        // The frame: the message colour inside the dialog margin, nothing outside it.
        const auto& m = GetDrawingMetrics();
        const auto image = UiHarness::Snapshot (animator);
        // Both colours are made opaque here to compare the colour alone; the frame's own alpha is
        // checked on its own below.
        EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).withAlpha ((juce::uint8) 255),
                   GetDrawingPalette().GetRoles().message.withAlpha ((juce::uint8) 255));
        EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getAlpha(), 255);
        // With a margin of 12 the pixel at x = 6 lies in the middle of the strip that stays clear.
        // A margin of 1 or 0 has no such middle, so the check is left out.
        if (m.dialogMargin > 1)
            EXPECT_EQ (image.getPixelAt (m.dialogMargin / 2, image.getHeight() / 2).getAlpha(), 0);
    });
    StepAfter (half);
    ui.Run ([&] {
        // In this phase the frame fades as it shrinks, so alpha and size are both halfway after
        // half the time.
        EXPECT_NEAR (dialog->GetAnimator().getAlpha(), 0.5f, 0.01f);
        EXPECT_EQ (dialog->GetAnimator().getWidth(), juce::roundToInt ((bounds.getWidth() + 1) / 2.0));
    });
    StepAfter (half);
    ui.Flush();
    ui.Run ([&] {
        EXPECT_FALSE (dialog->isVisible());
        EXPECT_EQ (dialog->GetAnimator().getParentComponent(), nullptr);
        EXPECT_EQ (dialog->GetAnimator().GetPhase(), DialogAnimator::Phase::idle);
        EXPECT_EQ (changes.count, 1);
        // The dialog is hidden but still on the stack and without a result; TearDown is what
        // closes it.
        EXPECT_FALSE (dialog->IsFinished()) << "a zoom closes nothing";
    });
}
