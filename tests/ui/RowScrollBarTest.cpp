// The row scroll bar's range rules, its thumb, and the moves it reports after the mouse handler.

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "ui/RowScrollBar.h"

namespace
{
// Drives a RowScrollBar in a window and compares what it keeps and draws with what its listener
// hears. Calls on the bar go through ui.Run, ui.Flush lets queued notifications arrive, and Moves
// turns each one into text, so a test compares a whole sequence at once. Setting a range with the
// last argument false keeps the set-up out of that record.
struct Moves : RowScrollBar::Listener
{
    void ScrollBarMoved (double position, bool forward) override { seen.add (juce::String (position, 2) + (forward ? " +" : " -")); }
    juce::StringArray seen;
};

class RowScrollBars : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.Run ([this] { bar->SetListener (&moves); });
        ui.Show (*bar, { 10, 10, 20, 300 });
    }

    UiHarness ui;
    std::shared_ptr<RowScrollBar> bar = ui.Make<RowScrollBar>();
    Moves moves;
};
}

TEST_F (RowScrollBars, RangesPositionsAndNotifications)
{
    struct Case
    {
        const char* name;
        double position, visible;
        int total;
        double expectedPosition, expectedVisible;
        juce::StringArray reported;
    };
    // Visible is cut to total - position: 100 - 95 = 5 in the third case, 4 - 0 = 4 in the last. A
    // position past the total changes nothing, so the second case still shows the 0 and 10 set
    // before it.
    const Case cases[] = {
        { "a plain range", 0.0, 10.0, 100, 0.0, 10.0, { "0.00 +" } },
        { "beyond the total is ignored", 120.0, 10.0, 100, 0.0, 10.0, {} },
        { "the visible part shrinks to fit", 95.0, 10.0, 100, 95.0, 5.0, { "95.00 +" } },
        { "fewer rows than fit", 0.0, 10.0, 4, 0.0, 4.0, { "0.00 +" } },
    };
    for (const auto& c : cases)
    {
        // The cases share one bar, so each starts from the same silent range; whatever is still
        // queued is flushed and cleared before the call under test.
        ui.Run ([&] {
            bar->SetRange (0.0, 10.0, 100, false);
            bar->SetPosition (0.0, false);
        });
        ui.Flush();
        moves.seen.clear();
        ui.Run ([&] {
            bar->SetRange (c.position, c.visible, c.total, true);
            EXPECT_TRUE (moves.seen.isEmpty()) << c.name << ": never from inside the call";
        });
        ui.Flush();
        ui.Run ([&] {
            EXPECT_DOUBLE_EQ (bar->GetPosition(), c.expectedPosition) << c.name;
            EXPECT_DOUBLE_EQ (bar->GetVisible(), c.expectedVisible) << c.name;
        });
        EXPECT_EQ (moves.seen, c.reported) << c.name;
    }
}

TEST_F (RowScrollBars, ATinyChangeNotifiesNobody)
{
    ui.Run ([&] { bar->SetRange (5.0, 10.0, 100, false); });
    ui.Flush();
    // Doubles near 5 lie about 9e-16 apart, so this sum rounds to 5.0 and the bar is handed the
    // position it already has, with notification asked for.
    ui.Run ([&] { bar->SetPosition (5.0 + 1e-17, true); });
    ui.Flush();
    EXPECT_TRUE (moves.seen.isEmpty());
}

TEST_F (RowScrollBars, AClickAboveTheThumbPastTheEndSnapsAndBelowSteps)
{
    ui.Run ([&] { bar->SetRange (50.0, 10.0, 100, false); });
    const auto thumb = [&] { juce::Rectangle<int> r; ui.Run ([&] { r = bar->GetThumbBounds(); }); return r; };
    ui.Click (*bar, { 10, thumb().getBottom() + 5 });
    EXPECT_EQ (moves.seen, juce::StringArray ({ "51.00 +" }));

    // The position lies past total - visible once the total shrinks without a new position.
    ui.Run ([&] { bar->SetRange (51.0, 10.0, 100, false); bar->SetRange (51.0, 9.5, 60, false); });
    // The last position that fills the view is 60 - 9.5 = 50.5. SetRange keeps 51 all the same,
    // and the press above the thumb brings it to 50.
    ui.Run ([&] { EXPECT_DOUBLE_EQ (bar->GetPosition(), 51.0); });
    moves.seen.clear();
    ui.Click (*bar, { 10, thumb().getY() - 2 });
    // A track press clears the reference position, so any move counts as forward.
    EXPECT_EQ (moves.seen, juce::StringArray ({ "50.00 +" })) << "the whole number below 60 - 9.5";
}

TEST_F (RowScrollBars, TheThumbIsAtLeastARowTallAndStaysAboveTheDownButton)
{
    ui.Run ([&] {
        const int row = GetDrawingMetrics().menuRowHeight;
        // One row in 1000 would be a thumb under a pixel high on this 300 px bar, so the minimum
        // height decides.
        bar->SetRange (0.0, 1.0, 1000, false);
        EXPECT_EQ (bar->GetThumbBounds().getHeight(), row);
        bar->SetRange (999.0, 1.0, 1000, false);
        EXPECT_LE (bar->GetThumbBounds().getBottom(), bar->GetDownButton().getY());
        EXPECT_EQ (bar->GetThumbBounds().getBottom(), bar->GetDownButton().getY());
        bar->SetRange (0.0, 0.0, 0, false);
        EXPECT_TRUE (bar->GetThumbBounds().isEmpty());
    });
}

TEST_F (RowScrollBars, TheButtonsStepByARow)
{
    // A range that moves the position does not lay the buttons out; the same range again does.
    ui.Run ([&] { bar->SetRange (3.0, 10.0, 100, false); bar->SetRange (3.0, 10.0, 100, false); });
    // The clicks need laid-out buttons, so a hidden one ends the test here.
    ui.Run ([&] { ASSERT_TRUE (bar->GetUpButton().isVisible()); });
    ui.Click (bar->GetDownButton(), { 5, 5 });
    ui.Click (bar->GetUpButton(), { 5, 5 });
    EXPECT_EQ (moves.seen, juce::StringArray ({ "4.00 +", "3.00 -" }));
}
