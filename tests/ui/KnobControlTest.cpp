// The knob's drag rules, encoder steps and server traffic, with drags through the window's peer.

#include "tests/ui/UiHarness.h"

#include "server/DataTypes.h"
#include "ui/KnobControl.h"

namespace
{
using Mods = juce::ModifierKeys;

class Knobs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_PAN_LOGARITHMIC, DF_PLUGIN_PARAMETER, DF_FORCE_RIGHT_CLICK });
        ui.Show (*knob, { 50, 50, 60, 60 });
        // The tests poll by calling the timer themselves, so that no poll lands among the calls
        // a drag makes.
        ui.Run ([&] { knob->stopTimer(); });
    }

    /** A press at (30, 30), drags to each y in turn, and the release. */
    void DragThrough (std::initializer_list<int> ys, int mods = 0)
    {
        const Mods down (Mods::leftButtonModifier | mods);
        ui.Advance (1000);   // no double click with the last press
        ui.Press (*knob, { 30, 30 }, down);
        int last = 30;
        for (int y : ys)
            ui.Drag (*knob, { 30, last = y }, down);
        ui.Release (*knob, { 30, last }, down);
        ui.Flush();
    }

    juce::StringArray Writes()
    {
        juce::StringArray writes;
        for (auto& call : ui.TakeCalls())
            if (! call.contains ("FORCE_RIGHT_CLICK"))
                writes.add (call);
        return writes;
    }

    UiHarness ui;
    std::shared_ptr<KnobControl> knob = ui.Make<KnobControl>();
};
}

TEST_F (Knobs, DragStepsFollowTheRangeAltAndCtrl)
{
    struct Case
    {
        const char* name;
        double minimum, maximum, start;
        int pixelsUp, mods;
        double expected;
    };
    const Case cases[] = {
        { "maximum 0.5: 100 px is 1.0", 0.0, 0.5, 0.2, 10, 0, 0.3 },
        { "maximum 2.0: 100 px is 2.0", 0.0, 2.0, 0.2, 10, 0, 0.4 },
        { "down lowers", 0.0, 1.0, 0.5, -20, 0, 0.3 },
        { "Alt is a fifth", 0.0, 1.0, 0.5, 10, Mods::altModifier, 0.52 },
        { "clamped at the maximum", 0.0, 0.5, 0.2, 100, 0, 0.5 },
        { "Ctrl jumps to the reset value", 0.0, 1.0, 0.8, 10, Mods::ctrlModifier, 0.25 },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] {
            knob->SetMinimum (c.minimum);
            knob->SetMaximum (c.maximum);
            knob->SetValueAndReset (0.25);
            knob->SetValue (c.start);
        });
        DragThrough ({ 30 - c.pixelsUp }, c.mods);
        ui.Run ([&] { EXPECT_NEAR (knob->GetValue(), c.expected, 1e-6) << c.name; });
    }
}

TEST_F (Knobs, AServerKnobReadsThenWritesAndSendsNothingUnchanged)
{
    ui.Run ([&] {
        knob->SetTarget (DT_TRACK, DF_PAN_LOGARITHMIC, 2);
        knob->SetServerControlled();
    });
    ui.SetState (DT_TRACK, DF_PAN_LOGARITHMIC, ServerValue::FromDouble (0.5));
    ui.TakeCalls();
    DragThrough ({ 20 });
    EXPECT_EQ (Writes(), juce::StringArray ({ "DT_TRACK DF_PAN_LOGARITHMIC int:2 - -",   // the drag starts at the server's value
                                              "DT_TRACK DF_PAN_LOGARITHMIC int:2 - -",   // read before write
                                              "DT_TRACK DF_PAN_LOGARITHMIC int:2 real:0.60000 -" }));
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
    DragThrough ({ 25, 20, 10 });
    EXPECT_EQ (Writes(), juce::StringArray ({ "DT_TRACK DF_PAN_LOGARITHMIC int:2 - -", "DT_TRACK DF_PAN_LOGARITHMIC int:2 - -",
                                              "DT_TRACK DF_PAN_LOGARITHMIC int:2 real:0.70000 -" }));

    for (int stored : { 1, 0 })
    {
        ui.SetState (DT_TRACK, DF_PAN_LOGARITHMIC, ServerValue::FromInt (stored));
        ui.Run ([&] { knob->timerCallback(); EXPECT_DOUBLE_EQ (knob->GetValue(), (double) stored); });
    }
    ui.Run ([&] { knob->setVisible (false); });
    ui.TakeCalls();
    ui.Run ([&] { knob->timerCallback(); });
    EXPECT_EQ (Writes(), juce::StringArray()) << "a hidden knob does not poll";
}

TEST_F (Knobs, AnEncoderWrapsAndSendsOnlyNonZeroSteps)
{
    ui.Run ([&] {
        knob->SetEndless();
        knob->SetTarget (DT_TRACK, DF_PAN_LOGARITHMIC, 2);
        knob->SetServerControlled();
    });
    ui.TakeCalls();
    // An encoder's drag does not start at the shown value: from 0.5, up 60 px passes 1.0 and wraps.
    DragThrough ({ -30 });
    ui.Run ([&] { EXPECT_DOUBLE_EQ (knob->GetValue(), 0.0); });
    EXPECT_EQ (Writes(), juce::StringArray ({ "DT_TRACK DF_PAN_LOGARITHMIC int:2 real:0.60000 -" })) << "steps, never read";
    ui.Run ([&] { knob->SendValue (0.0); });
    EXPECT_EQ (Writes(), juce::StringArray()) << "a zero step is not sent";
}

TEST_F (Knobs, APluginParameterIgnoresChangesOfAThousandthOrLess)
{
    ui.Run ([&] {
        knob->SetParameterTarget (3);
        knob->SetServerControlled();
    });
    ui.SetState (DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, ServerValue::FromDouble (0.5));
    ui.TakeCalls();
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
    ui.Run ([&] { knob->AddKnobListener (&recorder); knob->AddKnobListener (&recorder); });
    DragThrough ({ 25, 20 });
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
