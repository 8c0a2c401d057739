// The container record read as untrusted from both sides, with a fixed seed: the host's readers
// against a container that writes hostile values into every field it owns, and a real
// container against hostile values in the host's fields. Run under ASan/UBSan by CI.

#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "platform/Threading.h"
#include "plugins/PluginFormats.h"
#include "plugins/PluginList.h"
#include "plugins/PluginProcessInstance.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
using Record = PluginInstanceSharedRecord;
const juce::String gain64 = juce::String (TINDERBOLT_FIXTURE_VST2_DIR) + "/Vst2-gain64.so";

// Publishes a plug-in list with one entry, the 64-bit gain, and keeps its description for open.
// Each test chooses the container program by directory, so the same plug-in can run in a hostile
// container or in the real one.
class ContainerRecord : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetOptions().SetDefaults();
        SetEngineSampleRate (44100.0);
        SetEngineBlockSize (512);
        auto list = std::make_shared<PluginList>();
        PluginInfo e;
        e.name = "Vst2-gain64";
        e.filename = "Vst2-gain64.so";
        e.full_filename = gain64;
        e.format = PluginInfo::formatVst;
        e.description.pluginFormatName = "VST";
        list->AddPluginInfo (e);
        PublishPluginList (list);

        auto found = FindPluginDescriptions (gain64, "VST");
        ASSERT_FALSE (found.isEmpty());
        // The description is copied because the array that owns it ends with this method.
        description = *found[0];
    }

    void TearDown() override
    {
        // The list and the container directory outlive a single test, so both are reset here.
        PublishPluginList (nullptr);
        PluginProcessInstance::SetContainerDirectory ({});
    }

    // Sets the directory before Create, which launches from it, and narrows the result to the type
    // that exposes the record. Ownership passes to the caller; the result is null when Create
    // returned nothing.
    std::unique_ptr<PluginProcessInstance> open (const juce::String& containerDirectory)
    {
        PluginProcessInstance::SetContainerDirectory (containerDirectory);
        auto instance = PluginProcessInstance::Create (description);
        return std::unique_ptr<PluginProcessInstance> (dynamic_cast<PluginProcessInstance*> (instance.release()));
    }

    juce::PluginDescription description;
};

// About one draw in three is an arbitrary 32-bit value. The others come from the table, whose
// entries include both extremes and values at or beside the link's limits of 64 channels, 512 MIDI
// events, 1024 parameter entries and 4096 samples, where an off-by-one in a bounds check would
// show.
int32_t hostileCount (std::mt19937& random)
{
    static const int32_t edges[] = { std::numeric_limits<int32_t>::min(), -1, 0, 1, 63, 64, 65, 511, 512, 513, 1023, 1024,
                                     4095, 4096, 4097, 65536, std::numeric_limits<int32_t>::max() };
    return random() % 3 == 0 ? (int32_t) random() : edges[random() % (sizeof (edges) / sizeof (edges[0]))];
}

// Mixes plausible values with ones that defeat simple range checks: every ordered comparison with
// NaN is false, so a test for too small or too large lets it through.
double hostileReal (std::mt19937& random)
{
    static const double edges[] = { std::nan (""), std::numeric_limits<double>::infinity(), -1.0, 0.0, 1e300, 44100.0, 1.0 };
    return edges[random() % (sizeof (edges) / sizeof (edges[0]))];
}
} // namespace

// Block read-back, queries, parameter broadcasts, descriptions and state reads stay within the
// host's own bounds whatever the container wrote.
TEST_F (ContainerRecord, TheHostsReadersSurviveAHostileContainer)
{
    auto instance = open (TINDERBOLT_HOSTILE_CONTAINER_DIR);
    ASSERT_NE (instance, nullptr);
    auto* record = instance->GetRecord();
    const auto parameters = instance->getParameters();

    // The fixed seed gives the same sequence of draws on each run, so a failing iteration can be
    // repeated.
    std::mt19937 random (99);
    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        // Channels run from 0 to 66 and samples from 1 to 9000, which covers an empty buffer, more
        // than 64 channels and blocks that must be split into up to three pieces.
        const int channels = (int) (random() % 67);
        const int samples = 1 + (int) (random() % 9000);
        juce::AudioBuffer<float> buffer (channels, samples);
        buffer.clear();
        juce::MidiBuffer midi;
        for (int i = 0; i < (int) (random() % 700); ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), (int) (random() % (unsigned) samples));

        record->blockDone = 1; // a container that left it unset would stop the blocks for good
        instance->setNonRealtime (random() % 2 == 0);
        {
            // The marker covers just the two calls a device's thread would make; the queries and
            // state reads below run unmarked.
            const ScopedAudioThreadMarker audioThread;
            instance->processBlock (buffer, midi);
            instance->BroadcastParameterChanges();
        }
        EXPECT_EQ (buffer.getNumSamples(), samples);
        for (const auto meta : midi)
        {
            // Positions and sizes come back from the container, so an event outside the buffer or
            // longer than a short MIDI message would mean a field was taken over unchecked.
            ASSERT_GE (meta.samplePosition, 0);
            ASSERT_LT (meta.samplePosition, samples);
            ASSERT_GE (meta.numBytes, 1);
            ASSERT_LE (meta.numBytes, 3);
        }
        // The division rounds up to the number of pieces, and each piece may return a full set of
        // events. For 9000 samples that is (9000 + 4095) / 4096 = 3 pieces, so at most 3 * 512 =
        // 1536 events.
        ASSERT_LE (midi.getNumEvents(), Record::maxMidiEvents * ((samples + Record::maxSamples - 1) / Record::maxSamples));

        const int programs = instance->getNumPrograms();
        ASSERT_GE (programs, 0);
        // The index runs from -20 to 279, so negative ones are asked for too.
        const auto programName = instance->getProgramName ((int) (random() % 300) - 20);
        // Names must stay below 64 bytes even when the container left out the terminator.
        ASSERT_LT (programName.getNumBytesAsUTF8(), 64u);
        ASSERT_GE (instance->getCurrentProgram(), 0);
        ASSERT_LT (instance->getName().getNumBytesAsUTF8(), 64u);
        ASSERT_GE (instance->GetParameterCount(), 0);
        // The answers of these two calls may be anything; the calls just have to return.
        instance->hasEditor();
        instance->acceptsMidi();
        for (auto* p : parameters)
        {
            const float v = p->getValue();
            // Written as a positive range so that NaN fails it as well.
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f);
            ASSERT_LT (p->getName (100).getNumBytesAsUTF8(), 64u);
            ASSERT_LT (p->getCurrentValueAsText().getNumBytesAsUTF8(), 64u);
            p->isAutomatable();
        }

        // State reads are costlier than the other queries, so they run in 50 of the 3000
        // iterations.
        if (iteration % 60 == 0)
        {
            juce::MemoryBlock state;
            instance->getStateInformation (state);
            // One byte below 20971520, the size the state block no longer takes.
            ASSERT_LE (state.getSize(), (size_t) 20971519);
            juce::PluginDescription d;
            instance->GetDescription (d);
        }
    }
    EXPECT_FALSE (instance->IsDead());
}

// A real container takes hostile block headers, MIDI, parameter queues, flags and transport
// from the host and keeps answering.
TEST_F (ContainerRecord, AContainerSurvivesHostileHostFields)
{
    auto instance = open (TINDERBOLT_CONTAINER_DIR);
    ASSERT_NE (instance, nullptr);
    auto* record = instance->GetRecord();

    std::mt19937 random (17);
    for (int iteration = 0; iteration < 1500; ++iteration)
    {
        // The block header, MIDI and transport are written under lockA and the parameter queue
        // under lockC. Both are released before the command goes out, since the container could
        // otherwise wait on a lock held here.
        record->lockA.Lock();
        record->numSamples = hostileCount (random);
        record->numChannels = hostileCount (random);
        record->midiCount = hostileCount (random);
        for (auto& e : record->midiEvents)
        {
            for (auto& b : e.data)
                b = (uint8_t) random();
            e.samplePosition = hostileCount (random);
        }
        record->sampleRate = hostileReal (random);
        record->blockSize = hostileCount (random);
        record->bpm = hostileReal (random);
        record->timeInSamples = hostileReal (random);
        record->ppqPosition = hostileReal (random);
        record->currentProgram = hostileCount (random);
        record->playingA = (uint8_t) random();
        // Every flag but a new preparation, which the container does on its message thread.
        record->requestFlags = (int32_t) (random() & ~(uint32_t) Record::flagPrepareAgain);
        record->lockA.Unlock();

        record->lockC.Lock();
        // The count and the indices are drawn independently, so the count may exceed the queue and
        // an index may point past the parameter entries.
        record->setCount = hostileCount (random);
        for (auto& index : record->setIndices)
            index = hostileCount (random);
        record->parameters[0].value = (float) hostileReal (random);
        record->lockC.Unlock();

        // Cleared before the command is sent, so that the 1 found afterwards can only come from
        // this block.
        record->blockDone = 0;
        record->command = Record::commandProcessBlock;
        // A missed answer ends the test at once, and the iteration number locates the values under
        // the fixed seed.
        ASSERT_TRUE (instance->SendAndWait (5000)) << "iteration " << iteration;
        ASSERT_EQ (record->blockDone.load(), 1);
        // The count was hostile when sent, so a value in range shows that the container wrote back
        // one of its own or kept to the limit.
        ASSERT_GE (record->midiCount, 0);
        ASSERT_LE (record->midiCount, Record::maxMidiEvents);
    }
    // Surviving means more than answering: the process must still run and must not have marked its
    // record as closing.
    EXPECT_TRUE (instance->IsContainerRunning());
    EXPECT_EQ (record->closing.load(), 0);
}
