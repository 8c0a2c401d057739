// MIDI learn and the learned controller actions through the real server and a real song: the
// controller messages go into the set's first MIDI input jack and reach the map in the offline
// device's blocks, as hardware MIDI does.

#include "model/ControllerMap.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "app/OptionsData.h"
#include "engine/ControllerValueTable.h"
#include "engine/Particles.h"
#include "tests/model/ModelTestHelpers.h"
#include "engine/QVMidiDriverInterface.h"
#include "tests/common/FakeKeyboardDriver.h"
#include "tests/common/AllocationCounter.h"
#include "server/UndoHistory.h"
#include "tests/common/ServerHarness.h"
#include "tests/model/MixerTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace MixerTest;

namespace
{
// The control code also carries the channel: number + 128 * (channel - 1). Controller 8 on channel
// 2 is therefore 8 + 128 = 136, and controller 10 on channel 3 is 10 + 256 = 266, the number its
// description shows below.
constexpr int cc7 = 7;   // channel 1: the control code is the controller number

/** A current song with one instrument track, its rack selected, and two processor slots in the
    rack's first chain with a test processor each (parameter 0 is a plain 0..1 value); the
    first slot is selected. Controller messages reach the set through the offline device. */
struct LearnRig
{
    LearnRig()
    {
        EXPECT_TRUE (harness.OpenOfflineDevice (ServerHarness::SteppedDevice()));
        song = harness.AddSong ("Song");
        const ScopedServerLock sl;
        auto& set = harness.GetSet();
        set.SetCurrentSong (song);
        // Put addresses input 0, so the set needs at least one MIDI input before a message is
        // sent.
        if (set.GetIOBox().GetNumMidiInputs() == 0)
            set.GetIOBox().SetNumMidiInputs (1);

        track = song->AddNewTrack (1, {});
        track->SetMonitor (true);   // live input reaches the track's instrument
        // A learn binds to whatever is selected when it completes. Track, rack, chain and slot are
        // therefore each selected here, so that a test can name the expected object without
        // further setup.
        song->SetSelectedChild (song->IndexOfChild (track));
        rack = track->GetOutputRack();
        song->GetRackBank()->SetSelectedChild (song->GetRackBank()->IndexOfChild (rack));
        auto* chain = rack->GetSignalChain (0);
        for (int i = 0; i < 2; ++i)
        {
            StreamProcessorData::Ptr slot = new StreamProcessorData (3);
            chain->AddProcessor (slot.get(), -1);
            // ARelativeActionFollowsTheSelection relies on parameter 0 starting at 0.5: it checks
            // the second slot for that value without having set it.
            processors[i] = AttachNew<TestProcessor> (*slot, 2, 2, 2, 0.5f);
            slots[i] = slot.get();
        }
        chain->SetSelectedChild (chain->IndexOfChild (slots[0]));
        rack->SetSelectedChild (0);
        // Drops the notifications caused by the setup, so that a test which compares the exact
        // list sees its own.
        ClearGuiNotifications();
    }

    // The options are global and outlive the rig. A test that flips one, such as the pre-roll,
    // would otherwise pass the change on to the next test.
    ~LearnRig() { GetOptions().SetDefaults(); }

    ControllerMap& Map() const { return song->GetControllerMap(); }

    /** The messages at the set's first MIDI input, for the next block. */
    void Put (const std::vector<juce::MidiMessage>& messages)
    {
        // The lock ends with this method, so Feed runs its block after the messages are queued and
        // with the lock released.
        const ScopedServerLock sl;
        harness.GetSet().GetIOBox().PutMidiInput (ModelTest::MidiChain (messages), 0);
    }

    /** One block with the messages. */
    void Feed (const std::vector<juce::MidiMessage>& messages)
    {
        Put (messages);
        // A failed ASSERT leaves Feed but not the calling test, which goes on with its own checks.
        ASSERT_EQ (harness.RunBlocks (1), 1);
    }

    void Controller (int number, int value, int channel = 1)
    {
        Feed ({ juce::MidiMessage::controllerEvent (channel, number, value) });
    }

    float Parameter (int slot) const
    {
        const ScopedServerLock sl;
        return slots[slot]->GetParameterValue (0);
    }

    void SetParameter (int slot, float value) const
    {
        const ScopedServerLock sl;
        slots[slot]->SetParameterValue (0, value);
    }

    /** A learned action of controller 7 on channel 1 to (target, function, index). */
    ControllerAction* Learn (int target, int function, int index, bool relative = false)
    {
        // Works in three steps: arm the learn, send one message that completes it, then look the
        // action up by its control. Learning controller 7 again replaces the earlier action, so a
        // pointer from a previous call must not be used after the next one.
        Map().StartLearn (target, function, index, relative);
        // The value 99 is not applied to the target, but it stays in the controller value table as
        // the control's position, 99/127 or about 0.78. Tests that depend on the previous position
        // overwrite it with SetControllerValue after this call.
        Controller (cc7, 99);
        EXPECT_FALSE (Map().IsLearning());
        const int i = Map().FindActionForControl (cc7, 1);
        return Map().GetAction (i);
    }

    ServerHarness harness;
    SongData* song = nullptr;
    TrackData* track = nullptr;
    RackData* rack = nullptr;
    // Plain pointers into the song's objects, usable as long as the rig keeps the song and the
    // chain keeps both processors. The index is 0 or 1, in chain order.
    StreamProcessorData* slots[2] {};
    TestProcessor* processors[2] {};
};
} // namespace

// Runs one learn per kind of target and checks which object the action binds to. All cases use
// controller 7, so each new action takes the place of the one before and the count stays at 1.
TEST (ControllerLearn, TheNextControllerCompletesTheLearnWithTheSelectedObject)
{
    LearnRig rig;
    ServerObject* scene = nullptr;
    ServerObject* clip = nullptr;
    {
        const ScopedServerLock sl;
        rig.track->AddClipPattern (0, 4.0, PatternData::midiPattern);
        rig.track->SetSelectedClipIndex (0, true);
        clip = rig.track->GetClipPattern (0);
        // Selects the second scene rather than the first, so that a binding to scene 0 would show
        // up as a mismatch.
        rig.song->GetClipSceneList()->SetSelectedChild (1);
        scene = rig.song->GetClipSceneList()->GetScene (1);
    }
    // Index -1 means the selected one. These two checks confirm the selection before the learn
    // depends on it.
    ASSERT_EQ (rig.track->GetClipPattern (-1), clip);
    ASSERT_EQ (rig.song->GetClipSceneList()->GetScene (-1), scene);

    struct Case
    {
        const char* name;
        int target, function, index;
        bool relative;
        // Null stands for a relative action, which holds no object. This happens when the learn
        // asks for it, and also when the target kind has no selected object to bind to, as with
        // DT_GLOBAL, although that case passes relative as false.
        ServerObject* expected;
    };
    const Case cases[] = {
        { "processor slot", DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, 0, false, rig.slots[0] },
        { "track", DT_TRACK, DF_MUTE, -1, false, rig.track },
        { "rack", DT_RACK, DF_MUTE, -1, false, rig.rack },
        { "song", DT_SONG, DF_PLAY, -1, false, rig.song },
        { "clip scene", DT_CLIP_SCENE, DF_PLAY, -1, false, scene },
        { "clip pattern", DT_CLIP_PATTERN, DF_PLAY, -1, false, clip },
        { "a kind without a selection helper", DT_GLOBAL, DF_PRE_ROLL, -1, false, nullptr },
        { "relative", DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, 0, true, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A value well away from 99/127 (about 0.78), so that a learning message wrongly applied
        // to the parameter would be noticed.
        rig.SetParameter (0, 0.25f);
        // Empties the list, so the comparison at the end of the loop sees just the two
        // notifications of this case: the learn starting and the learn completing.
        rig.harness.TakeNotifications();

        rig.Map().StartLearn (c.target, c.function, c.index, c.relative);
        EXPECT_TRUE (rig.Map().IsLearning());
        rig.Feed ({ juce::MidiMessage::controllerEvent (1, cc7, 99) });

        EXPECT_FALSE (rig.Map().IsLearning());
        ASSERT_EQ (rig.Map().GetNumActions(), 1) << "the new action replaced the earlier one of the control";
        auto* action = rig.Map().GetAction (0);
        EXPECT_EQ (action->GetControlCode(), cc7);
        EXPECT_EQ (action->GetChannel(), 1);
        EXPECT_EQ (action->GetTarget(), c.target);
        EXPECT_EQ (action->GetFunction(), c.function);
        EXPECT_EQ (action->GetParameterIndex(), c.index);
        EXPECT_EQ (action->GetTargetObject(), c.expected);
        EXPECT_EQ (action->IsRelative(), c.expected == nullptr);
        EXPECT_FLOAT_EQ (rig.Parameter (0), 0.25f) << "the learning message is not applied";
        EXPECT_EQ (rig.harness.TakeNotifications(),
                   juce::StringArray ({ "DT_GLOBAL DF_LEARN_HARDWARE bool:true - -", "DT_GLOBAL DF_LEARN_HARDWARE bool:false - -" }));
    }
    // The map runs first and can still compare the new value with the control's old position, and
    // the table is updated afterwards. The division is done in float and then widened, which
    // allows an exact comparison.
    EXPECT_EQ (GetControllerValue (cc7), (double) (99.0f / 127.0f)) << "the set stored the value after the map";
}

// Checks both directions of the one-to-one rule: learning a used control drops its old target, and
// learning a used target drops its old control.
TEST (ControllerLearn, AControlDrivesOneTargetAndATargetHasOneControl)
{
    LearnRig rig;
    rig.Learn (DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, 0);
    rig.Learn (DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, 1);
    ASSERT_EQ (rig.Map().GetNumActions(), 1);
    EXPECT_EQ (rig.Map().GetAction (0)->GetParameterIndex(), 1) << "the same knob learned again drives the second target";

    rig.Map().StartLearn (DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, 1, false);
    // Sent directly because Learn feeds controller 7 on channel 1, while this step needs a
    // different control for the same target.
    rig.Controller (8, 10, 2);
    ASSERT_EQ (rig.Map().GetNumActions(), 1) << "another knob learned to the same target replaces its action";
    EXPECT_EQ (rig.Map().GetAction (0)->GetControlCode(), 8 + 128);
    EXPECT_EQ (rig.Map().GetAction (0)->GetChannel(), 2);
    // The lookup compares the channel as well as the code: the action with code 136 was learned on
    // channel 2, so asking for channel 3 finds nothing.
    EXPECT_EQ (rig.Map().FindActionForControl (8 + 128, 3), -1) << "another channel is another control";
}

TEST (ControllerLearn, ARelativeActionFollowsTheSelection)
{
    LearnRig rig;
    // The processor-parameter handler as the server answers it: the parameter number comes as the
    // first argument and the value as the second, on the selected processor.
    rig.harness.GetServer().RegisterHandler (DF_PLUGIN_PARAMETER, [&rig] (int, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&)
    {
        // Index -1 resolves the selection at the time of the call. This is what lets one relative
        // action move a different processor after the selection changes.
        auto* slot = GetStreamProcessor (-1);
        if (a1.IsEmpty() || slot == nullptr)
            return ServerValue();
        // Without a second argument the call is a read: nothing is set and the current value is
        // returned.
        if (! a2.IsEmpty())
            slot->SetParameterValue (a1.GetInt(), (float) a2.GetDouble());
        return ServerValue::FromFloat (slot->GetParameterValue (a1.GetInt()));
    });
    auto* action = rig.Learn (DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, 0, true);
    ASSERT_NE (action, nullptr);
    // The learn left the control at about 0.78 and the parameter is at 0.5. A move from there to
    // 127 does not cross 0.5, so soft take-over would hold the value back.
    action->SetSoftTakeover (false);

    rig.Controller (cc7, 127);
    EXPECT_FLOAT_EQ (rig.Parameter (0), 1.0f);
    EXPECT_FLOAT_EQ (rig.Parameter (1), 0.5f);
    {
        const ScopedServerLock sl;
        auto* chain = rig.rack->GetSignalChain (0);
        // Only the selection changes here; the action is not learned again.
        chain->SetSelectedChild (chain->IndexOfChild (rig.slots[1]));
    }
    rig.Controller (cc7, 0);
    EXPECT_FLOAT_EQ (rig.Parameter (0), 1.0f);
    EXPECT_FLOAT_EQ (rig.Parameter (1), 0.0f) << "the newly selected processor moves";

    // A relative on/off action through a handler of the server itself.
    rig.Map().StartLearn (DT_GLOBAL, DF_PRE_ROLL, -1, true);
    rig.Controller (20, 0);
    // Looked up by control because the map now holds two actions and their order is not the point
    // of this test.
    rig.Map().GetAction (rig.Map().FindActionForControl (20, 1))->SetType (ControllerAction::toggleButton);
    // Compared with the state before the press, so the test does not depend on the default of the
    // option.
    const bool before = GetOptions().pre_roll.load();
    rig.Controller (20, 127);
    EXPECT_EQ (GetOptions().pre_roll.load(), ! before);
    rig.Controller (20, 0);
    EXPECT_EQ (GetOptions().pre_roll.load(), ! before) << "a toggle's release changes nothing";
}

// Drives one parameter through every hardware type with a fresh action per case. The steps of a
// case build on each other, since each message starts from the target value and control position
// that the previous one left.
TEST (ControllerActions, EachHardwareTypeGivesItsTargetValues)
{
    struct Step
    {
        int value;      // controller value
        float target;   // the target's value after the message
    };
    struct Case
    {
        const char* name;
        int type;
        bool invert, softTakeover;
        // The range clamps and does not scale: with 0.2..0.6, value 51 gives 51/127 = 0.40
        // unchanged, while 0 gives 0.2 and 127 gives 0.6. The sensitivity multiplies encoder
        // steps.
        float low, high, sensitivity;
        float start;       // the target's value before the first message
        // Soft take-over compares this position with the target to see whether a move crosses it.
        // The value is kept in the same 0..1 scale as the target, which leaves -1 free to mean
        // unknown.
        double previous;   // the control's previous position in the table (-1: none)
        std::vector<Step> steps;
    };
    // One controller unit. An encoder message is a signed 7-bit step: 1..63 go up, 127 is -1, 65
    // is -63 and 64 is -64. In the last case, inverted with sensitivity 2, 127 becomes +2 units
    // and 3 becomes -6, which leaves 0.3 - 4 units. Then 60 becomes -120 and stops at 0.2, and 64
    // becomes +128 and stops at 0.6.
    const float u = 1.0f / 127.0f;
    // The first case in numbers: the control was at 0.2 and the target is at 0.8. Value 64 is 0.50
    // and has not reached the target, so nothing moves; 114 is 0.90 and crosses it, and from then
    // on the target follows, down to 20 as well. In the third case 63/127 = 0.496 is 0.004 away
    // from 0.5, less than 1/127 = 0.0079, so it takes over without crossing.
    const std::vector<Case> cases = {
        { "pot catches the target when its move crosses it", 0, false, true, 0.0f, 1.0f, 1.0f, 0.8f, 0.2,
          { { 64, 0.8f }, { 114, 114 * u }, { 20, 20 * u }, { 90, 90 * u } } },
        { "pot without a previous position accepts only a value at or above the target", 0, false, true, 0.0f, 1.0f, 1.0f, 0.5f, -1.0,
          { { 50, 0.5f }, { 70, 70 * u } } },
        { "pot within 1/127 of the target takes over at once", 0, false, true, 0.0f, 1.0f, 1.0f, 0.5f, 0.0,
          { { 63, 63 * u }, { 5, 5 * u } } },
        { "pot inverted without soft take-over", 0, true, false, 0.0f, 1.0f, 1.0f, 0.9f, -1.0,
          { { 27, 1.0f - 27 * u }, { 127, 0.0f } } },
        { "pot limited to 0.2..0.6", 0, false, false, 0.2f, 0.6f, 1.0f, 0.5f, -1.0,
          { { 0, 0.2f }, { 51, 51 * u }, { 127, 0.6f } } },
        { "absolute control ignores soft take-over", 4, false, true, 0.0f, 1.0f, 1.0f, 0.9f, 0.0,
          { { 10, 10 * u } } },
        { "toggle button flips on each press only", 1, false, true, 0.0f, 1.0f, 1.0f, 0.2f, -1.0,
          { { 127, 1.0f }, { 0, 1.0f }, { 127, 0.0f }, { 100, 0.0f } } },
        { "momentary button follows the button", 2, false, true, 0.0f, 1.0f, 1.0f, 0.3f, -1.0,
          { { 127, 1.0f }, { 64, 1.0f }, { 0, 0.0f } } },
        { "encoder steps up by 1..63 and down by 1..64 units", 3, false, true, 0.0f, 1.0f, 1.0f, 0.5f, -1.0,
          { { 1, 0.5f + u }, { 127, 0.5f }, { 65, 0.5f - 63 * u }, { 64, 0.0f }, { 127, 0.0f }, { 63, 63 * u } } },
        { "encoder with sensitivity 2 inside 0.2..0.6, inverted", 3, true, true, 0.2f, 0.6f, 2.0f, 0.3f, -1.0,
          { { 127, 0.3f + 2 * u }, { 3, 0.3f - 4 * u }, { 60, 0.2f }, { 64, 0.6f } } },
    };

    LearnRig rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set before the learn, which does not apply its message; the check before the steps
        // confirms that the start value survived.
        rig.SetParameter (0, c.start);
        auto* action = rig.Learn (DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, 0);
        ASSERT_NE (action, nullptr);
        action->SetType (c.type);
        action->SetInvert (c.invert);
        action->SetSoftTakeover (c.softTakeover);
        action->SetLowRange (c.low);
        action->SetHighRange (c.high);
        action->SetEncoderSensitivity (c.sensitivity);
        // Must come after Learn, whose message has just stored 99/127 as the control's position.
        SetControllerValue (cc7, c.previous);
        ASSERT_FLOAT_EQ (rig.Parameter (0), c.start);

        for (const auto& s : c.steps)
        {
            rig.Controller (cc7, s.value);
            // The tolerance absorbs float rounding from adding and subtracting steps, and is far
            // smaller than one controller unit of about 0.0079.
            EXPECT_NEAR (rig.Parameter (0), s.target, 1e-6) << "after controller value " << s.value;
        }
    }
}

// Follows the rack's mute and the light of the button together, because the light depends on the
// press as well as on the value: the toggle's light goes off on release while the mute stays on.
TEST (ControllerActions, OnOffTargetsAndTheButtonLight)
{
    struct Step
    {
        int value;
        bool muted;
        int light;   // -1: no light request, else the requested state
    };
    struct Case
    {
        const char* name;
        int type;
        bool invert;
        std::vector<Step> steps;
    };
    // The absolute case decides at the middle of the range: 100 switches on, 20 switches off, and
    // 64 switches on again because 64/127 = 0.504 is just above 0.5. The pot needs the full 127,
    // so its 64 does nothing.
    const std::vector<Case> cases = {
        { "pot flips once at the top and not on a repeated top", 0, false,
          { { 64, false, -1 }, { 127, true, -1 }, { 127, true, -1 }, { 0, true, -1 }, { 127, false, -1 } } },
        { "toggle light goes on with the press that switches on and off on release", 1, false,
          { { 127, true, 1 }, { 0, true, 0 }, { 127, false, 0 }, { 0, false, 0 } } },
        { "inverted toggle flips on release", 1, true,
          { { 127, false, 0 }, { 0, true, 1 } } },
        { "momentary light follows the button", 2, false,
          { { 127, true, 1 }, { 0, false, 0 } } },
        { "absolute on/off above the middle", 4, false,
          { { 100, true, 1 }, { 20, false, 0 }, { 64, true, 1 } } },
        { "encoder does not drive an on/off value", 3, false,
          { { 1, false, -1 }, { 127, false, -1 } } },
    };

    // A keyboard that reports product id 5, with a light on controller 7.
    FakeKeyboardDriver driver;
    // The driver is declared before this guard and so outlives it.
    const ScopedKeyboardDriver installed (driver);
    driver.AddDevice (0, 5);
    driver.SetLight (0, 7, true, false);
    ASSERT_TRUE (ConnectKeyboards (nullptr));
    // Declared after the driver guard, so it is destroyed first and the keyboards disconnect while
    // the fake driver is still installed.
    const struct Disconnect { ~Disconnect() { DisconnectKeyboards(); } } disconnect;
    const auto lightRequests = [&driver] {
        // Waits for the pending keyboard requests before counting, so that a request still under
        // way is not missed.
        WaitForKeyboardRequests();
        return driver.GetLog (KeyboardDriver::setLight).size();
    };

    LearnRig rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            const ScopedServerLock sl;
            // The previous case can leave the rack muted, and the expected states all start from
            // unmuted.
            rig.rack->SetMute (false);
        }
        auto* action = rig.Learn (DT_RACK, DF_MUTE, -1);
        ASSERT_NE (action, nullptr);
        ASSERT_EQ (action->GetTargetObject(), rig.rack);
        action->SetType (c.type);
        action->SetInvert (c.invert);
        // Matches the product id of the fake keyboard added above, which has its light on
        // controller 7.
        action->SetProductId (5);
        // Forgets the 99 of the learn, so each case starts without a known position.
        SetControllerValue (cc7, -1.0);

        for (const auto& s : c.steps)
        {
            const auto before = lightRequests();
            rig.Controller (cc7, s.value);
            EXPECT_EQ (rig.rack->GetProperty (DF_MUTE, -1).GetBool(), s.muted) << "after controller value " << s.value;
            if (s.light < 0)
            {
                // Compares counts, not the light itself: a request that repeated the present state
                // would leave the light unchanged but still be wrong here.
                EXPECT_EQ (lightRequests(), before) << "no light for " << s.value;
            }
            else
            {
                // Called for its wait alone; the light is read once the request has been carried
                // out.
                lightRequests();
                EXPECT_EQ (driver.IsLit (0, cc7), s.light == 1) << "light after " << s.value;
            }
        }
    }
}

// Checks that a learned controller is taken out of what the instrument hears, while notes and the
// same controller on another channel still pass.
TEST (ControllerActions, ALearnedModWheelDrivesOnlyItsTarget)
{
    LearnRig rig;
    auto heardModWheel = [&rig]
    {
        // The counters add up over blocks, so they are cleared to make the loop below see the
        // events of this block alone.
        rig.processors[0]->numEvents = 0;
        rig.processors[1]->numEvents = 0;
        rig.Feed ({ juce::MidiMessage::controllerEvent (1, 1, 90), juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
                    juce::MidiMessage::controllerEvent (2, 1, 30) });
        int wheel = 0, notes = 0, otherChannel = 0;
        for (int i = 0; i < rig.processors[0]->numEvents; ++i)
        {
            const auto& e = rig.processors[0]->events[(size_t) i];
            // 0xb0 is a controller message on channel 1 and 0xb1 one on channel 2; the second byte
            // is the controller number, 1 for the modulation wheel.
            if (e.bytes[0] == 0xb0 && e.bytes[1] == 1)
                ++wheel;
            if (e.bytes[0] == 0xb1 && e.bytes[1] == 1)
                ++otherChannel;
            // The mask removes the channel from the status byte, so a note-on counts on whichever
            // channel it arrives.
            if ((e.bytes[0] & 0xf0) == 0x90)
                ++notes;
        }
        EXPECT_EQ (notes, 1) << "the note always reaches the instrument";
        EXPECT_EQ (otherChannel, 1) << "the wheel on channel 2 is another controller";
        return wheel > 0;
    };

    ASSERT_TRUE (heardModWheel()) << "the instrument hears the wheel while nothing learned it";

    rig.Map().StartLearn (DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, 0, false);
    // Leaves the wheel at 0. The later move to 90/127 = 0.71 then crosses the parameter's 0.5 and
    // is accepted with or without soft take-over.
    rig.Controller (1, 0);
    EXPECT_TRUE (rig.Map().IsControllerMapped (1));
    EXPECT_FALSE (heardModWheel()) << "a learned wheel drives only its target";
    // The block also carried value 30 on channel 2. A result of 90/127 shows that this message did
    // not reach the target.
    EXPECT_NEAR (rig.Parameter (0), 90.0f / 127.0f, 1e-6);

    rig.Map().RemoveAction (0);
    EXPECT_FALSE (rig.Map().IsControllerMapped (1));
    EXPECT_TRUE (heardModWheel()) << "removing the action lets the wheel through again";
}

// The block runs as audio processing does, where a memory allocation could take unbounded time.
// Both applying values and completing a learn are therefore held to zero allocations.
TEST (ControllerActions, LearningAndApplyingAllocateNothingInTheBlock)
{
    LearnRig rig;
    auto* pot = rig.Learn (DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, 0);
    ASSERT_NE (pot, nullptr);
    pot->SetSoftTakeover (false);
    rig.Map().StartLearn (DT_RACK, DF_MUTE, -1, false);
    rig.Controller (21, 0);
    rig.Map().GetAction (rig.Map().FindActionForControl (21, 1))->SetType (ControllerAction::toggleButton);
    for (int i = 0; i < 4; ++i)   // warm
        rig.Controller (cc7, 10 + i);

    auto blockWith = [&rig] (const std::vector<juce::MidiMessage>& messages)
    {
        // Queued before the counter exists, because building the message chain may allocate and is
        // not part of the block.
        rig.Put (messages);
        const ScopedAllocationCounter counter;
        EXPECT_EQ (rig.harness.RunBlocks (1), 1);
        return counter.GetTotal();
    };

    // Controller 7 climbs from 0 to 120 in steps of 8 while controller 21 alternates between 0 and
    // 127, so the continuous target and the toggled one are both driven in the same blocks.
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ (blockWith ({ juce::MidiMessage::controllerEvent (1, cc7, v * 8), juce::MidiMessage::controllerEvent (1, 21, (v % 2) * 127) }), 0)
            << "applying value " << v * 8;
    // The last round has v = 15, and 15 * 8 = 120.
    EXPECT_NEAR (rig.Parameter (0), 120.0f / 127.0f, 1e-6);

    // A learn completed in the block replaces two actions (of the control and of the target).
    rig.Map().StartLearn (DT_RACK, DF_MUTE, -1, false);
    EXPECT_EQ (blockWith ({ juce::MidiMessage::controllerEvent (1, cc7, 3) }), 0) << "completing a learn";
    // Controller 7 drove the parameter and controller 21 the mute. Giving the mute to controller 7
    // removes both actions and leaves the new one.
    EXPECT_EQ (rig.Map().GetNumActions(), 1);
    EXPECT_EQ (rig.Map().GetAction (0)->GetTargetObject(), rig.rack);
}

// Goes through the server calls that the user interface makes. In the two learn functions the
// second argument is the new state, and leaving it out makes the call a read.
TEST (ControllerActionCalls, LearnModesRemovalAndDescriptions)
{
    LearnRig rig;
    auto call = [] (int function, ServerValue a1 = {}, ServerValue a2 = {}, ServerValue a3 = {})
    { return CallServer (DT_CONTROLLER_ACTION, function, a1, a2, a3); };
    rig.harness.TakeNotifications();

    EXPECT_TRUE (call (DF_LEARN_UI, {}, ServerValue::FromBool (true)).GetBool());
    EXPECT_TRUE (rig.Map().IsLearnUiMode());
    EXPECT_FALSE (call (DF_LEARN_UI).IsEmpty());
    // One notification for two calls: the read sends none.
    EXPECT_EQ (rig.harness.TakeNotifications(), juce::StringArray ({ "DT_CONTROLLER_ACTION DF_LEARN_UI - - -" }));

    // A click in learn mode starts the hardware learn.
    rig.Map().StartLearn (DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, 0, false);
    // Starting a hardware learn ends the interface mode, so the two are not active together.
    EXPECT_FALSE (rig.Map().IsLearnUiMode());
    // The reply is the present state, true because StartLearn has already armed the map.
    EXPECT_TRUE (call (DF_LEARN_HARDWARE, {}, ServerValue::FromBool (true)).GetBool()) << "the server never starts a learn";
    EXPECT_TRUE (rig.Map().IsLearning());
    EXPECT_FALSE (call (DF_LEARN_HARDWARE, {}, ServerValue::FromInt (0)).GetBool());
    EXPECT_FALSE (rig.Map().IsLearning());

    call (DF_LEARN_UI, {}, ServerValue::FromBool (true));
    rig.Map().StartLearn (DT_TRACK, DF_MUTE, -1, false);
    EXPECT_FALSE (call (DF_LEARN_UI, {}, ServerValue::FromBool (false)).GetBool());
    EXPECT_FALSE (rig.Map().IsLearning()) << "leaving the learn mode ends a hardware learn too";
    EXPECT_FALSE (call (DF_LEARN_HARDWARE).GetBool());
    rig.harness.TakeNotifications();

    // Three actions: bound, relative, and omni on another channel; the relative one (shared
    // by every song) is listed first.
    rig.Learn (DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, 0);
    rig.Map().StartLearn (DT_TRACK, DF_SOLO, -1, true);
    rig.Controller (10, 0, 3);
    rig.Map().StartLearn (DT_RACK, DF_MUTE, -1, false);
    rig.Controller (64, 0);
    // Channel 0 means any channel, shown as Omni. Index 2 is the mute action: the relative one
    // takes index 0 although it was learned second, which moves the parameter action to 1.
    rig.Map().GetAction (2)->SetChannel (0);
    ASSERT_EQ (rig.Map().GetNumActions(), 3);
    EXPECT_TRUE (rig.Map().IsControllerMapped (64));

    EXPECT_EQ (call (DF_DESCRIPTION, ServerValue::FromInt (0)).GetString(), "Controller # 266 Ch 3  -  TRACK SOLO - Relative ");
    EXPECT_EQ (call (DF_DESCRIPTION, ServerValue::FromInt (1)).GetString(), "Controller # 7 Ch 1  -  STREAM PROCESSOR PLUGIN PARAMETER  ");
    EXPECT_EQ (call (DF_DESCRIPTION, ServerValue::FromInt (2)).GetString(), "Controller # 64 Ch Omni  -  RACK MUTE  ");
    // An index past the end and a missing index both give an empty reply.
    EXPECT_TRUE (call (DF_DESCRIPTION, ServerValue::FromInt (3)).IsEmpty());
    EXPECT_TRUE (call (DF_DESCRIPTION).IsEmpty());
    rig.harness.TakeNotifications();

    // By address: no notification; by index: the dialog hears it.
    call (DF_REMOVE, ServerValue::FromInt (DT_TRACK), ServerValue::FromInt (DF_SOLO), ServerValue::FromInt (-1));
    ASSERT_EQ (rig.Map().GetNumActions(), 2);
    EXPECT_EQ (rig.Map().FindAction (DT_TRACK, DF_SOLO, -1), -1);
    call (DF_REMOVE, ServerValue::FromInt (DT_TRACK), ServerValue::FromInt (DF_SOLO), ServerValue::FromInt (-1));
    EXPECT_EQ (rig.Map().GetNumActions(), 2) << "an address without an action removes nothing";
    EXPECT_TRUE (rig.harness.TakeNotifications().isEmpty());

    // With one argument the call takes a list index. After the solo action is gone the parameter
    // action is at 0 and the mute action at 1.
    call (DF_REMOVE, ServerValue::FromInt (1));
    ASSERT_EQ (rig.Map().GetNumActions(), 1);
    EXPECT_FALSE (rig.Map().IsControllerMapped (64)) << "removal clears the learned sustain pedal";
    call (DF_REMOVE, ServerValue::FromInt (5));
    EXPECT_EQ (rig.Map().GetNumActions(), 1) << "an index out of range is ignored";
    // Two notifications for two calls by index: the one with index 5 notifies as well, although it
    // removed nothing.
    EXPECT_EQ (rig.harness.TakeNotifications(),
               juce::StringArray ({ "DT_CONTROLLER_ACTION DF_REMOVE - - -", "DT_CONTROLLER_ACTION DF_REMOVE - - -" }));
}

// Compares the undo history before and after each controller move, for bound and relative
// parameter actions and for a property whose ordinary changes are recorded.
TEST (ControllerActions, BoundAndRelativeParameterActionsMoveOnlyTheirParameterAndRecordNoUndo)
{
    LearnRig rig;
    auto* undo = rig.harness.GetServer().GetUndoHistory();
    ASSERT_NE (undo, nullptr);
    const auto undoState = [undo] {
        const ScopedServerLock sl;
        // Both values are compared, the current undo point and whether undo is possible, so a new
        // point shows up in either of them.
        return std::make_pair (undo->GetCurrent(), undo->CanUndo());
    };

    struct Case
    {
        const char* name;
        bool relative;
        int selectedSlot, movedSlot;
    };
    for (const Case c : { Case { "relative: the selected processor's parameter", true, 0, 0 },
                          Case { "bound: the processor selected at the learn, whatever is selected now", false, 1, 1 } })
    {
        SCOPED_TRACE (c.name);
        {
            const ScopedServerLock sl;
            auto* chain = rig.rack->GetSignalChain (0);
            // Must happen before the learn, which picks the processor selected at that moment.
            chain->SetSelectedChild (chain->IndexOfChild (rig.slots[c.selectedSlot]));
        }
        rig.SetParameter (0, 0.5f);
        rig.SetParameter (1, 0.5f);
        auto* action = rig.Learn (DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, 0, c.relative);
        ASSERT_NE (action, nullptr);
        EXPECT_EQ (action->IsRelative(), c.relative);
        // The learn left the control at about 0.78, above the parameter's 0.5, so a move to 127
        // would not cross it and soft take-over would block the change.
        action->SetSoftTakeover (false);
        if (! c.relative)
        {
            const ScopedServerLock sl;
            auto* chain = rig.rack->GetSignalChain (0);
            chain->SetSelectedChild (chain->IndexOfChild (rig.slots[0])); // selection moves away
        }
        // Taken after the learn and the selection changes, so that the comparison covers the
        // controller message alone.
        const auto before = undoState();
        rig.Controller (cc7, 127);
        EXPECT_FLOAT_EQ (rig.Parameter (c.movedSlot), 1.0f);
        // With two slots, 1 - movedSlot is the other one.
        EXPECT_FLOAT_EQ (rig.Parameter (1 - c.movedSlot), 0.5f) << "the other processor stays";
        EXPECT_EQ (undoState(), before) << "a controller in the block leaves no undo point";
    }

    // A relative action on a property the server records undo points for.
    {
        const ScopedServerLock sl;
        // Starts from unmuted, so the muted state at the end can only come from the controller.
        rig.track->SetMute (false);
    }
    auto* mute = rig.Learn (DT_TRACK, DF_MUTE, -1, true);
    ASSERT_NE (mute, nullptr);
    ASSERT_TRUE (mute->IsRelative());
    SetControllerValue (cc7, -1.0);
    // Taken after SetMute and the learn, whose own effect on the history is not being tested.
    const auto before = undoState();
    rig.Controller (cc7, 64);
    rig.Controller (cc7, 127);
    {
        const ScopedServerLock sl;
        EXPECT_TRUE (rig.track->GetProperty (DF_MUTE, -1).GetBool());
    }
    EXPECT_EQ (undoState(), before) << "the selected track's mute changes without an undo point";
}
