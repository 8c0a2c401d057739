// The mixer-strip, routing and tempo handlers against the model values they leave, computed
// from the laws by hand (fader: unity at 0.8, +10 dB at 1.0, -50 dB floor; pan: 1 - 10^(-2|x|)).

#include "model/LiveControlData.h"
#include "model/LiveControlListData.h"
#include "model/ModelXmlNames.h"
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/SongXmlNames.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerNames.h"
#include "server/ServerFacade.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

ServerValue Int (int v) { return ServerValue::FromInt (v); }
ServerValue Real (double v) { return ServerValue::FromDouble (v); }
ServerValue Bool (bool v) { return ServerValue::FromBool (v); }

// One song with Bass, Drums and a send track. The tests name tracks by index, with 0 for Bass and
// 1 for Drums, so the order of the AddTrack calls must stay; the send's index is looked up where
// it is needed.
struct MixHandlers : ::testing::Test
{
    MixHandlers()
    {
        song = harness.AddSong ("Song");
        bass = harness.AddTrack (song, "Bass");
        drums = harness.AddTrack (song, "Drums");
        // From here the model is changed directly and not through a server call, so the
        // constructor takes the server lock itself.
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        auto* rack = new RackData (RackData::audioRack | RackData::sendRack);
        song->GetRackBank()->InsertRack (rack, -1);
        send = new TrackData (TrackData::audioKind | TrackData::sendKind);
        send->SetOutputRack (rack);
        song->InsertTrack (send, -1);
    }

    // Dereferences without a check, so it is only for tracks that have an output rack.
    RackData& Rack (TrackData* track) const { return *track->GetOutputRack(); }

    ServerHarness harness;
    SongData* song = nullptr;
    TrackData *bass = nullptr, *drums = nullptr, *send = nullptr;
};
} // namespace

TEST_F (MixHandlers, TheFaderLawSetsTheRackGainAndReadsBackThePosition)
{
    struct Case { double position, gain, readBack; };
    // Position 0.4 is half of the 0.8 that stands for unity, so it lies halfway between -50 dB and
    // 0 dB: 10^(-25/20) is about 0.056. Position 0 is a true zero gain and not the -50 dB floor.
    // The read-back is the position after clamping, so 1.5 answers 1.0.
    const Case cases[] = {
        { 0.8, 1.0, 0.8 },
        { 0.0, 0.0, 0.0 },
        { 1.5, std::pow (10.0, 10.0 / 20.0), 1.0 },          // clamped to +10 dB
        { 0.4, std::pow (10.0, -25.0 / 20.0), 0.4 },         // halfway down: -25 dB
        { infinity, std::pow (10.0, 10.0 / 20.0), 1.0 },
        { -infinity, 0.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        const auto result = CallServer (DT_TRACK, DF_POST_GAIN, Int (0), Real (c.position));
        EXPECT_NEAR (Rack (bass).GetGain(), c.gain, 1e-12) << c.position;
        EXPECT_NEAR (result.GetDouble(), c.readBack, 1e-12) << c.position;
    }
}

TEST_F (MixHandlers, NaNLevelsPansAndCutsChangeNothing)
{
    // Both values are first moved off their defaults, so a handler that fell back to a default on
    // NaN would be caught as well as one that stored it.
    CallServer (DT_TRACK, DF_POST_GAIN, Int (0), Real (0.4));
    CallServer (DT_TRACK, DF_PAN_LOGARITHMIC, Int (0), Real (0.5));
    const double gain = Rack (bass).GetGain(), pan = Rack (bass).GetPan();

    // The answer is the position still in force, converted back from the stored gain or pan, and
    // not the argument that was sent.
    EXPECT_NEAR (CallServer (DT_TRACK, DF_POST_GAIN, Int (0), Real (notANumber)).GetDouble(), 0.4, 1e-12);
    EXPECT_NEAR (CallServer (DT_TRACK, DF_PAN_LOGARITHMIC, Int (0), Real (notANumber)).GetDouble(), 0.5, 1e-12);
    CallServer (DT_TRACK, DF_FILTER_LOW_CUT, Int (0), Real (notANumber));
    CallServer (DT_GLOBAL, DF_POST_GAIN, {}, Real (notANumber));
    EXPECT_EQ (Rack (bass).GetGain(), gain);
    EXPECT_EQ (Rack (bass).GetPan(), pan);
    EXPECT_EQ (Rack (bass).GetFilterLowCut(), 0.0);
    EXPECT_NEAR (CallServer (DT_GLOBAL, DF_POST_GAIN).GetDouble(), 0.8, 1e-12) << "the server's gain stays at unity";
}

TEST_F (MixHandlers, PanFollowsTheCurvedLaw)
{
    struct Case { double position, pan; };
    // At 0.5 the law gives 1 - 10^-1 = 0.9, and at 0.25 about 0.684. At the ends it would give
    // only 0.99, yet the handler must reach a full 1.0 or -1.0.
    for (const auto& c : { Case { 0.5, 0.9 }, Case { -1.0, -1.0 }, Case { 1.0, 1.0 }, Case { 0.25, 1.0 - std::pow (10.0, -0.5) } })
    {
        const auto result = CallServer (DT_TRACK, DF_PAN_LOGARITHMIC, Int (1), Real (c.position));
        EXPECT_NEAR (Rack (drums).GetPan(), c.pan, 1e-12) << c.position;
        // The position is recovered by inverting the power law, hence the wider tolerance than for
        // the pan itself.
        EXPECT_NEAR (result.GetDouble(), c.position, 1e-9) << c.position;
    }
}

TEST_F (MixHandlers, SoloingATrackMutesTheOthersBySoloAndTheMasterTrackRemembersIt)
{
    CallServer (DT_RACK, DF_SOLO, Int (1), Bool (true)); // a1 is a track index
    EXPECT_TRUE (Rack (drums).GetSolo());
    EXPECT_TRUE (Rack (bass).GetMuteBySolo());

    // The master track is expected to be the song's last child; the assert below stops the test if
    // that order changes.
    const int master = song->GetCount() - 1;
    ASSERT_TRUE (song->GetTrack (master)->IsMasterTrack());
    // On the master track the same call with true works as a toggle. The first one clears the
    // solos, remembers them and answers false; the second brings them back and answers true.
    EXPECT_TRUE (CallServer (DT_TRACK, DF_SOLO, Int (master), Bool (true)).GetBool() == false) << "solos forgotten for now";
    EXPECT_FALSE (Rack (drums).GetSolo());
    EXPECT_TRUE (CallServer (DT_SONG, DF_CAN_TOGGLE_SOLO_RACKS).GetBool()) << "a remembered solo set";
    EXPECT_TRUE (CallServer (DT_TRACK, DF_SOLO, Int (master), Bool (true)).GetBool());
    EXPECT_TRUE (Rack (drums).GetSolo()) << "the remembered solo comes back";

    CallServer (DT_SONG, DF_SOLO, {}, Bool (false)); // the value is ignored: every solo goes
    EXPECT_FALSE (Rack (drums).GetSolo());
    EXPECT_FALSE (Rack (bass).GetMuteBySolo());
}

TEST_F (MixHandlers, SendsGoOnlyToSendTracksOncePerTarget)
{
    // Routing appends an entry to Bass's own send list, and the later calls address that entry by
    // its place there, here 0. Routing to the same track again finds the entry, keeps the count at
    // 1 and puts the amount from 0.4 back to 1.0.
    const int sendIndex = song->IndexOfChildObject (send);
    CallServer (DT_TRACK, DF_ROUTE_TO_SEND, Int (0), Int (sendIndex));
    CallServer (DT_TRACK, DF_SEND_AMOUNT, Int (0), Int (0), Real (0.4));
    CallServer (DT_TRACK, DF_ROUTE_TO_SEND, Int (0), Int (sendIndex));
    ASSERT_EQ (Rack (bass).GetSendCount(), 1) << "one entry per send track";
    EXPECT_EQ (Rack (bass).GetSendAmount (0), 1.0) << "routing again sets the amount back to unity";

    CallServer (DT_TRACK, DF_ROUTE_TO_SEND, Int (0), Int (1));
    EXPECT_EQ (Rack (bass).GetSendCount(), 1) << "Drums is no send track";

    CallServer (DT_TRACK, DF_SEND_AMOUNT, Int (0), Int (0), Int (1));
    EXPECT_EQ (Rack (bass).GetSendAmount (0), 1.0) << "an int amount sets nothing";
    CallServer (DT_TRACK, DF_SEND_AMOUNT, Int (0), Int (0), Real (notANumber));
    EXPECT_EQ (Rack (bass).GetSendAmount (0), 1.0);
    // The argument is a place in the send list while the answer is a track index in the song. A
    // place outside the list gives -1 here, and an amount of 0.0 in the next check but one.
    EXPECT_EQ (CallServer (DT_TRACK, DF_SEND_TRACK_INDEX, Int (0), Int (0)).GetInt(), sendIndex);
    EXPECT_EQ (CallServer (DT_TRACK, DF_SEND_TRACK_INDEX, Int (0), Int (5)).GetInt(), -1);
    EXPECT_EQ (CallServer (DT_TRACK, DF_SEND_AMOUNT, Int (0), Int (-1)).GetDouble(), 0.0);

    CallServer (DT_TRACK, DF_UNROUTE_TO_SEND, Int (0), Int (0));
    EXPECT_EQ (Rack (bass).GetSendCount(), 0);
}

TEST_F (MixHandlers, TheSelectedTrackCanBeRoutedToTrackZero)
{
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        // Selects Drums, because the first call below leaves its track argument empty and so means
        // the selected track.
        song->SetSelectedChild (1);
    }
    // Zero is a real target here, the track Bass. For signal chains the same number means going
    // back to the rack output.
    EXPECT_EQ (CallServer (DT_TRACK, DF_OUTPUT_TARGET, {}, Int (0)).GetInt(), 0);
    EXPECT_EQ (drums->GetOutputTrack(), bass);
    // Drums is asked to feed itself; the answer 0 is the earlier target, still in place.
    EXPECT_EQ (CallServer (DT_TRACK, DF_OUTPUT_TARGET, Int (1), Int (1)).GetInt(), 0) << "a track never targets itself";
}

TEST_F (MixHandlers, ANewOutputTargetRelinksTheSendsOfTheSong)
{
    // These references keep both tracks alive: the original leaves the song below while Bass's
    // send still points at it, and it is compared again afterwards.
    TrackData::Ptr original = send;
    TrackData::Ptr copy = new TrackData (TrackData::audioKind | TrackData::sendKind);
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        Rack (bass).SetSendAmountForTrack (send, 1.0);
        // A copy with the send track's uid in its place, as an undo of the track list leaves it.
        juce::XmlElement common ("track");
        common.setAttribute (ModelXml::uid, send->GetUidString());
        // The qualified call runs the base class reading and no override of it, so an element
        // holding nothing but the uid is enough.
        copy->ServerObject::ReadXml (&common);
        copy->SetOutputRack (send->GetOutputRack());
        // The index is taken before the removal so that the copy lands exactly where the original
        // stood.
        const int index = song->IndexOfChildObject (send);
        song->RemoveChildAt (index, false);
        song->InsertTrack (copy.get(), index);
    }
    // Swapping the tracks alone does not move the send, which still points at the removed one.
    // Without this check the last expectation could pass with no relinking done.
    ASSERT_EQ (Rack (bass).GetSendTrack (0), original.get());
    // Bass is sent to Drums only to trigger the relinking; the target itself has nothing to do
    // with the send.
    EXPECT_EQ (CallServer (DT_TRACK, DF_OUTPUT_TARGET, Int (0), Int (1)).GetInt(), 1);
    EXPECT_EQ (Rack (bass).GetSendTrack (0), copy.get()) << "the send follows the track that now stands in the song";
}

TEST_F (MixHandlers, TempoStepsFoldIntoTheRange)
{
    struct Case { int function; double before; ServerValue a2; double after; };
    // A tempo that is too high is halved and one that is too low is doubled: 300 becomes 150, and
    // 12 becomes 24. Steps fold after the sum, so 20 - 1 = 19 gives 38 and 240 + 1 = 241 gives
    // 120.5. Doubling 150 or halving 30 therefore ends where it began. Negative and non-finite
    // tempos, and a step sent with false, leave the tempo alone.
    const Case cases[] = {
        { DF_BPM, 120.0, Real (300.0), 150.0 },
        { DF_BPM, 120.0, Real (12.0), 24.0 },
        { DF_BPM, 120.0, Real (-5.0), 120.0 },
        { DF_BPM, 120.0, Real (notANumber), 120.0 },
        { DF_BPM, 120.0, Real (infinity), 120.0 },
        { DF_BPM_DOUBLE, 150.0, Bool (true), 150.0 },
        { DF_BPM_HALF, 30.0, Bool (true), 30.0 },
        { DF_BPM_MINUS_ONE, 20.0, Bool (true), 38.0 },
        { DF_BPM_PLUS_ONE, 240.0, Bool (true), 120.5 },
        { DF_BPM_PLUS_ONE, 100.0, Bool (false), 100.0 },
    };
    for (const auto& c : cases)
    {
        {
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            // Each case sets its own starting tempo on the model, so no case depends on the result
            // of the one before.
            song->SetBpm (c.before);
        }
        CallServer (DT_SONG, c.function, {}, c.a2);
        EXPECT_DOUBLE_EQ (song->GetTempo(), c.after) << GetDataFunctionName (c.function) << " at " << c.before;
    }
}

TEST_F (MixHandlers, ALiveControlLinkedToTheRacksMuteFollowsWithoutSendingBack)
{
    auto* controls = song->GetLiveControlList();
    LiveControlData* linked = nullptr;
    // The control is created, stored in linked and added to the list in one go on the message
    // thread; linked stays usable for as long as the list holds the control.
    harness.RunOnMessageThread ([&] { controls->AddControl (linked = new LiveControlData()); });
    linked->SetTargetX (&Rack (bass), DT_RACK, DF_MUTE, -1);
    // Drops the notifications of the setup, so that the list taken after the mute call holds only
    // what that call caused.
    harness.TakeNotifications();

    CallServer (DT_TRACK, DF_MUTE, Int (0), Bool (true));
    EXPECT_FLOAT_EQ (linked->GetValueX(), 1.0f);
    EXPECT_TRUE (Rack (bass).GetMute());
    const auto notifications = harness.TakeNotifications();
    EXPECT_EQ (notifications.joinIntoString (" | ").indexOf ("DF_MUTE int:"), -1)
        << "the echo calls no mute handler back: " << notifications.joinIntoString (" | ");
    // The list is emptied on the message thread, as it was filled; linked must not be used after
    // this.
    harness.RunOnMessageThread ([&] { controls->ClearChildren(); });
}

TEST_F (MixHandlers, ChainsRouteInsideTheirRackAndKeepTheirChannelsInRange)
{
    SignalChainData *first = nullptr, *second = nullptr;
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        first = Rack (bass).AddSignalChain (new SignalChainData (SignalChainData::instrumentChain), -1);
        second = Rack (bass).AddSignalChain (new SignalChainData (SignalChainData::instrumentChain), -1);
        // The chain calls below carry a chain index but no rack, so the rack selected in the bank
        // decides whose chains they reach.
        song->GetRackBank()->SetSelectedChild (song->GetRackBank()->IndexOfChildObject (&Rack (bass)));
    }
    const int firstIndex = Rack (bass).IndexOfChildObject (first), secondIndex = Rack (bass).IndexOfChildObject (second);
    // A target of 0 means the rack output, so the second chain can only be named as a target if
    // its index is above 0.
    ASSERT_GT (secondIndex, 0);

    EXPECT_EQ (CallServer (DT_SIGNAL_CHAIN, DF_OUTPUT_TARGET, Int (firstIndex), Int (secondIndex)).GetInt(), secondIndex);
    EXPECT_EQ (first->GetTargetChain(), second);
    // The answer for a chain without a target chain is -1, although 0 was the value that cleared
    // it.
    EXPECT_EQ (CallServer (DT_SIGNAL_CHAIN, DF_OUTPUT_TARGET, Int (firstIndex), Int (0)).GetInt(), -1) << "0: back to the rack output";
    EXPECT_EQ (first->GetTargetChain(), nullptr);

    // Channel 3 is stored; 17 and -1 are then refused, and both answer the 3 that is still set.
    EXPECT_EQ (CallServer (DT_SIGNAL_CHAIN, DF_MIDI_INPUT_CHANNEL, Int (firstIndex), Int (3)).GetInt(), 3);
    EXPECT_EQ (CallServer (DT_SIGNAL_CHAIN, DF_MIDI_INPUT_CHANNEL, Int (firstIndex), Int (17)).GetInt(), 3) << "17 is ignored";
    EXPECT_EQ (CallServer (DT_SIGNAL_CHAIN, DF_MIDI_INPUT_CHANNEL, Int (firstIndex), Int (-1)).GetInt(), 3);

    // Chains share the fader law of the tracks, so 0.4 is again -25 dB. Their solo works among the
    // chains of one rack: soloing the second mutes the first.
    CallServer (DT_SIGNAL_CHAIN, DF_POST_GAIN, Int (secondIndex), Real (0.4));
    EXPECT_NEAR (second->GetGain(), std::pow (10.0, -25.0 / 20.0), 1e-12);
    CallServer (DT_SIGNAL_CHAIN, DF_SOLO, Int (secondIndex), Bool (true));
    EXPECT_TRUE (CallServer (DT_SIGNAL_CHAIN, DF_ANY_SIBLINGS_SOLO).GetBool());
    EXPECT_TRUE (first->GetMuteBySolo());
}

TEST_F (MixHandlers, ANoteEndOnAGridLineStopsJustBeforeIt)
{
    auto* pattern = harness.AddPattern (bass, 0, 4);
    NoteData* note = nullptr;
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        // The note calls below leave their first argument empty, so the track and the pattern have
        // to be selected beforehand.
        song->SetSelectedChild (0);
        bass->SetSelectedChild (0);
        pattern->SetGridSize (0.25);
        pattern->SetSnapToGrid (true);
        note = pattern->AddNote (60, 0.0, 1.0).get();
    }
    // With a grid of 0.25, 2.1 is 8.4 steps and snaps to step 8, which is 2.0. The end is then
    // pulled back by 0.000001, so the note does not touch the grid line.
    CallServer (DT_NOTE, DF_END_POSITION, {}, Real (2.1), Real (0.25));
    EXPECT_DOUBLE_EQ (note->GetEnd(), 2.0 - 0.000001) << "snapped to 2, then kept clear of it";
    CallServer (DT_NOTE, DF_END_POSITION, {}, Real (notANumber), Real (0.25));
    EXPECT_DOUBLE_EQ (note->GetEnd(), 2.0 - 0.000001);
}

// The size of an audio pattern's sound is its file's length in beats at the song tempo, counted
// at the engine rate: a half-rate file lasts twice as long per frame. No player, no size.
TEST_F (MixHandlers, AnAudioPatternsSoundSizeIsItsFileLengthInBeats)
{
    TempFolder folder;
    auto writeWav = [&] (const char* name, double rate, int frames) {
        const auto file = folder / name;
        // One silent channel will do, because only the number of frames and the rate affect the
        // size.
        juce::AudioBuffer<float> tone (1, frames);
        tone.clear();
        juce::WavAudioFormat wav;
        // The writer takes over the released stream. It is destroyed as the lambda returns, which
        // completes the WAV header before the file is attached.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (tone, 0, frames);
        return file;
    };
    struct Case { const char* what, *file; double rate; int frames; double tempo, beats; };
    // Beats are frames / rate * tempo / 60: 22050 / 44100 is 0.5 s, and at 90 bpm that makes 0.75.
    // The last file has half the frames at half the rate, so it still lasts one second and 2
    // beats.
    const Case cases[] = {
        { "a second at 120 bpm", "second.wav", 44100.0, 44100, 120.0, 2.0 },
        { "half a second at 90 bpm", "half.wav", 44100.0, 22050, 90.0, 0.75 },
        { "a second of a 22.05 kHz file at 120 bpm", "low-rate.wav", 22050.0, 22050, 120.0, 2.0 },
    };
    harness.AddPattern (bass, 0, 4); // a note pattern first: it has no sound
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song->SetSelectedChild (0);
    }
    EXPECT_TRUE (CallServer (DT_AUDIO_FILE_SOUND, DF_SIZE, Int (0)).IsEmpty());
    // The note pattern holds index 0, so the audio patterns start at 1. Three cases leave the
    // index at 4, one past the last pattern, for the final check.
    int index = 1;
    for (const auto& c : cases)
    {
        const auto file = writeWav (c.file, c.rate, c.frames);
        {
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            PatternData::Ptr pattern = new PatternData (PatternData::audioPattern);
            ASSERT_TRUE (pattern->AttachAudioFile (file.getFullPathName(), c.tempo, false, false, c.tempo, 1.0, true, {})) << c.what;
            bass->AppendChild (pattern.get());
        }
        const auto size = CallServer (DT_AUDIO_FILE_SOUND, DF_SIZE, Int (index++));
        ASSERT_EQ (size.GetKind(), ServerValue::kindReal) << c.what;
        EXPECT_NEAR (size.GetDouble(), c.beats, 1e-9) << c.what;
    }
    EXPECT_TRUE (CallServer (DT_AUDIO_FILE_SOUND, DF_SIZE, Int (index)).IsEmpty()) << "past the list";
}

// Hostile arguments for every family: objects that are not there (the list's size, the int
// limit), a text, a colour or a bool where a number belongs, non-finite levels, beats and tempos,
// sends, sides and meter channels outside their lists. Each call answers a miss value or the
// current value, and the song as it is saved (racks, sends, mix and tempo included) is byte for
// byte what it was before the table. (A negative index is the selected object, as the lookups say.)
TEST_F (MixHandlers, HostileArgumentsChangeNothingInTheSong)
{
    harness.AddPattern (bass, 0, 4);
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song->SetSelectedChild (0);
    }
    // Gives Bass exactly one send, so place 0 is valid for the bad amounts below while -1, 1 and
    // 64 lie outside the list.
    CallServer (DT_TRACK, DF_ROUTE_TO_SEND, Int (0), Int (song->IndexOfChildObject (send)));
    // Writes the whole song to text under the server lock; comparing two such texts shows a change
    // anywhere in what is saved, not just in the value a call aims at.
    const auto saved = [&] {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        juce::XmlElement element (SongXml::song);
        MovedFilesMap moved;
        song->WriteXml (element, {}, moved);
        return element.toString();
    };
    const auto before = saved();
    // The track count is the first index past the end, which makes it the closest miss; the int
    // limit is the farthest.
    const int tracks = song->GetCount();
    const auto text = ServerValue::FromString ("x");
    const auto colour = ServerValue().SetColour (juce::Colours::red);
    const auto nan = Real (notANumber), inf = Real (infinity), minusInf = Real (-infinity);

    struct Call { int target, function; ServerValue a1, a2, a3; };
    // The two lists are judged differently. A call in missing names an object that is not there
    // and must answer one of the miss values; a call in present names a real object with a bad
    // argument and must answer its current value.
    std::vector<Call> missing, present;
    for (const auto& index : { Int (tracks), Int (std::numeric_limits<int>::max()) })
    {
        for (int target : { DT_TRACK, DT_RACK, DT_SIGNAL_CHAIN, DT_STREAM_PROCESSOR })
        {
            missing.push_back ({ target, DF_POST_GAIN, index, Real (0.5), {} });
            missing.push_back ({ target, DF_PAN_LOGARITHMIC, index, Real (0.5), {} });
            missing.push_back ({ target, DF_MUTE, index, Bool (true), {} });
            missing.push_back ({ target, DF_SOLO, index, Bool (true), {} });
            missing.push_back ({ target, DF_WET_DRY_MIX, index, Real (0.5), {} });
            missing.push_back ({ target, DF_BYPASS, index, Bool (true), {} });
            missing.push_back ({ target, DF_FILTER_LOW_CUT, index, Real (0.2), {} });
        }
        for (int function : { DF_POSITION_X, DF_START_POSITION, DF_END_POSITION, DF_FADE_IN, DF_FADE_OUT })
            missing.push_back ({ DT_PATTERN, function, index, Real (1.0), Real (1.0) });
        missing.push_back ({ DT_TRACK, DF_SEND_AMOUNT, index, Int (0), Real (0.5) });
        missing.push_back ({ DT_TRACK, DF_ROUTE_TO_SEND, index, Int (2), {} });
        missing.push_back ({ DT_TRACK, DF_UNROUTE_TO_SEND, index, Int (0), {} });
        missing.push_back ({ DT_TRACK, DF_OUTPUT_TARGET, index, Int (0), {} });
        missing.push_back ({ DT_RACK, DF_AUDIO_OUTPUT_MAIN, index, Int (1), Int (3) });
        missing.push_back ({ DT_TRACK, DF_MIDI_INPUT_CHANNEL, index, Int (4), {} });
        missing.push_back ({ DT_SONG, DF_BPM, index, Real (100.0), {} });
        missing.push_back ({ DT_SONG, DF_SWING_STRENGTH, index, Real (0.5), {} });
        // A send to a track that is not there.
        missing.push_back ({ DT_TRACK, DF_ROUTE_TO_SEND, Int (1), index, {} });
    }
    // Levels that are no number or no finite one; fader and pan positions of ±inf clamp by the
    // laws, so they are left out here.
    for (const auto& bad : { text, colour, nan })
    {
        for (int function : { DF_POST_GAIN, DF_PAN_LOGARITHMIC, DF_FILTER_LOW_CUT, DF_FILTER_HIGH_CUT })
            present.push_back ({ DT_TRACK, function, Int (0), bad, {} });
        present.push_back ({ DT_GLOBAL, DF_POST_GAIN, {}, bad, {} });
        present.push_back ({ DT_TRACK, DF_SEND_AMOUNT, Int (0), Int (0), bad });
    }
    // Beats, lengths and tempos that are no finite number.
    for (const auto& bad : { text, colour, nan, inf, minusInf })
    {
        present.push_back ({ DT_SONG, DF_BPM, {}, bad, {} });
        present.push_back ({ DT_SONG, DF_SWING_STRENGTH, {}, bad, {} });
        for (int function : { DF_POSITION_X, DF_START_POSITION, DF_END_POSITION, DF_FADE_IN, DF_FADE_OUT })
            present.push_back ({ DT_PATTERN, function, Int (0), bad, Real (1.0) });
    }
    // Sends and output sides outside their lists.
    for (const auto& sendIndex : { Int (-1), Int (1), Int (64) })
        present.push_back ({ DT_TRACK, DF_SEND_AMOUNT, Int (0), sendIndex, Real (0.5) });
    for (const auto& side : { Int (-1), Int (2) })
        present.push_back ({ DT_RACK, DF_AUDIO_OUTPUT_MAIN, Int (0), side, Int (3) });

    const auto describe = [] (const Call& call) {
        return GetDataTypeName (call.target) + " " + GetDataFunctionName (call.function) + " " + FormatValue (call.a1) + " "
               + FormatValue (call.a2) + " " + FormatValue (call.a3);
    };
    const juce::StringArray misses { "-", "bool:false", "real:0.00000", "int:-1", "int:0" };
    for (const auto& call : missing)
    {
        const auto result = FormatValue (CallServer (call.target, call.function, call.a1, call.a2, call.a3));
        EXPECT_TRUE (misses.contains (result)) << describe (call) << " gave " << result;
        // This stops at the first change, because every later comparison with the same text would
        // fail too and hide the call that caused it.
        ASSERT_EQ (saved(), before) << describe (call);
    }
    for (const auto& call : present)
    {
        // For these two functions the second argument picks the send or side and the third holds
        // the new value, so the read has to keep the second. For the others the second is the new
        // value and must be left out of the read.
        const bool sendRead = call.function == DF_SEND_AMOUNT || call.function == DF_AUDIO_OUTPUT_MAIN;
        // Read before the hostile call, so that a value wrongly stored by it cannot pass as the
        // current one.
        const auto current = FormatValue (CallServerDirect (call.target, call.function, call.a1, sendRead ? call.a2 : ServerValue()));
        const auto result = FormatValue (CallServer (call.target, call.function, call.a1, call.a2, call.a3));
        EXPECT_EQ (result, current) << describe (call);
        ASSERT_EQ (saved(), before) << describe (call);
    }
    // Meter channels outside the jacks read silence.
    for (const auto& channel : { Int (-1), Int (64) })
        for (int function : { DF_AUDIO_OUTPUT_VU, DF_AUDIO_INPUT_VU })
            EXPECT_EQ (FormatValue (CallServer (DT_TRACK, function, Int (0), channel)), "real:0.00000");
}
