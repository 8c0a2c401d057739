#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "platform/Threading.h"
#include "plugins/PluginFormats.h"
#include "plugins/PluginList.h"
#include "plugins/PluginProcessInstance.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <optional>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr double kRate = 44100.0;

const juce::String vst2Dir (TINDERBOLT_FIXTURE_VST2_DIR);
const juce::String gain64 = vst2Dir + "/Vst2-gain64.so";
const juce::String gain32 = vst2Dir + "/Vst2-gain32.so";
const juce::String crashGain = vst2Dir + "/Vst2-crash.so";
const juce::String hangGain = vst2Dir + "/Vst2-hang.so";
const juce::String dpfPlugin = "/usr/lib/vst/3BandEQ-vst.so";
const juce::String juceGainVst2 (TINDERBOLT_FIXTURE_GAIN_VST2);
// The bundle around the fixture's binary (<bundle>/Contents/<arch>-linux/<name>.so).
const juce::String gainBundle = juce::File (TINDERBOLT_FIXTURE_GAIN_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
const juce::String limitsBundle = juce::File (TINDERBOLT_FIXTURE_LIMITS_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();

juce::PluginDescription describe (const juce::String& path, const juce::String& format)
{
    auto found = FindPluginDescriptions (path, format);
    return found.isEmpty() ? juce::PluginDescription() : *found[0];
}

/** Every file the tests host, allowed by a published list. */
class ContainerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetOptions().SetDefaults();
        SetEngineSampleRate (kRate);
        SetEngineBlockSize (2048);
        PluginProcessInstance::SetContainerDirectory (TINDERBOLT_CONTAINER_DIR);

        PublishPluginList (std::make_shared<PluginList>());
        for (const auto& [path, format] : { std::pair<juce::String, juce::String> { gain64, "VST" }, { gain32, "VST" },
                                             { crashGain, "VST" }, { hangGain, "VST" }, { dpfPlugin, "VST" }, { juceGainVst2, "VST" },
                                             { gainBundle, "VST3" }, { limitsBundle, "VST3" } })
            ListPluginFile (path, format);
    }

    /** Puts a file on the published list as a scan would. */
    static void ListPluginFile (const juce::String& path, const juce::String& format = "VST")
    {
        PluginInfo e;
        e.name = juce::File (path).getFileNameWithoutExtension();
        e.filename = juce::File (path).getFileName();
        e.full_filename = path;
        e.format = format == "VST3" ? PluginInfo::formatVst3 : PluginInfo::formatVst;
        e.description.pluginFormatName = format;
        GetPublishedPluginList()->AddPluginInfo (e);
    }

    void TearDown() override { PublishPluginList (nullptr); }

    static std::unique_ptr<PluginProcessInstance> openOutOfProcess (const juce::PluginDescription& d)
    {
        auto instance = PluginProcessInstance::Create (d);
        return std::unique_ptr<PluginProcessInstance> (dynamic_cast<PluginProcessInstance*> (instance.release()));
    }

    /** The VST3 bundle in process and in its container; either is null when it did not load. */
    struct BothWays
    {
        std::unique_ptr<juce::AudioPluginInstance> inProcess;
        std::unique_ptr<PluginProcessInstance> outOfProcess;
    };
    static BothWays openBothWays (const juce::String& bundle, int blockSize)
    {
        const auto reference = describe (bundle, "VST3");
        juce::String error;
        BothWays both;
        both.inProcess = CreatePluginInstanceInProcess (reference, kRate, blockSize, error);
        both.outOfProcess = openOutOfProcess (reference);
        return both;
    }
};

void fillBlock (juce::AudioBuffer<float>& buffer, int start, std::mt19937& noise)
{
    std::uniform_real_distribution<float> dist (-0.1f, 0.1f);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * (start + i) / kRate)) + dist (noise));
}

int countDifferences (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    int differences = 0;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            differences += a.getSample (c, i) != b.getSample (c, i) ? 1 : 0;
    return differences;
}

/** Runs blocks of noise as the device's thread would; counts the blocks that took more than half
    the block's bound and those that did not come out as they went in. */
struct TimedBlocks
{
    int slow = 0, wet = 0;
};

TimedBlocks runTimedBlocks (PluginProcessInstance& instance, int count, unsigned seed)
{
    TimedBlocks result;
    juce::AudioBuffer<float> input (2, 512), buffer (2, 512);
    std::mt19937 noise (seed);
    for (int block = 0; block < count; ++block)
    {
        fillBlock (input, block * 512, noise);
        buffer.makeCopyOf (input);
        juce::MidiBuffer midi;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        {
            const ScopedAudioThreadMarker audioThread;
            instance.processBlock (buffer, midi);
        }
        if (juce::Time::getMillisecondCounterHiRes() - start > instance.GetBlockTimeoutMs() * 0.5)
            ++result.slow;
        result.wet += countDifferences (buffer, input) != 0 ? 1 : 0;
    }
    return result;
}

bool processIsGone (uint32_t pid)
{
    return pid != 0 && ::kill ((pid_t) pid, 0) != 0 && errno == ESRCH;
}
} // namespace

// The same blocks through the plug-in in process and in its container, with a host parameter
// change half-way, come out equal sample by sample: in real time and rendering offline, for
// the JUCE gain (VST3), a Debian plug-in, our VST 2 gain, and its 32-bit build in the 32-bit
// container compared with the 64-bit build in process.
TEST_F (ContainerTest, OutputEqualsTheSamePluginInProcess)
{
    struct Case { juce::String path, format, referencePath; bool nonRealtime; int blockSize; };
    const Case cases[] = {
        { gainBundle, "VST3", gainBundle, false, 2048 },
        { gainBundle, "VST3", gainBundle, true, 512 },
        { dpfPlugin, "VST", dpfPlugin, false, 2048 },
        { dpfPlugin, "VST", dpfPlugin, true, 512 },
        { gain64, "VST", gain64, true, 512 },
        { gain32, "VST", gain64, false, 2048 },
        { gain32, "VST", gain64, true, 512 },
        // Over the record's 4096 samples: handed over in pieces.
        { gain64, "VST", gain64, true, 10000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.path + (c.nonRealtime ? " offline " : " real time ") + juce::String (c.blockSize)).toStdString());
        SetEngineBlockSize (juce::jmin (c.blockSize, 4096));

        auto reference = describe (c.referencePath, c.format);
        ASSERT_TRUE (reference.name.isNotEmpty());
        auto d = reference;
        d.fileOrIdentifier = c.path;

        juce::String error;
        auto inProcess = CreatePluginInstanceInProcess (reference, kRate, c.blockSize, error);
        ASSERT_NE (inProcess, nullptr) << error;
        inProcess->prepareToPlay (kRate, c.blockSize);
        auto outOfProcess = openOutOfProcess (d);
        ASSERT_NE (outOfProcess, nullptr);
        outOfProcess->setNonRealtime (c.nonRealtime);
        EXPECT_EQ (outOfProcess->getTotalNumOutputChannels(), inProcess->getTotalNumOutputChannels());
        ASSERT_GE (outOfProcess->getParameters().size(), 1);

        std::mt19937 noise (7);
        const int channels = juce::jmax (2, inProcess->getTotalNumOutputChannels());
        juce::AudioBuffer<float> input (channels, c.blockSize), a (channels, c.blockSize), b (channels, c.blockSize);
        int differing = 0;
        for (int block = 0; block < 12; ++block)
        {
            if (block == 6)
            {
                inProcess->getParameters()[0]->setValue (0.8f);
                outOfProcess->getParameters()[0]->setValue (0.8f);
            }
            fillBlock (input, block * c.blockSize, noise);
            a.makeCopyOf (input);
            b.makeCopyOf (input);
            juce::MidiBuffer ma, mb;
            inProcess->processBlock (a, ma);
            // A render's blocks come from its own thread, a device's from the marked one.
            std::optional<ScopedAudioThreadMarker> audioThread;
            if (! c.nonRealtime)
                audioThread.emplace();
            outOfProcess->processBlock (b, mb);
            differing += countDifferences (a, b);
        }
        EXPECT_EQ (differing, 0);
        // The parameter change crossed: the gain's output is not the input.
        EXPECT_NE (countDifferences (b, input), 0);
        EXPECT_FALSE (outOfProcess->IsDead());
    }
}

// A container killed while blocks run: the blocks keep coming, dry from the kill on, none waits
// longer than the block's bound, the death is noticed and the child reaped. A crash inside the
// plug-in's block behaves alike.
TEST_F (ContainerTest, AContainerThatDiesLeavesDryBlocksAndIsReaped)
{
    SetEngineBlockSize (512);
    for (const bool crashInBlock : { false, true })
    {
        SCOPED_TRACE (crashInBlock ? "crash in the block" : "kill -9");
        auto d = describe (gain64, "VST");
        d.fileOrIdentifier = crashInBlock ? crashGain : gain64;
        auto instance = openOutOfProcess (d);
        ASSERT_NE (instance, nullptr);
        const auto pid = instance->GetContainerProcessId();
        ASSERT_NE (pid, 0u);
        const int bound = instance->GetBlockTimeoutMs();
        EXPECT_EQ (bound, 11); // 512 samples at 44.1 kHz, 0.98 of the block

        std::mt19937 noise (3);
        juce::AudioBuffer<float> input (2, 512), buffer (2, 512);
        int dryAfterDeath = 0, wetAfterDeath = 0;
        double longestMs = 0.0;
        bool killed = false;
        for (int block = 0; block < 400; ++block)
        {
            if (block == 20)
            {
                if (crashInBlock)
                    instance->getParameters()[0]->setValue (1.0f);
                else
                    ::kill ((pid_t) pid, SIGKILL);
                killed = true;
            }
            fillBlock (input, block * 512, noise);
            buffer.makeCopyOf (input);
            juce::MidiBuffer midi;
            const auto start = juce::Time::getMillisecondCounterHiRes();
            {
                const ScopedAudioThreadMarker audioThread;
                instance->processBlock (buffer, midi);
            }
            longestMs = juce::jmax (longestMs, juce::Time::getMillisecondCounterHiRes() - start);
            if (killed && block > 21)
                (countDifferences (buffer, input) == 0 ? dryAfterDeath : wetAfterDeath) += 1;
            if (instance->IsDead() && block > 40)
                break;
            juce::Thread::sleep (10);
        }
        EXPECT_EQ (wetAfterDeath, 0);
        EXPECT_GT (dryAfterDeath, 0);
        EXPECT_LT (longestMs, bound + 250.0);
        EXPECT_TRUE (WaitUntil ([&] { return instance->IsDead(); }, 5000));
        EXPECT_FALSE (instance->IsContainerRunning());
        EXPECT_TRUE (processIsGone (pid));
        instance.reset();
    }
}

// A plug-in that hangs in its block costs one bounded wait; then the blocks pass dry at once, and
// releasing the instance ends the container.
TEST_F (ContainerTest, AHangInTheBlockCostsOneBoundedWait)
{
    SetEngineBlockSize (512);
    auto d = describe (gain64, "VST");
    d.fileOrIdentifier = hangGain;
    auto instance = openOutOfProcess (d);
    ASSERT_NE (instance, nullptr);
    const auto pid = instance->GetContainerProcessId();

    instance->getParameters()[0]->setValue (1.0f);
    const auto run = runTimedBlocks (*instance, 30, 5);
    EXPECT_LE (run.slow, 2); // the hung block, and at most one more under a loaded machine
    EXPECT_EQ (run.wet, 0);
    EXPECT_TRUE (instance->IsContainerRunning());
    instance.reset();
    EXPECT_TRUE (processIsGone (pid));
}

// The audio thread's side allocates nothing: 10 000 blocks with MIDI, host parameter changes
// and the transport, through the 64-bit and the 32-bit container.
TEST_F (ContainerTest, BlocksAndTransportAllocateNothing)
{
    SetEngineBlockSize (512);
    for (const auto& path : { gain64, gain32 })
    {
        SCOPED_TRACE (path.toStdString());
        auto d = describe (gain64, "VST");
        d.fileOrIdentifier = path;
        auto instance = openOutOfProcess (d);
        ASSERT_NE (instance, nullptr);
        auto* parameter = instance->getParameters()[0];

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        const ScopedAudioThreadMarker audioThread;
        const auto runBlock = [&] (int block)
        {
            buffer.clear();
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, (juce::uint8) 100), block % 512);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60 + block % 12), (block + 100) % 512);
            if (block % 100 == 0)
                parameter->setValue ((float) (block % 1000) / 1000.0f);
            instance->SetBpm (120.0 + block % 10);
            instance->SetPlayingA (block % 2 == 0);
            instance->SetPlayPosition (block * 512.0, block * 0.02, 0.0);
            instance->processBlock (buffer, midi);
            instance->BroadcastParameterChanges();
        };
        for (int block = 0; block < 10; ++block)
            runBlock (block);

        const ScopedAllocationCounter counter;
        for (int block = 10; block < 10010; ++block)
            runBlock (block);
        EXPECT_EQ (counter.GetTotal(), 0);
        EXPECT_FALSE (instance->IsDead());
    }
}

// State crosses both ways through the state block equal to the in-process plug-in's; a state
// too large for the block is refused and not sent; after the container died a save keeps the
// last state that crossed.
TEST_F (ContainerTest, StateCrossesTheLinkAndOutlivesTheContainer)
{
    auto [inProcess, instance] = openBothWays (gainBundle, 512);
    ASSERT_NE (inProcess, nullptr);
    ASSERT_NE (instance, nullptr);

    inProcess->getParameters()[0]->setValue (0.25f);
    juce::MemoryBlock wanted;
    inProcess->getStateInformation (wanted);
    ASSERT_GT (wanted.getSize(), 0u);

    instance->setStateInformation (wanted.getData(), (int) wanted.getSize());
    EXPECT_NEAR (instance->getParameters()[0]->getValue(), 0.25f, 1e-6f) << "the container published the state's values";
    juce::MemoryBlock back;
    instance->getStateInformation (back);
    EXPECT_EQ (back, wanted);

    // Over the block's size: refused, and the plug-in keeps what it had.
    juce::MemoryBlock huge (20971520, true);
    instance->setStateInformation (huge.getData(), (int) huge.getSize());
    EXPECT_NEAR (instance->getParameters()[0]->getValue(), 0.25f, 1e-6f);

    ::kill ((pid_t) instance->GetContainerProcessId(), SIGKILL);
    ASSERT_TRUE (WaitUntil ([&] { return instance->IsDead(); }, 5000));
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    EXPECT_EQ (saved, wanted);
}

// The container ends itself when the main program's heartbeat goes stale, marking its record
// closing; the instance then sends nothing and reports the death.
TEST_F (ContainerTest, AStaleHeartbeatEndsTheContainer)
{
    auto instance = openOutOfProcess (describe (gain64, "VST"));
    ASSERT_NE (instance, nullptr);
    auto* record = instance->GetRecord();
    const auto pid = instance->GetContainerProcessId();

    // The instance's heartbeat thread refreshes it about once a second: stamp it old until the
    // container notices.
    EXPECT_TRUE (WaitUntil ([&] {
        record->heartbeat = juce::Time::getMillisecondCounter() - 30001;
        return record->closing.load() == 1;
    }, 5000));
    EXPECT_TRUE (WaitUntil ([&] { return processIsGone (pid) || ! instance->IsContainerRunning(); }, 5000));
    EXPECT_TRUE (WaitUntil ([&] { return instance->IsDead(); }, 5000));
    juce::MemoryBlock state;
    const auto start = juce::Time::getMillisecondCounter();
    instance->getStateInformation (state);
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1000u) << "a closing container gets no command";
}

// Facts and limits as the container publishes them, read back through the record's bounds.
TEST_F (ContainerTest, TheRecordsLimitsHoldOnBothSides)
{
    SetEngineBlockSize (512);
    auto instance = openOutOfProcess (describe (gain64, "VST"));
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Tinderbolt Gain 64");
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (instance->GetParameterCount(), 1);
    EXPECT_EQ (instance->getParameters()[0]->getName (64), "Gain");

    // 65 channels reach the container as 64, and come back for the channels the plug-in has;
    // the rest pass as they came.
    juce::AudioBuffer<float> wide (65, 512);
    for (int c = 0; c < 65; ++c)
        juce::FloatVectorOperations::fill (wide.getWritePointer (c), 1.0f, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 600; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), i % 512);
    instance->setNonRealtime (true);
    instance->processBlock (wide, midi);
    EXPECT_EQ (instance->GetRecord()->numChannels, 64);
    EXPECT_FLOAT_EQ (wide.getSample (0, 0), 0.5f);
    EXPECT_FLOAT_EQ (wide.getSample (1, 511), 0.5f);
    EXPECT_FLOAT_EQ (wide.getSample (64, 0), 1.0f);
    EXPECT_EQ (midi.getNumEvents(), 0) << "the gain makes no MIDI, and the input is not echoed";

    // A container that writes counts beyond its fields is read within them.
    auto* record = instance->GetRecord();
    record->parameterCount = 1500;
    EXPECT_EQ (instance->GetParameterCount(), 1500);
    EXPECT_EQ (instance->getParameters().size(), 1); // the proxies made at the load
    record->programCount = -5;
    EXPECT_EQ (instance->getNumPrograms(), 0);
    EXPECT_EQ (instance->getProgramName (200), juce::String());
    std::memset (record->pluginName, 'x', sizeof (record->pluginName)); // unterminated
    std::memset (record->parameters[0].name, 0xff, sizeof (record->parameters[0].name)); // not UTF-8
    EXPECT_EQ (instance->getParameters()[0]->getName (64), juce::String());
    record->parameterCount = 1;
}

// A program the host chooses reaches the plug-in at the container's next timer tick, comes back
// published a tick later, and the blocks then run with it.
TEST_F (ContainerTest, AHostProgramChangeComesBackPublished)
{
    auto instance = openOutOfProcess (describe (juceGainVst2, "VST"));
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getNumPrograms(), 2);
    EXPECT_EQ (instance->getProgramName (0), "Half");
    EXPECT_EQ (instance->getProgramName (1), "Quarter");
    EXPECT_EQ (instance->getProgramName (2), juce::String());
    EXPECT_EQ (instance->getCurrentProgram(), 0);

    instance->setCurrentProgram (1);
    juce::AudioBuffer<float> buffer (2, 256);
    instance->setNonRealtime (true);
    const auto runBlock = [&]
    {
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, 256);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 1.0f, 256);
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
    };
    EXPECT_TRUE (WaitUntil ([&] {
        runBlock();
        return (instance->GetRecord()->requestFlags.load() & PluginInstanceSharedRecord::flagProgramsPublished) == 0
            && instance->getCurrentProgram() == 1 && buffer.getSample (0, 255) == 0.25f;
    }, 5000));
    EXPECT_FLOAT_EQ (buffer.getSample (1, 0), 0.25f);
}

// A process that takes lockA and exits wedges the link: that costs one bounded block, then the
// blocks pass dry at once and the container is ended and reaped.
TEST_F (ContainerTest, ALockLeftTakenByADeadProcessCostsOneBoundedBlock)
{
    SetEngineBlockSize (512);
    auto instance = openOutOfProcess (describe (gain64, "VST"));
    ASSERT_NE (instance, nullptr);
    auto* record = instance->GetRecord();
    const auto pid = instance->GetContainerProcessId();

    const pid_t taker = ::fork();
    ASSERT_GE (taker, 0);
    if (taker == 0)
    {
        record->lockA.TryLock();
        ::_exit (0);
    }
    ASSERT_EQ (::waitpid (taker, nullptr, 0), taker);

    const auto run = runTimedBlocks (*instance, 20, 9);
    EXPECT_EQ (run.slow, 1);
    EXPECT_EQ (run.wet, 0);
    EXPECT_TRUE (WaitUntil ([&] { return instance->IsDead(); }, 5000));
    EXPECT_TRUE (WaitUntil ([&] { return processIsGone (pid); }, 5000));
}

// Nothing starts for a plug-in the list does not allow, a file that is not there or not a
// binary of a machine with a container, or a missing container program.
TEST_F (ContainerTest, ALaunchThatCannotWorkStartsNothing)
{
    TempFolder temp;
    const auto text = temp / "Notes.so";
    text.replaceWithText ("not a plug-in");
    ListPluginFile (text.getFullPathName());
    ListPluginFile ((temp / "Gone.so").getFullPathName());

    struct Case { const char* what; juce::String path, containerDirectory; };
    const Case cases[] = {
        { "not on the list", vst2Dir + "/Vst2-shell.so", TINDERBOLT_CONTAINER_DIR },
        { "file missing", (temp / "Gone.so").getFullPathName(), TINDERBOLT_CONTAINER_DIR },
        { "not a binary", text.getFullPathName(), TINDERBOLT_CONTAINER_DIR },
        { "no container program", gain64, temp.Get().getFullPathName() },
    };
    for (const auto& c : cases)
    {
        auto d = describe (gain64, "VST");
        d.fileOrIdentifier = c.path;
        PluginProcessInstance::SetContainerDirectory (c.containerDirectory);
        EXPECT_EQ (PluginProcessInstance::Create (d), nullptr) << c.what;
    }
    PluginProcessInstance::SetContainerDirectory (TINDERBOLT_CONTAINER_DIR);
}

// A plug-in at each of the link's limits, in its container: the parameters beyond the record's
// entries, the MIDI it takes and sends, a program name too long for its field, host parameter
// changes beyond the queue, a block longer than the record with MIDI split by position, and
// states of 5 MB and of more than the state block holds.
TEST_F (ContainerTest, APluginAtTheLinksLimits)
{
    SetEngineBlockSize (4096);
    auto [inProcess, instance] = openBothWays (limitsBundle, 4096);
    ASSERT_NE (inProcess, nullptr);
    ASSERT_NE (instance, nullptr);
    instance->setNonRealtime (true); // the long bound: a busy machine must not make blocks dry

    // 1500 parameters and more (the format's own), entries for the first 1024 only.
    const auto& params = instance->getParameters();
    EXPECT_EQ (instance->GetParameterCount(), inProcess->getParameters().size());
    ASSERT_GE (params.size(), 1500);
    EXPECT_EQ (params[1]->getName (64), "P1");
    EXPECT_EQ (params[1023]->getName (64), "P1023");
    EXPECT_EQ (params[1100]->getName (64), juce::String());
    EXPECT_EQ (params[1100]->getValue(), 0.0f);
    EXPECT_EQ (inProcess->getParameters()[1100]->getName (64), "P1100");

    // A 64-byte program name does not fit its field and arrives empty.
    ASSERT_EQ (instance->getNumPrograms(), inProcess->getNumPrograms());
    ASSERT_GE (instance->getNumPrograms(), 2);
    EXPECT_EQ (instance->getProgramName (0), "Normal");
    EXPECT_EQ (inProcess->getProgramName (1).length(), 64);
    EXPECT_EQ (instance->getProgramName (1), juce::String());

    // One block of silence with notes (number, position), through the container.
    const auto run = [&] (int samples, std::initializer_list<std::pair<int, int>> notes, juce::MidiBuffer& midi) {
        juce::AudioBuffer<float> buffer (2, samples);
        buffer.clear();
        midi.clear();
        for (const auto& [note, position] : notes)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), position);
        instance->processBlock (buffer, midi);
        return buffer;
    };

    // 600 events in: the plug-in gets 512 (a thousandth each on the first sample) and echoes them.
    {
        juce::MidiBuffer midi;
        for (int i = 0; i < 600; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), i % 512);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        instance->processBlock (buffer, midi);
        EXPECT_NEAR (buffer.getSample (0, 0), 0.512f, 1e-6f);
        EXPECT_EQ (midi.getNumEvents(), 512);
    }
    // 600 events out: the host gets 512.
    {
        juce::MidiBuffer midi;
        const auto buffer = run (512, { { 127, 3 } }, midi);
        EXPECT_NEAR (buffer.getSample (0, 0), 0.001f, 1e-6f);
        EXPECT_EQ (midi.getNumEvents(), 512);
    }
    // 10000 samples go as pieces of 4096, 4096 and 1808, each with the events in its span.
    {
        juce::MidiBuffer midi;
        const int positions[] = { 100, 4095, 4096, 5000, 9999 };
        const auto buffer = run (10000, { { 64, 100 }, { 64, 4095 }, { 64, 4096 }, { 64, 5000 }, { 64, 9999 } }, midi);
        EXPECT_NEAR (buffer.getSample (0, 0), 0.002f, 1e-6f);
        EXPECT_NEAR (buffer.getSample (0, 4096), 0.002f, 1e-6f);
        EXPECT_NEAR (buffer.getSample (0, 8192), 0.001f, 1e-6f);
        EXPECT_NEAR (buffer.getMagnitude (0, 0, 10000), 0.002f, 1e-6f) << "nothing else";
        juce::Array<int> back;
        for (const auto meta : midi)
            back.add (meta.samplePosition);
        EXPECT_EQ (back, juce::Array<int> (positions, 5));
    }

    // Eleven host changes in one block: the first ten reach the plug-in, as its state tells.
    for (int i = 1; i <= 11; ++i)
        params[i]->setValue (0.75f);
    juce::MidiBuffer none;
    run (512, {}, none);
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    inProcess->setStateInformation (state.getData(), (int) state.getSize());
    for (int i = 1; i <= 11; ++i)
        EXPECT_EQ (inProcess->getParameters()[i]->getValue(), i <= 10 ? 0.75f : 0.0f) << "parameter " << i;

    // 5 MB each way, byte for byte as the plug-in in process has it, for the whole state and the
    // current program's.
    juce::MemoryBlock wanted;
    inProcess->getParameters()[7]->setValue (0.5f);
    inProcess->getStateInformation (wanted);
    ASSERT_GT (wanted.getSize(), (size_t) 5 * 1024 * 1024);
    instance->setStateInformation (wanted.getData(), (int) wanted.getSize());
    juce::MemoryBlock back;
    instance->getStateInformation (back);
    EXPECT_TRUE (back == wanted) << back.getSize() << " against " << wanted.getSize();
    instance->setCurrentProgramStateInformation (wanted.getData(), (int) wanted.getSize());
    juce::MemoryBlock programBack;
    instance->getCurrentProgramStateInformation (programBack);
    EXPECT_TRUE (programBack == wanted);

    // A state larger than the block: the container hands over none, and the last one stands.
    params[0]->setValue (1.0f);
    run (512, {}, none);
    juce::MemoryBlock afterHuge;
    instance->getStateInformation (afterHuge);
    EXPECT_TRUE (afterHuge == wanted) << afterHuge.getSize();
}
