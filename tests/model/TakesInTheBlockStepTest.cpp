// Takes that start in the block step, over real blocks of the offline device through the server
// (44.1 kHz, 512-sample blocks, 120 bpm): a take without overdub that splits the pattern under
// it, the first audio block of a take (its players), a new controller curve, the notes of a take
// and what its notes replace, an edit between takes, and an open-ended clip take. What they use
// is made on the message thread beforehand, and the counting allocator, armed on the thread
// that runs the blocks, sees nothing allocated or freed there; what a stock cannot cover is
// dropped and counted.

#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "engine/AudioMemoryRecordingPool.h"
#include "engine/AudioStreamPlayer.h"
#include "engine/AudioStreamRecorderThreadPool.h"
#include "engine/OfflineAudioIODevice.h"
#include "engine/Particles.h"
#include "model/RecordingStock.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/ReadOnlyFolder.h"
#include "tests/common/RecordingServices.h"
#include "tests/common/ServerHarness.h"
#include "tests/model/ModelTestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

class TakesInTheBlockStep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto settings = ServerHarness::CapturingDevice (30.0);
        settings.input = OfflineDeviceSettings::Input::sine;
        settings.inputFrequency = 997.0;   // no repeat within a second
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

    /** An armed audio track named "Vocals", selected and warmed up. */
    TrackData* armedVocals()
    {
        TrackData* track = nullptr;
        locked ([&]
        {
            track = song->AddNewTrack (3, {});
            track->SetName ("Vocals", true);
            track->SetArmRecord (true);
            song->SetSelectedChild (song->IndexOfChildObject (track));
        });
        warmUp (track);
        return track;
    }

    /** An armed instrument track, warmed up, and the take that recording from beat 0 (without
        overdub) starts on it. */
    PatternData::Ptr startInstrumentTake (TrackData*& track)
    {
        locked ([&]
        {
            track = song->AddNewTrack (1, {});
            track->SetArmRecord (true);
            song->SetOverdub (false);
        });
        warmUp (track);
        PatternData::Ptr take;
        locked ([&]
        {
            song->SetPlayPosition (0.0);
            song->SetRecording (true);
            take = track->GetRecordingPattern();
        });
        return take;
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

    /** The MIDI messages go to the track's input for the next block. */
    static void send (TrackData& track, const std::vector<juce::MidiMessage>& messages)
    {
        track.PutMidiMessage (ModelTest::MidiChain (messages));
    }

    /** The server's timer, which prepares the takes every second, waits while it lives: the
        tests prepare them where the timer would. */
    struct TimerPaused
    {
        explicit TimerPaused (ServerHarness& h) : harness (h)
        {
            harness.RunOnMessageThread ([this] { harness.GetServer().stopTimer (Server::kAutoSaveTimer); });
        }
        ~TimerPaused()
        {
            harness.RunOnMessageThread ([this] { harness.GetServer().startTimer (Server::kAutoSaveTimer, Server::kTimerPeriodMs); });
        }
        ServerHarness& harness;
    };

    ScopedRecordingServices services;   // for as long as the harness and its songs live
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

TEST_F (TakesInTheBlockStep, TheNoteOnsOfATakeComeFromTheStockAndWhatExceedsItIsDroppedNotMade)
{
    const ScopedOption<bool> noQuantize { GetOptions().quantize_on_record, false };
    const TimerPaused paused (harness);
    TrackData* track = nullptr;
    const auto take = startInstrumentTake (track);
    ASSERT_NE (take, nullptr);

    // A note-on in every block on 48 keys in turn, each released two blocks later, with the
    // timer's preparation every 86 blocks (a second).
    constexpr int notes = 400, tick = 86;
    const auto pitchOf = [] (int k) { return 36 + k % 48; };
    const auto play = [&] (int b)
    {
        locked ([&]
        {
            if (b % tick == 0)
                song->PrepareRecordingTakes();
            if (b < notes && b >= 2)
                send (*track, { juce::MidiMessage::noteOn (1, pitchOf (b), (juce::uint8) 100), juce::MidiMessage::noteOff (1, pitchOf (b - 2)) });
            else if (b < notes)
                send (*track, { juce::MidiMessage::noteOn (1, pitchOf (b), (juce::uint8) 100) });
            else
                send (*track, { juce::MidiMessage::noteOff (1, pitchOf (b - 2)) });
        });
    };
    const int droppedBefore = RecordingStock::GetDropped();
    EXPECT_EQ (countedBlocks (notes + 2, play), 0) << notes << " notes recorded";
    EXPECT_EQ (RecordingStock::GetDropped(), droppedBefore) << "the stock kept up with the timer";

    int recorded = 0;
    for (int k = 0; k < notes; ++k)
    {
        auto* note = take->GetNoteAtPitch (pitchOf (k), k / 48);
        ASSERT_NE (note, nullptr) << "note " << k;
        EXPECT_NEAR (note->GetStart(), k * blockBeats, 1e-9) << "note " << k << " starts at its block";
        EXPECT_NEAR (note->GetEnd(), (k + 2) * blockBeats - 1e-6, 1e-8) << "and ends at its release";
        EXPECT_EQ (note->GetVelocity(), 100);
        ++recorded;
    }
    EXPECT_EQ (take->GetNotes()->GetNoteCount(), recorded);

    // Without the timer the stock runs out: eight note-ons a block on 100 keys, released in
    // the next block. What the stock holds is recorded, the rest dropped and counted.
    locked ([&] { song->PrepareRecordingTakes(); });
    const int stock = track->GetNumSpareNotes();
    ASSERT_GT (stock, 0);
    constexpr int burstBlocks = 25, perBlock = 8;
    const double burstStart = (notes + 2) * blockBeats;
    const auto burstPitch = [] (int n) { return 20 + n % 100; };
    const auto burst = [&] (int b)
    {
        std::vector<juce::MidiMessage> messages;
        for (int i = 0; i < perBlock; ++i)
        {
            if (b > 0)
                messages.push_back (juce::MidiMessage::noteOff (1, burstPitch ((b - 1) * perBlock + i)));
            if (b < burstBlocks)
                messages.push_back (juce::MidiMessage::noteOn (1, burstPitch (b * perBlock + i), (juce::uint8) 90));
        }
        locked ([&] { send (*track, messages); });
    };
    const int before = take->GetNotes()->GetNoteCount();
    const int droppedBeforeBurst = RecordingStock::GetDropped();
    EXPECT_EQ (countedBlocks (burstBlocks + 1, burst), 0) << "an empty stock allocates nothing either";
    EXPECT_EQ (take->GetNotes()->GetNoteCount() - before, stock) << "the stock's notes were recorded";
    EXPECT_EQ (RecordingStock::GetDropped() - droppedBeforeBurst, burstBlocks * perBlock - stock);
    EXPECT_EQ (track->GetNumSpareNotes(), 0);
    // The first notes of the burst got the stock, in the order they came.
    const auto* first = take->GetNoteAtPitch (burstPitch (0), 0);
    ASSERT_NE (first, nullptr);
    EXPECT_NEAR (first->GetStart(), burstStart, 1e-9);

    // The take is marked, and the next preparation tells the user, not only the log.
    const int lost = burstBlocks * perBlock - stock;
    EXPECT_EQ (take->GetLostRecordedNotes(), lost);
    harness.TakeNotifications();
    locked ([&] { song->PrepareRecordingTakes(); });
    EXPECT_TRUE (harness.GetServer().GetStatusMessage().contains (juce::String (lost) + " notes were played too fast"))
        << harness.GetServer().GetStatusMessage();
    const auto told = harness.TakeNotifications();
    EXPECT_EQ (std::count_if (told.begin(), told.end(), [&] (const juce::String& n)
                              { return n.startsWith ("DT_TRACK DF_RECORD int:" + juce::String (song->IndexOfChildObject (track)) + " str:"); }),
               1) << told.joinIntoString ("\n");
    EXPECT_EQ (take->GetReportedLostNotes(), lost) << "told once";

    // The next preparation refills it, and an overdub take replaces what its notes cover, on
    // the block thread too: a note held from beat 0 over 100 blocks covers the notes of key 36
    // from blocks 0, 48 and 96.
    locked ([&]
    {
        song->SetRecording (false);
        song->SetOverdub (true);
        song->SetPlayPosition (0.0);
        song->SetRecording (true);
        ASSERT_EQ (track->GetRecordingPattern(), take.get()) << "the overdub records into the pattern under it";
    });
    const auto hold = [&] (int b)
    {
        if (b == 0)
            locked ([&] { send (*track, { juce::MidiMessage::noteOn (1, 36, (juce::uint8) 80) }); });
        else if (b == 100)
            locked ([&] { send (*track, { juce::MidiMessage::noteOff (1, 36) }); });
    };
    const int keyNotes = take->GetNoteCountAtPitch (36);
    EXPECT_EQ (countedBlocks (101, hold), 0) << "the replaced notes wait for the message thread";
    EXPECT_EQ (take->GetNoteCountAtPitch (36), keyNotes - 3 + 1);
    auto* held = take->GetNoteAtPitch (36, 0);
    ASSERT_NE (held, nullptr);
    EXPECT_NEAR (held->GetStart(), 0.0, 1e-9);
    EXPECT_NEAR (held->GetEnd(), 100 * blockBeats - 1e-6, 1e-8);
    EXPECT_EQ (held->GetVelocity(), 80);
    EXPECT_NEAR (take->GetNoteAtPitch (36, 1)->GetStart(), 144 * blockBeats, 1e-9);
    locked ([&] { song->SetRecording (false); });
}

TEST_F (TakesInTheBlockStep, AnEditBetweenTakesIsPreparedForOffTheBlockThread)
{
    const TimerPaused paused (harness);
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
        existing->AddNote (60, 1.0, 2.0);
        track->AddPattern (existing.get());
        song->SetOverdub (false);
        song->SetSelectedChild (song->IndexOfChildObject (decoy));
    });
    warmUp (track);

    // A view's edit through the server: a note added to the pattern, on an id borrowed from the
    // drag buffer's clearing for this test.
    harness.GetServer().RegisterHandler (DF_DRAGGING_CLEAR_CLIPBOARD, [&] (int, int, const ServerValue& a1, const ServerValue&, const ServerValue&)
    {
        existing->AddNote (a1.GetInt(), 12.0, 13.0);
        return ServerValue();
    });

    // The track joins the recording at beat 8, inside the pattern, after the preparation; then
    // the pattern is edited. Its take splits it in the block step.
    locked ([&]
    {
        song->SetPlayPosition (8.0);
        song->SetRecording (true);
        track->SetArmRecord (true);
    });
    const int edits = existing->GetEditCounter();
    harness.GetServer().Call (DT_PATTERN, DF_DRAGGING_CLEAR_CLIPBOARD, ServerValue::FromInt (70), ServerValue::FromBool (true), {});
    ASSERT_NE (existing->GetEditCounter(), edits);
    const int dropped = RecordingStock::GetDropped();
    EXPECT_EQ (countedBlocks (20), 0) << "the call prepared the split again";
    EXPECT_EQ (RecordingStock::GetDropped(), dropped);
    auto patterns = livePatterns (*track);
    ASSERT_EQ (patterns.size(), 3u);
    EXPECT_DOUBLE_EQ (patterns[0]->GetEndBeat(), 8.0);
    EXPECT_DOUBLE_EQ (patterns[1]->GetStartBeat(), 8.0);
    EXPECT_EQ (patterns[2]->GetNoteCountAtPitch (70), 1) << "the right-hand part is of the pattern as edited";
    locked ([&] { song->SetRecording (false); });

    // An edit that no call made (a job's, say) and no preparation followed: the block step
    // makes nothing, the take waits and the wait is counted, until the timer's preparation.
    PatternData* left = patterns[0];
    locked ([&]
    {
        track->SetArmRecord (false);
        song->SetPlayPosition (2.0);
        song->SetRecording (true);
        track->SetArmRecord (true);
        left->AddNote (71, 5.0, 6.0);
    });
    const int droppedBefore = RecordingStock::GetDropped();
    EXPECT_EQ (countedBlocks (10), 0);
    EXPECT_GT (RecordingStock::GetDropped(), droppedBefore);
    locked ([&] { EXPECT_EQ (track->GetRecordingPattern(), nullptr) << "no split was ready"; });

    locked ([&] { song->PrepareRecordingTakes(); });
    double joined = 0.0;
    locked ([&] { joined = song->GetPlayPosition(); });
    EXPECT_EQ (countedBlocks (10), 0);
    PatternData::Ptr take;
    locked ([&] { take = track->GetRecordingPattern(); });
    ASSERT_NE (take, nullptr);
    EXPECT_NEAR (take->GetStartBeat(), joined, 1e-9) << "the take starts in the first block after the preparation";
    patterns = livePatterns (*track);
    ASSERT_GE (patterns.size(), 3u);
    EXPECT_NEAR (patterns[0]->GetEndBeat(), joined, 1e-9);
    const auto hasNote71 = std::any_of (patterns.begin(), patterns.end(), [&] (PatternData* p)
                                        { return p != take.get() && p->GetNoteCountAtPitch (71) == 1 && p->GetStartBeat() > joined; });
    EXPECT_TRUE (hasNote71) << "the edited note is in the right-hand part";

    locked ([&] { song->SetRecording (false); });
    harness.GetServer().RegisterHandler (DF_DRAGGING_CLEAR_CLIPBOARD, {});
}

TEST_F (TakesInTheBlockStep, AnOpenEndedClipTakeKeepsTheSongPlayingUntilTheTakeEnds)
{
    const ScopedOption<bool> noQuantize { GetOptions().quantize_on_record, false };
    struct Case
    {
        const char* name;
        bool recordAgain;   // else the song is stopped
    };
    for (const auto c : { Case { "record pressed again", true }, Case { "the song stopped", false } })
    {
        SCOPED_TRACE (c.name);
        TrackData* track = nullptr;
        int index = -1;
        locked ([&]
        {
            song->ShowClipView();
            track = song->AddNewTrack (1, {});
            index = song->IndexOfChildObject (track);
            song->SetSelectedChild (index);
            track->SetInputFocus (true);
        });
        warmUp (track);

        // Recorded from clip clock 1 into the empty cell: the take starts on the next launch
        // boundary, beat 4, with no length yet.
        ClipPatternData::Ptr clip;
        locked ([&]
        {
            song->SetClipPlayPosition (1.0);
            song->RecordClip (index, 0);
            clip = track->GetClipPattern (0);
        });
        ASSERT_NE (clip, nullptr);
        ASSERT_TRUE (clip->IsOpenEndedRecording());
        ASSERT_DOUBLE_EQ (clip->GetStartBeat(), 4.0);

        // A note at clip clock 5 held for half a beat, and the song plays on to clock 10.
        const int noteOnBlock = (int) std::ceil ((5.0 - 1.0) / blockBeats);
        const int noteOffBlock = noteOnBlock + (int) std::round (0.5 / blockBeats);
        double noteOnClock = 0.0, noteOffClock = 0.0;
        const auto play = [&] (int b)
        {
            locked ([&]
            {
                if (b == noteOnBlock)
                {
                    noteOnClock = song->GetClipPlayPosition();
                    send (*track, { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90) });
                }
                else if (b == noteOffBlock)
                {
                    noteOffClock = song->GetClipPlayPosition();
                    send (*track, { juce::MidiMessage::noteOff (1, 64) });
                }
            });
        };
        const int blocks = (int) std::ceil ((10.0 - 1.0) / blockBeats);
        EXPECT_EQ (countedBlocks (blocks, play), 0);
        double clock = 0.0;
        locked ([&]
        {
            clock = song->GetClipPlayPosition();
            EXPECT_TRUE (song->IsPlaying()) << "the song plays on through the take";
            EXPECT_TRUE (clip->IsRecording());
            EXPECT_TRUE (clip->IsOpenEndedRecording());
            EXPECT_TRUE (clip->IsPlaying());
            EXPECT_NEAR (clip->GetEndBeat(), clock, 1e-9) << "the take has grown with the clock";
        });
        ASSERT_NEAR (clock, 1.0 + blocks * blockBeats, 1e-9);

        if (c.recordAgain)
        {
            // Pressed just after clock 10: the take ends on the next bar, 12, two bars long, and
            // the clip loops them.
            locked ([&] { song->RecordCommand (false); });
            EXPECT_FALSE (clip->IsOpenEndedRecording());
            EXPECT_TRUE (clip->IsRecording()) << "it records on to its end";
            EXPECT_EQ (countedBlocks ((int) std::ceil ((12.5 - clock) / blockBeats)), 0);
            locked ([&]
            {
                EXPECT_TRUE (song->IsPlaying());
                EXPECT_FALSE (clip->IsRecording());
                EXPECT_TRUE (clip->IsPlaying()) << "the recorded clip plays on";
            });
            EXPECT_DOUBLE_EQ (clip->GetLoopEndBeat(), 8.0);
        }
        else
        {
            locked ([&] { song->Stop(); });
            EXPECT_FALSE (clip->IsRecording());
            EXPECT_NEAR (clip->GetLoopEndBeat(), clock - 4.0, 1e-9) << "what was played from the clip's start";
        }
        EXPECT_DOUBLE_EQ (clip->GetLoopStartBeat(), 0.0);
        EXPECT_TRUE (clip->GetLoop());
        ASSERT_EQ (clip->GetNoteCountAtPitch (64), 1);
        EXPECT_NEAR (clip->GetNoteAtPitch (64, 0)->GetStart(), noteOnClock - 4.0, 1e-9);
        EXPECT_NEAR (clip->GetNoteAtPitch (64, 0)->GetEnd(), noteOffClock - 4.0 - 1e-6, 1e-8);

        locked ([&]
        {
            song->Stop();
            clip = nullptr;
            song->DeleteTrack (song->IndexOfChildObject (track));
        });
        harness.RunBlocks (1);
    }
}

TEST_F (TakesInTheBlockStep, ARollOnOnePitchKeepsEveryNoteAndALossIsToldNotOnlyLogged)
{
    // 64th notes at 140 bpm for 30 s on one pad: 37 notes a second on one pitch, more than a
    // note row's base room between two preparations, with the timer's preparation every second.
    const ScopedOption<bool> noQuantize { GetOptions().quantize_on_record, false };
    const TimerPaused paused (harness);
    // Played straight through, without the song's loop.
    locked ([&]
    {
        song->SetBpm (140.0f);
        song->SetLoop (false, 0.0, 16.0);
    });
    TrackData* track = nullptr;
    const auto take = startInstrumentTake (track);
    ASSERT_NE (take, nullptr);

    constexpr int pitch = 38, tick = 86;
    constexpr double framesPerNote = rate * 60.0 / 140.0 / 16.0;   // 1181.25
    const int notes = (int) (30.0 * rate / framesPerNote);
    const auto blockOf = [&] (int k) { return (int) std::floor (k * framesPerNote / blockSize); };
    const int blocks = blockOf (notes) + 1;
    int next = 0;   // the next note to start; notes + 1 once the last one is released
    const auto play = [&] (int b)
    {
        locked ([&]
        {
            if (b % tick == 0)
                song->PrepareRecordingTakes();
            // Each note is released where the next one starts, the last one a note later.
            const bool starts = next < notes && blockOf (next) == b;
            const bool lastEnds = next == notes && blockOf (notes) == b;
            std::vector<juce::MidiMessage> messages;
            if ((starts && next > 0) || lastEnds)
                messages.push_back (juce::MidiMessage::noteOff (1, pitch));
            if (starts)
                messages.push_back (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100));
            if (starts || lastEnds)
            {
                ++next;
                send (*track, messages);
            }
        });
    };
    const int droppedBefore = RecordingStock::GetDropped();
    EXPECT_EQ (countedBlocks (blocks + 1, play), 0) << "no block allocated for the roll";
    locked ([&] { song->SetRecording (false); });
    EXPECT_EQ (next, notes + 1) << "every note was sent and the last one released";
    EXPECT_EQ (RecordingStock::GetDropped(), droppedBefore);
    EXPECT_EQ (take->GetLostRecordedNotes(), 0);

    // Each note of the roll where it was played: from its block to the next note's.
    const double beatsPerBlock = blockSize / rate * 140.0 / 60.0;
    EXPECT_EQ (take->GetNumParkedNotes(), 0);
    std::vector<std::pair<double, double>> recorded;
    for (int i = 0; i < take->GetNoteCountAtPitch (pitch); ++i)
        recorded.emplace_back (take->GetNoteAtPitch (pitch, i)->GetStart(), take->GetNoteAtPitch (pitch, i)->GetEnd());
    std::sort (recorded.begin(), recorded.end());
    int misplaced = 0;
    for (int k = 0; k < notes; ++k)
    {
        const double start = blockOf (k) * beatsPerBlock;
        const double end = blockOf (k + 1) * beatsPerBlock - 1e-6;
        const auto found = std::find_if (recorded.begin(), recorded.end(), [&] (const auto& n)
                                         { return std::abs (n.first - start) < 1e-9 && std::abs (n.second - end) < 1e-8; });
        if (found == recorded.end() && ++misplaced <= 5)
            ADD_FAILURE() << "note " << k << " (" << start << ".." << end << ", block " << blockOf (k) << ") is not in the pattern";
    }
    EXPECT_EQ (misplaced, 0) << "every note of the roll is in the pattern";
    EXPECT_EQ ((int) recorded.size(), notes) << "and nothing else";
}

TEST_F (TakesInTheBlockStep, ATakeWhoseFileCannotBeWrittenEndsAndTheUserIsToldTheFileAndWhy)
{
    const TimerPaused paused (harness);
    auto* track = armedVocals();
    const ReadOnlyFolder readOnly (juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::RecordedAudio)));
    ASSERT_TRUE (readOnly.IsReadOnly());
    harness.TakeNotifications();

    PatternData::Ptr take;
    locked ([&]
    {
        song->SetPlayPosition (0.0);
        song->SetRecording (true);
        take = track->GetRecordingPattern();
    });
    ASSERT_NE (take, nullptr);

    // The recorder opens the take's file once its first half is full (about a second); the
    // timer's preparation learns of the failure after that.
    juce::File file;
    juce::String reason;
    ASSERT_TRUE (WaitUntil ([&]
    {
        harness.RunBlocks (8);
        bool failed = false;
        locked ([&] { failed = take->GetAudioPlayer() != nullptr && take->GetAudioPlayer()->GetRecordingFailure (file, reason); });
        return failed;
    })) << "the recorder could not open its file";
    EXPECT_TRUE (file.getFullPathName().startsWith (readOnly.folder.getFullPathName()));
    EXPECT_FALSE (reason.isEmpty());

    const int patternsBefore = track->GetCount();
    locked ([&] { song->PrepareRecordingTakes(); });
    locked ([&]
    {
        EXPECT_EQ (track->GetRecordingPattern(), nullptr) << "the take ended";
        EXPECT_FALSE (take->IsRecording());
        EXPECT_FALSE (track->IsArmed()) << "no further take fails the same way";
        EXPECT_TRUE (song->IsRecording()) << "the other tracks record on";
    });

    auto& server = harness.GetServer();
    EXPECT_TRUE (server.GetStatusMessage().startsWith ("Vocals: ")) << server.GetStatusMessage();
    EXPECT_TRUE (server.GetStatusMessageDetail().contains (file.getFullPathName())) << server.GetStatusMessageDetail();
    EXPECT_TRUE (server.GetStatusMessageDetail().contains (reason)) << server.GetStatusMessageDetail();
    const auto told = harness.TakeNotifications();
    int notices = 0;
    for (const auto& n : told)
        if (n.startsWith ("DT_TRACK DF_RECORD int:" + juce::String (song->IndexOfChildObject (track)) + " str:"))
        {
            ++notices;
            EXPECT_TRUE (n.contains (file.getFileName())) << n;
            EXPECT_TRUE (n.contains (reason)) << n;
        }
    EXPECT_EQ (notices, 1) << told.joinIntoString ("\n");

    // The song records on without a new take on the track, and the failure is told once.
    harness.RunBlocks (100);
    locked ([&] { song->PrepareRecordingTakes(); });
    EXPECT_EQ (track->GetCount(), patternsBefore);
    for (const auto& n : harness.TakeNotifications())
        EXPECT_FALSE (n.startsWith ("DT_TRACK DF_RECORD int:")) << n;
    locked ([&] { song->SetRecording (false); });
}

namespace
{
/** Holds the recorder thread in its pass until released, as a disk that stops answering would:
    registered after the take's recorder, it comes first in each pass. */
struct StalledWriter : AudioStreamRecorderThreadPool::Callback
{
    bool NeedsWork() override { return ! released.load(); }
    void DoWork() override
    {
        entered = true;
        release.wait (-1);
    }
    bool IsDone() override { return released.load(); }
    void Release()
    {
        released = true;
        release.signal();
    }

    std::atomic<bool> entered { false }, released { false };
    juce::WaitableEvent release { true };
};
} // namespace

TEST_F (TakesInTheBlockStep, ATakeWhoseWriterFellBehindKeepsItsTimeWithSilenceAndTheUserIsToldHowMuchWasLost)
{
    const TimerPaused paused (harness);
    locked ([&] { song->ShowTimelineView(); });
    auto* track = armedVocals();
    PatternData::Ptr take;
    locked ([&]
    {
        song->SetPlayPosition (0.0);
        song->SetRecording (true);
        take = track->GetRecordingPattern();
        // The take's recorder is made and joins the thread before the writer stalls.
        song->PrepareRecordingTakes();
    });
    ASSERT_NE (take, nullptr);
    ASSERT_TRUE (WaitUntil ([] { return GetAudioMemoryRecordingPool()->IsFullyStocked(); }));
    StalledWriter stalled;
    GetAudioStreamRecorderThreadPool()->Register (&stalled);
    GetAudioStreamRecorderThreadPool()->Wake();
    ASSERT_TRUE (WaitUntil ([&] { return stalled.entered.load(); }));
    harness.TakeNotifications();

    // About 2.8 s: more than both halves hold, so the rest has nowhere to go. The blocks still
    // run, and allocate nothing.
    juce::int64 firstFrame = -1, lastFrame = -1;
    auto* device = harness.GetOfflineDevice();
    const auto watch = [&] (int)
    {
        locked ([&]
        {
            if (take->GetAudioPlayer() == nullptr)
                firstFrame = device->GetOutputFramesRun();
            lastFrame = device->GetOutputFramesRun();
        });
    };
    EXPECT_EQ (countedBlocks (240, watch), 0);
    int dropped = 0;
    locked ([&] { dropped = take->GetDroppedRecordedFrames(); });
    const int latency = GetOptions().audio_recording_latency_samples.load();
    const int stalledFrames = (int) (lastFrame + blockSize - firstFrame - latency);
    EXPECT_GT (dropped, stalledFrames - 2 * (44100 + 3999));
    EXPECT_LE (dropped, stalledFrames - 2 * 44100);

    // The disk answers again and the writer catches up; the take records on, within a half.
    stalled.Release();
    auto* stream = dynamic_cast<AudioStreamPlayer*> (take->GetAudioPlayer());
    ASSERT_NE (stream, nullptr);
    ASSERT_TRUE (WaitUntil ([&]
    {
        bool behind = true;
        locked ([&] { behind = stream->IsRecordingBehind(); });
        return ! behind;
    }));
    EXPECT_EQ (countedBlocks (60, watch), 0);
    locked ([&] { EXPECT_EQ (take->GetDroppedRecordedFrames(), dropped) << "nothing more was lost"; });
    const int recorded = (int) (lastFrame + blockSize - firstFrame - latency);

    // The next preparation tells the user, once.
    locked ([&] { song->PrepareRecordingTakes(); });
    auto& server = harness.GetServer();
    const auto seconds = juce::String (dropped / rate, 2);
    EXPECT_TRUE (server.GetStatusMessage().startsWith ("Vocals: " + seconds + " s of the recording was lost"))
        << server.GetStatusMessage();
    EXPECT_TRUE (server.GetStatusMessageDetail().contains (juce::String (dropped) + " frames"))
        << server.GetStatusMessageDetail();
    const auto notices = [&]
    {
        const auto told = harness.TakeNotifications();
        return (int) std::count_if (told.begin(), told.end(), [&] (const juce::String& n)
                                    { return n.startsWith ("DT_TRACK DF_RECORD int:" + juce::String (song->IndexOfChildObject (track)) + " str:"); });
    };
    EXPECT_EQ (notices(), 1);
    locked ([&] { song->PrepareRecordingTakes(); });
    EXPECT_EQ (notices(), 0) << "told once";
    locked ([&]
    {
        EXPECT_TRUE (take->IsRecording()) << "the take goes on";
        song->SetRecording (false);
    });

    // The file holds the input up to the halves' end, silence for exactly the dropped frames,
    // and after them the input where it was played.
    ASSERT_TRUE (WaitUntil ([&]
    {
        bool written = false;
        locked ([&] { written = stream->IsRecordingWritten(); });
        return written;
    }));
    const auto file = stream->GetFile();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader;
    reader.reset (formats.createReaderFor (file));
    ASSERT_NE (reader, nullptr) << file.getFullPathName();
    ASSERT_GE (reader->lengthInSamples, recorded);
    juce::AudioBuffer<float> written (1, recorded);
    reader->read (&written, 0, recorded, 0, true, false);
    const auto* input = device->GetCapturedInput (0);
    const juce::int64 from = firstFrame + latency;
    const float step = 1.0f / 8388607.0f;
    int held = 0;
    while (held < recorded && std::abs (written.getSample (0, held) - input[from + held]) <= step)
        ++held;
    EXPECT_GE (held, 2 * 44100) << "both halves hold the input";
    EXPECT_EQ (held, stalledFrames - dropped);
    int misplaced = 0;
    for (int i = held; i < recorded; ++i)
    {
        const float want = i < held + dropped ? 0.0f : input[from + i];
        if (std::abs (written.getSample (0, i) - want) > step && ++misplaced <= 3)
            ADD_FAILURE() << "file frame " << i << " of " << recorded;
    }
    EXPECT_EQ (misplaced, 0);
}
