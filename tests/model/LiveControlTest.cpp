/*
 * Checks live controls and the list that holds them: how a control's X and Y values reach property
 * targets, the MIDI output and the notification stream, and how values come back to the controls.
 * The LiveControlList tests work on bare objects, while the LiveControlServer tests use a fixture
 * whose harness supplies the message thread, the MIDI backend and the notifications. What a
 * control sends is seen at two ends: a RecordingTarget stores each property write, and Sent prints
 * the MIDI messages from a given position. Both records only grow during a test, so later checks
 * read the last entry or start from a remembered count.
 */
#include "ModelTestHelpers.h"

#include "app/EngineGlobals.h"
#include "model/LiveControlListData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ControlInputManager.h"

using namespace ModelTest;

namespace
{
/** A target that writes down the property values it is given; a list like every real target,
    so its parent's selection is the index -1 stands for. */
class RecordingTarget : public ChildListData
{
public:
    // Nothing is applied to the list itself, so a test reads back exactly what the control passed
    // on, unaltered by a target's own limits.
    void SetProperty (int function, int index, const ServerValue& value) override
    {
        lastFunction = function;
        lastIndex = index;
        values.push_back (value.GetDouble());
    }

    // The index starts at -2 because -1 already has a meaning as an index; a target that was never
    // written to can so be told from one that was given -1.
    int lastFunction = 0, lastIndex = -2;
    std::vector<double> values;
};

using TargetPtr = juce::ReferenceCountedObjectPtr<RecordingTarget>;

// Prints the raw bytes of each message from position from onwards, which keeps the status byte
// whole: 178 is a controller message (176) on zero-based channel 2. Three bytes are read from each
// message, so it is meant for controllers and notes. A position at or past the end gives an empty
// string.
juce::String Sent (const juce::Array<juce::MidiMessage>& messages, int from)
{
    juce::StringArray words;
    for (int i = from; i < messages.size(); ++i)
    {
        const auto& message = messages.getReference (i);
        const auto* bytes = message.getRawData();
        words.add (juce::String (bytes[0]) + " " + juce::String (bytes[1]) + " " + juce::String (bytes[2]));
    }
    return words.joinIntoString (", ");
}
} // namespace

//==================================================================================================
TEST (LiveControlList, SelectionColourRemovalAndCopies)
{
    LiveControlListData::Ptr list = new LiveControlListData();
    LiveControlData::Ptr a = new LiveControlData(), b = new LiveControlData(), c = new LiveControlData();
    b->SetColour (juce::Colours::red);
    for (auto* control : { a.get(), b.get(), c.get() })
        list->AddControl (control);
    // Clears whatever adding the controls may have selected, so the selection below is only what
    // the test chooses.
    list->DeselectAll();

    list->SetSelectedChild (1);
    EXPECT_TRUE (b->IsSelected());
    EXPECT_EQ (list->GetDefaultColour(), juce::Colours::red) << "a newly chosen control's colour becomes the default";
    // Choosing c does not deselect b. Both therefore take the green that follows, while a, which
    // was not chosen, keeps its own colour.
    list->SetSelectedChild (2);
    list->SetColour (juce::Colours::green);
    EXPECT_EQ (b->GetColour(), juce::Colours::green);
    EXPECT_EQ (c->GetColour(), juce::Colours::green);
    EXPECT_NE (a->GetColour(), juce::Colours::green);
    EXPECT_EQ (list->GetDefaultColour(), juce::Colours::green);

    c->SetMidiByteOne (42);
    LiveControlListData::Ptr copy = new LiveControlListData();
    // Set before the copy is made, so that the last check on the copy can show that CopyFrom left
    // the flag alone.
    copy->SetSendOscillatorsOut (false);
    copy->CopyFrom (list.get());
    ASSERT_EQ (copy->GetCount(), 3);
    EXPECT_EQ (copy->GetSelectedChildIndex(), 2);
    // The copied control is a new object with the same settings, and its origin uid leads back to
    // the control it was made from.
    EXPECT_NE (copy->GetControl (2), c.get());
    EXPECT_EQ (copy->GetControl (2)->GetMidiByteOne(), 42);
    EXPECT_EQ (copy->GetControl (2)->GetOriginUid(), c->GetUid());
    EXPECT_FALSE (copy->GetControl (0)->IsSelected());
    EXPECT_FALSE (copy->GetSendOscillatorsOut()) << "the flag is not copied";

    list->SetSelectedChild (0); // a current but not selected; b and c selected
    // Being current and being selected are separate states. Choosing index 0 also selected a, so
    // the flag is cleared by hand to keep a out of the removal.
    a->SetSelected (false);
    list->RemoveSelectedControls();
    ASSERT_EQ (list->GetCount(), 1);
    EXPECT_EQ (list->GetControl (0), a.get());
    EXPECT_EQ (list->GetSelectedChildIndex(), 0) << "the current control stays current when others go";
    // Now the current control itself goes, and as nothing is left the current index falls back to
    // -1.
    a->SetSelected (true);
    list->RemoveSelectedControls();
    EXPECT_EQ (list->GetCount(), 0);
    EXPECT_EQ (list->GetSelectedChildIndex(), -1);
}

TEST (LiveControlList, ValuesFollowTargetsAndTargetsLeave)
{
    LiveControlListData::Ptr list = new LiveControlListData();
    // These pointers hold a reference of their own, so the targets stay alive after the controls
    // drop their links, and the plain references below remain valid.
    TargetPtr targetHeld = new RecordingTarget(), otherHeld = new RecordingTarget();
    auto& target = *targetHeld;
    auto& other = *otherHeld;
    LiveControlData::Ptr wrongFunction = new LiveControlData(), linked = new LiveControlData(), second = new LiveControlData();
    // Shares target and index with the next control and differs only in the function, which shows
    // that the function is part of the address.
    wrongFunction->SetTargetX (&target, DT_RACK, DF_SOLO, -1);
    linked->SetTargetX (&target, DT_RACK, DF_POST_GAIN, -1);
    // Has the same X address as linked but comes later in the list, so it must not move when the
    // first match is served.
    second->SetTargetX (&target, DT_RACK, DF_POST_GAIN, -1);
    second->SetTargetY (&other, DT_RACK, DF_MUTE, -1);
    for (auto* control : { wrongFunction.get(), linked.get(), second.get() })
        list->AddControl (control);

    list->SetValueForTarget (&target, DT_RACK, DF_POST_GAIN, -1, 0.4);
    EXPECT_FLOAT_EQ (linked->GetValueX(), 0.4f) << "the first control linked to the address follows";
    EXPECT_FLOAT_EQ (second->GetValueX(), 0.0f);
    EXPECT_FLOAT_EQ (wrongFunction->GetValueX(), 0.0f);
    EXPECT_TRUE (target.values.empty()) << "following sends nothing back";
    // Index 3 is not the -1 the controls were linked with, and a null target matches no control,
    // so linked stays at 0.4.
    list->SetValueForTarget (&target, DT_RACK, DF_POST_GAIN, 3, 0.9);
    list->SetValueForTarget (nullptr, DT_RACK, DF_POST_GAIN, -1, 0.9);
    EXPECT_FLOAT_EQ (linked->GetValueX(), 0.4f);

    list->RemoveTargetsTo (&other);
    EXPECT_EQ (second->GetTargetY(), nullptr);
    EXPECT_EQ (second->GetTargetX(), &target) << "only the axis that pointed at it";
    list->RemoveTargetsTo (&target);
    EXPECT_EQ (second->GetTargetX(), nullptr);
    EXPECT_EQ (second->GetParameterX(), -1);
    EXPECT_EQ (linked->GetTargetX(), nullptr);
}

//==================================================================================================
class LiveControlServer : public ::testing::Test
{
protected:
    // Controls hear notifications, so like views they are made and released on the message
    // thread, never while it may be delivering to them.
    void TearDown() override
    {
        harness.RunOnMessageThread ([this] { controls.clear(); });
    }

    // The returned pointer is owned by controls and stays good until TearDown; a growing vector
    // moves its smart pointers, not the controls they point to. The lambda has to be finished when
    // RunOnMessageThread returns, because back() is read straight after it.
    LiveControlData* Make()
    {
        harness.RunOnMessageThread ([this] { controls.push_back (new LiveControlData()); });
        return controls.back().get();
    }

    /** What reached the MIDI output; the notes wait in the manager until a block drains them,
        so this drains them as a block would. */
    juce::Array<juce::MidiMessage> Midi() const
    {
        harness.GetServer().GetControlInputManager()->DrainNotes();
        return harness.GetMidiBackend().GetSent();
    }

    // Declared before controls, so it is built first and destroyed last, and a control never
    // outlives it through the vector.
    ServerHarness harness;
    std::vector<LiveControlData::Ptr> controls;
};

TEST_F (LiveControlServer, ControllerValuesGoOutOnceAndInverted)
{
    auto* c = Make();
    c->SetMidiByteOne (7);
    c->SetChannel (2);
    c->SetValueX (0.5f, true);
    c->SetValueX (0.5f, true);
    // SetChannel counts from 0, so channel 2 gives status 176 + 2 = 178. The value is 127 * 0.5 =
    // 63.5, rounded to 64. The second, equal SetValueX adds no message.
    EXPECT_EQ (Sent (Midi(), 0), "178 7 64") << "controller 7 value 64 on channel 3, once";
    EXPECT_EQ (c->GetMidiByteTwo(), 64);

    auto* inverted = Make();
    inverted->SetMidiByteOne (7);
    inverted->SetInvert (true);
    inverted->SetValueX (0.5f, true);
    // The 63 is 127 minus the rounded 64. Inverting 0.5 first would give 0.5 again and so another
    // 64.
    EXPECT_EQ (Sent (Midi(), 1), "176 7 63");

    // This control never gets a first MIDI byte, so it stays at 0; the count of 2 below is one
    // message from each of the two controls before it.
    auto* silent = Make();
    silent->SetValueX (0.9f, true);
    silent->SendValueX (0.3f, false);
    EXPECT_EQ (Midi().size(), 2) << "controller 0 sends nothing, nor a send without MIDI";
}

TEST_F (LiveControlServer, NoteButtonsAndCrossfades)
{
    auto* button = Make();
    button->SetControlType (LiveControlData::noteButtonControl);
    button->SetMidiByteOne (60);
    button->SetMidiByteTwo (100);
    button->SetChannel (1);
    button->SetValueX (1.0f, true);
    button->SetValueX (0.5f, true);
    // Status 145 is a note-on on zero-based channel 1. The velocity comes from the second MIDI
    // byte, not from X: 1.0 presses the note with 100, and 0.5 already releases it, as a note-on
    // with velocity 0 counts as a note-off.
    EXPECT_EQ (Sent (Midi(), 0), "145 60 100, 145 60 0");

    TargetPtr xHeld = new RecordingTarget(), yHeld = new RecordingTarget();
    auto& xTarget = *xHeld;
    auto& yTarget = *yHeld;
    auto* fader = Make();
    fader->SetControlType (LiveControlData::crossfadeControl);
    fader->SetTargetX (&xTarget, DT_RACK, DF_POST_GAIN, 1);
    fader->SetTargetY (&yTarget, DT_RACK, DF_POST_GAIN, 2);
    fader->SetMidiByteOne (10);
    fader->SetMidiByteOneY (11);

    struct Case { float x, wantX, wantY; const char* midi; };
    // The wanted pairs follow min (1, 2 * (1 - x)) for X and min (1, 2 * x) for Y: at 0.75, X gets
    // 2 * 0.25 = 0.5 and Y stays full. The order of the cases matters, as only a changed MIDI
    // value is sent; the second case changes both sides and so gives two messages.
    const Case cases[] = {
        { 0.75f, 0.5f, 1.0f, "176 10 64" }, // Y's 127 is already its last value
        { 0.25f, 1.0f, 0.5f, "176 10 127, 176 11 64" },
    };
    for (const auto& k : cases)
    {
        // The notes of the button are already in the record, so only what this step adds is
        // compared.
        const int before = Midi().size();
        fader->SetValueX (k.x, true);
        EXPECT_FLOAT_EQ ((float) xTarget.values.back(), k.wantX) << k.x;
        EXPECT_FLOAT_EQ ((float) yTarget.values.back(), k.wantY) << k.x;
        EXPECT_EQ (Sent (Midi(), before), k.midi) << k.x;
    }
    // An explicit index reaches the target as it was given, unlike -1, which stands for a
    // selection.
    EXPECT_EQ (xTarget.lastIndex, 1);
    EXPECT_EQ (yTarget.lastIndex, 2);
}

TEST_F (LiveControlServer, TargetsGetValuesOncePerChangeWithTheSelectedIndex)
{
    ChildListData::Ptr parent = new ChildListData();
    TargetPtr held = new RecordingTarget();
    auto* target = held.get();
    parent->AppendChild (target); // the parent's selection names the parameter -1 stands for
    parent->SetSelectedChild (0);

    auto* c = Make();
    c->SetTargetX (target, DT_TRACK, DF_POST_GAIN, -1);
    c->SetValueX (0.3f, true);
    c->SetValueX (0.3f, true);
    // A fatal check, because values[0] is read next.
    ASSERT_EQ (target->values.size(), 1u);
    EXPECT_FLOAT_EQ ((float) target->values[0], 0.3f);
    EXPECT_EQ (target->lastFunction, (int) DF_POST_GAIN);
    // The link was made with index -1, but the target is told 0, the index selected in its parent.
    EXPECT_EQ (target->lastIndex, 0);

    c->SetInvert (true);
    c->SetValueX (0.2f, true);
    EXPECT_FLOAT_EQ ((float) target->values.back(), 0.8f) << "an inverted control sends 1 - x";

    c->SetLowRangeX (0.6f);
    // The high end is lifted from 0.1 to the low end's 0.6, which shrinks the range to one point;
    // that is why 0.95 ends up as 0.6 below.
    c->SetHighRangeX (0.1f);
    EXPECT_FLOAT_EQ (c->GetHighRangeX(), 0.6f) << "the high end never falls below the low end";
    c->SetValueX (0.95f, false);
    EXPECT_FLOAT_EQ (c->GetValueX(), 0.6f) << "X is kept in its range";
}

TEST_F (LiveControlServer, NotificationsMoveControlsAndControlsNotify)
{
    TargetPtr held = new RecordingTarget();
    auto& target = *held;
    auto* c = Make();
    c->SetTargetX (&target, DT_RACK, DF_POST_GAIN, -1);
    c->SetTargetY (&target, DT_RACK, DF_PAN, 4);
    // Drops what setting up the control has sent, so the texts taken later belong to the steps
    // under test.
    harness.TakeNotifications();

    // Notifications name their target by uid and not by pointer, so the uid is what has to match a
    // control's link.
    const auto uid = ServerValue::FromString (target.GetUidString());
    NotifyGui (DT_RACK, DF_POST_GAIN, uid, ServerValue::FromDouble (0.7), ServerValue::FromInt (-1));
    NotifyGui (DT_RACK, DF_PAN, uid, ServerValue::FromDouble (0.4), ServerValue::FromInt (4));
    NotifyGui (DT_RACK, DF_PAN, uid, ServerValue::FromDouble (0.9), ServerValue::FromInt (3)); // another index
    // The controls have heard all three notifications by the time this returns, so their values
    // can be checked at once. The third one names index 3 while Y is linked to index 4, so its 0.9
    // changes nothing.
    auto texts = harness.TakeNotifications();
    EXPECT_FLOAT_EQ (c->GetValueX(), 0.7f);
    EXPECT_FLOAT_EQ (c->GetValueY(), 0.4f);
    ASSERT_EQ (target.values.size(), 1u) << "Y follows and sends on; X only follows";
    EXPECT_FLOAT_EQ ((float) target.values[0], 0.4f);
    EXPECT_TRUE (texts.joinIntoString ("|").contains ("DT_LIVE_CONTROL DF_VALUE_X")) << texts.joinIntoString ("|");
    EXPECT_TRUE (texts.joinIntoString ("|").contains ("DT_LIVE_CONTROL DF_VALUE_Y"));

    c->SetInvert (true); // its own notification flips X once it is delivered
    harness.TakeNotifications();
    // The 0.7 from before has become 1 - 0.7 = 0.3, compared with a small tolerance because of
    // float rounding.
    EXPECT_NEAR (c->GetValueX(), 0.3f, 1e-6);
    c->SetInvert (true);
    harness.TakeNotifications();
    EXPECT_NEAR (c->GetValueX(), 0.3f, 1e-6) << "no change, no notification";

    LiveControlData::SetGridSize (8, 6);
    c->SetWidth (3);
    c->SetHeight (2);
    struct Case { int x, y, wantX, wantY; };
    // The whole control must fit on the grid, so the largest position is 8 - 3 = 5 across and 6 -
    // 2 = 4 down. That turns 7, 5 into 5, 4, and negative positions become 0. Each case moves the
    // control from where the last one left it, which gives exactly one notification carrying both
    // coordinates.
    for (const auto& k : { Case { 7, 5, 5, 4 }, Case { -3, -1, 0, 0 }, Case { 2, 1, 2, 1 } })
    {
        c->SetGridPosition (k.x, k.y);
        EXPECT_EQ (c->GetX(), k.wantX);
        EXPECT_EQ (c->GetY(), k.wantY);
        texts = harness.TakeNotifications();
        ASSERT_EQ (texts.size(), 1);
        EXPECT_TRUE (texts[0].startsWith ("DT_LIVE_CONTROL DF_POSITION_XY int:" + juce::String (k.wantX) + " int:" + juce::String (k.wantY)))
            << texts[0];
    }
    // The grid size is static and so shared by all controls; the 8 by 6 grid must not remain for
    // later tests.
    LiveControlData::SetGridSize (0, 0);

    c->ClearTargetIf (&target);
    EXPECT_EQ (c->GetTargetX(), nullptr);
    EXPECT_EQ (c->GetTargetY(), &target) << "X first; Y only when X did not match";
    texts = harness.TakeNotifications();
    // Dropping a link is announced by a single global message and none of the control's own.
    ASSERT_EQ (texts.size(), 1);
    EXPECT_TRUE (texts[0].startsWith ("DT_GLOBAL DF_LEARN"));
    c->ClearTargetIf (&target);
    EXPECT_EQ (c->GetTargetY(), nullptr);
}

TEST_F (LiveControlServer, OscillatorsSendMidiOnlyWithTheListFlag)
{
    LiveControlListData::Ptr list = new LiveControlListData();
    TargetPtr target = new RecordingTarget();
    auto* c = Make();
    c->SetOscillatorTime (0.45f); // a cycle of two beats
    c->SetOscillatorType (LiveControlData::oscillatorSawUp);
    c->SetMidiByteOne (20);
    c->SetTargetX (target.get(), DT_RACK, DF_POST_GAIN, 0);
    list->AddControl (c);

    int n = 0;
    // The counter n lives outside the lambda, so a second run continues the song where the first
    // stopped. The last argument is the position in beats: seconds times 2, as 120 beats a minute
    // are 2 a second. At 44100 Hz, for example, block 100 starts at about 2.32 beats, past one
    // full cycle.
    auto run = [&] (int blocks) {
        for (int i = 0; i < blocks; ++i, ++n)
            list->RunOscillators (true, 120.0, n * 512.0, n * 512.0 / GetEngineSampleRate() * 2.0);
    };

    list->SetSendOscillatorsOut (false);
    run (50);
    EXPECT_EQ (Midi().size(), 0) << "the list's flag is off";
    EXPECT_GE (target->values.size(), 45u) << "the target moves all the same";

    list->SetSendOscillatorsOut (true);
    run (50);
    // The first run sent nothing, so all messages here come from the second one.
    const auto sent = Midi();
    ASSERT_GT (sent.size(), 10);
    for (const auto& m : sent)
        EXPECT_TRUE (m.isControllerOfType (20) && m.getChannel() == 1) << m.getDescription();
    // X still holds what the last block left, so the last message must carry that same value
    // scaled to 127.
    EXPECT_EQ (sent.getLast().getControllerValue(), juce::roundToInt (127.0f * c->GetValueX()));
    list->ClearChildren();
}

TEST_F (LiveControlServer, OscillatorSwitchesNotifyOnlyWhenTheyChange)
{
    auto* c = Make();
    harness.TakeNotifications();
    c->SetOscillatorUseBpm (true); // already on
    // A new control has this switch off, so this is no change either.
    c->SetOscillatorUseSequencer (false);
    EXPECT_TRUE (harness.TakeNotifications().isEmpty());

    c->SetOscillatorUseBpm (false);
    c->SetOscillatorUseSequencer (true);
    c->SetInvert (true);
    const auto texts = harness.TakeNotifications();
    // One text for each real change, in the order of the calls; the check is fatal because the
    // texts are indexed below.
    ASSERT_EQ (texts.size(), 3) << texts.joinIntoString ("|");
    EXPECT_TRUE (texts[0].startsWith ("DT_LIVE_CONTROL DF_OSCILLATOR_USE_BPM"));
    EXPECT_TRUE (texts[1].startsWith ("DT_LIVE_CONTROL DF_OSCILLATOR_USE_SEQUENCER"));
    // Compared as a whole to fix the form of the text: type, function, the new value and the uid
    // of the control it belongs to.
    EXPECT_EQ (texts[2], "DT_LIVE_CONTROL DF_INVERT - bool:true str:" + c->GetUidString());
}

TEST (LiveControlList, EachEndOfTheYRangeStaysOnItsSideOfTheOther)
{
    LiveControlData::Ptr control = new LiveControlData();
    control->SetLowRangeY (0.25f);
    control->SetHighRangeY (0.1f);
    // The end that is set last gives way and the other stays: 0.1 is raised to the low end's 0.25,
    // and further down 0.9 is lowered to the high end's 0.75.
    EXPECT_FLOAT_EQ (control->GetHighRangeY(), 0.25f);
    control->SetHighRangeY (0.75f);
    control->SetLowRangeY (0.9f);
    EXPECT_FLOAT_EQ (control->GetLowRangeY(), 0.75f);
    // Both ends now stand at 0.75, so even 0 is moved there.
    control->SetValueY (0.0f, false);
    EXPECT_FLOAT_EQ (control->GetValueY(), 0.75f);
}
