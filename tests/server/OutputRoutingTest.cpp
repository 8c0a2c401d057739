// A track's output target on the stepped offline device: the MIDI played into a track sounds on
// the instrument of the track it is routed to, from the first block after the call, and a note
// held across a change of target is released where it sounds. The expected output is worked out
// by hand from the tone instrument's levels, never from a capture of the program.

#include "engine/OfflineAudioIODevice.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "tests/common/ServerHarness.h"
#include "tests/server/MidiLogSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
ServerValue Int (int v) { return ServerValue::FromInt (v); }

/** An instrument that puts out a constant level for each note it holds, from the sample of the
    note-on to the sample of its note-off, on both sides. */
class ToneInstrument : public InternalPlugin
{
public:
    ToneInstrument() : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo()).withOutput ("Out", juce::AudioChannelSet::stereo())) {}

    int GetPluginType() const override { return 4; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void PrepareInternal (double, int) override {}

    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        int from = 0;
        auto fill = [&] (int to)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = from; i < to; ++i)
                    buffer.setSample (c, i, level * (float) held);
            from = to;
        };
        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            fill (juce::jlimit (from, buffer.getNumSamples(), metadata.samplePosition));
            if (message.isNoteOn())
                ++held;
            else if (message.isNoteOff() && held > 0)
                --held;
        }
        fill (buffer.getNumSamples());
    }

    float level = 0.0f;
    int held = 0;
};

/** Three instrument tracks, each rack's chain ending in a tone instrument of its own level, so
    that a block's output tells which racks sound. Racks and the master at unity, centred. */
class RoutingRig
{
public:
    static constexpr std::array<float, 3> levels { 0.125f, 0.25f, 0.5f };
    static constexpr int blockSize = 512;

    RoutingRig()
    {
        auto settings = ServerHarness::CapturingDevice (5.0);
        if (! harness.OpenOfflineDevice (settings))
            ADD_FAILURE() << "the offline device did not open";
        song = harness.AddSong ("Song");
        for (const char* name : { "Keys", "Lead", "Bass" })
            tracks.push_back (harness.AddTrack (song, name));

        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        for (size_t t = 0; t < tracks.size(); ++t)
        {
            auto* chain = selectFirstChainOf (*song, *tracks[t]);
            StreamProcessorData::Ptr slot = new StreamProcessorData (4);
            chain->AddProcessor (slot.get(), -1);
            tones.push_back (attachProcessor<ToneInstrument> (*slot));
            tones.back()->level = levels[t];
            slots.add (slot);
            tracks[t]->GetOutputRack()->SetGain (1.0);
        }
        if (auto* master = song->GetRackBank()->GetMasterRack())
            master->SetGain (1.0);
        song->SetSelectedChild (1);
    }

    ServerValue Call (int target, int function, const ServerValue& a1, const ServerValue& a2 = {})
    {
        ServerValue result;
        harness.RunOnMessageThread ([&] { result = CallServer (target, function, a1, a2); });
        return result;
    }

    void Play (int track, int note, bool on)
    {
        MidiEvent event;
        event.SetMessageCopy (on ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, note));
        Call (DT_TRACK, DF_MIDI_INPUT_MESSAGE, ServerValue::FromMidiMessage (&event), Int (track));
    }

    /** Runs one block; the largest difference of its captured samples (both sides) from the
        level. */
    float BlockDifferenceFrom (float expected)
    {
        const int before = harness.GetOfflineDevice()->GetNumCapturedFrames();
        EXPECT_EQ (harness.RunBlocks (1), 1);
        const int after = harness.GetOfflineDevice()->GetNumCapturedFrames();
        EXPECT_EQ (after - before, blockSize);
        float worst = 0.0f;
        for (int c = 0; c < 2; ++c)
            if (auto* data = harness.GetOfflineDevice()->GetCapturedOutput (c))
                for (int i = before; i < after; ++i)
                    worst = std::max (worst, std::abs (data[i] - expected));
        return worst;
    }

    int MasterTrackIndex() const
    {
        for (int t = 0; t < song->GetCount(); ++t)
            if (auto* track = song->GetTrack (t); track != nullptr && track->IsMasterTrack())
                return t;
        return -1;
    }

    ServerHarness harness;
    SongData* song = nullptr;
    std::vector<TrackData*> tracks;
    std::vector<ToneInstrument*> tones;
    juce::ReferenceCountedArray<StreamProcessorData> slots;
};
} // namespace

TEST (OutputRouting, TheNextBlockSoundsOnTheTargetTracksInstrument)
{
    RoutingRig rig;
    ASSERT_EQ (rig.harness.RunBlocks (4), 4);
    const int master = rig.MasterTrackIndex();
    ASSERT_GE (master, 0);

    struct Step
    {
        const char* name;
        int routeTo;        // the Lead track's new target; -2 keeps it
        int expectedTarget; // what DF_OUTPUT_TARGET answers after the call
        float heard;        // the level of the first block after the note-on
    };
    const float keys = RoutingRig::levels[0], lead = RoutingRig::levels[1], bass = RoutingRig::levels[2];
    const Step steps[] = {
        { "its own rack", -2, -1, lead },
        { "a later track", 2, 2, bass },
        { "an earlier track", 0, 0, keys },
        { "the master track, which holds no instrument", master, master, 0.0f },
        { "no target again", -1, -1, lead },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        if (step.routeTo != -2)
        {
            EXPECT_EQ (rig.Call (DT_TRACK, DF_OUTPUT_TARGET, Int (1), Int (step.routeTo)).GetInt(), step.expectedTarget);
        }
        rig.Play (1, 60, true);
        EXPECT_LT (rig.BlockDifferenceFrom (step.heard), 1e-6f) << "the block after the note-on";
        EXPECT_LT (rig.BlockDifferenceFrom (step.heard), 1e-6f) << "the note held";
        rig.Play (1, 60, false);
        EXPECT_LT (rig.BlockDifferenceFrom (0.0f), 1e-6f) << "the block after the note-off";
        for (auto* tone : rig.tones)
        {
            EXPECT_EQ (tone->held, 0) << "no note hangs";
        }
    }
    EXPECT_EQ (rig.tracks[1]->GetOutputTrack(), nullptr);
}

TEST (OutputRouting, ANoteHeldAcrossAChangeOfTargetIsReleasedWhereItSounds)
{
    RoutingRig rig;
    ASSERT_EQ (rig.harness.RunBlocks (4), 4);
    const float lead = RoutingRig::levels[1], bass = RoutingRig::levels[2];

    rig.Play (1, 60, true);
    EXPECT_LT (rig.BlockDifferenceFrom (lead), 1e-6f);
    // Rerouted while the key is down: the held note ends on the Lead rack in the next block,
    // and the next note sounds on the Bass rack alone.
    ASSERT_EQ (rig.Call (DT_TRACK, DF_OUTPUT_TARGET, Int (1), Int (2)).GetInt(), 2);
    EXPECT_LT (rig.BlockDifferenceFrom (0.0f), 1e-6f) << "the held note released on the old target";
    rig.Play (1, 60, false);
    rig.Play (1, 62, true);
    EXPECT_LT (rig.BlockDifferenceFrom (bass), 1e-6f);
    rig.Play (1, 62, false);
    EXPECT_LT (rig.BlockDifferenceFrom (0.0f), 1e-6f);
    for (auto* tone : rig.tones)
    {
        EXPECT_EQ (tone->held, 0) << "no note hangs";
    }
}
