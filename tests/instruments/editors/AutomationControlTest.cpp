// The automation widget in a real window, on the automators of a real effect: the gestures set
// the automators' own parameters, and the blocks that follow move the target at the rate and
// depth an independent sine fit measures.

#include "tests/instruments/editors/ControlsFixture.h"

#include "app/EngineGlobals.h"
#include "app/WindowScheme.h"
#include "effects/FlangerProcessor.h"
#include "model/SongData.h"
#include "server/Server.h"
#include "views/effects/AutomationControl.h"

#include <cmath>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** A stopped transport at a tempo, as the engine's play head reports it. */
class StoppedHead : public juce::AudioPlayHead
{
public:
    double bpm = 120.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setIsPlaying (false);
        return info;
    }
};

/** How a target moves from block to block: its rate in Hz and, for a sine, its amplitude (the
    RMS about the centre times root 2). */
struct Modulation
{
    double hz = 0.0, amplitude = 0.0;
};

/** Each change of the parameters it listens to, with whether an automator was enabled when the
    value arrived (on the changing thread, as the automator's own Process would see it). */
class EnabledWhenChanged : public ParameterValueObject::SynchronousListener
{
public:
    struct Change
    {
        ParameterValueObject* parameter;
        double value;
        bool enabled;
    };

    EnabledWhenChanged (ParameterAutomator& a, std::initializer_list<ParameterValueObject*> watched)
        : automator (a), parameters (watched)
    {
        for (auto* p : parameters)
            p->AddSynchronousListener (this);
    }
    ~EnabledWhenChanged() override
    {
        for (auto* p : parameters)
            p->RemoveSynchronousListener (this);
        ClearSynchronousListenerReferences();
    }

    void SynchronousValueChanged (ParameterValueObject* p) override
    {
        changes.push_back ({ p, p->GetValueAsDouble(), automator.IsEnabled() });
    }

    ParameterAutomator& automator;
    std::vector<ParameterValueObject*> parameters;
    std::vector<Change> changes;
};

class Automation : public ControlsFixture
{
protected:
    void SetUp() override
    {
        flanger.prepareToPlay (sampleRate, blockSize);
        flanger.setPlayHead (&head);
        ui.Run ([this] {
            feedback = flanger.GetManagedParameter (FlangerProcessor::feedbackIndex);
            delay = flanger.GetManagedParameter (FlangerProcessor::depthIndex);
            feedback->SetNormalisedValueWithNotification (feedback->RemoveSkew (0.5f), ParameterValueObject::notifyAll);
            delay->SetNormalisedValueWithNotification (delay->RemoveSkew (0.5f), ParameterValueObject::notifyAll);
            feedbackAutomator = feedback->GetOrCreateAutomator();
            delayAutomator = delay->GetOrCreateAutomator();
        });
    }

    void TearDown() override
    {
        widget.reset();
        ui.Flush();
    }

    AutomationControl& Open (ParameterAutomator* first, const juce::String& name)
    {
        widget = ui.Make<AutomationControl> (first, name);
        ui.Run ([this] { StopTimers (*widget); });
        ui.Show (*widget, widget->getBounds().withPosition (20, 20));
        ui.Flush();
        return *widget;
    }

    /** The target's positions over the blocks, on this thread (the effect's audio thread). */
    Modulation Measure (ParameterValueObject& target, double centre, int blocks = 400)
    {
        std::vector<double> p;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int k = 0; k < blocks; ++k)
        {
            buffer.clear();
            flanger.processBlock (buffer, midi);
            p.push_back (target.ApplySkew ((float) target.GetNormalisedValue()) - centre);
        }
        // The rate from the first and last upward crossings of the centre, interpolated within
        // their blocks, so that any shape of wave is timed alike.
        double first = -1.0, last = -1.0, power = 0.0;
        int crossings = 0;
        for (size_t k = 1; k < p.size(); ++k)
        {
            power += p[k] * p[k];
            if (p[k - 1] < 0.0 && p[k] >= 0.0)
            {
                const double at = (double) (k - 1) + p[k - 1] / (p[k - 1] - p[k]);
                if (first < 0.0)
                    first = at;
                last = at;
                ++crossings;
            }
        }
        Modulation m;
        if (crossings > 1)
            m.hz = (crossings - 1) / (last - first) * GetEngineSampleRate() / blockSize;
        m.amplitude = std::sqrt (2.0 * power / (double) (p.size() - 1));
        return m;
    }

    static double Position (ParameterValueObject& p) { return p.ApplySkew ((float) p.GetNormalisedValue()); }

    /** Sets the song's tempo where the engine reads it: the song, then one engine block. */
    void SetTempo (double bpm)
    {
        if (song == nullptr)
        {
            song = ui.GetServer().AddSong ("Song");
            ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
        }
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            song->SetBpm (bpm);
        }
        ui.GetServer().RunBlocks (1);
        head.bpm = bpm;
        ASSERT_EQ (GetTempo(), bpm);
    }

    FlangerProcessor flanger;
    StoppedHead head;
    SongData* song = nullptr;
    ParameterValueObject* feedback = nullptr;
    ParameterValueObject* delay = nullptr;
    ParameterAutomator* feedbackAutomator = nullptr;
    ParameterAutomator* delayAutomator = nullptr;
    std::shared_ptr<AutomationControl> widget;
};
} // namespace

// A new widget enables its first target, which does not move while Depth is 0, and lays out its
// controls from the metrics: chooser, target list and Sync in a 98 x 40 column, the graph 15 px
// right at y 3, 5.25 rows wide and 4 rows less 6 high, the knobs 15 px right of it, each as tall
// again as its name (19) so that its dial is drawn whole above the name.
TEST_F (Automation, ANewWidgetEnablesItsFirstTargetAndLaysOutFromTheMetrics)
{
    auto& view = Open (feedbackAutomator, "");
    EXPECT_TRUE (feedbackAutomator->IsEnabled());
    EXPECT_FALSE (delayAutomator->IsEnabled());
    const double before = feedback->GetValueAsDouble();
    Measure (*feedback, 0.5, 50);
    EXPECT_EQ (feedback->GetValueAsDouble(), before) << "Depth 0 leaves the target where it was";

    ui.Run ([&] {
        EXPECT_EQ (view.GetSelectedParameter(), feedback);
        EXPECT_EQ (view.GetTargetList().getItemText (0), feedback->GetDisplayName());
        EXPECT_EQ (view.getTooltip(), "Automation Control - Automate this parameter");
        const struct
        {
            juce::Component* control;
            juce::Rectangle<int> bounds;
        } rows[] = {
            { &view.GetWaveformChooser(), { 0, 0, 98, 40 } },
            { &view.GetTargetList(), { 0, 40, 98, 40 } },
            { &view.GetSyncButton(), { 0, 80, 98, 40 } },
            { &view.GetGraph(), { 113, 3, 210, 154 } },
            { &view.GetRateKnob(), { 338, 0, 40, 59 } },
            { &view.GetDepthKnob(), { 338, 60, 40, 59 } },
        };
        for (auto& row : rows)
            EXPECT_EQ (row.control->getBounds(), row.bounds) << row.control->getName();
        EXPECT_EQ (view.getWidth(), 378);
        EXPECT_EQ (view.getHeight(), 172);
        ExpectEverythingFits (view);
        // A dial of 36 px, the knob's width less 2 on each side: its body fills its centre.
        const auto body = WindowScheme::GetInstance()->GetPalette().GetRoles().knobBody;
        for (auto* knob : { &view.GetRateKnob(), &view.GetDepthKnob() })
            EXPECT_EQ (Pixel (*knob, 20, 18), body) << knob->getName();
        // A widget given less room takes a narrower graph and stays within it.
        EXPECT_EQ (AutomationControl::GraphWidthWithin (339), 339 - 98 - 15 - 15 - 40);
        view.SetControlWidth (AutomationControl::GraphWidthWithin (339));
        EXPECT_EQ (view.getWidth(), 339);
        ExpectEverythingFits (view);
        view.SetControlWidth ((int) (5.25 * 40));
        EXPECT_EQ (view.GetRateKnob().GetParameter(), feedbackAutomator->GetSpeedParameter());
        EXPECT_EQ (view.GetDepthKnob().GetParameter(), feedbackAutomator->GetDepthParameter());

        // A null automator adds nothing; a disabled one is listed and not selected.
        view.AddParameter (nullptr, "None");
        view.AddParameter (delayAutomator, "");
        EXPECT_EQ (view.GetNumTargets(), 2);
        EXPECT_EQ (view.GetTargetList().getNumItems(), 2);
        EXPECT_EQ (view.GetTargetList().getItemText (1), delay->GetDisplayName());
        EXPECT_EQ (view.GetSelectedIndex(), 0);
    });
}

// One row per gesture: the value it gives the automator's parameter, and the rate and depth at
// which the blocks then move the target (1 Hz and Depth 0 at first).
TEST_F (Automation, DragsSetTheRateAndDepthThatTheBlocksFollow)
{
    auto& view = Open (feedbackAutomator, "Feedback");
    auto* speed = feedbackAutomator->GetSpeedParameter();
    auto* depth = feedbackAutomator->GetDepthParameter();
    enum class Gesture { depthKnob, rateKnob, graph };
    const struct
    {
        const char* name;
        Gesture gesture;
        int dy;                 // knobs: pixels dragged (up is negative)
        float gx, gy;           // graph: the click as fractions of its size
    } rows[] = {
        { "Depth up 100 px", Gesture::depthKnob, -100, 0, 0 },
        { "Rate up 40 px", Gesture::rateKnob, -40, 0, 0 },
        { "Depth down 40 px", Gesture::depthKnob, 40, 0, 0 },
        { "graph at a quarter across, a quarter down", Gesture::graph, 0, 0.25f, 0.25f },
    };
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        double speedPosition = Position (*speed), depthPosition = Position (*depth);
        switch (row.gesture)
        {
            case Gesture::depthKnob:
                DragVertically (view.GetDepthKnob(), row.dy);
                depthPosition -= row.dy / CustomKnob::rotaryDragPixels;
                break;
            case Gesture::rateKnob:
                DragVertically (view.GetRateKnob(), row.dy);
                speedPosition -= row.dy / CustomKnob::rotaryDragPixels;
                break;
            case Gesture::graph:
            {
                auto& graph = view.GetGraph();
                const juce::Point<int> at { (int) (row.gx * graph.getWidth()), (int) (row.gy * graph.getHeight()) };
                ui.Click (graph, at);
                Deliver();
                speedPosition = (double) at.x / graph.getWidth();
                depthPosition = 1.0 - (double) at.y / graph.getHeight();
                break;
            }
        }
        EXPECT_NEAR (Position (*speed), speedPosition, 0.01);
        EXPECT_NEAR (Position (*depth), depthPosition, 0.01);

        const double hz = speed->GetValueAsDouble(), percent = depth->GetValueAsDouble();
        const auto measured = Measure (*feedback, feedbackAutomator->GetCentre());
        EXPECT_NEAR (measured.hz, hz, 0.01 * hz) << "Speed " << hz;
        EXPECT_NEAR (measured.amplitude, 0.5 * percent / 100.0, 0.005) << "Depth " << percent;
    }
}

// Sync on: the rate becomes measures per cycle at the song's tempo, limited to 1/64..1, so the
// heard rate stays and then follows the tempo; off: back to Hz in 0.1..30.
TEST_F (Automation, SyncTurnsTheRateIntoMeasuresThatFollowTheTempo)
{
    SetTempo (120.0);
    auto& view = Open (feedbackAutomator, "Feedback");
    auto* speed = feedbackAutomator->GetSpeedParameter();
    ui.Run ([&] {
        feedbackAutomator->SetDepth (60.0f);
        feedbackAutomator->SetSpeed (2.0f);
    });
    Deliver();

    ui.Click (view.GetSyncButton(), { 10, 10 });
    Deliver();
    EXPECT_EQ (speed->GetUnits(), "meas");
    EXPECT_EQ (speed->GetQIndex(), 3);
    EXPECT_NEAR (speed->GetValueAsDouble(), 0.25, 1e-6) << "2 Hz at 120 bpm in 4/4: a quarter measure";
    EXPECT_NEAR (speed->GetMinimum(), 1.0 / 64.0, 1e-6);
    EXPECT_NEAR (speed->GetMaximum(), 1.0, 1e-6);
    EXPECT_NEAR (Measure (*feedback, feedbackAutomator->GetCentre()).hz, 2.0, 0.02);

    SetTempo (90.0);
    EXPECT_NEAR (Measure (*feedback, feedbackAutomator->GetCentre()).hz, 1.5, 0.015) << "a quarter measure at 90 bpm";

    ui.Click (view.GetSyncButton(), { 10, 10 });
    Deliver();
    EXPECT_EQ (speed->GetUnits(), "Hz");
    EXPECT_EQ (speed->GetQIndex(), 0);
    EXPECT_NEAR (speed->GetValueAsDouble(), 1.5, 1e-4);
    EXPECT_NEAR (speed->GetMinimum(), 0.1, 1e-6);
    EXPECT_NEAR (speed->GetMaximum(), 30.0, 1e-6);
    EXPECT_NEAR (Measure (*feedback, feedbackAutomator->GetCentre()).hz, 1.5, 0.015);

    // A slow rate is limited to a whole measure.
    ui.Run ([&] { feedbackAutomator->SetSpeed (0.2f); });
    ui.Click (view.GetSyncButton(), { 10, 10 });
    Deliver();
    EXPECT_NEAR (speed->GetValueAsDouble(), 1.0, 1e-6);
}

// A new target takes the whole setting (shape, rate, depth, units) and the old one returns to its
// centre; the graph is a new one on the new generator and the knobs are on its parameters.
TEST_F (Automation, ChoosingAnotherTargetMovesTheWholeSetting)
{
    SetTempo (120.0);
    auto& view = Open (feedbackAutomator, "Feedback");
    ui.Run ([&] {
        view.AddParameter (delayAutomator, "Delay");
        view.GetWaveformChooser().modalStateFinished (AutomationControl::triangleWave + 1);
        feedbackAutomator->SetDepth (40.0f);
        feedbackAutomator->SetSpeed (4.0f);
    });
    Deliver();
    ui.Click (view.GetSyncButton(), { 10, 10 });
    Deliver();
    Measure (*feedback, 0.5, 7);
    const float oldCentre = feedbackAutomator->GetCentre();
    ASSERT_GT (std::abs (Position (*feedback) - oldCentre), 0.01) << "the old target is off its centre";
    const auto* oldGraph = &view.GetGraph();
    const double speedValue = feedbackAutomator->GetSpeedParameter()->GetValueAsDouble();

    ui.Run ([&] { view.GetTargetList().setSelectedItemIndex (1, juce::sendNotificationSync); });
    Deliver();

    EXPECT_FALSE (feedbackAutomator->IsEnabled());
    EXPECT_NEAR (Position (*feedback), oldCentre, 1e-5);
    EXPECT_TRUE (delayAutomator->IsEnabled());
    auto& generator = delayAutomator->GetWaveGenerator();
    EXPECT_EQ (generator.GetWaveType(), AutomationControl::triangleWave);
    EXPECT_TRUE (generator.GetCornerMode());
    EXPECT_EQ (delayAutomator->GetDepthParameter()->GetValueAsDouble(), 40.0);
    EXPECT_EQ (delayAutomator->GetSpeedParameter()->GetUnits(), "meas");
    EXPECT_EQ (delayAutomator->GetSpeedParameter()->GetQIndex(), 3);
    EXPECT_NEAR (delayAutomator->GetSpeedParameter()->GetValueAsDouble(), speedValue, 1e-9);
    ui.Run ([&] {
        EXPECT_EQ (view.GetSelectedIndex(), 1);
        EXPECT_EQ (view.GetSelectedParameter(), delay);
        EXPECT_NE (&view.GetGraph(), oldGraph);
        EXPECT_EQ (&view.GetGraph().GetGenerator(), &generator);
        EXPECT_EQ (view.GetGraph().GetHorizontalParameter(), delayAutomator->GetSpeedParameter());
        EXPECT_EQ (view.GetGraph().GetVerticalParameter(), delayAutomator->GetDepthParameter());
        EXPECT_EQ (view.GetRateKnob().GetParameter(), delayAutomator->GetSpeedParameter());
        EXPECT_EQ (view.GetDepthKnob().GetParameter(), delayAutomator->GetDepthParameter());
        EXPECT_TRUE (view.GetSyncButton().getToggleState());
        EXPECT_EQ (view.GetWaveformChooser().GetSelectedItemIndex(), AutomationControl::triangleWave);
    });
    // The new target moves at the old one's rate: a sixteenth measure at 120 bpm, 4 Hz (timed on
    // a sine, whose cycle is the rate's), 40 % deep.
    ui.Run ([&] { view.GetWaveformChooser().modalStateFinished (1); });
    Deliver();
    const auto measured = Measure (*delay, delayAutomator->GetCentre());
    EXPECT_NEAR (measured.hz, 4.0, 0.04);
    EXPECT_NEAR (measured.amplitude, 0.2, 0.004);
    const double oldPosition = Position (*feedback);
    EXPECT_EQ (Position (*feedback), oldPosition) << "the old target stays still";
}

// A new target is enabled only once it holds the old one's whole setting: its Depth, Speed and
// units all arrive while it is still disabled, so no block runs it with a setting of its own.
TEST_F (Automation, ANewTargetIsEnabledOnlyOnceItHoldsTheWholeSetting)
{
    SetTempo (120.0);
    auto& view = Open (feedbackAutomator, "Feedback");
    ui.Run ([&] {
        view.AddParameter (delayAutomator, "Delay");
        feedbackAutomator->SetDepth (40.0f);
        feedbackAutomator->SetSpeed (4.0f);
    });
    Deliver();
    ui.Click (view.GetSyncButton(), { 10, 10 });
    Deliver();
    auto* depth = delayAutomator->GetDepthParameter();
    auto* speed = delayAutomator->GetSpeedParameter();
    const double loadedSpeed = feedbackAutomator->GetSpeedParameter()->GetValueAsDouble();
    ASSERT_NE (depth->GetValueAsDouble(), 40.0);

    EnabledWhenChanged watch (*delayAutomator, { depth, speed });
    ui.Run ([&] { view.GetTargetList().setSelectedItemIndex (1, juce::sendNotificationSync); });
    Deliver();

    const auto arrived = [&] (ParameterValueObject* p, double value) {
        return std::find_if (watch.changes.begin(), watch.changes.end(), [&] (auto& c) {
                   return c.parameter == p && std::abs (c.value - value) < 1e-9;
               }) != watch.changes.end();
    };
    EXPECT_TRUE (arrived (depth, 40.0));
    EXPECT_TRUE (arrived (speed, loadedSpeed));
    for (auto& change : watch.changes)
        EXPECT_FALSE (change.enabled) << (change.parameter == depth ? "Depth " : "Speed ") << change.value;
    EXPECT_TRUE (delayAutomator->IsEnabled());
    EXPECT_EQ (speed->GetUnits(), "meas");
}

// The chooser's pick sets the shape; only the triangle (3) turns on the corner mode.
TEST_F (Automation, TheWaveformChooserSetsTheShape)
{
    auto& view = Open (feedbackAutomator, "");
    for (int type : { 3, 1, 4, 0, 3, 2 })
    {
        ui.Run ([&] { view.GetWaveformChooser().modalStateFinished (type + 1); });
        Deliver();
        EXPECT_EQ (feedbackAutomator->GetWaveGenerator().GetWaveType(), type);
        EXPECT_EQ (feedbackAutomator->GetWaveGenerator().GetCornerMode(), type == 3) << type;
    }
}

// A change message moves the widget only from an enabled automator of its list, as after a song
// load; the state it saved with the effect comes back whole and brings its target to the front.
TEST_F (Automation, SavedStateComesBackAndAnEnabledTargetComesToTheFront)
{
    SetTempo (120.0);
    auto& view = Open (feedbackAutomator, "Feedback");
    ParameterAutomator* stranger = nullptr;
    FlangerProcessor other;
    ui.Run ([&] {
        view.AddParameter (delayAutomator, "Delay");
        stranger = other.GetManagedParameter (FlangerProcessor::feedbackIndex)->GetOrCreateAutomator();
        stranger->SetEnabled (true);
        stranger->sendChangeMessage();
        delayAutomator->sendChangeMessage();
    });
    Deliver();
    ui.Run ([&] { EXPECT_EQ (view.GetSelectedIndex(), 0) << "a stranger and a disabled automator change nothing"; });

    ui.Run ([&] {
        view.GetWaveformChooser().modalStateFinished (5);
        feedbackAutomator->SetDepth (70.0f);
    });
    Deliver();
    ui.Click (view.GetSyncButton(), { 10, 10 });
    Deliver();
    juce::ValueTree saved ("saved");
    ui.Run ([&] { flanger.AddStateToValueTree (saved); });

    // The saved effect loaded into another: its Feedback automator is back, enabled.
    FlangerProcessor loaded;
    std::shared_ptr<AutomationControl> reopened;
    ui.Run ([&] { loaded.LoadStateFromValueTree (saved); });
    Deliver();
    auto* loadedFeedback = loaded.GetManagedParameter (FlangerProcessor::feedbackIndex)->GetAutomator();
    ASSERT_NE (loadedFeedback, nullptr);
    EXPECT_TRUE (loadedFeedback->IsEnabled());
    EXPECT_EQ (loadedFeedback->GetDepthParameter()->GetValueAsDouble(), 70.0);
    EXPECT_EQ (loadedFeedback->GetSpeedParameter()->GetUnits(), "meas");
    EXPECT_EQ (loadedFeedback->GetWaveGenerator().GetWaveType(), 4);
    ParameterAutomator* loadedDelay = nullptr;
    ui.Run ([&] { loadedDelay = loaded.GetManagedParameter (FlangerProcessor::depthIndex)->GetOrCreateAutomator(); });
    reopened = ui.Make<AutomationControl> (loadedDelay, "Delay");
    ui.Run ([&] {
        reopened->AddParameter (loadedFeedback, "Feedback");
        EXPECT_EQ (reopened->GetSelectedIndex(), 1);
        EXPECT_FALSE (loadedDelay->IsEnabled());
        EXPECT_TRUE (reopened->GetSyncButton().getToggleState());
    });

    // Loading a state in which the other target is enabled brings that one to the front.
    juce::ValueTree state ("state");
    ui.Run ([&] {
        feedbackAutomator->SaveState (state);
        delayAutomator->LoadState (state);
    });
    Deliver();
    ui.Run ([&] {
        EXPECT_EQ (view.GetSelectedIndex(), 1);
        EXPECT_EQ (view.GetTargetList().getSelectedItemIndex(), 1);
    });
    EXPECT_FALSE (feedbackAutomator->IsEnabled());
    EXPECT_TRUE (delayAutomator->IsEnabled());
    reopened.reset();
}

// The graph after a fixed count of blocks: a sine at Depth 50 % across the middle, the handle at
// (Speed, Depth); a press anywhere sets both through their skews.
TEST_F (Automation, TheGraphDrawsTheHistoryAndItsHandle)
{
    auto& view = Open (feedbackAutomator, "Feedback");
    ui.Run ([&] {
        feedbackAutomator->SetDepth (50.0f);
        feedbackAutomator->SetSpeed (5.0f);
    });
    Deliver();
    Measure (*feedback, 0.5, 120);
    auto& graph = view.GetGraph();
    ui.Run ([&] {
        const auto handle = graph.GetHandleCentre();
        EXPECT_NEAR (handle.x, 210.0 * Position (*feedbackAutomator->GetSpeedParameter()), 1e-3);
        EXPECT_NEAR (handle.y, 154.0 * 0.5, 1e-3);
        EXPECT_EQ (Pixel (graph, juce::roundToInt (handle.x), juce::roundToInt (handle.y)),
                   WindowScheme::GetInstance()->GetPalette().GetRoles().yellow);
        Settle (view);
        EXPECT_TRUE (Golden (view, "automation_control"));
    });
}
