// An armed audio track records through the server on the stepped offline device (44.1 kHz, 120
// bpm), the record and play buttons pressed through the command server, from an input WAV that
// an independent script writes: a 997 Hz sine, its right channel a quarter period ahead. Once the
// recorder thread has closed the take's file, the script reads it with Python's own WAV reader
// and holds every frame against the input it computes: frame k is input frame s + L + k (s the
// frame the take began at, L the recording latency), then the take's missing frames are zeros.

#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "engine/AudioStreamPlayer.h"
#include "engine/OfflineAudioIODevice.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/ServerFacade.h"
#include "tests/common/RecordingServices.h"
#include "tests/common/ServerHarness.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr double rate = 44100.0;

struct ScriptResult
{
    int exitCode = -1;
    juce::String output;
};

ScriptResult RunScript (const juce::StringArray& arguments)
{
    juce::StringArray command { TINDERBOLT_REFERENCE_PYTHON_PATH, TINDERBOLT_RECORDING_SCRIPT };
    command.addArray (arguments);
    ScriptResult result;
    juce::ChildProcess process;
    if (! process.start (command))
        return result;
    result.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (120000))
        result.exitCode = (int) process.getExitCode();
    return result;
}

struct Case
{
    const char* name;
    int block;
    int latency;    // 0: what the engine sets when the device opens, two blocks
    bool stereo;
    int pastHalf = -1;   // >= 0: the take is one half and this many frames, the latency chosen
                         // so that the record button's block ends there; else about 1.5 s
};

/** The recording pool's halves without their random part, so that every half, stocked or made
    on the spot, is one second: a take can be made to end on a half's last frame. */
struct WholeSecondHalves
{
    WholeSecondHalves() { AudioMemoryRecordingPool::SetHalfExtraFramesForTesting (0); }
    ~WholeSecondHalves() { AudioMemoryRecordingPool::SetHalfExtraFramesForTesting (-1); }
};
} // namespace

TEST (RecordingReference, ATakeThroughTheServerHoldsTheInputShiftedByTheLatencyThenSilence)
{
    const juce::TemporaryFile inputFile (".wav");
    const auto made = RunScript ({ "input", inputFile.getFile().getFullPathName(), "4" });
    ASSERT_EQ (made.exitCode, 0) << made.output;

    const Case cases[] = {
        { "blocks of 64", 64, 0, true },
        { "blocks of 441", 441, 0, true },
        { "blocks of 4096", 4096, 0, true },
        { "blocks of 512, a latency of 1000", 512, 1000, true },
        { "mono, blocks of 512", 512, 0, false },
        { "exactly one half", 512, 0, true, 0 },
        { "a half plus one frame", 512, 0, true, 1 },
    };
    const WholeSecondHalves wholeSeconds;
    const int half = (int) rate;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const ScopedRecordingServices services;
        ServerHarness harness;
        auto settings = ServerHarness::SteppedDevice();
        settings.sampleRate = rate;
        settings.bufferSize = c.block;
        settings.input = OfflineDeviceSettings::Input::wav;
        settings.inputFile = inputFile.getFile();
        ASSERT_TRUE (harness.OpenOfflineDevice (settings));
        ASSERT_EQ (GetEngineSampleRate(), rate);
        // Takes begin and end on block boundaries, so a take of T frames needs T + latency to be
        // whole blocks.
        const int target = c.pastHalf >= 0 ? half + c.pastHalf : 0;
        const int latency = c.pastHalf >= 0 ? 2 * c.block + (c.block - target % c.block) % c.block
                                            : c.latency > 0 ? c.latency : 2 * c.block;
        EXPECT_EQ (GetOptions().audio_recording_latency_samples.load(), 2 * c.block);
        GetOptions().audio_recording_latency_samples = latency;
        GetOptions().pre_roll = false;

        auto* song = harness.AddSong ("Take");
        TrackData* track = nullptr;
        const auto locked = [&] (const std::function<void()>& f)
        {
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            f();
        };
        locked ([&]
        {
            song->SetBpm (120.0f);
            song->ShowTimelineView();
            song->SetOverdub (false);
            track = song->AddNewTrack (3, {});
            track->SetAudioInputChannelLeft (0);
            track->SetAudioInputChannelRight (c.stereo ? 1 : 0);
            track->SetArmRecord (true);
            song->SetSelectedChild (song->IndexOfChildObject (track));
            song->SetPlayPosition (0.0);
        });
        const auto call = [&] (int function)
        {
            ServerValue result;
            harness.RunOnMessageThread ([&] { result = CallServer (DT_SONG, function, {}, ServerValue::FromBool (true), {}); });
            return result;
        };
        EXPECT_TRUE (call (DF_RECORD).GetBool());
        call (DF_PLAY);

        // s: the first frame of the block the take's player began in.
        auto* device = harness.GetOfflineDevice();
        PatternData::Ptr take;
        juce::int64 first = -1;
        const int blocks = (int) (1.5 * rate) / c.block + 1;
        const auto recordedSoFar = [&] { return first < 0 ? 0 : (int) (device->GetOutputFramesRun() - first - latency); };
        for (int b = 0; target > 0 ? recordedSoFar() < target && b < 4 * blocks : b < blocks; ++b)
        {
            locked ([&]
            {
                if (take == nullptr)
                    take = track->GetRecordingPattern();
                if (take == nullptr || take->GetAudioPlayer() == nullptr)
                    first = device->GetOutputFramesRun();
            });
            ASSERT_EQ (harness.RunBlocks (1), 1);
        }
        ASSERT_NE (take, nullptr);
        ASSERT_GE (first, 0);
        const auto stoppedAt = device->GetOutputFramesRun();
        EXPECT_FALSE (call (DF_RECORD).GetBool());
        call (DF_STOP);
        harness.RunBlocks (1);

        AudioStreamPlayer* stream = nullptr;
        double beats = 0.0;
        locked ([&]
        {
            stream = dynamic_cast<AudioStreamPlayer*> (take->GetAudioPlayer());
            beats = take->GetLoopEndBeat();   // the take as it plays, to the bar it ended in
        });
        ASSERT_NE (stream, nullptr);
        ASSERT_TRUE (WaitUntil ([&]
        {
            bool written = false;
            locked ([&] { written = stream->IsRecordingWritten(); });
            return written;
        })) << "the recorder thread closed the take's file";

        const int recorded = (int) (stoppedAt - first - latency);
        const int length = (int) std::llround (beats * rate / 2.0);   // 120 bpm: half a second a beat
        if (target > 0)
            ASSERT_EQ (recorded, target);
        else
            ASSERT_GT (recorded, half) << "more than one half";
        ASSERT_GE (length, recorded);
        const auto checked = RunScript ({ "check", stream->GetFile().getFullPathName(), juce::String (first + latency),
                                          juce::String (recorded), juce::String (length), c.stereo ? "2" : "1" });
        EXPECT_EQ (checked.exitCode, 0) << checked.output;

        // Every half the pool holds is the one second the take's length was reckoned from.
        for (int n = GetAudioMemoryRecordingPool()->GetRecordingHalfCount(); n > 0; --n)
            EXPECT_EQ (GetAudioMemoryRecordingPool()->TakeRecordingHalf()->getNumSamples(), half);
    }
}
