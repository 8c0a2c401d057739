// The latency calibration as signal processing: the offline device loops its outputs back into
// its inputs a known number of frames later, with hum and noise, and the measurement must find
// that delay, store it once, or fail cleanly when nothing comes back.

#include "app/WorkerThreadPool.h"
#include "engine/AudioMemoryPlayer.h"
#include "engine/AudioMemoryRecordingPool.h"
#include "engine/RecordingCalibrationProcessor.h"
#include "tests/common/AllocationCounter.h"
#include "tests/engine/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
constexpr double rate = 44100.0;
constexpr double hum = 0.01;      // -40 dBFS
constexpr double noise = 0.0001;  // -80 dBFS

// Holds what the tests share: settings for a device that hears itself, and a loop that drives the
// engine's processor one device block at a time and notes its states.
class RecordingCalibration : public EngineFixture
{
protected:
    // A gain of 0 cuts the return path while hum and noise stay, so a test can take away the tone,
    // the background or both.
    OfflineDeviceSettings Loopback (int delay, int buffer, double gain = 1.0, double humLevel = hum, double noiseLevel = noise)
    {
        auto s = Stepped (2, 2, rate, buffer);
        s.loopbackDelay = delay;
        s.loopbackGain = gain;
        s.loopbackHum = humLevel;
        s.loopbackNoise = noiseLevel;
        return s;
    }

    RecordingCalibrationProcessor& Calibration() { return engine->GetCalibrationProcessor(); }

    /** Runs blocks until the measurement ends (or the cap); the states seen, in order, each once
        per change, with the button text of each. */
    int RunToEnd (int maxBlocks, std::vector<int>* states = nullptr, juce::StringArray* texts = nullptr)
    {
        int blocks = 0;
        // No state has this number, so the first state seen counts as a change and is noted.
        int last = -1;
        while (blocks < maxBlocks)
        {
            // The state is looked at between blocks only; one that began and ended inside a single
            // block would not be noted.
            const auto state = Calibration().GetState();
            if (state != last)
            {
                if (states != nullptr)
                    states->push_back (state);
                if (texts != nullptr)
                    texts->add (Calibration().GetButtonText());
                last = state;
            }
            // Checked after the state is noted, so the closing idle is part of the list. It also
            // means that Start must come first: on an idle processor this returns 0 without
            // running a block.
            if (state == RecordingCalibrationProcessor::idle)
                break;
            Device()->RunBlocks (1);
            ++blocks;
        }
        // A result equal to maxBlocks means the cap was reached without idle being seen; callers
        // that care compare against the cap.
        return blocks;
    }

    // The ten extra blocks make up for the rounding down and leave some slack: 30 s at 256 frames
    // is 5167 + 10 blocks.
    int BlocksFor (double seconds, int buffer) const { return (int) (seconds * rate / buffer) + 10; }
};

/** Plays one click at a known output frame and records its input into a memory take, as an
    armed audio track does. */
class ClickAndRecordSet : public EngineSet
{
public:
    ClickAndRecordSet()
    {
        SetNumAudioInputs (2);
        SetNumAudioOutputs (2);
        SetNumMidiInputs (1);
        SetNumMidiOutputs (1);
        // Sized once here so that ProcessBlock need not allocate; a block may have at most these
        // 4096 frames.
        click.assign (4096, 0.0f);
    }

    void ProcessBlock() override
    {
        const auto n = GetEngineBlockSize();
        const auto first = frames;
        // The take begins at a block's start, before that block's input is recorded, so frame 0 of
        // the take belongs to output frame recordStart. The click's place in the take is measured
        // from there.
        if (recording && ! started)
        {
            take->BeginRecording (1);
            started = true;
            recordStart = first;
        }
        if (auto* in = TakeAudioInput (0))
        {
            if (started)
            {
                // A one-channel view onto the particle's own samples, without a copy; it is valid
                // only until the particle is released below.
                juce::AudioBuffer<float> view (in->GetBuffer().getArrayOfWritePointers(), 1, in->GetNumSamples());
                take->RecordInput ({ &view, 0, in->GetNumSamples() });
            }
            ReleaseParticle (in);
        }
        // The second input is not recorded, but it is taken and released in each block like the
        // first.
        ReleaseParticle (TakeAudioInput (1));

        // Clears the click of an earlier block, which would otherwise sound again in each block
        // after it.
        std::fill (click.begin(), click.begin() + n, 0.0f);
        // The initial clickFrame of -1 never matches, as frames starts at 0. A click 20000 frames
        // after a block start, in blocks of 256, falls 78 blocks later at index 32.
        if (clickFrame >= first && clickFrame < first + n)
            click[(size_t) (clickFrame - first)] = 0.5f;
        for (int c = 0; c < 2; ++c)
            PutAudioOutput (AcquireAudioParticleWithSamples (click.data(), n), c);
        frames += n;
    }

    // Must be set before recording is, because ProcessBlock uses it without a check.
    AudioMemoryPlayer::Ptr take;
    // The test sets recording between runs of blocks; started is set by ProcessBlock, so that
    // BeginRecording is called once.
    bool recording = false, started = false;
    juce::int64 frames = 0, recordStart = 0, clickFrame = -1;
    std::vector<float> click;
};

struct DelayCase { int delay, buffer; };

TEST_F (RecordingCalibration, MeasuresTheLoopedBackDelayAndStoresItOnce)
{
    // Each delay is longer than two of its blocks, which a usable return needs, and none is a
    // whole number of blocks, so an answer rounded to blocks would miss the tolerance.
    for (const auto c : { DelayCase { 1000, 256 }, DelayCase { 2000, 512 }, DelayCase { 700, 64 }, DelayCase { 1500, 441 } })
    {
        SCOPED_TRACE (juce::String (c.delay) + " frames at blocks of " + juce::String (c.buffer));
        ASSERT_TRUE (OpenOffline (Loopback (c.delay, c.buffer)));
        // A value no row can measure, so that a result left unstored shows up.
        GetOptions().audio_recording_latency_samples = 5;
        savedNames.clear();

        Calibration().Start();
        std::vector<int> states;
        juce::StringArray texts;
        RunToEnd (BlocksFor (30.0, c.buffer), &states, &texts);

        // The numbers are the processor's states in order: 4 is the silence between tones, which
        // has no button text, 5 the trials and 0 idle.
        EXPECT_EQ (states, (std::vector<int> { 1, 2, 3, 4, 5, 0 }));
        EXPECT_EQ (texts, juce::StringArray ("Detecting Noise Floor", "Stop\nListening", "Stop\nListening", "",
                                             "Press to Stop\nMeasuring 1 / 8", "Calibrate"));
        // The half added before rounding takes a fraction up: 44100 / 512 = 86.1 becomes 87.
        EXPECT_EQ (Calibration().GetBlocksPerSecond(), juce::roundToInt (rate / c.buffer + 0.5));
        // The threshold comes from the hum, which the detection's high-pass takes away.
        EXPECT_NEAR (Calibration().GetThreshold(), 2.0 * hum / std::sqrt (2.0) / 2.0, 0.001);

        const auto results = Calibration().GetResults();
        ASSERT_EQ (results.size(), 8u);
        for (auto r : results)
            EXPECT_NEAR (r, c.delay, 3);
        EXPECT_NEAR (Calibration().GetMeasuredLatency(), c.delay, 3);
        // The results are sorted, and of eight the fifth is used: the upper of the two middle
        // ones, not their average.
        EXPECT_EQ (Calibration().GetMeasuredLatency(), results[4]);

        // The result is stored by way of the message loop, so the option can be checked only after
        // messages have been pumped.
        ASSERT_TRUE (PumpMessagesUntil ([this] { return ! savedNames.empty(); }, 5000));
        EXPECT_EQ (GetOptions().audio_recording_latency_samples.load(), Calibration().GetMeasuredLatency());
        EXPECT_EQ (savedNames.size(), 1u);
        EXPECT_TRUE (Calibration().GetFailureText().isEmpty());

        // The engine plays normally again.
        EXPECT_FALSE (Calibration().IsActive());
        engine->SetDevice ({}, 0, 0, 0, 1, 0);
    }
}

TEST_F (RecordingCalibration, TheResultIsTheMedianOfTheTrialsUnlessTheDeviceIsWindowsAudio)
{
    // Each trial comes back after a delay of its own, in an order the median must sort; the
    // processor is driven block by block through a loopback written here.
    constexpr int block = 256;
    // The fifth of the sorted values is 930. The average of the middle two is 925 and the mean of
    // all eight about 927, both outside the tolerance of 3, so neither could pass for it.
    const int trialDelays[] = { 940, 900, 960, 910, 930, 905, 950, 920 };
    const std::vector<int> sorted { 900, 905, 910, 920, 930, 940, 950, 960 };
    // No device type here is "Windows Audio": an opening says so, whatever was set before.
    SetDeviceNotWindowsAudio (false);
    // Opened only for its effect on the Windows Audio flag. The engine then drops the device, and
    // the blocks below are fed to a separate processor by hand.
    ASSERT_TRUE (OpenOffline (Loopback (1000, block)));
    EXPECT_TRUE (IsDeviceNotWindowsAudio());
    engine->SetDevice ({}, 0, 0, 0, 1, 0);

    // The block size is shared engine state, so it is put back at the end. The Windows Audio row
    // depends on it: its latency is twice this value.
    const auto engineBlock = GetEngineBlockSize();
    SetEngineBlockSize (block);

    struct Row { const char* name; bool notWindowsAudio; int expected; };
    for (const auto row : { Row { "any device here", true, 930 }, Row { "a Windows Audio device", false, 2 * block } })
    {
        SCOPED_TRACE (row.name);
        RecordingCalibrationProcessor calibration;
        calibration.Start();

        const int total = (int) (40.0 * rate);
        // The room past the end takes returns of the last blocks, which are written up to 1000
        // frames ahead.
        std::vector<float> returned ((size_t) total + 4096, 0.0f);
        // A fixed seed gives the same noise in each run of the test.
        juce::Random random (7);
        float out[2][block], in[2][block];
        float* outs[] = { out[0], out[1] };
        const float* ins[] = { in[0], in[1] };
        int frame = 0;
        // The first block runs without asking IsActive, so that the run may begin with that block;
        // after it the loop ends when the processor does, or at 40 s.
        for (; frame + block <= total && (frame == 0 || calibration.IsActive()); frame += block)
        {
            for (int i = 0; i < block; ++i)
            {
                const auto t = frame + i;
                const auto mains = (float) (hum * std::sin (juce::MathConstants<double>::twoPi * 50.0 * t / rate));
                in[0][i] = in[1][i] = returned[(size_t) t] + mains + (float) (noise * (2.0 * random.nextDouble() - 1.0));
            }
            // Read before the block is processed, because the block may complete the trial and
            // raise the count while its output still belongs to the old one.
            const auto trial = calibration.GetState() == RecordingCalibrationProcessor::trials ? calibration.GetTrialsDone() : -1;
            calibration.ProcessDeviceBlock (ins, 2, block, outs, 2, block);
            // Outside the trials the return takes 1000 frames. Even the shortest delay, 900, is
            // longer than a block, so output never falls due in input that has already been read.
            const auto delay = trial >= 0 && trial < 8 ? trialDelays[trial] : 1000;
            // Added, not assigned: when a trial's delay is shorter than the one before, its first
            // frames land where the end of the previous return already lies.
            for (int i = 0; i < block; ++i)
                returned[(size_t) (frame + i + delay)] += out[0][i];
        }
        ASSERT_FALSE (calibration.IsActive()) << "the run ended within " << frame / rate << " s";
        ASSERT_TRUE (calibration.GetFailureText().isEmpty());

        const auto results = calibration.GetResults();
        ASSERT_EQ (results.size(), sorted.size());
        for (size_t i = 0; i < sorted.size(); ++i)
            EXPECT_NEAR (results[i], sorted[i], 3) << "result " << i;

        // Set only after the run has ended: the device type is considered when the latency is
        // asked for, and the measured results stay as they are.
        SetDeviceNotWindowsAudio (row.notWindowsAudio);
        if (row.notWindowsAudio)
        {
            EXPECT_NEAR (calibration.GetMeasuredLatency(), row.expected, 3) << "the result at index 4 of the eight";
            EXPECT_EQ (calibration.GetMeasuredLatency(), results[4]);
        }
        else
        {
            EXPECT_EQ (calibration.GetMeasuredLatency(), row.expected) << "twice the block, whatever was heard";
        }
        SetDeviceNotWindowsAudio (true);
    }
    SetEngineBlockSize (engineBlock);
}

// The last field is the number of restarts the processor must report at the end.
struct FailureCase { const char* name; int delay, buffer; double gain, hum, noise; int restarts; };

TEST_F (RecordingCalibration, ATakeRecordedAfterwardsLinesUpWithWhatWasPlayed)
{
    // The take needs both pools, so they are made before it and deleted only after it has been let
    // go.
    CreateWorkerThreadPools();
    CreateAudioMemoryRecordingPool();
    auto* clicks = new ClickAndRecordSet();
    set.reset (clicks);
    host.SetCurrentSet (clicks);
    clicks->take = new AudioMemoryPlayer();

    ASSERT_TRUE (OpenOffline (Loopback (1300, 256)));
    savedNames.clear();
    Calibration().Start();
    RunToEnd (BlocksFor (30.0, 256));
    ASSERT_TRUE (PumpMessagesUntil ([this] { return ! savedNames.empty(); }, 5000));
    const auto latency = GetOptions().audio_recording_latency_samples.load();
    ASSERT_NEAR (latency, 1300, 3);

    // Recording starts with the next block; the click sounds 20000 frames later.
    clicks->recording = true;
    clicks->clickFrame = clicks->frames + 20000;
    // 200 blocks are 51200 frames, enough for the click at 20000 and its return 1300 frames later.
    Device()->RunBlocks (200);
    const auto total = (int) (clicks->frames - clicks->recordStart);
    clicks->take->FinishRecording (total);
    ASSERT_TRUE (clicks->take->GetSourceBuffer() != nullptr);
    const auto* taken = clicks->take->GetSourceBuffer()->getReadPointer (0);
    int at = -1;
    // Half the click's level of 0.5 is far above hum and noise together, so the first sample past
    // it is the click.
    for (int i = 0; i < clicks->take->GetRecordedLength() && at < 0; ++i)
        if (std::abs (taken[i]) > 0.25f)
            at = i;
    // Frame j of the take is what was played at frame j after the recording started.
    EXPECT_NEAR (at, (int) (clicks->clickFrame - clicks->recordStart), 3);
    // The take is moved earlier by the stored latency, so what remains is exactly the error of the
    // measurement: with 1298 stored, the click would sit two frames late.
    EXPECT_EQ (at, (int) (clicks->clickFrame - clicks->recordStart) + 1300 - latency);

    engine->SetDevice ({}, 0, 0, 0, 1, 0);
    clicks->take = nullptr;
    DeleteAudioMemoryRecordingPool();
    DeleteWorkerThreadPools();
}

TEST_F (RecordingCalibration, ARunWithoutAUsableReturnEndsIdleAndStoresNothing)
{
    // With nothing coming back the run ends at the listening limit without a restart. A delay of
    // 300 is less than two blocks of 256, so the run starts over until the count passes
    // maxRestarts, hence the + 1.
    for (const auto c : { FailureCase { "no return", 1000, 256, 0.0, hum, noise, 0 },
                          FailureCase { "silent input", 1000, 256, 0.0, 0.0, 0.0, 0 },
                          FailureCase { "shorter than two blocks", 300, 256, 1.0, hum, noise,
                                        RecordingCalibrationProcessor::maxRestarts + 1 } })
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (OpenOffline (Loopback (c.delay, c.buffer, c.gain, c.hum, c.noise)));
        GetOptions().audio_recording_latency_samples = 5;
        savedNames.clear();

        Calibration().Start();
        // Leaves 30 s for the first run and for each restart, so that reaching the cap can only
        // mean a run that does not end.
        const auto cap = BlocksFor (30.0 * (RecordingCalibrationProcessor::maxRestarts + 2), c.buffer);
        const auto blocks = RunToEnd (cap);
        ASSERT_LT (blocks, cap);
        EXPECT_FALSE (Calibration().IsActive());
        EXPECT_EQ (Calibration().GetRestarts(), c.restarts);
        if (c.restarts == 0)   // the limit counts device samples: about ten seconds
            EXPECT_NEAR (blocks * c.buffer / rate, RecordingCalibrationProcessor::listenLimitSeconds, 0.1);

        // The failure text also arrives through the message loop; once it is there, the unchanged
        // 5 and the empty list show that nothing was stored.
        ASSERT_TRUE (PumpMessagesUntil ([this] { return Calibration().GetFailureText().isNotEmpty(); }, 5000));
        EXPECT_EQ (GetOptions().audio_recording_latency_samples.load(), 5);
        EXPECT_TRUE (savedNames.empty());
        engine->SetDevice ({}, 0, 0, 0, 1, 0);
    }
}

TEST_F (RecordingCalibration, TheTrialsFollowTheirBlockScheduleAndStopEndsAtOnce)
{
    // At 44.1 kHz with blocks of 512 the tone of a trial sounds in its blocks 1 to 87, the 87th
    // fading out, and the trial ends with block 173.
    auto s = Loopback (2000, 512);
    s.capture = OfflineDeviceSettings::Capture::memory;
    s.captureSeconds = 30.0;
    ASSERT_TRUE (OpenOffline (s));
    Calibration().Start();
    // Single steps stop exactly where the trials begin. The assertion also ends the loop if the
    // device runs no block, as the state would then never change.
    while (Calibration().GetState() != RecordingCalibrationProcessor::trials)
        ASSERT_EQ (Device()->RunBlocks (1), 1);
    // What has been captured so far is where the first trial's output starts. blockPeak counts
    // from 0, so its block 86 is the trial's 87th and 172 its 173rd.
    const auto first = Device()->GetNumCapturedFrames();
    // The whole first trial and one block of the second.
    Device()->RunBlocks (173 + 1);

    const auto* out = Device()->GetCapturedOutput (1);
    auto blockPeak = [&] (int block) {
        float peak = 0.0f;
        for (int i = 0; i < 512; ++i)
            peak = juce::jmax (peak, std::abs (out[first + 512 * block + i]));
        return peak;
    };
    EXPECT_GT (blockPeak (0), 0.4f);
    EXPECT_GT (blockPeak (85), 0.4f);
    EXPECT_GT (blockPeak (86), 0.0f);                                  // the fade
    // The last sample of the 87th block: the fade must have come down to almost nothing here, or
    // the tone would end in a click.
    EXPECT_LT (std::abs (out[first + 512 * 87 - 1]), 0.01f);
    EXPECT_EQ (blockPeak (87), 0.0f);
    EXPECT_EQ (blockPeak (172), 0.0f);
    EXPECT_GT (blockPeak (173), 0.4f);                                 // the second trial
    EXPECT_EQ (Calibration().GetTrialsDone(), 1);
    // The text names the trial being measured, one more than the number done.
    EXPECT_EQ (Calibration().GetButtonText(), "Press to Stop\nMeasuring 2 / 8");

    // No block runs between Stop and the checks, so the processor must be idle without help from
    // the audio thread.
    Calibration().Stop();
    EXPECT_FALSE (Calibration().IsActive());
    EXPECT_EQ (Calibration().GetButtonText(), "Calibrate");
}

TEST_F (RecordingCalibration, AllocatesNothingOnTheAudioThreadAndWritesEveryOutput)
{
    ASSERT_TRUE (OpenOffline (Loopback (700, 64)));
    Calibration().Start();
    int allocations = 0, blocks = 0;
    {
        const ScopedAllocationCounter counting;
        // Called without lists for states and texts, since filling them would allocate and be
        // counted.
        blocks = RunToEnd (BlocksFor (30.0, 64));
        allocations = counting.GetTotal();
    }
    EXPECT_FALSE (Calibration().IsActive());
    // Makes sure the zero below was counted over a real run: 1000 blocks of 64 are about 1.5 s.
    EXPECT_GT (blocks, 1000);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (Device()->GetUnwrittenOutputCount(), 0);
}

TEST_F (RecordingCalibration, TheControlsMeetTheBlocksOfAnotherThread)
{
    ASSERT_TRUE (OpenOffline (Loopback (1000, 256)));
    std::atomic<bool> done { false };
    // Plays the device's part without pause while this thread uses the controls as the interface
    // would.
    std::thread device ([&] {
        while (! done)
            Device()->RunBlocks (4);
    });
    // Start comes at 0, 50, 100 and 150 and Stop at 49, 99, 149 and 199, so runs are cut off at
    // arbitrary blocks and the last pass leaves the processor stopped.
    for (int i = 0; i < 200; ++i)
    {
        if (i % 50 == 0)
            Calibration().Start();
        Calibration().SetToneAmplitude (0.25 + (i % 4) * 0.1);
        Calibration().SetNoiseFloor (0.001 * (i % 3));
        // The text is empty only in the silence between tones; the state is read on both
        // sides of it because the device thread moves on between the calls.
        const int before = Calibration().GetState();
        const bool empty = Calibration().GetButtonText().isEmpty();
        const int after = Calibration().GetState();
        EXPECT_FALSE (empty && before != 4 && after != 4) << before << " " << after;
        juce::ignoreUnused (Calibration().GetMeasuredLatency(), Calibration().GetResults());
        if (i % 50 == 49)
            Calibration().Stop();
        // The condition never holds, so this only pumps messages for about a millisecond and lets
        // the device thread get on.
        PumpMessagesUntil ([] { return false; }, 1);
    }
    done = true;
    // Joined before the final checks, so that no block is still running when the state is read.
    device.join();
    EXPECT_FALSE (Calibration().IsActive());
    // The last pass has i = 199, and 199 % 4 = 3 gives 0.55.
    EXPECT_DOUBLE_EQ (Calibration().GetToneAmplitude(), 0.25 + 3 * 0.1);
}
} // namespace
