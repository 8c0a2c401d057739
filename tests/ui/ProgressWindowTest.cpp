// The progress dialog and window: Cancel (and Escape) stopping a real "WorkerThreadPool" job,
// the width a long text takes, the bar's pixels, and the window's golden.

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/WorkerThreadPool.h"
#include "ui/ProgressWindow.h"

namespace
{
/** Runs until asked to stop, checking its flag the way long jobs do. */
class StoppableJob : public juce::ThreadPoolJob
{
public:
    // The name is there for the pool alone. The tests follow the job through started and stopped.
    StoppableJob() : juce::ThreadPoolJob ("stoppable") {}
    // Signals that it is running, then polls shouldExit about every millisecond. The loop has no
    // other way out, so stopped becomes true only if something asked the job to end.
    JobStatus runJob() override
    {
        started.signal();
        while (! shouldExit())
            idle.wait (1);
        stopped = true;
        return jobHasFinished;
    }
    // idle is never signalled, so waiting on it is a 1 ms pause between checks. started tells the
    // test that the job has left the queue.
    juce::WaitableEvent started, idle;
    // Written on the worker thread and read on the test's thread, hence atomic.
    std::atomic<bool> stopped { false };
};

// Gives each test a window filling the harness's content, and worker pools that live as long as
// the test.
class ProgressWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.Run ([this] {
            // The pools have to exist before a test asks GetWorkerThreadPool for one to add a job
            // to.
            CreateWorkerThreadPools();
            window->setBounds (ui.GetContent().getLocalBounds());
            ui.GetContent().addAndMakeVisible (*window);
            window->Show();
        });
    }
    void TearDown() override
    {
        // The window goes first, while the pools its Cancel button works on still exist.
        window.reset();
        ui.Run ([] { DeleteWorkerThreadPools(); });
    }

    UiHarness ui;
    std::shared_ptr<ProgressWindow> window = ui.Make<ProgressWindow>();
};
}

TEST_F (ProgressWindows, CancelAndEscapeStopAWorkerJobThatChecksItsFlag)
{
    for (const bool byEscape : { false, true })
    {
        SCOPED_TRACE (byEscape ? "Escape" : "Cancel");
        // The job lives on the stack of this round, so the pool must be finished with it before
        // the round ends. The IsBusy check below confirms that.
        StoppableJob job;
        ui.Run ([&] {
            window->ShowCancelButton (true);
            window->GetDialog().grabKeyboardFocus();
            GetWorkerThreadPool()->AddJob (&job, {}, false, false);
        });
        // Waits until the job is really running. One cancelled while still queued would never
        // enter its loop, and stopped would stay false.
        ASSERT_TRUE (job.started.wait (5000));
        auto& cancel = window->GetDialog().GetCancelButton();
        if (byEscape)
            ui.KeyTo (window->GetDialog(), juce::KeyPress (juce::KeyPress::escapeKey));
        else
            ui.Click (cancel, { 5, 5 });
        ui.Flush();
        EXPECT_TRUE (job.stopped.load()) << "the job ended inside the 2000 ms the cancel waits";
        ui.Run ([&] { EXPECT_FALSE (GetWorkerThreadPool()->IsBusy()); });
    }
}

TEST_F (ProgressWindows, ALongTextWidensTheDialogAndKeepsItCentred)
{
    ui.Run ([&] {
        const auto& m = GetDrawingMetrics();
        auto& dialog = window->GetDialog();
        EXPECT_EQ (dialog.getWidth(), 4 * m.wideControlWidth);
        EXPECT_EQ (dialog.getHeight(), m.dialogSpacing + 4 * m.buttonHeight);
        // Four wide controls are the minimum width, which a short text leaves unchanged.
        dialog.SetText ("Short");
        EXPECT_EQ (dialog.getWidth(), 4 * m.wideControlWidth);

        const juce::String longText = "Rendering the whole song with every track, send and master effect";
        dialog.SetText (longText);
        // Measures with the font the dialog's width is expected to follow: the default face,
        // plain, at the dialog text height. Another height would give another width.
        const juce::Font font (GetDefaultFontName(), m.dialogTextHeight, juce::Font::plain);
        EXPECT_EQ (dialog.getWidth(), font.getStringWidth (longText) + 2 * m.dialogSpacing);
        EXPECT_GT (dialog.getWidth(), 4 * m.wideControlWidth);
        // Growing moves both edges. If only the right edge moved, the width checks would pass and
        // this one would fail.
        EXPECT_EQ (dialog.getBounds().getCentre(), window->getLocalBounds().getCentre());

        // Progress is limited to 0 to 1: 1.7 becomes 1.0 and -1.0 becomes 0.0.
        dialog.SetProgress (1.7);
        EXPECT_EQ (dialog.GetProgress(), 1.0);
        dialog.SetProgress (-1.0);
        EXPECT_EQ (dialog.GetProgress(), 0.0);
    });
}

TEST_F (ProgressWindows, TheBarIsDrawnOnlyAboveZeroAndFilledOnlyPastTwoCorners)
{
    // bar says whether the trough is drawn at all, and filled whether the highlighted part is
    // drawn on top of it.
    struct Case { double progress; bool bar, filled; };
    // The bar is the dialog's width less two spacings, about 330 px: 0.01 fills 3 px, under the 8 of two corners.
    const Case cases[] = { { 0.0, false, false }, { 0.01, true, false }, { 0.5, true, true } };
    for (const auto& c : cases)
    {
        ui.Run ([&] {
            const auto& m = GetDrawingMetrics();
            const auto& roles = GetDrawingPalette().GetRoles();
            auto& dialog = window->GetDialog();
            dialog.SetProgress (c.progress);
            const auto image = UiHarness::Snapshot (dialog);
            // A point inside the bar, near its left end (the filled part starts there).
            const juce::Point<int> probe (m.dialogSpacing - m.skinUnit + 2 * m.skinUnit + 2,
                                          dialog.GetCancelButton().getY() + m.buttonHeight / 2);
            // The probe's x comes to the dialog spacing plus one skin unit and 2 px, just inside
            // the left end. Its y is half a button height below the Cancel button's top.
            const auto pixel = image.getPixelAt (probe.x, probe.y);
            // Three colours tell the states apart: highlight for a filled bar, shade for an empty
            // one, and the popup's own fill where no bar is drawn. Progress 0.01 therefore expects
            // shade.
            const auto expected = c.filled ? roles.highlight : c.bar ? roles.shade : roles.popupFill;
            // A difference of up to 8 of 255 per channel is allowed, so slight blending doesn't
            // fail the test.
            EXPECT_NEAR (pixel.getRed(), expected.getRed(), 8) << c.progress;
            EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), 8) << c.progress;
            EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 8) << c.progress;
        });
    }
}

TEST_F (ProgressWindows, TheWindowShowsItsTextAndValue)
{
    ui.Run ([&] {
        window->SetText ("Rendering \"Night Drive\"");
        window->SetProgress (0.4);
        window->ShowCancelButton (true);
        // The image is compared before the dialog is hidden, so it holds the quoted title, a bar
        // at 0.4 and the Cancel button.
        EXPECT_TRUE (UiHarness::MatchesGolden (*window, "progress_window"));
        window->SetDialogHidden (true);
        EXPECT_FALSE (window->GetDialog().isVisible());
    });
}
