// The audio thread's side of the server.

#include "app/EngineGlobals.h"
#include "engine/AudioInterfaceProcessor.h"
#include "engine/AudioMemoryPlayer.h"
#include "engine/AudioMemoryRecordingPool.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "engine/Particles.h"
#include "plugins/InternalPluginFactory.h"
#include "platform/Threading.h"
#include "plugins/BroadcastParameterChangesCallback.h"
#include "server/ControlInputManager.h"
#include "engine/QVMidiDriverInterface.h"
#include "tests/common/FakeKeyboardDriver.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/ServerHarness.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

namespace
{
// Counts the broadcasts that reach it. The counter is atomic because one test raises it on a
// second thread.
struct CountingBroadcaster : BroadcastParameterChangesCallback
{
    void BroadcastParameterChanges() override { ++calls; }
    std::atomic<int> calls { 0 };
};

class AudioHooks : public ::testing::Test
{
protected:
    /** A ready memory player of a short ramp file at half gain, without time stretching. */
    AudioMemoryPlayer::Ptr MakeAuditionPlayer()
    {
        const auto wavFile = folder / "audition.wav";
        {
            juce::AudioBuffer<float> tone (1, 2000);
            // The tone climbs from 0 to 0.49 and starts again every 50 samples, so a block
            // rendered from a wrong position usually shows a different value.
            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (0, i, (float) (i % 50) / 100.0f);
            juce::WavAudioFormat wav;
            // The writer takes over the stream. It completes the file when this scope ends, which
            // has to happen before the player loads it.
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (wavFile.createOutputStream().release(), 44100.0, 1, 32, {}, 0));
            writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
        }
        AudioMemoryPlayer::Ptr player = new AudioMemoryPlayer();
        player->SetTimeStretching (false);
        player->Load (wavFile, 120.0, nullptr);
        player->SetGain (0.5);
        return player;
    }

    ServerHarness harness;
    TempFolder folder;
};
}

TEST_F (AudioHooks, TempoAndTimeSignatureArePublishedWhileBlocksRun)
{
    std::atomic<bool> done { false };
    std::atomic<double> seenTempo { 0.0 };
    std::atomic<int> seenNumerator { 0 }, seenDenominator { 0 };
    // The reader takes no server lock, so it sees what the running blocks publish for other
    // threads.
    std::thread reader ([&]
    {
        while (! done.load())
        {
            int n = 0, d = 0;
            GetTimeSignature (n, d);
            seenTempo.store (GetTempo());
            seenNumerator.store (n);
            seenDenominator.store (d);
            std::this_thread::yield();
        }
    });

    // Waits up to ten seconds for the reader to have seen the wanted values. The three are stored
    // one after another, so a mix of old and new can show for a moment; the loop simply looks
    // again.
    auto waitFor = [&] (double tempo, int n, int d)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            if (seenTempo.load() == tempo && seenNumerator.load() == n && seenDenominator.load() == d)
                return true;
            juce::Thread::sleep (1);
        }
        return false;
    };

    harness.StartPump();
    EXPECT_TRUE (waitFor (120.0, 4, 4)) << "without a song: the initial values";

    auto* song = harness.AddSong ("Waltz");
    {
        // The pump is running blocks at this time, so the song is changed under the server lock.
        // Both values change in one hold of it, and no block that takes the lock sees half of the
        // change.
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        // 96.5 is exact in binary, so the float survives the trip to double and the == in waitFor
        // can match.
        song->SetBpm (96.5f);
        song->SetTimeSignature (3, 4);
    }
    EXPECT_TRUE (waitFor (96.5, 3, 4));

    // The checks above are EXPECT and not ASSERT so that control gets here. Leaving the test with
    // the reader still joinable would end the whole program.
    harness.StopPump();
    done.store (true);
    reader.join();
}

TEST_F (AudioHooks, TheBlockPathAllocatesNothing)
{
    auto& server = harness.GetServer();
    auto* song = harness.AddSong ("Song");
    harness.AddTrack (song, "Bass");
    harness.AddTrack (song, "Drums");
    CountingBroadcaster plugin;
    RegisterParameterBroadcaster (&plugin);
    // The audition player plays a short file at half gain over the outputs.
    auto audition = MakeAuditionPlayer();
    ASSERT_TRUE (audition->IsReady());
    server.SetAuditionPlayer (audition.get());
    // Sample 300 of the second block is sample 512 + 300 = 812 of the rendered audio. The second
    // block is used because the gain is still ramping in the first.
    const float expectedSample = audition->GetRenderedBuffer()->getSample (0, 512 + 300) * 0.5f;
    juce::AudioBuffer<float> outputs (2, 512);
    auto* engine = server.GetAudioEngine();
    // These values are built before counting starts, so the loop is charged for passing them on
    // and not for making them.
    const auto text = ServerValue::FromString ("uid of the song");
    const auto object = ServerValue().SetServerObject (song);

    // Starting at -1 makes the checks for 0 fail if the thread never stores its counts.
    int allocations = -1, frees = -1;
    float secondBlockSample = 0.0f;
    std::thread pump ([&]
    {
        const ScopedAudioThreadMarker audioThread;
        // Counting belongs to the thread that arms it, so the whole block loop runs inside this
        // one scope.
        const ScopedAllocationCounter counting;
        for (int block = 0; block < 2000; ++block)
        {
            // The lock is held across the whole block, and the load measurement encloses the work
            // within it.
            LockServer();
            StartCpuLoadMeasurement();
            ProcessSetBlock (*engine);
            BroadcastParameterChanges();
            RenderAuditionBlock (&outputs);
            // Taken from the right side, although the file is mono, so it also shows that the
            // player feeds both outputs.
            if (block == 1)
                secondBlockSample = outputs.getSample (1, 300);
            NotifyGui (DT_SONG, DF_RECORD, text, object, ServerValue::FromDouble (block));
            EndCpuLoadMeasurement();
            UnlockServer();
        }
        allocations = counting.GetAllocations();
        frees = counting.GetFrees();
    });
    // The counts and the sample are plain variables written by the pump thread. They may be read
    // only after this join.
    pump.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);

    // The count itself works: an allocation on an armed thread is seen.
    std::thread ([&]
    {
        const ScopedAllocationCounter counting;
        int* volatile kept = new int (3); // stored, so the compiler cannot leave the pair out
        delete kept;
        allocations = counting.GetAllocations();
        frees = counting.GetFrees();
    }).join();
    EXPECT_EQ (allocations, 1);
    EXPECT_EQ (frees, 1);
    EXPECT_EQ (plugin.calls.load(), 2000);
    // The position runs on far past the end of the 2000-sample file: 2000 * 512 = 1024000.
    EXPECT_EQ (audition->GetPosition(), 2000 * 512) << "the player rendered every block";
    EXPECT_FLOAT_EQ (secondBlockSample, expectedSample) << "the player's audio at its gain (ramped in the first block), on both sides";
    EXPECT_NE (expectedSample, 0.0f);
    EXPECT_EQ (harness.GetSet().blocksProcessed.load(), 2000);
    // One record was sent per block from the audio thread; counting them shows that avoiding
    // allocation did not cost any.
    int recorded = 0;
    for (const auto& text : harness.TakeNotifications())
        recorded += text.startsWith ("DT_SONG DF_RECORD") ? 1 : 0;
    EXPECT_EQ (recorded, 2000) << "the records reach the views all the same";

    // The broadcaster is a local registered by its address, so it has to be taken out before it
    // goes out of scope.
    UnregisterParameterBroadcaster (&plugin);
    server.SetAuditionPlayer (nullptr);
}

TEST_F (AudioHooks, ThePreviewPlaysOverUpToThirtyOneDeviceOutputsWithoutAllocating)
{
    auto& server = harness.GetServer();
    auto audition = MakeAuditionPlayer();
    ASSERT_TRUE (audition->IsReady());
    server.SetAuditionPlayer (audition.get());
    const float expected = audition->GetRenderedBuffer()->getSample (0, 512 + 300) * 0.5f;

    // A device of 64 outputs still holding what the engine wrote.
    std::vector<std::vector<float>> channels (64, std::vector<float> (512, 0.125f));
    // The device side passes raw channel pointers, so the vectors keep the samples and must not be
    // resized while these are in use.
    float* pointers[64];
    for (int c = 0; c < 64; ++c)
        pointers[c] = channels[(size_t) c].data();

    int allocations = -1;
    std::thread ([&]
    {
        const ScopedAudioThreadMarker audioThread;
        const ScopedAllocationCounter counting;
        // Two blocks run because the gain ramps in the first; the second one leaves sample 812 at
        // full gain in the buffers.
        for (int block = 0; block < 2; ++block)
        {
            // The caller takes the server lock around each call.
            const ServerLock::ScopedLockType sl (server.GetServerLock());
            server.ForwardToLiveStream (pointers, 64, 512);
        }
        allocations = counting.GetAllocations();
    }).join();

    EXPECT_EQ (allocations, 0);
    EXPECT_FLOAT_EQ (channels[0][300], expected);
    EXPECT_FLOAT_EQ (channels[30][300], expected) << "the player writes every channel of its view";
    EXPECT_EQ (channels[31][300], 0.125f) << "past the view the engine's output stays";

    // A missing channel ends the view.
    pointers[1] = nullptr;
    // Both samples go back to the engine's value, so a change shows that the player wrote there.
    // With channel 1 missing, the view is channel 0 alone, and channel 2 must stay as it is
    // although its pointer is valid.
    channels[0][300] = channels[2][300] = 0.125f;
    {
        const ServerLock::ScopedLockType sl (server.GetServerLock());
        server.ForwardToLiveStream (pointers, 64, 512);
    }
    EXPECT_NE (channels[0][300], 0.125f);
    EXPECT_EQ (channels[2][300], 0.125f);

    server.SetAuditionPlayer (nullptr);
}

TEST_F (AudioHooks, ParameterBroadcastersAndMidiFlags)
{
    auto& server = harness.GetServer();
    CountingBroadcaster twice;
    RegisterParameterBroadcaster (&twice);
    // The second registration adds a second entry for the same object, so every registration needs
    // its own removal.
    RegisterParameterBroadcaster (&twice);
    BroadcastParameterChanges();
    EXPECT_EQ (twice.calls.load(), 2) << "no test for duplicates";
    UnregisterParameterBroadcaster (&twice);
    BroadcastParameterChanges();
    EXPECT_EQ (twice.calls.load(), 3) << "one entry removed";
    UnregisterParameterBroadcaster (&twice);
    BroadcastParameterChanges();
    EXPECT_EQ (twice.calls.load(), 3);

    // The block hands the engine's input to the set, which passes it to its current song; what
    // the song gives back is the set's output to the engine.
    GetAudioParticlePool().Rebuild();
    IOBox& box = *server.GetAudioEngine();
    auto& setBox = harness.GetSet().GetIOBox();
    // Both boxes need a channel on each side before a particle can be put there.
    for (auto* b : { &box, &setBox })
    {
        b->SetNumAudioInputs (1);
        b->SetNumAudioOutputs (1);
    }
    const float one = 1.0f;
    box.PutAudioInput (AcquireAudioParticleWithSamples (&one, 1), 0);
    // The set's output is filled beforehand, so finding it empty afterwards means the block took
    // the particle away.
    setBox.PutAudioOutput (AcquireAudioParticleWithSamples (&one, 1), 0);
    server.ProcessSetBlock (box);
    EXPECT_EQ (setBox.PeekAudioInput (0), nullptr) << "the song took the set's input";
    EXPECT_EQ (setBox.PeekAudioOutput (0), nullptr);
    // Whatever particles are still held go back before the recording checks reuse the boxes.
    box.ReleaseAllParticles();
    setBox.ReleaseAllParticles();

    // A signal while nothing waits starts no recording. The block that follows also uses it up:
    // otherwise the wait set further down would end at its first block.
    SignalMidiInputForRecording();
    server.ProcessSetBlock (box);
    EXPECT_FALSE (IsWaitingForInputToRecord());

    server.SetWaitingForInputToRecord (true);
    server.ProcessSetBlock (box);
    EXPECT_TRUE (IsWaitingForInputToRecord()) << "still waiting: no input yet";
    // The signal just marks that input arrived. The waiting flag changes inside ProcessSetBlock,
    // so recording begins on a block boundary.
    SignalMidiInputForRecording();
    EXPECT_TRUE (IsWaitingForInputToRecord()) << "the recording starts with the next block";
    server.ProcessSetBlock (box);
    EXPECT_FALSE (IsWaitingForInputToRecord());
}

TEST_F (AudioHooks, ControllerOutput)
{
    auto* manager = harness.GetServer().GetControlInputManager();
    ASSERT_NE (manager, nullptr);
    auto& midi = harness.GetMidiBackend();
    FakeKeyboardDriver keyboard;
    const ScopedKeyboardDriver installed (keyboard);
    keyboard.AddDevice (0, 7);
    ASSERT_TRUE (ConnectKeyboards (nullptr));
    // Disconnects even when an ASSERT leaves the test early. It is declared after the fake driver
    // and its installation, so it is destroyed first, while the driver is still in place.
    const struct Disconnect { ~Disconnect() { DisconnectKeyboards(); } } disconnect;
    // Requests to the keyboard are handled apart from the caller, so the log is read only after
    // they have been worked off.
    const auto keyboardMessages = [&keyboard] {
        WaitForKeyboardRequests();
        return keyboard.GetLog (KeyboardDriver::sendMidi).size();
    };

    SendMidiToControllers (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
    EXPECT_EQ (keyboardMessages(), 0u) << "a note goes to the manager only";
    SendMidiToControllers (juce::MidiMessage::controllerEvent (2, 7, 100));
    ASSERT_EQ (keyboardMessages(), 1u);
    // The last three bytes are the message itself: 0xB1 is a control change on channel 2, then
    // controller 7 and value 100.
    EXPECT_EQ (keyboard.GetLog (KeyboardDriver::sendMidi)[0].input, (std::vector<juce::uint8> { 0x0B, 0xB1, 7, 100 }));
    // This function counts channels from 0, so 3 arrives as MIDI channel 4 below.
    SendNoteToControllers (3, 64, 127);
    // The two already sent are the note and the controller message from above; notes given to
    // SendNoteToControllers stay queued until DrainNotes.
    EXPECT_EQ (midi.GetSent().size(), 2) << "the note waits for the block";
    manager->DrainNotes();
    ASSERT_EQ (midi.GetSent().size(), 3);
    EXPECT_TRUE (midi.GetSent()[2].isNoteOn());
    EXPECT_EQ (midi.GetSent()[2].getChannel(), 4);

    SendPositionToControllers (16.5);
    SendTempoToControllers (133.0);
    const auto sent = midi.GetSent();
    ASSERT_EQ (sent.size(), 6);
    const auto bytes = [] (const juce::MidiMessage& m) {
        return std::vector<juce::uint8> (m.getRawData(), m.getRawData() + m.getRawDataSize());
    };
    // SysEx data bytes hold 7 bits, so numbers are split by 128. The position 16.5 becomes 0, 16,
    // 0x40, as 64/128 is the half. The tempo 133 becomes 1, 5, that is 128 + 5.
    EXPECT_EQ (bytes (sent[3]), (std::vector<juce::uint8> { 0xF0, 0x00, 0x01, 0x4D, 0x02, 0x00, 16, 0x40, 0x00, 0xF7 }));
    EXPECT_EQ (bytes (sent[4]), (std::vector<juce::uint8> { 0xF0, 0x00, 0x01, 0x4D, 0x01, 0x01, 5, 0x00, 0x00, 0xF7 }));
    EXPECT_EQ (bytes (sent[5]), (std::vector<juce::uint8> { 0xFA }));
}

TEST (AudioHooksBeforeInitialize, ReWireBlocksWaitForTheEngine)
{
    // Built without initialising, so the server exists but has no audio engine yet.
    ServerHarness harness (false);
    float left[64], right[64];
    std::fill (std::begin (left), std::end (left), 0.25f);
    std::fill (std::begin (right), std::end (right), 0.25f);
    // Two channels are given; the other 62 entries are null.
    float* outs[64] = { left, right };
    ProcessReWireAudioBlock (nullptr, outs, 64);
    EXPECT_EQ (harness.GetServer().GetAudioEngine(), nullptr);
    EXPECT_EQ (left[63], 0.25f) << "no engine: nothing touched the outputs";

    // With the engine the block runs through its callback, which writes every output; no
    // device plays, so what it writes is silence.
    harness.Initialize();
    ProcessReWireAudioBlock (nullptr, outs, 64);
    EXPECT_EQ (left[0], 0.0f);
    EXPECT_EQ (right[63], 0.0f);

    auto* song = harness.AddSong ("Song");
    harness.AddTrack (song, "Bass");
    // The slots sit in a chain and the chain in the song's first rack, so the buffers are reached
    // through the song. Only the first slot gets a plug-in.
    SignalChainData::Ptr chain = new SignalChainData();
    StreamProcessorData::Ptr a = new StreamProcessorData (3), b = new StreamProcessorData (4);
    song->GetRackBank()->GetRack (0)->AppendChild (chain.get());
    chain->AppendChild (a.get());
    chain->AppendChild (b.get());
    a->AttachPlugin (new PluginInstanceHolder (CreateInternalPlugin (27, &a->GetPlayHead(), false), {}));
    ASSERT_NE (a->GetProcessBuffer(), nullptr);

    // The buffers follow the engine's block size; a slot without a plug-in has none.
    const int blockSize = GetEngineBlockSize();
    SetEngineBlockSize (blockSize + 64);
    // The new size is set first, since this call sizes the buffers from it.
    ReallocateProcessorBuffers();
    EXPECT_EQ (a->GetProcessBuffer()->getNumSamples(), blockSize + 64);
    EXPECT_EQ (b->GetProcessBuffer(), nullptr);
    SetEngineBlockSize (blockSize);
}

TEST_F (AudioHooks, TheRecordingPoolStocksForTheArmedAudioTracksOfTheCurrentSong)
{
    auto& server = harness.GetServer();
    auto* song = harness.AddSong ("Song");
    TrackData* tracks[] = { harness.AddTrack (song, "Vocal"), harness.AddTrack (song, "Keys"), harness.AddTrack (song, "Guitar") };
    {
        const ServerLock::ScopedLockType sl (server.GetServerLock());
        // Type 2 makes an audio track and type 1 a MIDI track. All three are armed, so the type
        // alone decides which ones the pool counts.
        tracks[0]->SetType (2);
        tracks[1]->SetType (1);
        tracks[2]->SetType (2);
        for (auto* track : tracks)
            track->SetArmRecord (true);
    }

    CreateAudioMemoryRecordingPool();
    auto* pool = GetAudioMemoryRecordingPool();
    ASSERT_NE (pool, nullptr);
    // Two armed audio tracks: stock for three takes. The armed MIDI track does not count.
    EXPECT_TRUE (WaitUntil ([&] { return pool->GetWantedTakes() == 3 && pool->IsFullyStocked(); }));
    // One take more than the armed audio tracks, 2 + 1 = 3, and two halves for each take, 3 * 2 =
    // 6.
    EXPECT_EQ (pool->GetMemoryBufferCount(), 3);
    EXPECT_EQ (pool->GetRecordingHalfCount(), 6);

    {
        const ServerLock::ScopedLockType sl (server.GetServerLock());
        tracks[2]->SetArmRecord (false);
    }
    // The notification comes after the lock is released and tells the pool to count again: one
    // armed audio track is left, so it goes down to 1 + 1 = 2 takes.
    server.NotifyGui (DT_TRACK, DF_ARM_RECORD);
    // The stock changes some time after the notification, so the test waits for the new target and
    // the filled stock together.
    EXPECT_TRUE (WaitUntil ([&] { return pool->GetWantedTakes() == 2 && pool->IsFullyStocked(); }));
    EXPECT_EQ (pool->GetMemoryBufferCount(), 2);

    // The pool asks whether the song plays before it shrinks a returned recording.
    EXPECT_EQ (server.CallServer (DT_SONG, DF_PLAY, false, 0), 0.0);
    {
        const ServerLock::ScopedLockType sl (server.GetServerLock());
        song->SetPlaying (true);
    }
    EXPECT_EQ (server.CallServer (DT_SONG, DF_PLAY, false, 0), 1.0);
    {
        const ServerLock::ScopedLockType sl (server.GetServerLock());
        song->SetPlaying (false);
    }
    // The pool is global and not owned by the fixture, so the test that created it deletes it
    // while the server is still there.
    DeleteAudioMemoryRecordingPool();
}
