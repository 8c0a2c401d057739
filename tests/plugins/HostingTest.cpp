/*
 * Finds, creates and runs plug-ins in this process, and checks the sound they return against a
 * known sine. A path and a format name go through a description search to an instance, which is
 * prepared, fed consecutive blocks and released. Programs and saved state are checked by the gain
 * they produce, not just by reading values back. Two tests deal with threads instead: the test
 * thread is the message thread, so whether it pumps messages or blocks decides when instances are
 * made and deleted.
 */
#include "app/EngineGlobals.h"
#include "plugins/PluginFormats.h"
#include "plugins/PluginInstanceHolder.h"
#include "plugins/PluginPlayHead.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
// Creation, prepareToPlay and the sine all use this pair, so the plug-in and its input agree on
// rate and block length.
constexpr double kRate = 44100.0;
constexpr int kBlock = 256;

// The bundle around the fixture's binary (<bundle>/Contents/<arch>-linux/<name>.so).
const juce::String fixtureBundle = juce::File (TINDERBOLT_FIXTURE_GAIN_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();

// Takes the first description found and returns null if there is none. A creation error is
// recorded with EXPECT, as ASSERT cannot be used in a function that returns a value, so callers
// check the pointer themselves.
std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& path, const juce::String& format)
{
    auto found = FindPluginDescriptions (path, format);
    if (found.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = CreatePluginInstanceInProcess (*found[0], kRate, kBlock, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

// The start is a position in the whole stream, not in the buffer: passing b * kBlock for block b
// lets the phase run on without a jump. All channels get the same signal.
void fillSine (juce::AudioBuffer<float>& buffer, int startSample, double frequency)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (startSample + i) / kRate)));
}
} // namespace

TEST (Hosting, FormatsAreVst3AndVst2)
{
    auto& manager = GetPluginFormatManager();
    juce::StringArray names;
    for (int i = 0; i < manager.getNumFormats(); ++i)
        names.add (manager.getFormat (i)->getName());
    EXPECT_TRUE (names.contains ("VST3"));
    EXPECT_TRUE (names.contains ("VST"));
    EXPECT_FALSE (names.contains ("AudioUnit"));
}

TEST (Hosting, TheFixtureVst3RunsInProcess)
{
    auto plugin = load (fixtureBundle, "VST3");
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Tinderbolt Fixture Gain");
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    // The VST3 wrapper adds its own bypass and program parameters after ours.
    ASSERT_GE (plugin->getParameters().size(), 1);
    auto* gain = plugin->getParameters()[0];
    EXPECT_EQ (gain->getName (32), "Gain");
    ASSERT_EQ (plugin->getNumPrograms(), 2);
    EXPECT_EQ (plugin->getProgramName (1), "Quarter");

    PluginPlayHead head;
    plugin->setPlayHead (&head);
    plugin->prepareToPlay (kRate, kBlock);

    juce::AudioBuffer<float> buffer (2, kBlock), input (2, kBlock);
    juce::MidiBuffer midi;
    // processBlock overwrites its buffer, so the input is kept apart for the comparison. A failed
    // ASSERT in here leaves just the lambda, and the test goes on with its next step.
    auto runAndCompare = [&] (float expectedGain, int start) {
        fillSine (input, start, 441.0);
        buffer.makeCopyOf (input);
        plugin->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                ASSERT_NEAR (buffer.getSample (c, i), expectedGain * input.getSample (c, i), 1e-6) << c << " " << i;
    };

    runAndCompare (0.5f, 0);
    plugin->setCurrentProgram (1);
    runAndCompare (0.25f, kBlock);

    // The state is taken while program 1 is active. Moving the gain to 1.0 and hearing it proves
    // that the later return to 0.25 comes from setStateInformation.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    gain->setValueNotifyingHost (1.0f);
    runAndCompare (1.0f, 2 * kBlock);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    runAndCompare (0.25f, 3 * kBlock);

    plugin->releaseResources();
}

TEST (Hosting, ADebianVst2PluginLoadsAndProcesses)
{
    // Loading a VST 2 plug-in asks for its speaker arrangements: the fixed interface header
    // gives JUCE arrangements of the size it fills (AddressSanitizer watches this test).
    const juce::File plugin ("/usr/lib/vst/MaBitcrush-vst.so");
    if (! plugin.existsAsFile())
        GTEST_SKIP() << "dpf-plugins-vst is not installed";

    auto instance = load (plugin.getFullPathName(), "VST");
    ASSERT_NE (instance, nullptr);
    EXPECT_GT (instance->getTotalNumOutputChannels(), 0);
    EXPECT_GT (instance->getParameters().size(), 0);

    PluginPlayHead head;
    instance->setPlayHead (&head);
    instance->prepareToPlay (kRate, kBlock);

    // JUCE passes input and output in one buffer, which therefore needs the larger of the two
    // counts: 1 in and 2 out takes 2 channels.
    const int channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, kBlock);
    juce::MidiBuffer midi;
    // The effect's exact output is not known here, so the test asks just for finite samples and a
    // sum above zero over 20 blocks, 5120 samples.
    double energy = 0.0;
    for (int b = 0; b < 20; ++b)
    {
        fillSine (buffer, b * kBlock, 220.0);
        instance->processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < kBlock; ++i)
            {
                const float s = buffer.getSample (c, i);
                ASSERT_TRUE (std::isfinite (s));
                energy += s * s;
            }
    }
    EXPECT_GT (energy, 0.0);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    instance->releaseResources();
}

TEST (Hosting, AnExternalInstanceIsReleasedOnTheMessageThread)
{
    PluginInstanceHolder::Ptr holder (new PluginInstanceHolder (load (fixtureBundle, "VST3"), fixtureBundle));
    ASSERT_NE (holder->Get(), nullptr);
    EXPECT_TRUE (holder->IsExternal());
    EXPECT_EQ (holder->GetSourceFile(), fixtureBundle);
    // Slots are counted apart from references: the count is still 2 when the last reference goes
    // below.
    holder->AddSlot();
    holder->AddSlot();
    EXPECT_EQ (holder->GetSlotCount(), 2);

    // The last reference goes on a worker: the instance waits for the message thread.
    std::thread worker ([h = std::move (holder)]() mutable { h = nullptr; });
    // Joining before the pump makes sure the reference has been dropped, so the deletion is
    // already due when messages start to run.
    worker.join();
    PumpMessagesFor (200); // deleted here; AddressSanitizer would report a wrong thread's use
}

TEST (Hosting, CreationFromAWorkerGoesThroughTheMessageThreadWithABound)
{
    auto found = FindPluginDescriptions (fixtureBundle, "VST3");
    ASSERT_FALSE (found.isEmpty());
    const juce::PluginDescription description (*found[0]);

    // The message thread runs: the worker gets its instance.
    std::unique_ptr<juce::AudioPluginInstance> made;
    juce::String error;
    // Set after made is assigned, so once it reads true the instance pointer is complete.
    std::atomic<bool> done { false };
    std::thread worker ([&] {
        made = CreatePluginInstanceFromAnyThread (description, kRate, kBlock, 10000, error);
        done = true;
    });
    // Joining at once would block the message thread that the worker is waiting for. The 15 s here
    // exceed the worker's own 10 s bound, so its timeout shows up as a null instance with an error
    // text.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return done.load(); }, 15000));
    worker.join();
    ASSERT_NE (made, nullptr) << error;
    EXPECT_EQ (made->getName(), "Tinderbolt Fixture Gain");
    made.reset();

    // The message thread is busy: the worker gives up after its bound, and the instance made
    // later is deleted on the message thread.
    std::thread impatient ([&] { made = CreatePluginInstanceFromAnyThread (description, kRate, kBlock, 100, error); });
    // The join holds up the message thread, so the creation cannot be served within the worker's
    // 100 ms.
    impatient.join(); // without running the message loop
    EXPECT_EQ (made, nullptr);
    EXPECT_EQ (error, "timed out");
    PumpMessagesFor (500);

    // On the message thread itself it is made at once.
    made = CreatePluginInstanceFromAnyThread (description, kRate, kBlock, 0, error);
    // The bound was 0 ms, so an instance here shows that the call does not wait when made on the
    // message thread.
    EXPECT_NE (made, nullptr);
}

TEST (Hosting, TheFixtureAsVst2KeepsItsProgramsAndState)
{
    auto plugin = load (TINDERBOLT_FIXTURE_GAIN_VST2, "VST");
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    ASSERT_EQ (plugin->getNumPrograms(), 2);
    EXPECT_EQ (plugin->getProgramName (0), "Half");

    plugin->prepareToPlay (kRate, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock), input (2, kBlock);
    juce::MidiBuffer midi;
    // Measures the gain from one sample, which must not be zero in the input. At 441 Hz a cycle is
    // 100 samples with zeros at multiples of 50, and the positions used, 10, 266, 522 and 778,
    // miss them all.
    auto gainOfBlock = [&] (int start) {
        fillSine (input, start, 441.0);
        buffer.makeCopyOf (input);
        plugin->processBlock (buffer, midi);
        return buffer.getSample (0, 10) / input.getSample (0, 10);
    };

    EXPECT_NEAR (gainOfBlock (0), 0.5f, 1e-5);
    plugin->setCurrentProgram (1);
    EXPECT_NEAR (gainOfBlock (kBlock), 0.25f, 1e-5);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    // Switching back to program 0 moves the gain away from the saved 0.25, so the last check can
    // pass only if the state was restored.
    plugin->setCurrentProgram (0);
    EXPECT_NEAR (gainOfBlock (2 * kBlock), 0.5f, 1e-5);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (gainOfBlock (3 * kBlock), 0.25f, 1e-5);
    plugin->releaseResources();
}
