// Mute, solo and arm pressed on the headers, heard on the offline device: two armed, monitored
// audio tracks pass the device's 440 Hz input, each through its rack's gain (a new track's rack
// starts at -6 dB, centred; the master at unity), so the output is the input times that gain
// times the number of tracks that sound (a muted track is silent; while any track is soloed only
// soloed tracks sound), frame by frame; undo brings back each previous output exactly, and the
// blocks allocate nothing.

#include "tests/views/song/SoundTestSupport.h"
#include "tests/views/song/TrackListFixture.h"

#include "engine/OfflineAudioIODevice.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "tests/common/AllocationCounter.h"

namespace
{
constexpr int blockSize = 512, settleBlocks = 8, measuredBlocks = 16;
const double rackGain = std::pow (10.0, -6.0 / 20.0);

class TrackHeaderSound : public TrackListFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (SoundTest::SineInputDevice (60.0, 0.25)));
        TrackListFixture::SetUp();
    }

    /** Runs blocks until the change has settled, then measures: the largest difference between
        each output frame and `tracks` times the rack gain times the input frame the device
        gave that block. */
    double Deviation (int tracks)
    {
        auto& server = ui.GetServer();
        EXPECT_EQ (server.RunBlocks (settleBlocks), settleBlocks);
        auto* device = server.GetOfflineDevice();
        const int from = device->GetNumCapturedFrames();
        {
            const ScopedAllocationCounter counter;
            EXPECT_EQ (server.RunBlocks (measuredBlocks), measuredBlocks);
            EXPECT_EQ (counter.GetTotal(), 0) << "the blocks allocated";
        }
        const int to = device->GetNumCapturedFrames();
        EXPECT_EQ (to - from, measuredBlocks * blockSize);
        EXPECT_GE (device->GetNumCapturedInputFrames(), to);
        double worst = 0.0, loudest = 0.0;
        for (int channel = 0; channel < 2; ++channel)
        {
            const float* out = device->GetCapturedOutput (channel);
            const float* in = device->GetCapturedInput (channel);
            for (int i = from; i < to; ++i)
            {
                worst = std::max (worst, std::abs ((double) out[i] - tracks * rackGain * (double) in[i]));
                loudest = std::max (loudest, std::abs ((double) out[i]));
            }
        }
        // A silent output would match a silent input: the input must be there.
        EXPECT_EQ (loudest > 0.05, tracks > 0) << loudest;
        return worst;
    }

    juce::Button& Switch (int track, int function)
    {
        auto* header = HeaderOf (track);
        EXPECT_NE (header, nullptr);
        return function == DF_MUTE ? header->GetMuteButton()
                                   : function == DF_SOLO ? header->GetSoloButton() : (juce::Button&) header->GetArmButton();
    }

    void Press (int track, int function)
    {
        ui.Click (Switch (track, function), { 20, 20 });
        Deliver();
    }
};
}

TEST_F (TrackHeaderSound, MuteSoloAndArmAreHeardAndUndoRestoresThem)
{
    AddTracks ({ audioTrack, audioTrack, midiTrack });
    Set (DT_SONG, DF_SHOW_TRACK_HEADER_WIDE, ServerValue::FromBool (true));
    Set (DT_TRACK, DF_HEIGHT, ServerValue::FromInt (1));
    ShowList (1280, 700);
    EXPECT_LT (Deviation (0), 1e-6) << "nothing armed: silence";

    // Armed from tall wide headers in the timeline view and left unselected: the input reaches
    // the tracks, which play it once input monitoring is on (the track menu's, which the icon
    // shows).
    Press (0, DF_ARM_RECORD);
    Press (1, DF_ARM_RECORD);
    Set (DT_TRACK, DF_SELECT, {}, 2);
    ASSERT_TRUE (Get (DT_TRACK, DF_ARM_RECORD, 0).GetBool());
    ASSERT_TRUE (Get (DT_TRACK, DF_ARM_RECORD, 1).GetBool());
    EXPECT_LT (Deviation (0), 1e-6) << "armed, not monitored: silence";
    for (int track : { 0, 1 })
    {
        Set (DT_TRACK, DF_MONITOR, ServerValue::FromBool (true), track);
        EXPECT_TRUE (HeaderOf (track)->GetIconButton().getToggleState());
    }
    EXPECT_LT (Deviation (2), 1e-6) << "both tracks pass the input";

    struct Step
    {
        int track, function, sounding;
    };
    const Step steps[] = {
        { 0, DF_MUTE, 1 },   // track 1 alone
        { 1, DF_SOLO, 1 },   // track 1 soloed, track 0 muted
        { 0, DF_MUTE, 1 },   // unmuted, but not soloed: still only track 1
        { 0, DF_SOLO, 2 },   // both soloed
        { 1, DF_MUTE, 1 },   // a soloed track that is muted is silent
    };
    juce::Array<int> heard { 2 };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.track) + (s.function == DF_MUTE ? " mute" : " solo"));
        Press (s.track, s.function);
        EXPECT_LT (Deviation (s.sounding), 1e-6);
        heard.add (s.sounding);
    }

    // Undo goes back one press at a time, and each earlier output comes back exactly.
    for (int i = juce::numElementsInArray (steps); --i >= 0;)
    {
        SCOPED_TRACE (i);
        Set (DT_GLOBAL, DF_UNDO, ServerValue::FromBool (true));
        EXPECT_LT (Deviation (heard[i]), 1e-6);
    }
}
