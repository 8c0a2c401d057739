// The knob's drag rules, encoder steps and server traffic, with drags through the window's peer.

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/WindowScheme.h"
#include "server/DataTypes.h"
#include "ui/KnobControl.h"
#include "ui/KnobFamily.h"

namespace
{
using Mods = juce::ModifierKeys;

// Mouse drags go through the window's peer to a knob or slider, and the tests compare the
// resulting value and the log of server calls it caused. A server test sets the target and the
// server's state, empties the log, acts, and then reads the log, so the order of those steps
// decides what is in it. Polling timers are stopped where a stray read would spoil such a list,
// and the timer callback is called directly instead. The remaining tests check layout, thumb and
// bar geometry, single pixels and stored pictures.
class Knobs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_PAN_LOGARITHMIC, DF_PLUGIN_PARAMETER, DF_FORCE_RIGHT_CLICK, DF_SELECT });
        ui.Show (*knob, { 50, 50, 60, 60 });
        // The tests poll by calling the timer themselves, so that no poll lands among the calls
        // a drag makes.
        ui.Run ([&] { knob->stopTimer(); });
    }

    /** A press at (30, 30), drags to each y in turn, and the release. */
    void DragThrough (std::initializer_list<int> ys, int mods = 0, KnobControl* control = nullptr)
    {
        // The pointer keeps x = 30, so these drags are purely vertical. Without a control given,
        // the fixture's own knob is dragged.
        std::vector<juce::Point<int>> points;
        for (int y : ys)
            points.push_back ({ 30, y });
        DragAlong (control != nullptr ? *control : *knob, { 30, 30 }, points, mods);
    }

    /** A press at the start, drags to each point in turn, and the release. */
    void DragAlong (juce::Component& control, juce::Point<int> start, const std::vector<juce::Point<int>>& points, int mods = 0)
    {
        const Mods down (Mods::leftButtonModifier | mods);
        ui.Advance (1000);   // no double click with the last press
        ui.Press (control, start, down);
        // Follows the pointer, so that the release comes at the last point dragged to, or at the
        // start if there were no drags.
        auto last = start;
        for (auto point : points)
            ui.Drag (control, last = point, down);
        ui.Release (control, last, down);
        ui.Flush();
    }

    // Empties the log and returns it without the right-click queries. Reads are in the list too:
    // an entry ending in "- -" asks for a value, while one with a value in its fourth place sets
    // it.
    juce::StringArray Writes()
    {
        juce::StringArray writes;
        for (auto& call : ui.TakeCalls())
            if (! call.contains ("FORCE_RIGHT_CLICK"))
                writes.add (call);
        return writes;
    }

    // Declared before the knob because the knob's initialiser calls it.
    UiHarness ui;
    std::shared_ptr<KnobControl> knob = ui.Make<KnobControl>();
};
}

TEST_F (Knobs, DragStepsFollowTheRangeAxisLengthAltAndCtrl)
{
    auto vertical = ui.Make<VerticalSlider> ("Level");
    auto fill = ui.Make<HorizontalFillSlider>();
    ui.Show (*vertical, { 200, 50, 40, 200 });
    ui.Show (*fill, { 300, 50, 100, 26 });
    ui.Run ([&] {
        vertical->stopTimer();
        fill->stopTimer();
        // Up the length less the label, the thumb and a pixel crosses the range.
        EXPECT_EQ (vertical->GetDragRange(), 200 - GetDrawingMetrics().labelHeight - vertical->GetThumbSize() - 1);
        EXPECT_EQ (fill->GetDragRange(), 100);
    });
    // Taken after the sliders are shown, as the range depends on their laid-out height.
    const int v = vertical->GetDragRange();
    struct Case
    {
        const char* name;
        KnobControl* control;
        double minimum, maximum, start;
        // The offset from the press point to the single drag point; negative y is up.
        juce::Point<int> move;
        int mods;
        double expected;
    };
    KnobControl* const k = knob.get();
    // On the knob, 100 px is worth 1.0 or the maximum, whichever is larger: 10 px up from 0.2
    // gives 0.3 with a maximum of 0.5, but 0.4 with 2.0. Ctrl differs between the controls: the
    // knob stays at its reset value of 0.25 through the drag, while the fill slider resets on the
    // press and then moves on by 10 of 100 px, to 0.35. The vertical cases move v / 5 whole
    // pixels, so the expected value divides that rounded distance by v again.
    const Case cases[] = {
        { "maximum 0.5: 100 px is 1.0", k, 0.0, 0.5, 0.2, { 0, -10 }, 0, 0.3 },
        { "maximum 2.0: 100 px is 2.0", k, 0.0, 2.0, 0.2, { 0, -10 }, 0, 0.4 },
        { "down lowers", k, 0.0, 1.0, 0.5, { 0, 20 }, 0, 0.3 },
        { "Alt is a fifth", k, 0.0, 1.0, 0.5, { 0, -10 }, Mods::altModifier, 0.52 },
        { "clamped at the maximum", k, 0.0, 0.5, 0.2, { 0, -100 }, 0, 0.5 },
        { "Ctrl jumps to the reset value", k, 0.0, 1.0, 0.8, { 0, -10 }, Mods::ctrlModifier, 0.25 },
        { "vertical slider: up a fifth of its range", vertical.get(), 0.0, 1.0, 0.5, { 0, -v / 5 }, 0, 0.5 + (double) (v / 5) / v },
        { "vertical slider: Alt is a fifth", vertical.get(), 0.0, 1.0, 0.5, { 0, -v / 5 }, Mods::altModifier,
          0.5 + (double) (v / 5) / v / 5 },
        { "vertical slider: across does nothing", vertical.get(), 0.0, 1.0, 0.5, { 30, 0 }, 0, 0.5 },
        { "fill slider: right a quarter of a range of 2", fill.get(), 0.0, 2.0, 0.5, { 25, 0 }, 0, 1.0 },
        { "fill slider: Alt is a fifth", fill.get(), 0.0, 1.0, 0.5, { 25, 0 }, Mods::altModifier, 0.55 },
        { "fill slider: Ctrl resets on the press only", fill.get(), 0.0, 1.0, 0.8, { 10, 0 }, Mods::ctrlModifier, 0.35 },
        { "fill slider: up and down do nothing", fill.get(), 0.0, 1.0, 0.5, { 0, -20 }, 0, 0.5 },
        { "fill slider: clamped at the minimum", fill.get(), 0.0, 1.0, 0.1, { -50, 0 }, 0, 0.0 },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] {
            // The controls are reused from case to case, so both limits are set afresh, and before
            // the values that have to lie within them.
            c.control->SetMinimum (c.minimum);
            c.control->SetMaximum (c.maximum);
            // Makes 0.25 the reset value; the next line then moves the value itself to the case's
            // start.
            c.control->SetValueAndReset (0.25);
            c.control->SetValue (c.start);
        });
        const juce::Point<int> start (20, 20);
        // One press, one drag and one release, so the expected value comes from the whole offset
        // at once.
        DragAlong (*c.control, start, { start + c.move }, c.mods);
        ui.Run ([&] { EXPECT_NEAR (c.control->GetValue(), c.expected, 1e-6) << c.name; });
    }
    ui.Run ([&] {
        const int length = vertical->GetDrawingBox().getHeight();
        vertical->SetDragSpeed (2.0f);
        // Twice the speed halves the pixels needed to cross the range. The scale relates that to
        // the full height: a height of 180 with a thumb of 20 gives 80 px and 80 / 180 = 0.444.
        EXPECT_EQ (vertical->GetDragRange(), (length - vertical->GetThumbSize()) / 2);
        EXPECT_FLOAT_EQ (vertical->GetDragRangeScale(), (float) vertical->GetDragRange() / (float) length);
    });
}

TEST_F (Knobs, AServerKnobReadsThenWritesAndSendsNothingUnchanged)
{
    ui.Run ([&] {
        knob->SetTarget (DT_TRACK, DF_PAN_LOGARITHMIC, 2);
        knob->SetServerControlled();
    });
    ui.SetState (DT_TRACK, DF_PAN_LOGARITHMIC, ServerValue::FromDouble (0.5));
    // Throws away what the setup logged, so that the next list begins with the press.
    ui.TakeCalls();
    // From y 30 to 20 is 10 px up, worth 0.1, so the server's 0.5 becomes 0.6.
    DragThrough ({ 20 });
    EXPECT_EQ (Writes(), juce::StringArray ({ "DT_TRACK DF_PAN_LOGARITHMIC int:2 - -",   // the drag starts at the server's value
                                              "DT_TRACK DF_PAN_LOGARITHMIC int:2 - -",   // read before write
                                              "DT_TRACK DF_PAN_LOGARITHMIC int:2 real:0.60000 -" }));
    // The knob asks the server first and finds nothing to change, which leaves a single read in
    // the log.
    ui.Run ([&] { knob->SendValue (knob->GetValue()); });
    EXPECT_EQ (Writes(), juce::StringArray ({ "DT_TRACK DF_PAN_LOGARITHMIC int:2 - -" })) << "an unchanged value is not sent";
}

TEST_F (Knobs, SendOnReleaseSendsOnceAndAnIntFunctionPollsAsItsValue)
{
    ui.Run ([&] {
        knob->SetTarget (DT_TRACK, DF_PAN_LOGARITHMIC, 2);
        knob->SetServerControlled();
        knob->SetSendOnRelease();
    });
    ui.SetState (DT_TRACK, DF_PAN_LOGARITHMIC, ServerValue::FromDouble (0.5));
    ui.TakeCalls();
    // Three moves, 20 px up in total, from 0.5 to 0.7. The moves themselves leave no trace in the
    // log: one read belongs to the press, and the release adds a read and one write.
    DragThrough ({ 25, 20, 10 });
    EXPECT_EQ (Writes(), juce::StringArray ({ "DT_TRACK DF_PAN_LOGARITHMIC int:2 - -", "DT_TRACK DF_PAN_LOGARITHMIC int:2 - -",
                                              "DT_TRACK DF_PAN_LOGARITHMIC int:2 real:0.70000 -" }));

    // The drag left the knob at 0.7, so both 1 and then 0 have to come from the poll; a poll that
    // did nothing would fail on the first.
    for (int stored : { 1, 0 })
    {
        ui.SetState (DT_TRACK, DF_PAN_LOGARITHMIC, ServerValue::FromInt (stored));
        ui.Run ([&] { knob->timerCallback(); EXPECT_DOUBLE_EQ (knob->GetValue(), (double) stored); });
    }
    ui.Run ([&] { knob->setVisible (false); });
    // Emptied after hiding, so that what follows can come just from the poll.
    ui.TakeCalls();
    ui.Run ([&] { knob->timerCallback(); });
    EXPECT_EQ (Writes(), juce::StringArray()) << "a hidden knob does not poll";
}

TEST_F (Knobs, AnEncoderWrapsAndSendsOnlyNonZeroSteps)
{
    auto encoder = ui.Make<EncoderWithLabel>();
    ui.Run ([&] { EXPECT_FALSE (encoder->isTimerRunning()) << "an encoder never polls"; });
    ui.Show (*encoder, { 200, 50, 60, 80 });
    ui.Run ([&] { knob->SetEndless(); });
    // The endless knob and the labelled encoder have to behave alike, so both run through the same
    // checks by their common base. The cast gives the list a single element type.
    for (KnobControl* control : { knob.get(), (KnobControl*) encoder.get() })
    {
        ui.Run ([&] {
            control->SetTarget (DT_TRACK, DF_PAN_LOGARITHMIC, 2);
            control->SetServerControlled();
        });
        ui.TakeCalls();
        // An encoder's drag does not start at the shown value: from 0.5, up 60 px passes 1.0 and wraps.
        DragThrough ({ -30 }, 0, control);
        // 0.5 plus 0.6 passes the maximum and lands on the minimum, 0.0, not on the remainder of
        // 0.1. What is sent is the step of 0.6, not the wrapped value.
        ui.Run ([&] { EXPECT_DOUBLE_EQ (control->GetValue(), 0.0); });
        EXPECT_EQ (Writes(), juce::StringArray ({ "DT_TRACK DF_PAN_LOGARITHMIC int:2 real:0.60000 -" })) << "steps, never read";
        ui.Run ([&] { control->SendValue (0.0); });
        EXPECT_EQ (Writes(), juce::StringArray()) << "a zero step is not sent";
    }
}

TEST_F (Knobs, APluginParameterIgnoresChangesOfAThousandthOrLess)
{
    ui.Run ([&] {
        knob->SetParameterTarget (3);
        knob->SetServerControlled();
    });
    ui.SetState (DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, ServerValue::FromDouble (0.5));
    ui.TakeCalls();
    // The difference from the server's 0.5 is 0.0005, so the call ends after its read. The 0.502
    // below differs by 0.002 and is written.
    ui.Run ([&] { knob->SendValue (0.5005); });
    EXPECT_EQ (Writes(), juce::StringArray ({ "DT_STREAM_PROCESSOR DF_PLUGIN_PARAMETER int:3 - -" }));
    ui.Run ([&] { knob->SendValue (0.502); });
    EXPECT_EQ (Writes(), juce::StringArray ({ "DT_STREAM_PROCESSOR DF_PLUGIN_PARAMETER int:3 - -",
                                              "DT_STREAM_PROCESSOR DF_PLUGIN_PARAMETER int:3 real:0.50200 -" }));
}

TEST_F (Knobs, ListenersHearThePressEachChangeAndTheRelease)
{
    struct Recorder : KnobListener
    {
        juce::StringArray seen;
        void KnobPressed (KnobControl*, const juce::MouseEvent&) override { seen.add ("pressed"); }
        void KnobValueChanged (KnobControl*, const juce::MouseEvent&) override { seen.add ("changed"); }
        void KnobReleased (KnobControl*, const juce::MouseEvent&) override { seen.add ("released"); }
    } recorder;
    // Added twice on purpose: each event still appears once in the list, so a listener already
    // present is not added again.
    ui.Run ([&] { knob->AddKnobListener (&recorder); knob->AddKnobListener (&recorder); });
    DragThrough ({ 25, 20 });
    // The recorder is a local of this test while the knob lives on in the fixture, so it has to be
    // taken off before the test ends. One removal is enough for the two additions.
    ui.Run ([&] { knob->RemoveKnobListener (&recorder); });
    EXPECT_EQ (recorder.seen, juce::StringArray ({ "pressed", "changed", "changed", "released" }));
}

TEST_F (Knobs, KnobRingGoldens)
{
    struct Case { const char* name; bool bipolar; double minimum, maximum, value; };
    const Case cases[] = { { "knob_plain", false, 0.0, 1.0, 0.3 },
                           { "knob_bipolar", true, -1.0, 1.0, -0.5 },
                           { "knob_limited", false, 0.2, 0.8, 0.6 } };
    for (const auto& c : cases)
    {
        // A fresh knob per case, since SetBipolar() is switched on for one case and nothing here
        // switches it off again.
        auto k = ui.Make<KnobControl>();
        ui.Show (*k, { 200, 50, 60, 60 });
        ui.Run ([&] {
            if (c.bipolar)
                k->SetBipolar();
            k->SetMinimum (c.minimum);
            k->SetMaximum (c.maximum);
            k->SetValue (c.value);
            EXPECT_TRUE (UiHarness::MatchesGolden (*k, c.name)) << c.name;
        });
    }
}

TEST_F (Knobs, AKnobWithLabelLaysOutItsSquareAboveTheLabel)
{
    auto labelled = ui.Make<KnobWithLabel> ("Gain");
    const int k = GetDrawingMetrics().knobSize, l = GetDrawingMetrics().labelHeight;
    struct Case { const char* name; int width, height, labelHeight; juce::Rectangle<int> box, label; };
    // With a label of 14 px, the wide case leaves a square of 60 - 14 = 46 px starting at x = 50 -
    // 23 = 27, with the label right below it. In the tall case the width limits the square, and
    // the label stays at the bottom edge with a gap between them. Without a label its rectangle
    // remains, at height 0.
    const Case cases[] = {
        { "its own size", k, k + l, l, { 0, 0, k, k }, { 0, k, k, l } },
        { "wide: a centred square", 100, 60, l, { 50 - (60 - l) / 2, 0, 60 - l, 60 - l }, { 0, 60 - l, 100, l } },
        { "tall: the square at the top", 40, 100, l, { 0, 0, 40, 40 }, { 0, 100 - l, 40, l } },
        { "no label", 60, 60, 0, { 0, 0, 60, 60 }, { 0, 60, 60, 0 } },
    };
    for (const auto& c : cases)
        ui.Run ([&] {
            labelled->SetLabelHeight (c.labelHeight);
            labelled->setSize (c.width, c.height);
            // setSize() does not call resized() when the size stays the same, so the layout is
            // asked for explicitly after the label height changes.
            labelled->resized();
            EXPECT_EQ (labelled->GetDrawingBox(), c.box) << c.name;
            EXPECT_EQ (labelled->GetLabel().getBounds(), c.label) << c.name;
        });
    ui.Run ([&] {
        labelled->SetLabelText ({});
        // The last case above left the height at 0, and the empty text does not alter it; the real
        // text that follows brings the standard height back.
        EXPECT_EQ (labelled->GetLabelHeight(), 0) << "an empty text keeps the height";
        labelled->SetLabelText ("Drive");
        EXPECT_EQ (labelled->GetLabelHeight(), l);
        EXPECT_EQ (labelled->GetLabelText(), "Drive");
        EXPECT_EQ (labelled->GetLabel().getText(), "Drive");
        labelled->stopTimer();
        labelled->SetValue (0.5);
    });

    // A drag that starts on the label moves the knob, and the label keeps its text.
    ui.Show (*labelled, { 200, 50, 60, 80 });
    // The press is 5 px above the bottom edge, in the label's strip; 10 px up adds 0.1 to the 0.5
    // set above.
    DragAlong (*labelled, { 30, 75 }, { { 30, 65 } });
    ui.Run ([&] {
        EXPECT_NEAR (labelled->GetValue(), 0.6, 1e-6);
        EXPECT_EQ (labelled->GetLabel().getText(), "Drive");
    });
}

namespace
{
/** The pan control reads the server when it paints; a repaint landing between input steps would
    put that read among the press's calls, so this one paints nothing. It writes down where it
    opens its menu instead of opening the shared popup, whose own tests cover it. */
struct QuietPan : PanControl
{
    void paint (juce::Graphics&) override {}
    void ShowContextMenu() override { onMenu(); }
    // Has to be set before a right click, because calling an empty std::function throws.
    std::function<void()> onMenu;
};
}

TEST_F (Knobs, APanControlSendsThePanFromThePressPoint)
{
    auto pan = ui.Make<QuietPan>();
    ui.Show (*pan, { 200, 200, 100, 50 });
    ui.Run ([&] {
        pan->stopTimer();
        pan->SetIndex (2);
        // The note goes into the same log as the server calls, so its place among them can be
        // checked.
        pan->onMenu = [this] { ui.Note ("menu"); };
    });
    ui.SetState (DT_TRACK, DF_PAN_LOGARITHMIC, ServerValue::FromDouble (0.2));
    ui.TakeCalls();
    const Mods left (Mods::leftButtonModifier);
    ui.Advance (1000);
    ui.Press (*pan, { 50, 30 }, left);
    // 25 of 100 px adds 0.25 to the server's 0.2, giving the 0.45 below. The next drag is 200 px
    // from the press, far past the end, and is held at 1.
    ui.Drag (*pan, { 75, 30 }, left);
    ui.Drag (*pan, { 250, 30 }, left);
    ui.Release (*pan, { 250, 30 }, left);
    // The press selects the track and then reads the pan once as the starting point; after that
    // the drags write without reading again, unlike the knob's.
    EXPECT_EQ (Writes(), juce::StringArray ({ "DT_TRACK DF_SELECT int:2 bool:true -", "DT_TRACK DF_PAN_LOGARITHMIC int:2 - -",
                                              "DT_TRACK DF_PAN_LOGARITHMIC int:2 real:0.45000 -",
                                              "DT_TRACK DF_PAN_LOGARITHMIC int:2 real:1.00000 -" }))
        << "a quarter of the width is half a pan, and the pan stops at 1";

    // A quick second press is a double click, which centres the pan.
    ui.Advance (1000);
    ui.Press (*pan, { 50, 30 }, left);
    ui.Release (*pan, { 50, 30 }, left);
    ui.Press (*pan, { 50, 30 }, left, UiHarness::Source::mouse, 0, 100);
    ui.Drag (*pan, { 90, 30 }, left);
    ui.Release (*pan, { 90, 30 }, left);
    // The first click has no drag and so ends at its read. The second press selects again and
    // writes 0 in place of reading, and the 40 px drag after it adds no entry.
    EXPECT_EQ (Writes(), juce::StringArray ({ "DT_TRACK DF_SELECT int:2 bool:true -", "DT_TRACK DF_PAN_LOGARITHMIC int:2 - -",
                                              "DT_TRACK DF_SELECT int:2 bool:true -",
                                              "DT_TRACK DF_PAN_LOGARITHMIC int:2 real:0.00000 -" }))
        << "the double click's drag sends nothing";

    ui.Press (*pan, { 50, 30 }, Mods (Mods::rightButtonModifier));
    ui.Release (*pan, { 50, 30 }, Mods (Mods::rightButtonModifier));
    // A right press still selects the track, before the menu opens, but does not read the pan.
    EXPECT_EQ (Writes(), juce::StringArray ({ "DT_TRACK DF_SELECT int:2 bool:true -", "menu" }));
}

TEST_F (Knobs, SliderProbesAndGoldens)
{
    const auto& roles = ui.GetScheme().GetPalette().GetRoles();
    // Allows a difference of 3 in each channel, alpha included. The channels are unsigned bytes,
    // but the subtraction is done in int, so it may go negative before abs().
    const auto near = [] (juce::Colour a, juce::Colour b) {
        return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3
               && std::abs (a.getBlue() - b.getBlue()) <= 3 && std::abs (a.getAlpha() - b.getAlpha()) <= 3;
    };
    const int unit = GetDrawingMetrics().skinUnit;

    // Pan: the thumb travels the panel less half a thumb at each end; the pan is the server's.
    auto pan = ui.Make<PanControl>();
    ui.Show (*pan, { 200, 200, 100, 50 });
    ui.Run ([&] { pan->stopTimer(); });
    const int thumb = GetDrawingMetrics().panThumbWidth;
    for (double value : { -1.0, 0.0, 0.5, 1.0 })
    {
        ui.SetState (DT_TRACK, DF_PAN_LOGARITHMIC, ServerValue::FromDouble (value));
        ui.Run ([&] {
            // With a unit of 2 and a thumb of 10, the travel is 100 - 2 * 7 = 86. A pan of 1 puts
            // the left edge at 43 + 50 - 5 = 88, so the thumb ends one unit short of the right
            // side; -1 gives 2, one unit from the left, and 0 gives 45.
            const int x = juce::roundToInt ((100 - 2 * (unit + thumb / 2)) * value * 0.5) + 50 - thumb / 2;
            EXPECT_EQ (pan->GetThumbBounds (value).getX(), x) << value;
            const auto image = UiHarness::Snapshot (*pan);
            // Two pixels in from the thumb's left edge, so this probe moves with the thumb, while
            // the one for the centre line stays put and also has to hold at 0, with the thumb in
            // the middle.
            EXPECT_TRUE (near (image.getPixelAt (x + 2, 35), roles.accent)) << value;
            EXPECT_TRUE (near (image.getPixelAt (49, 30), roles.shade)) << "the centre line";
            if (value == 0.5)
                EXPECT_TRUE (UiHarness::MatchesGolden (*pan, "pan_slider"));
        });
    }

    // Fill: the bar is the value's part of the inner width less the outline; disabled, both
    // colours take the disabled alpha.
    auto fill = ui.Make<HorizontalFillSlider>();
    ui.Show (*fill, { 200, 300, 100, 26 });
    ui.Run ([&] {
        fill->stopTimer();
        fill->SetLabelText ("Gain");
        const int inner = 100 - 2 * unit;
        for (double value : { 0.0, 0.3, 1.0 })
        {
            fill->SetValue (value);
            const int outline = (int) GetDrawingMetrics().outlineThickness;
            // With a unit of 2, the inner width is 96 and a value of 0.3 gives round (28.8) = 29
            // px before the outline is taken off. At 0 the reduced width stops at 0 instead of
            // going negative.
            EXPECT_EQ (fill->GetBarBounds(), juce::Rectangle<int> (unit, unit, juce::roundToInt (value * inner), 26 - 2 * unit).reduced (outline))
                << value;
        }
        // The loop ended at 1.0; the picture and the pixel probes below belong to 0.3.
        fill->SetValue (0.3);
        EXPECT_TRUE (UiHarness::MatchesGolden (*fill, "fill_slider"));
        const auto barPixel = juce::Point<int> (unit + 4, 8);
        EXPECT_TRUE (near (UiHarness::Snapshot (*fill).getPixelAt (barPixel.x, barPixel.y), roles.knobFill));
        fill->setEnabled (false);
        // The fill at the disabled alpha is laid over the button colour at the same alpha, so the
        // expected pixel stays partly transparent, and its alpha is compared too.
        const auto dimmed = roles.button.withAlpha (SchemeMetrics::disabledAlpha)
                                .overlaidWith (roles.knobFill.withAlpha (SchemeMetrics::disabledAlpha));
        EXPECT_TRUE (near (UiHarness::Snapshot (*fill).getPixelAt (barPixel.x, barPixel.y), dimmed));
    });

    // Vertical: the thumb's centre is half a thumb plus (1 - value) of the travel down; the
    // level line runs from the bottom to it, and a minimum above 0 shades the track below it.
    auto vertical = ui.Make<VerticalSlider> ("Level");
    ui.Show (*vertical, { 400, 50, 40, 200 });
    ui.Run ([&] {
        vertical->stopTimer();
        const int h = vertical->GetDrawingBox().getHeight() - 1, t = vertical->GetThumbSize();
        for (double value : { 0.0, 0.7, 1.0 })
        {
            vertical->SetValue (value);
            // With h = 179 and a thumb of 20, the travel is 159: a value of 0.7 gives 1 + 10 + 47
            // = 58, the 47.7 being cut, not rounded. The ends are 11 at value 1 and 170 at value
            // 0.
            EXPECT_EQ (vertical->GetThumbBounds().getCentreY(), 1 + t / 2 + (int) ((1.0 - value) * (h - t))) << value;
        }
        vertical->SetValue (0.7);
        // Just right of the middle and well down the track, between the thumb at 0.7 and the
        // bottom.
        const auto level = UiHarness::Snapshot (*vertical).getPixelAt (20 + 2, 150);
        EXPECT_TRUE (near (level, roles.accent)) << "the level line";
        // Has to come before the minimum is set, which shades this side of the track.
        EXPECT_EQ (UiHarness::Snapshot (*vertical).getPixelAt (20 - 5, 160).getAlpha(), 0) << "no limit, no shade";
        vertical->SetMinimum (0.2);
        EXPECT_TRUE (near (UiHarness::Snapshot (*vertical).getPixelAt (20 - 4, 175), roles.sliderTrack.contrasting (0.7f)))
            << "the shade below the minimum";
        vertical->SetThumbText ("-6");
        // The picture includes the value of 0.7, the minimum of 0.2 and the thumb text left by the
        // lines above, so changing any of them changes what it is compared with.
        EXPECT_TRUE (UiHarness::MatchesGolden (*vertical, "vertical_slider"));
    });
}
