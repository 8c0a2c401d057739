/*
 * Drives the engine with an offline device whose blocks a test can step one at a time, and
 * compares what it captured with exact expectations. Opening goes through SetDevice and finishes
 * later on the message thread, so those tests pump messages before they look at the device, the
 * saved names and the calls to the host. The block tests swap the set or the engine's state and
 * check the captured samples; where threads matter, the device paces itself or a second thread
 * drives the blocks. The last test gives the load meter a clock of its own.
 */
#include "app/AudioFormats.h"
#include "engine/AudioStreamRecorderThreadPool.h"
#include "engine/VUMeterMaster.h"
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/SignalAnalysis.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace EngineIds;

namespace
{
/** A set that stays inside its block for a while, to hold a block in progress. */
class SlowSet : public EngineSet
{
public:
    // Room for 64 channels each way, the widest device opened in these tests.
    SlowSet()
    {
        SetNumAudioInputs (64);
        SetNumAudioOutputs (64);
    }

    // The count rises before the sleep, so it includes a block still in progress, and `inside`
    // falls only after the particles are released. The bypass test depends on both.
    void ProcessBlock() override
    {
        inside = true;
        ++blocks;
        // Read anew for each block, so a test can shorten the sleep while the device runs.
        juce::Thread::sleep (sleepMs);
        ReleaseAllParticles();
        inside = false;
    }

    std::atomic<bool> inside { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> sleepMs { 150 };
};

// Checks the frames from `from` up to but not including `to` in each of the first `channels`
// channels, for exact zeros rather than a low level. The capture must reach as far as `to`.
bool CapturedSilence (const OfflineAudioIODevice& device, int channels, int from, int to)
{
    for (int c = 0; c < channels; ++c)
        for (int i = from; i < to; ++i)
            if (device.GetCapturedOutput (c)[i] != 0.0f)
                return false;
    return true;
}

// Works on a copy of the settings and turns on capture of both sides, with noise as input so that
// passed samples can be told from silence. The default 2 seconds hold 187 whole blocks of 512 at
// 48000 Hz; tests that run longer ask for more.
OfflineDeviceSettings WithCapture (OfflineDeviceSettings s, double seconds = 2.0)
{
    s.capture = OfflineDeviceSettings::Capture::memory;
    s.captureInput = true;
    s.captureSeconds = seconds;
    s.input = OfflineDeviceSettings::Input::noise;
    return s;
}
}

//==============================================================================
class DeviceOpeningTest : public EngineFixture {};

// Follows one opening from request to running device. The name is saved empty first and filled in
// only on success, so a program that dies while opening does not find that name at its next start.
TEST_F (DeviceOpeningTest, OpensAfterTheDelayAndSavesTheNameAroundIt)
{
    const auto s = Stepped();
    engine->GetOfflineDeviceType()->SetSettings (s);
    const auto requested = juce::Time::getMillisecondCounterHiRes();
    engine->SetDevice (s.name, 0, 1, 0, 1, 0);

    // Looked at before any message is pumped, so this is the state the request itself leaves:
    // suspended, with the opening still to come.
    EXPECT_TRUE (engine->IsSuspended());
    EXPECT_TRUE (engine->IsOpeningPending());
    EXPECT_EQ (savedNames, (std::vector<juce::String> { "" })) << "the empty name is saved at once";
    EXPECT_FALSE (engine->IsDeviceRunning());

    ASSERT_TRUE (PumpMessagesUntil ([this] { return engine->IsDeviceRunning(); }, 5000));
    // Only a lower bound, since a loaded machine may take longer.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - requested, 450.0);
    // Lets the messages that follow the opening be handled before the saves are checked.
    PumpMessagesFor (50);

    EXPECT_EQ (savedNames, (std::vector<juce::String> { "", s.name }));
    EXPECT_FALSE (engine->IsOpeningPending());
    EXPECT_FALSE (engine->IsSuspended());

    auto& o = GetOptions();
    EXPECT_EQ (o.audio_device_name.Get(), s.name);
    // Two buffers of 512. The next test sees the same rule with 256, which gives 512.
    EXPECT_EQ (o.audio_recording_latency_samples.load(), 1024);
    EXPECT_EQ (o.audio_device_buffer_size.load(), 512);
    EXPECT_EQ (o.output_channel_high.load(), 1);
    EXPECT_EQ (GetEngineSampleRate(), 48000.0);
    EXPECT_EQ (GetEngineBlockSize(), 512);
    EXPECT_TRUE (IsDeviceNotWindowsAudio());
    EXPECT_EQ (host.CountCalls (DT_AUDIO_OUTPUT_DEVICE, DF_LOAD, true), 1);

    EXPECT_EQ (engine->GetNumAudioInputs(), 2);
    EXPECT_EQ (engine->GetNumAudioOutputs(), 2);
    EXPECT_EQ (engine->GetNumOutputChannelNames(), 2);
    EXPECT_EQ (engine->GetOutputChannelName (1), "Output 2");
    // Only two inputs are open, yet index 5 has a name: names are numbered from 1 and don't stop
    // at the open channels.
    EXPECT_EQ (engine->GetInputChannelName (5), "Input 6");
    EXPECT_EQ (engine->GetBufferSize (-1), 512);
    EXPECT_GT (engine->GetNumBufferSizes(), 0);
    EXPECT_EQ (GetAudioParticlePool().GetNumParticles(), 1024);

    // The saved file holds the opened device.
    auto xml = juce::parseXML (root.getChildFile ("User/options.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("audio")->getChildByName ("audio_device")->getStringAttribute ("name"), s.name);
}

// A size of 0 asks for the device's own size, and the options then hold the real one, 256.
// Requests with 256 and with 0 therefore both describe the device that is already open.
TEST_F (DeviceOpeningTest, SizeZeroOpensAtTheDevicesSizeAndARepeatedRequestChangesNothing)
{
    ASSERT_TRUE (OpenOffline (Stepped (2, 2, 44100.0, 256), 0, 1, 0, 1, 0));
    PumpMessagesFor (20);
    auto& o = GetOptions();
    EXPECT_EQ (o.audio_device_buffer_size.load(), 256);
    EXPECT_EQ (o.audio_recording_latency_samples.load(), 512);
    EXPECT_EQ (GetEngineBlockSize(), 256);
    EXPECT_EQ (GetEngineSampleRate(), 44100.0);

    // Taken before the repeated requests, as the pointer and the number of saves are what must not
    // change.
    auto* device = engine->GetCurrentDevice();
    const auto saves = savedNames.size();
    engine->ReopenDevice();
    engine->SetDevice (o.audio_device_name.Get(), 0, 1, 0, 1, 256);
    engine->SetDevice (o.audio_device_name.Get(), 0, 1, 0, 1, 0);
    // Longer than the opening delay, so a reopening that was merely pending would have shown
    // itself by now.
    PumpMessagesFor (700);

    EXPECT_EQ (savedNames.size(), saves) << "nothing was saved";
    EXPECT_EQ (engine->GetCurrentDevice(), device) << "the device was not reopened";
    EXPECT_EQ (host.CountCalls (DT_AUDIO_OUTPUT_DEVICE, DF_LOAD, true), 1);

    // Other channels do reopen it.
    ASSERT_TRUE (OpenOffline (Stepped (2, 4, 44100.0, 256), 1, 1, 0, 3, 128));
    // Inputs 1 to 1 make one channel and outputs 0 to 3 make four.
    EXPECT_EQ (engine->GetNumAudioInputs(), 1);
    EXPECT_EQ (engine->GetNumAudioOutputs(), 4);
    EXPECT_EQ (GetEngineBlockSize(), 128);
    // The pool has the same number of particles as with other channels and block sizes.
    EXPECT_EQ (GetAudioParticlePool().GetNumParticles(), 1024);
    EXPECT_EQ (host.CountCalls (DT_AUDIO_OUTPUT_DEVICE, DF_LOAD, true), 2);
}

// Runs three causes of failure through the same checks: whatever went wrong, the engine ends up
// with no device, an empty stored name and no load reported to the host, but not suspended.
TEST_F (DeviceOpeningTest, FailedOpeningsLeaveNoDeviceAndTheNameEmpty)
{
    // `prepare` runs just before its request, so each case installs its own settings over those of
    // the case before.
    struct Case
    {
        const char* name;
        std::function<juce::String()> prepare;   // returns the name to request
    };

    const std::vector<Case> cases {
        { "open fails", [this]
          {
              auto s = Stepped();
              s.openError = "The device is busy";
              engine->GetOfflineDeviceType()->SetSettings (s);
              return s.name;
          } },
        { "no device has the name", [this]
          {
              // The type offers one device under the name from Stepped, and the name requested
              // below is a different one.
              engine->GetOfflineDeviceType()->SetSettings (Stepped());
              return juce::String ("FireBox ASIO Driver");
          } },
        { "a type the engine does not run", [this]
          {
              auto s = Stepped();
              s.name = "Elsewhere";
              // Has the manager make its own types before one is added. JUCE makes them only while
              // its list is empty, so adding first would leave the engine without its offline
              // type.
              engine->GetDeviceManager().getAvailableDeviceTypes();
              engine->GetDeviceManager().addAudioDeviceType (std::make_unique<OfflineAudioIODeviceType> (s, "Unaccepted"));
              return s.name;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Cleared for each case, as the counts below are per case while the engine is shared.
        savedNames.clear();
        host.ClearCalls();

        const auto name = c.prepare();
        engine->SetDevice (name, 0, 1, 0, 1, 0);
        // Waits for the attempt to end rather than for a running device, which never comes here.
        ASSERT_TRUE (PumpMessagesUntil ([this] { return ! engine->IsOpeningPending(); }, 5000));
        PumpMessagesFor (50);

        EXPECT_FALSE (engine->IsSuspended());
        EXPECT_EQ (engine->GetCurrentDevice(), nullptr);
        // The single empty save is the one made at the request; the second, with the name, belongs
        // to a success.
        EXPECT_EQ (savedNames, (std::vector<juce::String> { "" }));
        EXPECT_EQ (GetOptions().audio_device_name.Get(), juce::String());
        EXPECT_EQ (host.CountCalls (DT_AUDIO_OUTPUT_DEVICE, DF_LOAD, true), 0);
        EXPECT_FALSE (engine->OpenDevice()) << "opening directly fails the same way";
    }
}

// Closing on purpose differs from a failed opening in one point: the engine stays suspended. The
// wait is longer than the opening delay, to show that nothing is opened afterwards.
TEST_F (DeviceOpeningTest, AnEmptyNameClosesTheDeviceAndKeepsTheEngineSuspended)
{
    ASSERT_TRUE (OpenOffline (Stepped()));
    engine->SetDevice ({}, 0, 1, 0, 1, 0);
    PumpMessagesFor (700);
    EXPECT_EQ (engine->GetCurrentDevice(), nullptr);
    EXPECT_TRUE (engine->IsSuspended());
    EXPECT_FALSE (engine->IsOpeningPending());
    EXPECT_EQ (GetOptions().audio_device_name.Get(), juce::String());
}

// The text in the variable mixes known keys with an unknown one, and spaces after the semicolons,
// to show that the rest still gets through.
TEST_F (DeviceOpeningTest, TheEnvironmentConfiguresTheOfflineDeviceOfAWholeProgramRun)
{
    // Read when the engine's device manager makes its device types, as in a program started with it.
    engine.reset();
    ::setenv (OfflineAudioIODeviceType::environmentVariable,
              "name=Env Device; outputs=4; rate=44100; buffer=128; pacing=stepped; colour=red", 1);
    // This engine replaces the fixture's, so the test itself has to take it out of suspension.
    engine = std::make_unique<AudioInterfaceProcessor>();
    engine->SetSuspended (false);
    // Fetched before the variable is unset, because making the types is what reads it. It is unset
    // ahead of the checks so that a failing one can't leave it to later tests.
    const auto& s = engine->GetOfflineDeviceType()->GetSettings();
    ::unsetenv (OfflineAudioIODeviceType::environmentVariable);

    EXPECT_EQ (s.name, "Env Device");
    EXPECT_EQ (s.numOutputChannels, 4);
    EXPECT_EQ (s.pacing, OfflineDeviceSettings::Pacing::stepped) << "the unknown key is skipped, the rest is taken";

    engine->SetDevice ("Env Device", 0, 1, 0, 3, 0);
    ASSERT_TRUE (PumpMessagesUntil ([this] { return engine->IsDeviceRunning() && ! engine->IsSuspended(); }, 5000));
    EXPECT_EQ (engine->GetNumAudioOutputs(), 4);
    EXPECT_EQ (GetEngineSampleRate(), 44100.0);
    EXPECT_EQ (GetEngineBlockSize(), 128);
    // With stepped pacing no block runs unless asked for, so the count is exact.
    Device()->RunBlocks (3);
    EXPECT_EQ (Device()->GetBlocksRun(), 3);
}

//==============================================================================
class DeviceBlockTest : public EngineFixture {};

// Compares bits, not values within a tolerance: with this set the engine must hand its input on
// untouched, at the narrowest and the widest channel count used here.
TEST_F (DeviceBlockTest, TheIdentitySetPassesInputsToOutputsBitForBit)
{
    VUMeterMaster meters;
    // The meters are registered for the whole process, so the local object has to be taken out
    // again before the test ends.
    SetVUMeterMaster (&meters);

    for (const int channels : { 2, 64 })
    {
        SCOPED_TRACE (channels);
        ASSERT_TRUE (OpenOffline (WithCapture (Stepped (channels, channels)), 0, channels - 1, 0, channels - 1, 0));
        auto* device = Device();
        ASSERT_EQ (device->RunBlocks (20), 20);

        ASSERT_EQ (device->GetNumCapturedFrames(), 20 * 512);
        ASSERT_EQ (device->GetNumCapturedInputFrames(), 20 * 512);
        for (int c = 0; c < channels; ++c)
            ASSERT_EQ (std::memcmp (device->GetCapturedOutput (c), device->GetCapturedInput (c), 20 * 512 * sizeof (float)), 0)
                << "channel " << c;
        // The noise differs between channels; were it the same, the comparison above could not
        // notice swapped channels.
        EXPECT_NE (device->GetCapturedOutput (0)[100], device->GetCapturedOutput (1)[100]);
        EXPECT_EQ (device->GetUnwrittenOutputCount(), 0);

        // A cycle that finds the callback lock taken is skipped, and silent.
        {
            // A JUCE lock lets its own thread in again, so the blocks must run on another thread
            // to find it taken. Joining inside the scope keeps the lock held until both are over.
            const juce::ScopedLock held (engine->GetCallbackLock());
            std::thread other ([device] { device->RunBlocks (2); });
            other.join();
        }
        EXPECT_TRUE (CapturedSilence (*device, channels, 20 * 512, 22 * 512));
        EXPECT_EQ (device->GetUnwrittenOutputCount(), 0);

        // Block 22 passes its input again, so the skipped cycles left nothing behind to delay or
        // shift it.
        device->RunBlocks (1);
        for (int c = 0; c < channels; ++c)
            ASSERT_EQ (std::memcmp (device->GetCapturedOutput (c) + 22 * 512, device->GetCapturedInput (c) + 22 * 512, 512 * sizeof (float)), 0);
    }

    EXPECT_GT (meters.GetLevels (DT_GLOBAL, DF_AUDIO_INPUT_VU, -1).left, 0.1f);
    EXPECT_GT (meters.GetLevels (DT_GLOBAL, DF_AUDIO_OUTPUT_VU, -1).right, 0.1f);
    EXPECT_GT (host.GetProcessInstanceCalls(), 0);
    // Must come before `meters` goes out of scope, or the engine would keep a pointer to a dead
    // object.
    SetVUMeterMaster (nullptr);
}

// Five reasons not to run the set, all with the same result: each channel is written, with zeros.
// Lengths that are too big are also reported, from each of the three blocks on the audio side but
// once to the views.
TEST_F (DeviceBlockTest, EveryChannelIsSilentWhenTheEngineDoesNotRun)
{
    // `before` brings the state about once the device is open and `after` takes it back; an empty
    // pattern leaves the device at its normal block size.
    struct Case
    {
        const char* name;
        std::vector<int> pattern;
        std::function<void()> before;
        std::function<void()> after;
        bool tooBig;
    };

    const std::vector<Case> cases {
        { "suspended", {}, [this] { engine->SetSuspended (true); }, [this] { engine->SetSuspended (false); }, false },
        { "bypassed", {}, [this] { engine->SetEngineBypassed (true); }, [this] { engine->SetEngineBypassed (false); }, false },
        { "4097 samples", { 4097 }, {}, {}, true },
        { "8192 samples", { 8192 }, {}, {}, true },
        { "no current set", {}, [this] { host.SetCurrentSet (nullptr); }, [this] { host.SetCurrentSet (set.get()); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host.CallServer (DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG, true, 0);   // the views acknowledged it
        // After the acknowledgement, which would otherwise be counted as one of the case's own
        // calls.
        host.ClearCalls();
        auto s = WithCapture (Stepped (2, 4));
        s.blockPattern = c.pattern;
        ASSERT_TRUE (OpenOffline (s, 0, 1, 0, 3, 0));
        // A case may leave this out, and calling an empty std::function throws.
        if (c.before)
            c.before();

        auto* device = Device();
        device->RunBlocks (3);
        EXPECT_EQ (device->GetUnwrittenOutputCount(), 0);
        EXPECT_TRUE (CapturedSilence (*device, 4, 0, device->GetNumCapturedFrames()));
        // The last argument separates the two directions: false counts the calls from the audio
        // side, one per block, and true those that reached the views.
        EXPECT_EQ (host.CountCalls (DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG, false), c.tooBig ? 3 : 0);
        EXPECT_EQ (host.CountCalls (DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG, true), c.tooBig ? 1 : 0)
            << "the views hear of it once";

        if (c.after)
            c.after();
        // Closes the device because the next case may ask for the same name, channels and size,
        // which changes nothing while it is open.
        engine->SetDevice ({}, 0, 1, 0, 3, 0);
    }
}

TEST_F (DeviceBlockTest, EmptyJacksAndChannelsBeyondTheJacksAreSilent)
{
    // Destroys the fixture's set, so the host must get the new one before a device starts to run
    // blocks.
    set = std::make_unique<SilentSet> (64);
    host.SetCurrentSet (set.get());
    ASSERT_TRUE (OpenOffline (WithCapture (Stepped (2, 2))));
    Device()->RunBlocks (2);
    EXPECT_TRUE (CapturedSilence (*Device(), 2, 0, 1024));
    EXPECT_EQ (Device()->GetUnwrittenOutputCount(), 0);

    // The ReWire path hands 64 output channels to an engine with two output jacks.
    std::vector<std::vector<float>> buffers (64, std::vector<float> (512, OfflineAudioIODevice::GetSentinel()));
    std::vector<float*> outputs;
    for (auto& b : buffers)
        outputs.push_back (b.data());
    // Calls the callback directly, with no inputs and 64 outputs, which the open device with its
    // two could not do. The 62 beyond the jacks must be cleared too.
    engine->audioDeviceIOCallback (nullptr, 0, outputs.data(), 64, 512);
    for (auto& b : buffers)
        for (auto v : b)
            ASSERT_EQ (v, 0.0f);
}

// The device opens at 512 and then delivers blocks of 512, 1024, 256 and 512 samples, 2304 in all.
// What fits into a particle passes and the rest of a longer block is silent.
TEST_F (DeviceBlockTest, AParticleOfAnotherLengthGivesItsOverlapThenSilence)
{
    auto s = WithCapture (Stepped (2, 2));
    s.blockPattern = { 512, 1024, 256, 512 };
    ASSERT_TRUE (OpenOffline (s));
    auto* device = Device();
    device->RunBlocks (4);

    const auto* in = device->GetCapturedInput (0);
    const auto* out = device->GetCapturedOutput (0);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (out[i], in[i]);
    for (int i = 512; i < 1024; ++i)
        ASSERT_EQ (out[i], in[i]) << "the particles hold the first 512 samples of the 1024";
    // The second half of the 1024 block: its particles ended after 512 samples, at frame 1024.
    for (int i = 1024; i < 1536; ++i)
        ASSERT_EQ (out[i], 0.0f);
    // The 256 block, frames 1536 to 1791, is shorter than a particle and passes whole, and the 512
    // after it is back to normal.
    for (int i = 1536; i < 2304; ++i)
        ASSERT_EQ (out[i], in[i]);
    EXPECT_EQ (device->GetUnwrittenOutputCount(), 0);
}

// Works out for itself which blocks the tone must cover, then checks each captured sample before,
// during and after it.
TEST_F (DeviceBlockTest, TheTestToneFadesInAndOutOverOneBlockEach)
{
    set = std::make_unique<SilentSet> (64);
    host.SetCurrentSet (set.get());
    ASSERT_TRUE (OpenOffline (WithCapture (Stepped (2, 2), 3.0)));
    auto* device = Device();
    // The tone's length is measured in time. With the device's clock that time follows the blocks
    // run, so the last block can be computed however fast the machine is.
    UseDeviceClock();

    // Blocks 0 to 2 stay silent and the request comes between two blocks, so the tone starts
    // exactly with block 3.
    device->RunBlocks (3);
    const auto requestMs = device->GetDeviceMilliseconds();
    engine->PlayTestTone();
    EXPECT_TRUE (engine->IsTestToneOn());

    const auto firstBlock = 3;
    int blocks = 0;
    // The limit of 200 blocks ends the loop if the tone never stops; the ASSERT below then reports
    // it.
    while (engine->IsTestToneOn() && blocks < 200)
        blocks += device->RunBlocks (1);
    // Two more blocks, to show silence after the fade-out.
    device->RunBlocks (2);
    ASSERT_FALSE (engine->IsTestToneOn());

    // The fade-out block is the first that starts more than 1000 ms after the request.
    int lastBlock = firstBlock;
    // Uses the start time of each block in whole milliseconds. With a request at 32 ms, block 96
    // starts at 1024 and is not past 1032, while block 97 starts at 1034 and is: the tone covers
    // blocks 3 to 97.
    while ((juce::uint32) ((juce::int64) lastBlock * 512 * 1000 / 48000) <= requestMs + 1000)
        ++lastBlock;
    EXPECT_EQ (firstBlock + blocks - 1, lastBlock);

    // ToneGeneratorAudioSource's phase, accumulated, from the start of the tone.
    const auto step = 2.0 * M_PI / (48000.0 / 440.0);
    // Moves on only inside the tone, so it is 0 at the first sample of block 3.
    double phase = 0.0;
    const auto total = device->GetNumCapturedFrames();
    for (int i = 0; i < total; ++i)
    {
        const auto block = i / 512, k = i % 512;
        double expected = 0.0;
        if (block >= firstBlock && block <= lastBlock)
        {
            expected = 0.5 * std::sin (phase);
            phase += step;
            // The ramps are straight lines: the fade-in starts at 0, and the fade-out starts at
            // full level and ends at 1/512 of it, not at 0.
            if (block == firstBlock) expected *= k / 512.0;
            if (block == lastBlock) expected *= 1.0 - k / 512.0;
        }
        for (int c = 0; c < 2; ++c)
            ASSERT_NEAR (device->GetCapturedOutput (c)[i], expected, 2e-5) << "sample " << i << " channel " << c;
    }
}

// Records a stretch from the middle of a run and compares the file with the device's own capture,
// then ends a second recording by stopping the device.
TEST_F (DeviceBlockTest, ALiveStreamRecordingHoldsWhatTheDevicePlayed)
{
    // Made before a recording starts and deleted only after the engine is gone, as the engine's
    // recorder works with it.
    CreateAudioStreamRecorderThreadPool();
    // The test runs 318 blocks, about 3.4 seconds, which the default capture of 2 would not hold.
    ASSERT_TRUE (OpenOffline (WithCapture (Stepped (2, 2), 6.0)));
    auto* device = Device();
    // Four blocks before the start and four after the stop must stay out of the file; without them
    // a recording that began or ended at the wrong time could look right.
    device->RunBlocks (4);
    EXPECT_FALSE (engine->IsLiveStreamRecording());

    // Three seconds and a part recorded, more than two of the recorder's halves.
    engine->StartLiveStreamRecording();
    ASSERT_TRUE (engine->IsLiveStreamRecording());
    const auto file = engine->GetLiveStreamFile();
    engine->StartLiveStreamRecording();
    EXPECT_EQ (engine->GetLiveStreamFile(), file) << "a second start changes nothing";
    constexpr int blocks = 300;
    for (int b = 0; b < blocks; ++b)
    {
        // The recorder's thread writes each half as it fills; the blocks wait for it rather
        // than run ahead of a loaded machine faster than a device would.
        ASSERT_TRUE (WaitUntil ([&] { return ! engine->IsLiveStreamBehind(); }));
        device->RunBlocks (1);
    }
    engine->StopLiveStreamRecording();
    EXPECT_FALSE (engine->IsLiveStreamRecording());
    device->RunBlocks (4);
    // Stopping does not wait for the disk, so the file may only be read once it is reported as
    // written.
    ASSERT_TRUE (WaitUntil ([&] { return engine->IsLiveStreamFileWritten(); }));
    EXPECT_EQ (engine->GetLiveStreamFile(), file);

    // The file holds the device's output of blocks 4 to 303, frame by frame (24 bits).
    std::unique_ptr<juce::AudioFormatReader> reader (CreateAudioFileReader (file));
    ASSERT_NE (reader, nullptr) << file.getFullPathName();
    ASSERT_EQ (reader->numChannels, 2u);
    ASSERT_EQ (reader->lengthInSamples, blocks * 512);
    juce::AudioBuffer<float> written (2, blocks * 512);
    reader->read (&written, 0, blocks * 512, 0, true, true);
    // Allows one and a half steps of a 24-bit sample for the conversion. Each larger difference is
    // counted, but only the first three are reported, so a shifted file doesn't flood the log.
    int mismatches = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blocks * 512; ++i)
            if (std::abs (written.getSample (c, i) - device->GetCapturedOutput (c)[4 * 512 + i]) > 1.5f / 8388607.0f
                && ++mismatches <= 3)
                ADD_FAILURE() << "channel " << c << " frame " << i;
    EXPECT_EQ (mismatches, 0);

    // A device that stops ends a recording that runs.
    engine->StartLiveStreamRecording();
    ASSERT_TRUE (engine->IsLiveStreamRecording());
    EXPECT_NE (engine->GetLiveStreamFile(), file);
    device->RunBlocks (10);
    // Called directly, as a device would when it stops by itself; no StopLiveStreamRecording
    // follows.
    engine->audioDeviceStopped();
    EXPECT_FALSE (engine->IsLiveStreamRecording());
    ASSERT_TRUE (WaitUntil ([&] { return engine->IsLiveStreamFileWritten(); }));
    std::unique_ptr<juce::AudioFormatReader> second (CreateAudioFileReader (engine->GetLiveStreamFile()));
    ASSERT_NE (second, nullptr);
    // The ten blocks played, 5120 frames, so what was still in memory at the stop reached the file
    // as well.
    EXPECT_EQ (second->lengthInSamples, 10 * 512);
    // The engine goes first, while the pool it may still use exists.
    engine.reset();
    DeleteAudioStreamRecorderThreadPool();
}

TEST_F (DeviceBlockTest, BypassReturnsOnlyAfterTheDeviceBlockInProgressEnded)
{
    auto slow = std::make_unique<SlowSet>();
    // Kept for reading the state, as ownership passes to `set` on the next line.
    auto* slowSet = slow.get();
    set = std::move (slow);
    host.SetCurrentSet (set.get());

    // Blocks long enough that the 100 ms alone would not cover one.
    slowSet->sleepMs = 300;
    auto s = Stepped();
    // The device now runs blocks on its own thread, so one can be in progress while this thread
    // turns the bypass on.
    s.pacing = OfflineDeviceSettings::Pacing::fast;
    ASSERT_TRUE (OpenOffline (s));
    // Bypass must be requested while a block is running. After the extra 5 ms most of its 300 ms
    // are left, so a bypass that didn't wait for it would return with `inside` still true.
    ASSERT_TRUE (PumpMessagesUntil ([slowSet] { return slowSet->inside.load(); }, 5000));
    juce::Thread::sleep (5);

    engine->SetEngineBypassed (true);
    const auto blocksAtReturn = slowSet->blocks.load();
    EXPECT_FALSE (slowSet->inside.load()) << "no engine block runs once bypass is on";
    // A block counts itself at its start, so a late one would show within these 200 ms without
    // having to finish.
    juce::Thread::sleep (200);
    EXPECT_EQ (slowSet->blocks.load(), blocksAtReturn);
    EXPECT_EQ (Device()->GetUnwrittenOutputCount(), 0);

    // Set before the bypass goes off, so the five blocks awaited next don't take 300 ms each.
    slowSet->sleepMs = 0;
    engine->SetEngineBypassed (false);
    EXPECT_TRUE (Device()->WaitForBlocks (Device()->GetBlocksRun() + 5, 5000));
    engine->Stop();
}

// A deadlock would show as a test that hangs, not as a failed check.
TEST_F (DeviceBlockTest, ADeviceChangeUnderTheServerLockDoesNotWaitForEver)
{
    // The server changes the device inside its lock; the device thread's block waits for that
    // lock while stopping the device waits for the block.
    auto s = Stepped();
    s.pacing = OfflineDeviceSettings::Pacing::fast;
    ASSERT_TRUE (OpenOffline (s));
    // Makes sure that the device thread is busy with blocks before the lock is taken.
    ASSERT_TRUE (Device()->WaitForBlocks (10, 5000));

    {
        const juce::ScopedLock server (host.GetServerLock());
        juce::Thread::sleep (20);   // the device thread is now waiting for the lock
        engine->SetDevice ({}, 0, 1, 0, 1, 0);
    }

    // No messages were pumped since the request, so closing, unlike opening, is done by the time
    // SetDevice returns.
    EXPECT_EQ (engine->GetCurrentDevice(), nullptr);
}

// One thread renders without pause while this one reopens the device with four sizes in turn.
// Jacks or particles replaced in the middle of a block would crash it or leave particles in use at
// the end.
TEST_F (DeviceBlockTest, ReopeningWhileARendererRunsBlocksIsSafe)
{
    // The renderer drives blocks itself, without the callback lock; reopening rebuilds the
    // jacks and the pool, which must wait for it.
    ASSERT_TRUE (OpenOffline (Stepped (2, 2)));
    std::atomic<bool> done { false };
    std::atomic<int> rendered { 0 };
    std::thread renderer ([&]
    {
        // 4096 samples are enough for the largest size used here, 1024, whichever size the engine
        // has at the moment.
        std::vector<float> left (4096), right (4096);
        float* outputs[] = { left.data(), right.data() };
        while (! done)
        {
            // The block size is asked for in each pass, because the other thread changes it.
            engine->ProcessBlock (nullptr, 0, 0, outputs, 2, GetEngineBlockSize(), true);
            ++rendered;
        }
    });

    // Each size differs from the one before, so each step is a real reopening.
    for (const int size : { 256, 1024, 128, 512 })
        ASSERT_TRUE (OpenOffline (Stepped (2, 2), 0, 1, 0, 1, size));

    done = true;
    renderer.join();
    EXPECT_GT (rendered.load(), 0);
    // Checked after the join, when no block can still hold a particle; one left over would be lost
    // to the pool.
    EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 0);
}

// The input runs at 44100 Hz and the output at 48000, so the engine has to convert, and the two
// channels must stay together while it does.
TEST_F (DeviceBlockTest, DualRateInputReachesTheSetInWholeOutputBlocks)
{
    auto recording = std::make_unique<RecordingSet> (2, 48000 * 4, 400);
    auto* recorder = recording.get();
    set = std::move (recording);
    host.SetCurrentSet (set.get());

    auto s = Stepped (2, 2, 48000.0, 512);
    s.inputSampleRate = 44100.0;
    s.input = OfflineDeviceSettings::Input::sine;
    s.inputAmplitude = 0.5;
    ASSERT_TRUE (OpenOffline (s));
    EXPECT_TRUE (engine->GetResampler().IsStreaming()) << "the stream thread starts at opening";
    EXPECT_EQ (engine->GetResampler().GetNumChannels(), 2);

    // About at the device's pace, so that the stream thread converts between the cycles.
    for (int i = 0; i < 200; ++i)
    {
        Device()->RunBlocks (1);
        // A block of 512 lasts about 10.7 ms at 48000 Hz, so the sleep comes close to real time.
        juce::Thread::sleep (10);
    }

    EXPECT_EQ (recorder->frames[0], recorder->frames[1]);
    for (int k = 0; k < recorder->cycles; ++k)
    {
        // Both channels must arrive in the same number of pieces in each cycle, and in no more
        // than two.
        ASSERT_EQ (recorder->pieces[0][(size_t) k], recorder->pieces[1][(size_t) k]) << "cycle " << k;
        ASSERT_LE (recorder->pieces[0][(size_t) k], 2);
    }
    EXPECT_EQ (recorder->recorded[0], recorder->recorded[1]);

    const auto frames = recorder->frames[0];
    // Of the 200 blocks fewer than ten may be missing, which leaves room for the converter to get
    // started.
    ASSERT_GT (frames, 190 * 512);
    // Leaves out the first 4096 frames, where the conversion settles. The fit looks for 1000 Hz at
    // the output rate: samples passed on unconverted would sound at about 1088 Hz and leave a
    // large residual.
    const auto fit = SignalAnalysis::FitSine (recorder->recorded[0].data() + 4096, frames - 4096, 1000.0, 48000.0);
    EXPECT_NEAR (fit.amplitude, 0.5, 1e-3);
    EXPECT_LT (fit.residualDb, -80.0);
    EXPECT_EQ (engine->GetResampler().GetDroppedInputSamples(), 0);
    EXPECT_EQ (Device()->GetUnwrittenOutputCount(), 0);
}

//==============================================================================
TEST (CpuLoadMeterTest, AveragesAboutHalfASecondOfBlocks)
{
    SetEngineSampleRate (48000.0);
    SetEngineBlockSize (480);   // 10 ms blocks: a window is 51 blocks

    double now = 0.0;
    // The meter asks this function for the time, which moves only when `block` adds to it, so the
    // loads come out exact.
    CpuLoadMeter meter ([&now] { return now; });

    // Simulates a block that took `ms` milliseconds and returns the time the meter measured for
    // it.
    const auto block = [&] (double ms)
    {
        meter.BeginBlock();
        now += ms;
        return meter.EndBlock();
    };

    EXPECT_EQ (meter.GetLoadPercent(), 0.0);
    // 50 blocks of 10 ms make up the half second, but the figure appears only with the 51st.
    for (int i = 0; i < 50; ++i)
        EXPECT_DOUBLE_EQ (block (2.5), 2.5);
    EXPECT_EQ (meter.GetLoadPercent(), 0.0) << "nothing is published before the window is full";
    block (2.5);
    // 2.5 ms of work in a block of 10 ms.
    EXPECT_NEAR (meter.GetLoadPercent(), 25.0, 1e-9);
    EXPECT_FALSE (meter.HasOverrun());

    // 12 ms is longer than the block itself. The overrun is known at once, without waiting for a
    // window to fill.
    block (12.0);
    EXPECT_TRUE (meter.HasOverrun());
    // With the one above these make a second window of 51 blocks, all at 120 percent, which is cut
    // to 110.
    for (int i = 0; i < 50; ++i)
        block (12.0);
    EXPECT_EQ (meter.GetLoadPercent(), 110.0) << "clamped";

    // A meter that is switched off measures nothing: the 5 ms come back as 0.
    meter.SetEnabled (false);
    EXPECT_EQ (block (5.0), 0.0);

    // Rate and block size are global, so the values of this test must not stay behind for others.
    SetEngineSampleRate (44100.0);
    SetEngineBlockSize (512);
}
