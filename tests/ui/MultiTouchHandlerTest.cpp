// The multi-touch handler on the real server's song viewport: the Shift+Alt zoom drag and the
// scroll click through the window's peer, and the two-finger gestures through the finger form of
// the drag (the platform has one pointer, so the test names each finger), against viewports
// worked out from the gesture rules.

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "server/DataTypes.h"
#include "ui/MultiTouchHandler.h"

namespace
{
/** An editor that forwards its pointer to the handler, as the zoomable editors do. */
class Zoomable : public juce::Component,
                 public MultiTouchHandler
{
public:
    void mouseDown (const juce::MouseEvent& e) override { downs.add (TouchDown (e, DT_SONG)); }
    void mouseDrag (const juce::MouseEvent& e) override { TouchDragged (e, getWidth()); }
    void mouseUp (const juce::MouseEvent&) override { ups.add (TouchUp()); }
    void ScrollDragged (const juce::MouseEvent&) override { ++scrollSteps; }

    juce::Array<bool> downs, ups;
    int scrollSteps = 0;
};

class MultiTouch : public ::testing::Test
{
protected:
    static constexpr int width = 400;

    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_SCROLL_MODE });
        auto& harness = ui.GetServer();
        auto* song = harness.AddSong ("Touch");
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        harness.GetSet().SetCurrentSong (song);
    }

    void TearDown() override { editor.reset(); }

    void ResetView() { ui.SetViewport (DT_SONG, { 0.0, 1000.0, 100.0, 200.0 }); }

    /** A pointer event on the editor at a position, pressed at another. */
    juce::MouseEvent Event (juce::Point<int> at, juce::Point<int> pressedAt, juce::ModifierKeys mods = {})
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, editor.get(), editor.get(),
                                 now, pressedAt.toFloat(), now, 1, at != pressedAt);
    }

    /** The viewport a zoom by the factor about the pixel gives from (100, 200) in (0, 1000). */
    static std::pair<double, double> Zoomed (int centreX, double factor)
    {
        const double length = juce::jmax (0.125, factor * 100.0), u = (double) centreX / width, pivot = 100.0 + u * 100.0;
        return { juce::jlimit (0.0, 1000.0, pivot - u * length), juce::jlimit (0.0, 1000.0, pivot + (1.0 - u) * length) };
    }

    void ExpectView (std::pair<double, double> expected)
    {
        const auto view = ui.GetViewport (DT_SONG);
        EXPECT_NEAR (view.start, expected.first, 1e-9);
        EXPECT_NEAR (view.end, expected.second, 1e-9);
    }

    UiHarness ui;
    std::shared_ptr<Zoomable> editor = ui.Make<Zoomable>();
};
}

TEST_F (MultiTouch, AShiftAltDragZoomsByTheZoomLengthAndAnAltDragScrolls)
{
    ui.Show (*editor, { 0, 0, width, 300 });
    const int length = GetDrawingMetrics().zoomDragLength;
    ASSERT_GT (length, 0);
    const auto shiftAlt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier
                                              | juce::ModifierKeys::altModifier);
    struct Case { const char* name; int dy; double factor; };
    for (const auto& c : { Case { "up: zoom out", -length, 2.0 }, Case { "down: the shortest view", length, 0.0 },
                           Case { "half way up", -length / 2, 1.5 } })
    {
        SCOPED_TRACE (c.name);
        ResetView();
        ui.Press (*editor, { 100, 150 }, shiftAlt);
        ui.Drag (*editor, { 100, 150 + c.dy }, shiftAlt);
        ui.Release (*editor, { 100, 150 + c.dy }, shiftAlt);
        ui.Run ([&] { EXPECT_DOUBLE_EQ (editor->GetLastZoomFactor(), c.factor); });
        ExpectView (Zoomed (100, c.factor));
    }

    // Alt scrolls: 40 pixels of a 400-pixel view of 100 beats move it 10 beats back.
    ResetView();
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    ui.Press (*editor, { 200, 150 }, alt);
    ui.Drag (*editor, { 240, 150 }, alt);
    ui.Release (*editor, { 240, 150 }, alt);
    ExpectView ({ 90.0, 190.0 });

    // A plain tap starts nothing.
    ResetView();
    ui.Click (*editor, { 50, 50 });
    ExpectView ({ 100.0, 200.0 });
    ui.Run ([&] {
        EXPECT_EQ (editor->downs, juce::Array<bool> ({ true, true, true, true, false }));
        EXPECT_EQ (editor->ups, juce::Array<bool> ({ true, true, true, true, false }));
        EXPECT_GE (editor->scrollSteps, 1);
    });
}

TEST_F (MultiTouch, TwoFingersPinchSpreadOrScrollTogether)
{
    const auto& m = GetDrawingMetrics();
    const int threshold = m.dragThreshold, length = m.zoomDragLength;
    ASSERT_GT (threshold, 0);
    // The first finger at 50, the second at 350, 300 apart. The second finger's first move past
    // twice the threshold decides the pinch at its new distance; its next move zooms.
    struct Case
    {
        const char* name;
        int change;      // of the distance, in the move after the decision
        double factor;
    };
    for (const auto& c : { Case { "a spread zooms in", length / 2, 0.5 }, Case { "a pinch zooms out", -length / 2, 1.5 },
                           Case { "a wide spread stops at 0.05", 3 * length, 0.05 } })
    {
        SCOPED_TRACE (c.name);
        ResetView();
        const juce::Point<int> first { 50, 150 }, second { 350, 150 };
        const auto decided = second.translated (-(2 * threshold + 1), 0);
        const auto zoomedAt = decided.translated (c.change, 0);
        ui.Run ([&] {
            EXPECT_FALSE (editor->TouchDown (Event (first, first), DT_SONG)) << "one finger alone is an ordinary press";
            EXPECT_TRUE (editor->TouchDown (Event (second, second), DT_SONG));
            EXPECT_EQ (editor->GetGesture(), MultiTouchHandler::Gesture::twoFingersDown);
            EXPECT_EQ (editor->GetStartDistance(), 300);

            EXPECT_FALSE (editor->TouchDragged (Event (decided, second), 1, width));
            EXPECT_EQ (editor->GetGesture(), MultiTouchHandler::Gesture::pinch);
            EXPECT_EQ (editor->GetStartDistance(), 300 - (2 * threshold + 1));

            EXPECT_TRUE (editor->TouchDragged (Event (zoomedAt, second), 1, width));
            EXPECT_NEAR (editor->GetLastZoomFactor(), c.factor, 1e-12);
            EXPECT_TRUE (editor->TouchUp());
            EXPECT_EQ (editor->Distance(), -1);
        });
        ExpectView (Zoomed (first.x + (zoomedAt.x - first.x) / 2, c.factor));
    }

    // A second finger that moves no further than the threshold decides nothing.
    ResetView();
    ui.Run ([&] {
        editor->TouchDown (Event ({ 50, 150 }, { 50, 150 }), DT_SONG);
        editor->TouchDown (Event ({ 350, 150 }, { 350, 150 }), DT_SONG);
        EXPECT_FALSE (editor->TouchDragged (Event ({ 350 + threshold, 150 }, { 350, 150 }), 1, width));
        EXPECT_FALSE (editor->TouchDragged (Event ({ 60, 150 }, { 50, 150 }), 5, width)) << "no such finger";
        EXPECT_EQ (editor->GetGesture(), MultiTouchHandler::Gesture::twoFingersDown);
        editor->TouchUp();
    });
    ExpectView ({ 100.0, 200.0 });

    // Both fingers moving right together keep their distance: a scroll, led by the first finger.
    ResetView();
    const int step = 2 * threshold + 1;
    ui.Run ([&] {
        editor->TouchDown (Event ({ 100, 150 }, { 100, 150 }), DT_SONG);
        editor->TouchDown (Event ({ 200, 150 }, { 200, 150 }), DT_SONG);
        EXPECT_FALSE (editor->TouchDragged (Event ({ 100 + step, 150 }, { 100, 150 }), 0, width));
        EXPECT_EQ (editor->GetGesture(), MultiTouchHandler::Gesture::multiFingerScroll);
        EXPECT_TRUE (editor->TouchDragged (Event ({ 200 + 40, 150 }, { 200, 150 }), 1, width)) << "used, though only the first scrolls";
        EXPECT_TRUE (editor->TouchDragged (Event ({ 100 + 40, 150 }, { 100, 150 }), 0, width));
        editor->TouchUp();
    });
    ExpectView ({ 90.0, 190.0 });

    // A third finger scrolls at once; after the release a tap sets no gesture.
    ui.Run ([&] {
        for (int x : { 100, 200, 300 })
            editor->TouchDown (Event ({ x, 150 }, { x, 150 }), DT_SONG);
        EXPECT_EQ (editor->GetGesture(), MultiTouchHandler::Gesture::multiFingerScroll);
        EXPECT_TRUE (editor->TouchUp());
        EXPECT_FALSE (editor->TouchDown (Event ({ 10, 10 }, { 10, 10 }), DT_SONG));
        EXPECT_FALSE (editor->TouchUp());
    });
}
