/*
 * Runs an offline audio device as a JUCE host would and checks what its callback receives, what it
 * reports and what it captures. The usual path is settings, open, start, a set number of blocks,
 * then a comparison of the callback's records with the device's counters and captures. Stepped
 * pacing runs blocks inside RunBlocks on the test's own thread, so results can be read straight
 * after it. Fast and realtime pacing use another thread, so the test waits for the blocks and
 * stops the device before it reads the callback.
 */
#include "engine/EngineDeviceCallback.h"
#include "engine/OfflineAudioIODeviceType.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
// Stepped is the default here so that blocks run when a test asks for them; the settings' own
// default, checked in the parser test, is realtime.
OfflineDeviceSettings Settings (OfflineDeviceSettings::Pacing pacing = OfflineDeviceSettings::Pacing::stepped)
{
    OfflineDeviceSettings s;
    s.pacing = pacing;
    return s;
}

// Opens the device with its full set of input and output channels. A buffer of 0 leaves the block
// size to the settings, while a positive one asks for that size. The device type is a local that
// is gone on return, so the device must be able to outlive it.
std::unique_ptr<OfflineAudioIODevice> Open (const OfflineDeviceSettings& s, int buffer = 0)
{
    OfflineAudioIODeviceType type (s);
    // createDevice returns the JUCE base type; the cast gives the tests RunBlocks, the counters
    // and the captures, which that base does not have.
    std::unique_ptr<OfflineAudioIODevice> device (dynamic_cast<OfflineAudioIODevice*> (type.createDevice (s.name, s.name)));
    juce::BigInteger ins, outs;
    ins.setRange (0, s.numInputChannels, true);
    outs.setRange (0, s.numOutputChannels, true);
    // JUCE reports a successful open as an empty string, so a failure shows its error text here.
    EXPECT_EQ (device->open (ins, outs, s.sampleRate, buffer), juce::String());
    return device;
}

/** A JUCE callback that records what the device does to it; it writes each output channel
    with (channel + 1) x 0.01 x (frame index within the device's run), or only the channels
    it is told to. */
class RecordingCallback : public juce::AudioIODeviceCallback
{
public:
    void audioDeviceAboutToStart (juce::AudioIODevice*) override  { events.push_back ("start"); }
    void audioDeviceStopped() override                             { events.push_back ("stopped"); }

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        // Logs the first block alone, so the event list stays short and shows the order of start,
        // blocks and stop however many blocks run.
        if (blocks.load() == 0)
            events.push_back ("block");
        threads.push_back (std::this_thread::get_id());
        sizes.push_back (numSamples);
        // Keeps channel 0 of the input, joined across blocks into one continuous signal.
        if (inputs != nullptr && numInputs > 0)
            firstInput.insert (firstInput.end(), inputs[0], inputs[0] + numSamples);
        // Channels from channelsToWrite on are left untouched, which is what the unwritten-channel
        // test relies on. For example, channel 1 at frame 50 gets 2 x 0.01 x 50 = 1.0.
        for (int c = 0; c < juce::jmin (numOutputs, channelsToWrite); ++c)
            for (int i = 0; i < numSamples; ++i)
                outputs[c][i] = (float) (c + 1) * 0.01f * (float) (frames + i);
        // Moves on after the writing, so the next block carries the ramp on instead of starting
        // again at 0.
        frames += numSamples;
        // The count is still 3 during the fourth block, so that one block sleeps and the others
        // run at full speed.
        if (sleepMs > 0 && blocks.load() == 3)
            std::this_thread::sleep_for (std::chrono::milliseconds (sleepMs));
        // Goes up last, so during a callback it is the index of the block being run. It is atomic
        // because the device may run the callback on its own thread.
        ++blocks;
    }

    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
    std::vector<int> sizes;
    std::vector<float> firstInput;
    juce::int64 frames = 0;
    std::atomic<int> blocks { 0 };
    // Far more channels than the devices here have, so by default the whole output is written.
    int channelsToWrite = 1 << 20;
    int sleepMs = 0;
};

/** The engine's extension interface, as a device sees it through the adapter. */
class RatesCallback : public EngineDeviceCallback
{
public:
    // Records one input count per call, zero included, so a test can tell a cycle without input
    // from a cycle that was not run. The outputs are cleared because this test looks at the input
    // side.
    void audioDeviceIOCallbackWithRates (const float* const* inputs, int numInputs, int numInputSamples, int inputBuffer,
                                         double inputRate, float* const* outputs, int numOutputs, int numOutputSamples,
                                         double outputRate) override
    {
        inputCounts.push_back (numInputSamples);
        lastInputBuffer = inputBuffer;
        lastRates = { inputRate, outputRate };
        if (numInputs > 0 && numInputSamples > 0)
            input.insert (input.end(), inputs[0], inputs[0] + numInputSamples);
        for (int c = 0; c < numOutputs; ++c)
            juce::FloatVectorOperations::clear (outputs[c], numOutputSamples);
    }

    // Counts calls that arrive by the single-rate route; a dual-rate device must leave this at
    // zero.
    void audioDeviceIOCallback (const float* const*, int, float* const* outputs, int numOutputs, int numSamples) override
    {
        ++singleRateCalls;
        for (int c = 0; c < numOutputs; ++c)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
    void audioDeviceError (const juce::String&) override {}

    std::vector<int> inputCounts;
    std::vector<float> input;
    int lastInputBuffer = 0;
    int singleRateCalls = 0;
    std::pair<double, double> lastRates;
};
}

TEST (OfflineDeviceSettingsTest, ReadsTheKeyValueForm)
{
    juce::StringArray errors;
    // The text mixes entries with and without a space after the semicolon, so the parser has to
    // trim around keys and values yet keep the space inside "Desk Out".
    const auto s = OfflineDeviceSettings::FromString (
        "name=Desk Out; inputs=4;outputs=6; rate=44100; input_rate=48000; buffer=256; input_buffer=128;"
        "pattern=512,256,8192; input=sine:440:0.25; capture=wav:/tmp/x.wav; pacing=fast; blocks=99;"
        "open_error=busy; input_dropped=1; capture_seconds=2.5; capture_input=yes; output_latency=77",
        &errors);

    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("|");
    EXPECT_EQ (s.name, "Desk Out");
    EXPECT_EQ (s.numInputChannels, 4);
    EXPECT_EQ (s.numOutputChannels, 6);
    EXPECT_EQ (s.sampleRate, 44100.0);
    EXPECT_EQ (s.inputSampleRate, 48000.0);
    EXPECT_TRUE (s.IsDualRate());
    EXPECT_EQ (s.bufferSize, 256);
    EXPECT_EQ (s.GetInputBufferSize(), 128);
    EXPECT_EQ (s.blockPattern, (std::vector<int> { 512, 256, 8192 }));
    // The largest entry of the pattern counts, 8192, and not the buffer size of 256.
    EXPECT_EQ (s.GetMaxBlockSize(), 8192);
    EXPECT_EQ (s.input, OfflineDeviceSettings::Input::sine);
    EXPECT_EQ (s.inputFrequency, 440.0);
    EXPECT_EQ (s.inputAmplitude, 0.25);
    EXPECT_EQ (s.capture, OfflineDeviceSettings::Capture::wav);
    EXPECT_EQ (s.captureFile, juce::File ("/tmp/x.wav"));
    EXPECT_EQ (s.pacing, OfflineDeviceSettings::Pacing::fast);
    EXPECT_EQ (s.blockLimit, 99);
    EXPECT_EQ (s.openError, "busy");
    EXPECT_TRUE (s.inputDropped);
    EXPECT_EQ (s.captureSeconds, 2.5);
    EXPECT_TRUE (s.captureInput);
    EXPECT_EQ (s.outputLatency, 77);

    const auto bad = OfflineDeviceSettings::FromString ("rate=fast; buffer=-1; pacing=later; input=wav:relative.wav; colour=red; outputs=2", &errors);
    // One error each for the rate, the negative buffer, the pacing, the relative WAV path and the
    // unknown key colour; outputs=2 adds none.
    EXPECT_EQ (errors.size(), 5);
    EXPECT_EQ (bad.sampleRate, 48000.0) << "a bad value keeps the default";
    EXPECT_EQ (bad.numOutputChannels, 2);
    EXPECT_EQ (bad.pacing, OfflineDeviceSettings::Pacing::realtime);
}

TEST (OfflineDeviceTest, TypeListsItsDeviceAndReportsItsFigures)
{
    auto s = Settings();
    s.name = "Offline Test";
    s.numInputChannels = 0;
    s.outputLatency = 100;
    OfflineAudioIODeviceType type (s);
    type.scanForDevices();

    EXPECT_EQ (type.getTypeName(), "Offline");
    EXPECT_EQ (type.getDeviceNames (false), juce::StringArray ("Offline Test"));
    // With no input channels the device is offered as an output and left out of the input list.
    EXPECT_TRUE (type.getDeviceNames (true).isEmpty());
    EXPECT_EQ (type.createDevice ("Something Else", {}), nullptr);

    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("Offline Test", {}));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "Offline");
    EXPECT_EQ (device->getAvailableSampleRates(), juce::Array<double> { 48000.0 });
    EXPECT_TRUE (device->getAvailableBufferSizes().contains (512));
    EXPECT_EQ (device->getDefaultBufferSize(), 512);
    EXPECT_EQ (device->getOutputChannelNames(), juce::StringArray ("Output 1", "Output 2"));

    juce::BigInteger outs;
    // Opens the second output alone, so the active channels must come back as bit 1 and not as a
    // count or a range from 0.
    outs.setBit (1);
    // Asks for a rate the device does not have. The open still succeeds and the rate stays 48000,
    // while the requested buffer of 1024 is taken.
    EXPECT_EQ (device->open ({}, outs, 44100.0, 1024), juce::String());
    EXPECT_TRUE (device->isOpen());
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0) << "the device runs at its own rate";
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 1024);
    EXPECT_EQ (device->getActiveOutputChannels(), outs);
    EXPECT_EQ (device->getOutputLatencyInSamples(), 100);
    EXPECT_EQ (device->getInputLatencyInSamples(), 1024);
    EXPECT_EQ (device->getXRunCount(), 0);
    device->close();
    EXPECT_FALSE (device->isOpen());

    s.openError = "Device is busy";
    // New settings reach devices created after this call, so a second device is made to see the
    // open error.
    type.SetSettings (s);
    std::unique_ptr<juce::AudioIODevice> failing (type.createDevice ("Offline Test", {}));
    EXPECT_EQ (failing->open ({}, outs, 48000.0, 512), "Device is busy");
    EXPECT_FALSE (failing->isOpen());
}

TEST (OfflineDeviceTest, SteppedBlocksRunOnTheCallersThreadInThePattern)
{
    auto s = Settings();
    // Repeats from the start when it runs out. One round is 512 + 256 + 1000 = 1768 frames.
    s.blockPattern = { 512, 256, 1000 };
    s.blockLimit = 7;
    auto device = Open (s);

    RecordingCallback callback;
    device->start (&callback);
    EXPECT_TRUE (device->isPlaying());
    EXPECT_EQ (callback.events, (std::vector<std::string> { "start" })) << "no block runs until asked";

    EXPECT_EQ (device->RunBlocks (5), 5);
    // Five of the seven allowed blocks are used up, so two are left and RunBlocks returns the
    // number it really ran.
    EXPECT_EQ (device->RunBlocks (5), 2) << "the block limit stops it";
    EXPECT_EQ (callback.sizes, (std::vector<int> { 512, 256, 1000, 512, 256, 1000, 512 }));
    for (auto id : callback.threads)
        EXPECT_EQ (id, std::this_thread::get_id());

    // Two rounds of 1768 frames and one more block of 512 give 4048.
    EXPECT_EQ (device->GetOutputFramesRun(), 4048);
    // Device time follows from the frames run, not from a clock: 4048 x 1000 / 48000 is 84 in
    // whole milliseconds, with the fraction dropped.
    EXPECT_EQ (device->GetDeviceMilliseconds(), (juce::uint32) (4048 * 1000 / 48000));
    EXPECT_EQ (device->GetUnwrittenOutputCount(), 0);

    device->stop();
    EXPECT_EQ (callback.events, (std::vector<std::string> { "start", "block", "stopped" }));
    EXPECT_EQ (device->RunBlocks (1), 0) << "a stopped device runs nothing";
}

TEST (OfflineDeviceTest, FastAndRealtimePacingRunOnTheDeviceThread)
{
    {
        auto s = Settings (OfflineDeviceSettings::Pacing::fast);
        // The limit makes the device thread run out of blocks by itself, so the count is exactly
        // 500 however long stop() takes to come.
        s.blockLimit = 500;
        auto device = Open (s);
        RecordingCallback callback;
        device->start (&callback);
        ASSERT_TRUE (device->WaitForBlocks (500, 10000));
        device->stop();
        EXPECT_EQ (callback.blocks.load(), 500);
        EXPECT_NE (callback.threads.front(), std::this_thread::get_id());
    }

    {
        // Block k starts no earlier than k periods after the first; a block that overruns by
        // more than a period makes the next one late.
        auto s = Settings (OfflineDeviceSettings::Pacing::realtime);
        s.bufferSize = 480;   // 10 ms at 48 kHz
        // The twelfth block starts 11 periods after the first, so the run lasts at least 11 x 10
        // ms = 110 ms.
        s.blockLimit = 12;
        auto device = Open (s);
        RecordingCallback callback;
        // Sleeping 35 ms in a 10 ms period overruns by 25 ms, more than the one period needed for
        // the next block to count as late.
        callback.sleepMs = 35;
        const auto started = std::chrono::steady_clock::now();
        device->start (&callback);
        ASSERT_TRUE (device->WaitForBlocks (12, 10000));
        const auto elapsed = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
        device->stop();

        // The lower bound has 1 ms of slack for the clock. No upper bound is checked, since a busy
        // machine may take longer.
        EXPECT_GE (elapsed, 110.0 - 1.0);
        EXPECT_GE (device->getXRunCount(), 1);
    }
}

TEST (OfflineDeviceTest, UnwrittenOutputChannelsAreCounted)
{
    auto s = Settings();
    s.numOutputChannels = 4;
    auto device = Open (s);
    RecordingCallback callback;
    callback.channelsToWrite = 1;
    device->start (&callback);
    device->RunBlocks (3);
    // Three of the four channels are left alone in each block: 3 for the last block and 3 x 3 = 9
    // for the run.
    EXPECT_EQ (device->GetLastUnwrittenOutputCount(), 3);
    EXPECT_EQ (device->GetUnwrittenOutputCount(), 9);
    device->stop();

    EXPECT_TRUE (OfflineAudioIODevice::IsSentinel (OfflineAudioIODevice::GetSentinel()));
    // An ordinary NaN is something a callback could write itself, so it must not be mistaken for
    // the sentinel.
    EXPECT_FALSE (OfflineAudioIODevice::IsSentinel (std::numeric_limits<float>::quiet_NaN()));
}

TEST (OfflineDeviceTest, InputsAreGeneratedAndOutputsCaptured)
{
    TempFolder temp;

    // A WAV input (played once, then silence) and a float WAV capture.
    const auto inputFile = temp / "in.wav";
    {
        // 700 frames are fewer than the 1024 the device will run, so the end of the file falls
        // inside the third block of 256.
        juce::AudioBuffer<float> b (1, 700);
        for (int i = 0; i < 700; ++i)
            b.setSample (0, i, (float) i / 1000.0f);
        juce::WavAudioFormat wav;
        // JUCE writes 32-bit WAV as float, so the samples can be compared exactly. The writer owns
        // the released stream, and leaving this scope destroys it, which completes the file before
        // the device reads it.
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (inputFile.createOutputStream().release(), 48000.0, 1, 32, {}, 0));
        w->writeFromAudioSampleBuffer (b, 0, 700);
    }

    auto s = Settings();
    s.input = OfflineDeviceSettings::Input::wav;
    s.inputFile = inputFile;
    s.capture = OfflineDeviceSettings::Capture::wav;
    s.captureFile = temp / "captured.wav";
    // The 256 passed to open sets the block size, so four blocks make 1024 frames.
    auto device = Open (s, 256);
    RecordingCallback callback;
    device->start (&callback);
    device->RunBlocks (4);
    // Closes without a stop() first. The capture file is read next, so it has to be complete once
    // close() returns.
    device->close();

    ASSERT_EQ (callback.firstInput.size(), 1024u);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (callback.firstInput[(size_t) i], i < 700 ? (float) i / 1000.0f : 0.0f) << i;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor ((temp / "captured.wav").createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    ASSERT_EQ (reader->lengthInSamples, 1024);
    juce::AudioBuffer<float> captured (2, 1024);
    reader->read (&captured, 0, 1024, 0, true, true);
    // Uses the same float expression, in the same order, as the callback does; that is why exact
    // equality holds.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (captured.getSample (c, i), (float) (c + 1) * 0.01f * (float) i);
}

TEST (OfflineDeviceTest, GeneratorsAndMemoryCapture)
{
    auto s = Settings();
    s.numInputChannels = 3;
    s.input = OfflineDeviceSettings::Input::sine;
    s.inputFrequency = 1000.0;
    s.inputAmplitude = 0.5;
    s.capture = OfflineDeviceSettings::Capture::memory;
    // Works out at 1023.5 frames, and 1024 are expected, so the fraction must not be cut off.
    s.captureSeconds = 1023.5 / 48000.0;
    s.captureInput = true;
    auto device = Open (s);
    RecordingCallback callback;
    device->start (&callback);
    device->RunBlocks (3);
    device->stop();

    ASSERT_EQ (device->GetNumCapturedFrames(), 1024);
    // Three blocks of 512 are 1536 frames; the 512 that do not fit in 1024 are counted rather than
    // stored.
    EXPECT_EQ (device->GetCaptureOverflow(), 512);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (device->GetCapturedOutput (1)[i], 2.0f * 0.01f * (float) i);

    ASSERT_EQ (device->GetNumCapturedInputFrames(), 1024);
    for (int i = 0; i < 1024; ++i)
    {
        // Takes the phase from the frame index, so a phase jump between two blocks in the device
        // would show up as an error.
        const auto expected = 0.5 * std::sin (2.0 * M_PI * 1000.0 * i / 48000.0);
        ASSERT_NEAR (device->GetCapturedInput (0)[i], expected, 1e-6);
        // The sine is the same on each input channel, unlike the noise below.
        ASSERT_EQ (device->GetCapturedInput (2)[i], device->GetCapturedInput (0)[i]);
    }

    // Noise differs per channel and repeats for the same channel.
    s.input = OfflineDeviceSettings::Input::noise;
    // Two separate devices with equal settings must give equal noise, so a test that uses it can
    // be repeated.
    auto a = Open (s);
    auto b = Open (s);
    RecordingCallback ca, cb;
    a->start (&ca);
    b->start (&cb);
    a->RunBlocks (1);
    b->RunBlocks (1);
    EXPECT_EQ (std::vector<float> (a->GetCapturedInput (1), a->GetCapturedInput (1) + 512),
               std::vector<float> (b->GetCapturedInput (1), b->GetCapturedInput (1) + 512));
    EXPECT_NE (a->GetCapturedInput (0)[10], a->GetCapturedInput (1)[10]);
    // Shows that the noise is a real signal; silence would also have passed the comparison between
    // the two devices.
    EXPECT_GT (juce::FloatVectorOperations::findMaximum (a->GetCapturedInput (0), 512), 0.1f);
    a->stop();
    b->stop();
}

TEST (OfflineDeviceTest, DualRateInputArrivesInWholeBuffersAtItsOwnRate)
{
    for (const bool dropped : { false, true })
    {
        SCOPED_TRACE (dropped ? "input dropped" : "input arrives");
        auto s = Settings();
        s.sampleRate = 48000.0;
        s.inputSampleRate = 44100.0;
        s.bufferSize = 512;
        s.inputBufferSize = 256;
        s.input = OfflineDeviceSettings::Input::sine;
        // Dropped input means callbacks go on at the normal pace but carry zero input frames.
        s.inputDropped = dropped;
        auto device = Open (s);
        EXPECT_TRUE (device->IsDualRate());
        EXPECT_EQ (device->GetInputSampleRate(), 44100.0);
        EXPECT_EQ (device->GetInputBufferSize(), 256);

        RatesCallback engine;
        // Presents the engine's own interface to the device as a JUCE callback and passes both
        // rates on to it.
        EngineCallbackAdapter adapter (engine);
        device->start (&adapter);
        constexpr int cycles = 300;
        device->RunBlocks (cycles);
        device->stop();

        ASSERT_EQ ((int) engine.inputCounts.size(), cycles);
        EXPECT_EQ (engine.singleRateCalls, 0);
        EXPECT_EQ (engine.lastInputBuffer, 256);
        EXPECT_EQ (engine.lastRates, std::make_pair (44100.0, 48000.0));

        bool seen[3] = {};
        juce::int64 delivered = 0;
        for (int k = 0; k < cycles; ++k)
        {
            // Buffers complete by the end of cycle k, minus those handed over before.
            const auto arrived = (juce::int64) std::floor ((k + 1) * 512.0 / 48000.0 * 44100.0 / 256.0) * 256;
            // One cycle lasts 470.4 input frames, or 1.8375 buffers of 256. After cycle 0 one
            // whole buffer has arrived, so 256 frames are due; after cycle 1 it is 3.675, so three
            // have arrived, 768 frames, and the 512 not yet handed over are due.
            const auto expected = dropped ? 0 : (int) (arrived - delivered);
            ASSERT_EQ (engine.inputCounts[(size_t) k], expected) << "cycle " << k;
            delivered = arrived;
            if (! dropped)
                seen[expected / 256] = true;
        }

        if (! dropped)
        {
            // At 1.8375 buffers a cycle on average, the run must contain cycles with one buffer
            // and cycles with two.
            EXPECT_TRUE (seen[1] && seen[2]);
            // The joined input must be one unbroken sine at the input rate, with no buffer lost or
            // repeated. This test sets neither frequency nor amplitude, so 1000 Hz and 0.5 are the
            // settings' defaults.
            for (size_t i = 0; i < engine.input.size(); ++i)
                ASSERT_NEAR (engine.input[i], 0.5 * std::sin (2.0 * M_PI * 1000.0 * (double) i / 44100.0), 1e-6);
        }
    }
}
