// Takes that start in the block step, over real blocks of the offline device through the server
// (44.1 kHz, 512-sample blocks, 120 bpm): a take without overdub that splits the pattern under
// it, the first audio block of a take (its players), and a new controller curve. What they use
// is made on the message thread beforehand, and the counting allocator, armed on the thread
// that runs the blocks, sees nothing allocated or freed there.

#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "engine/AudioMemoryRecordingPool.h"
#include "engine/AudioStreamRecorderThreadPool.h"
#include "engine/OfflineAudioIODevice.h"
#include "engine/Particles.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/ServerHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr double blockBeats = blockSize / 22050.0;   // at 120 bpm

template <typename T>
struct ScopedOption
{
    ScopedOption (std::atomic<T>& o, T value) : option (o), old (o.load()) { option = value; }
    ~ScopedOption() { option = old; }
    std::atomic<T>& option;
    T old;
};

/** The recording pool and the recorder thread, which the program's start-up makes, for as
    long as the harness and its songs live. */
struct RecordingServices
{
    RecordingServices()
    {
        CreateAudioStreamRecorderThreadPool();
        CreateAudioMemoryRecordingPool();
    }
    ~RecordingServices()
    {
        DeleteAudioMemoryRecordingPool();
        DeleteAudioStreamRecorderThreadPool();
    }
};

class TakesInTheBlockStep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto settings = ServerHarness::SteppedDevice();
        settings.input = OfflineDeviceSettings::Input::sine;
        settings.inputFrequency = 997.0;   // no repeat within a second
        settings.capture = OfflineDeviceSettings::Capture::memory;
        settings.captureSeconds = 30.0;
        settings.captureInput = true;
        ASSERT_TRUE (harness.OpenOfflineDevice (settings));
        ASSERT_EQ (GetEngineSampleRate(), rate);
        song = harness.AddSong ("Takes");
        locked ([this] { song->SetBpm (120.0f); });
    }

    void TearDown() override
    {
        locked ([this] { song->Stop(); });
        harness.RunBlocks (1);
    }

    void locked (const std::function<void()>& f)
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        f();
    }

    /** Blocks with the transport playing, not counted: a track's first blocks size its buffers. */
    void warmUp (TrackData* track)
    {
        locked ([&] { song->Play (false); });
        ASSERT_EQ (harness.RunBlocks (20), 20);
        locked ([&] { song->Stop(); });
        ASSERT_EQ (harness.RunBlocks (1), 1);
        locked ([&] { track->ReleaseDroppedPatterns(); });
    }

    /** Runs blocks on this thread, each after `before` (outside the count) until `done`, and
        returns what they allocated and freed. */
    int countedBlocks (int maxBlocks, const std::function<void (int)>& before = {}, const std::function<bool()>& done = {})
    {
        int total = 0;
        for (int b = 0; b < maxBlocks && ! (done && done()); ++b)
        {
            if (before)
                before (b);
            const ScopedAllocationCounter counter;
            if (harness.RunBlocks (1) != 1)
            {
                ADD_FAILURE() << "the device stopped";
                break;
            }
            total += counter.GetTotal();
        }
        return total;
    }

    /** The track's patterns that still have a length, in start order. */
    std::vector<PatternData*> livePatterns (TrackData& track)
    {
        std::vector<PatternData*> result;
        locked ([&]
        {
            track.SortChildren();
            for (int i = 0; i < track.GetCount(); ++i)
                if (auto* p = track.GetTimelinePattern (i); p != nullptr && p->GetLength() > 0.0)
                    result.push_back (p);
        });
        return result;
    }

    RecordingServices services;
    ServerHarness harness;   // before the options: its start-up reads them
    ScopedOption<bool> noPreRoll { GetOptions().pre_roll, false };
    SongData* song = nullptr;
};
} // namespace

TEST_F (TakesInTheBlockStep, ATakeWithoutOverdubSplitsThePatternUnderItWithoutAllocating)
{
    TrackData* decoy = nullptr;
    TrackData* track = nullptr;
    PatternData::Ptr existing;
    locked ([&]
    {
        decoy = song->AddNewTrack (1, {});
        track = song->AddNewTrack (1, {});
        existing = new PatternData (PatternData::midiPattern);
        existing->SetLoop (false);
        existing->SetEndBeat (16.0);
        existing->SetLoopEnd (16.0);
        for (int n = 0; n < 8; ++n)
            existing->AddNote (60 + n, 2.0 * n, 2.0 * n + 1.0);
        track->AddPattern (existing.get());
        song->SetOverdub (false);
    });
    warmUp (track);

    // Recording runs on the selected decoy; the track joins at beat 8, so its take starts in
    // the block step, inside the pattern 0..16.
    locked ([&]
    {
        song->SetSelectedChild (song->IndexOfChildObject (decoy));
        song->SetPlayPosition (8.0);
        song->SetRecording (true);
        track->SetArmRecord (true);
        song->PrepareRecordingTakes();   // the server's timer does this every second
        ASSERT_EQ (track->GetRecordingPattern(), nullptr);
    });

    constexpr int blocks = 60;
    EXPECT_EQ (countedBlocks (blocks), 0) << "a take's start, its split and its growth";

    const auto patterns = livePatterns (*track);
    ASSERT_EQ (patterns.size(), 3u);
    auto* left = patterns[0];
    auto* take = patterns[1];
    auto* right = patterns[2];
    EXPECT_EQ (left, existing.get());
    EXPECT_DOUBLE_EQ (left->GetStartBeat(), 0.0);
    EXPECT_DOUBLE_EQ (left->GetEndBeat(), 8.0) << "the take at beat 8 leaves 0..8";
    EXPECT_EQ (left->GetNoteCountAtPitch (63), 1) << "the notes before the split stay";
    locked ([&] { EXPECT_EQ (track->GetRecordingPattern(), take); });
    EXPECT_DOUBLE_EQ (take->GetStartBeat(), 8.0);
    EXPECT_TRUE (take->IsRecordActive());
    EXPECT_NEAR (take->GetEndBeat(), 8.0 + blocks * blockBeats, 1e-9) << "the take grows with the playback";
    EXPECT_NEAR (right->GetStartBeat(), take->GetEndBeat(), 1e-9) << "and replaces what it has covered";
    EXPECT_DOUBLE_EQ (right->GetEndBeat(), 16.0);
    ASSERT_EQ (right->GetNoteCountAtPitch (66), 1) << "the notes after it are the right-hand part's";
    EXPECT_NEAR (right->GetNoteAtPitch (66, 0)->GetStart() - right->GetLoopPlayStart(), 12.0 - right->GetStartBeat(), 1e-9)
        << "at the song beat they had";

    locked ([&] { song->SetRecording (false); });
    EXPECT_EQ (livePatterns (*track).size(), 3u);
}

TEST_F (TakesInTheBlockStep, TheFirstAudioBlockOfATakeStartsPlayersMadeBeforehand)
{
    struct Case
    {
        const char* name;
        bool clipView;
    };
    for (const auto c : { Case { "clip take into memory and a stream", true }, Case { "timeline take into a stream", false } })
    {
        SCOPED_TRACE (c.name);
        TrackData* track = nullptr;
        locked ([&]
        {
            track = song->AddNewTrack (3, {});
            track->SetArmRecord (true);
            song->SetSelectedChild (song->IndexOfChildObject (track));
            if (c.clipView)
                song->ShowClipView();
            else
                song->ShowTimelineView();
        });
        warmUp (track);

        PatternData::Ptr target;
        locked ([&]
        {
            if (c.clipView)
            {
                // A clip of four beats in the cell, recorded from the next launch boundary.
                track->AddClipPattern (0, 4.0, PatternData::audioPattern);
                song->SetClipPlayPosition (1.0);
                song->RecordClip (song->IndexOfChildObject (track), 0);
                target = track->GetClipPattern (0);
            }
            else
            {
                song->SetPlayPosition (0.0);
                song->SetRecording (true);
                target = track->GetRecordingPattern();
            }
        });
            ASSERT_NE (target, nullptr);
        ASSERT_EQ (target->GetAudioPlayer(), nullptr);
        // The pool's thread has made up for the last take's buffers.
        ASSERT_TRUE (WaitUntil ([] { return GetAudioMemoryRecordingPool()->IsFullyStocked(); }));

        // The device frames at which the first and the last recorded block began.
        juce::int64 firstFrame = -1, lastFrame = -1;
        auto* device = harness.GetOfflineDevice();
        const auto watch = [&] (int)
        {
            locked ([&]
            {
                if (target->GetAudioPlayer() == nullptr)
                    firstFrame = device->GetOutputFramesRun();
                if (target->IsRecording())
                    lastFrame = device->GetOutputFramesRun();
            });
        };

        int allocations = 0;
        if (c.clipView)
        {
            // Record is pressed again after two beats of the take; it then ends on the next bar.
            allocations += countedBlocks (400, watch, [&] { return target->GetAudioPlayer() != nullptr && song->GetClipPlayPosition() > target->GetStartBeat() + 2.0; });
            locked ([&] { song->RecordCommand (false); });
            allocations += countedBlocks (400, watch, [&] { return ! target->IsRecording(); });
            EXPECT_FALSE (target->IsRecording()) << "the clip reached its record end in the block step";
        }
        else
        {
            allocations += countedBlocks (100, watch);
            locked ([&] { song->SetRecording (false); });
        }
        EXPECT_EQ (allocations, 0);

        auto* player = target->GetAudioPlayer();
        ASSERT_NE (player, nullptr);
        EXPECT_EQ (player->GetKind(), c.clipView ? BaseAudioPlayer::memoryPlayer : BaseAudioPlayer::streamPlayer);

        // Both takes hold the device's input from the first recorded frame on, less the
        // recording latency the engine set when the device opened (two blocks); the last block
        // may stop at the record end and is not compared.
        const int latency = GetOptions().audio_recording_latency_samples.load();
        EXPECT_EQ (latency, 2 * blockSize);
        const auto* input = device->GetCapturedInput (0);
        ASSERT_NE (input, nullptr);
        ASSERT_GE (device->GetNumCapturedInputFrames(), lastFrame);
        const juce::int64 from = firstFrame + latency;
        const int frames = (int) (lastFrame - from);
        ASSERT_GT (frames, 40 * blockSize);
        if (c.clipView)
        {
            const auto recorded = player->GetSourceBuffer();
            ASSERT_NE (recorded, nullptr);
            ASSERT_GE (recorded->getNumSamples(), frames);
            for (int i = 0; i < frames; ++i)
                ASSERT_EQ (recorded->getSample (0, i), input[from + i]) << "memory frame " << i;
        }

        const auto file = player->GetFile();
        ASSERT_TRUE (WaitUntil ([&] { return file.existsAsFile(); })) << file.getFullPathName();
        // The stream beside the memory take is released on the message thread, and only once
        // it has written its file.
        locked ([&] { song->PrepareRecordingTakes(); });
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader;
        ASSERT_TRUE (WaitUntil ([&]
        {
            reader.reset (formats.createReaderFor (file));
            return reader != nullptr && reader->lengthInSamples >= frames;
        }));
        juce::AudioBuffer<float> written (1, frames);
        reader->read (&written, 0, frames, 0, true, false);
        for (int i = 0; i < frames; ++i)
            ASSERT_NEAR (written.getSample (0, i), input[from + i], 1.0 / 8388607.0) << "file frame " << i;
        EXPECT_TRUE (WaitUntil ([&]
        {
            bool released = false;
            locked ([&] { song->PrepareRecordingTakes(); released = ! target->HasDroppedPlayers(); });
            return released;
        }));

        locked ([&]
        {
            song->Stop();
            target = nullptr;
            song->DeleteTrack (song->IndexOfChildObject (track));
        });
        harness.RunBlocks (1);
    }
}

TEST_F (TakesInTheBlockStep, NewControllerCurvesOfTheRackAndTheTakeStartWithoutAllocating)
{
    TrackData* track = nullptr;
    locked ([&]
    {
        track = song->AddNewTrack (1, {});
        track->SetArmRecord (true);
    });
    warmUp (track);
    locked ([&]
    {
        song->SetPlayPosition (2.0);
        song->SetRecording (true);
    });
    auto* set = track->GetOutputRack()->GetAutomationSet();
    ASSERT_EQ (set->GetNumCurves(), 0);

    // Controller 7 on channel 2 in blocks 5, 6 and 30; controller 20 and the mod wheel, which
    // is the take's own, in block 30 too.
    const auto send = [&] (int block)
    {
        if (block != 5 && block != 6 && block != 30)
            return;
        locked ([&]
        {
            auto* chain = AcquireMidiParticleWithMessage (juce::MidiMessage::controllerEvent (2, 7, block == 30 ? 100 : 10 * block));
            if (block == 30)
                for (const auto& m : { juce::MidiMessage::controllerEvent (1, 20, 127), juce::MidiMessage::controllerEvent (1, 1, 64) })
                    GetMidiParticlePool().AppendChain (chain, AcquireMidiParticleWithMessage (m));
            track->PutMidiMessage (chain);
        });
    };
    PatternData::Ptr take;
    locked ([&] { take = track->GetRecordingPattern(); });
    ASSERT_NE (take, nullptr);
    EXPECT_EQ (countedBlocks (40, send), 0);

    ASSERT_EQ (take->GetAutomationSet()->GetNumCurves(), 1);
    auto* modWheel = take->GetAutomationSet()->GetCurve (0);
    EXPECT_EQ (modWheel->GetFunction(), DF_MOD_WHEEL);
    EXPECT_EQ (modWheel->GetName(), "Mod Wheel");
    EXPECT_GE (modWheel->GetNumRecordedPoints(), 1);

    ASSERT_EQ (set->GetNumCurves(), 2);
    auto* volume = set->GetCurve (0);
    EXPECT_EQ (volume->GetTargetObject(), track);
    EXPECT_EQ (volume->GetFunction(), DF_MIDI_INPUT_MESSAGE);
    EXPECT_EQ (volume->GetParameter(), 7 + 128);
    ASSERT_GE (volume->GetNumRecordedPoints(), 3);
    EXPECT_NEAR (volume->GetRecordedPoint (0).x, 2.0 + 5 * blockBeats, 1e-9) << "at the block's play position";
    EXPECT_DOUBLE_EQ (volume->GetRecordedPoint (0).y, 50.0 / 127.0);
    const auto last = volume->GetRecordedPoint (volume->GetNumRecordedPoints() - 1);
    EXPECT_NEAR (last.x, 2.0 + 30 * blockBeats, 1e-9);
    EXPECT_DOUBLE_EQ (last.y, 100.0 / 127.0);
    EXPECT_EQ (set->GetCurve (1)->GetParameter(), 20);
    EXPECT_EQ (set->GetSelectedChildIndex(), -1) << "recording leaves the selected curve as it was";

    // Stopping plays the curves back at the play position; that is not a live movement.
    const int points = volume->GetNumRecordedPoints();
    locked ([&] { song->SetRecording (false); });
    EXPECT_FALSE (volume->IsRecording());
    EXPECT_FALSE (set->GetCurve (1)->IsRecording());
    EXPECT_EQ (volume->GetNumRecordedPoints(), points);
    EXPECT_GT (volume->GetNumPoints(), 0) << "the pass became the curve's points";
}
