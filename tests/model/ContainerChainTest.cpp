// A slot chain whose plug-in runs in a real container process, with the real server for the
// death notices: the container is killed at random moments while blocks run.

#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "platform/Threading.h"
#include "plugins/PluginProcessInstance.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "tests/common/ServerHarness.h"
#include "tests/common/TestSupport.h"
#include "tests/model/MixerTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <thread>

using namespace MixerTest;

namespace
{
constexpr int kSampleDelay = 27;
const juce::String gain64 = juce::String (TINDERBOLT_FIXTURE_VST2_DIR) + "/Vst2-gain64.so";

double sineAt (int n)
{
    return 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * n / 44100.0);
}

bool processIsGone (uint32_t pid)
{
    return pid != 0 && ::kill ((pid_t) pid, 0) != 0 && errno == ESRCH;
}
} // namespace

namespace
{
struct ChainWithContainer
{
    ChainWithContainer (ServerHarness& harness, const juce::String& path)
    {
        GetOptions().SetDefaults();
        GetOptions().load_plugins_into_separate_process = true;
        SetEngineBlockSize (2048);
        PreparePools();
        PluginProcessInstance::SetContainerDirectory (TINDERBOLT_CONTAINER_DIR);
        ListPlugin ("VST", path);
        harness.RunOnMessageThread ([&] {
            auto found = FindPluginDescriptions (gain64, "VST");
            if (! found.isEmpty())
                description = *found[0];
        });
        description.fileOrIdentifier = path;

        chain = new SignalChainData (SignalChainData::audioEffectChain);
        delay = new StreamProcessorData (3);
        gain = new StreamProcessorData (3);
        chain->AddProcessor (delay.get(), -1);
        chain->AddProcessor (gain.get(), -1);
        AttachBuiltIn (*delay, kSampleDelay);
        if (gain->CreatePlugin (description, DT_STREAM_PROCESSOR, 3, false, false))
            process = dynamic_cast<PluginProcessInstance*> (gain->GetPlugin());
    }

    ~ChainWithContainer() { SlotPluginList().Clear(); }

    /** One block of the sine; true when it came out as the delayed input at this gain. */
    bool RunBlock (float gainApplied)
    {
        const int B = GetEngineBlockSize();
        std::vector<float> x ((size_t) B), expected ((size_t) B);
        for (int i = 0; i < B; ++i)
        {
            const int n = block * B + i;
            x[(size_t) i] = (float) sineAt (n);
            expected[(size_t) i] = gainApplied * (n >= 300 ? (float) sineAt (n - 300) : 0.0f);
        }
        ++block;
        chain->GetIOBox().PutAudioInput (Particle (x), 0);
        chain->GetIOBox().PutAudioInput (Particle (x), 1);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        {
            const ScopedAudioThreadMarker audioThread;
            chain->Process();
        }
        longestMs = juce::jmax (longestMs, juce::Time::getMillisecondCounterHiRes() - start);
        const auto left = TakeOutput (chain->GetIOBox(), 0), right = TakeOutput (chain->GetIOBox(), 1);
        return SamplesNear (left, expected, 1e-6f) && SamplesNear (right, expected, 1e-6f);
    }

    bool RunBlockDry() { return RunBlock (1.0f); }

    void Release()
    {
        process = nullptr;
        chain = nullptr;
        delay = nullptr;
        gain = nullptr;
    }

    juce::PluginDescription description;
    SignalChainData::Ptr chain;
    StreamProcessorData::Ptr delay, gain;
    PluginProcessInstance* process = nullptr;
    int block = 0;
    double longestMs = 0.0;
};
} // namespace

// [sample delay, gain in a container]: until the kill every block is the delayed input at the
// gain's 0.5, from the kill on the delayed input alone; no block waits past the block's bound;
// the death reaches the views and the status line, and the child is reaped.
TEST (ContainerChain, KillingTheContainerWhilePlayingLeavesTheChainDry)
{
    ServerHarness harness;
    std::mt19937 random (11);
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ChainWithContainer c (harness, gain64);
        ASSERT_NE (c.process, nullptr);
        harness.TakeNotifications();
        const auto pid = c.process->GetContainerProcessId();
        const int bound = c.process->GetBlockTimeoutMs();

        const int killAt = std::uniform_int_distribution<int> (3, 25) (random);
        for (int block = 0; block < killAt + 30; ++block)
        {
            if (block == killAt)
                ::kill ((pid_t) pid, SIGKILL);
            ASSERT_TRUE (c.RunBlock (block < killAt ? 0.5f : 1.0f)) << "block " << block << ", killed at " << killAt;
        }
        EXPECT_LT (c.longestMs, bound + 250.0);

        juce::StringArray notices;
        EXPECT_TRUE (WaitUntil ([&] {
            notices.addArray (harness.TakeNotifications());
            return notices.joinIntoString ("\n").contains ("DF_DEATH")
                && harness.GetServer().GetStatusMessage() == "Tinderbolt Gain 64 Plugin Died";
        }, 4000)) << notices.joinIntoString ("\n") << "\n" << harness.GetServer().GetStatusMessage();
        EXPECT_TRUE (c.gain->IsProcessInstanceFlagged());
        EXPECT_FALSE (c.gain->IsPluginProcessRunning());
        EXPECT_TRUE (processIsGone (pid));

        c.Release();
        harness.GetServer().ShowStatusMessage ({}, {});
    }
}


// A plug-in hung in restoring its state: the engine runs on with the slot dry, a cancel through
// the server's cancel listeners ends the wait at once, and releasing the slot ends the container.
TEST (ContainerChain, ACancelEndsAHungStateTransfer)
{
    ServerHarness harness;
    ChainWithContainer c (harness, juce::String (TINDERBOLT_FIXTURE_VST2_DIR) + "/Vst2-hangstate.so");
    ASSERT_NE (c.process, nullptr);
    const auto pid = c.process->GetContainerProcessId();

    // A state that turns the gain fully up, from the plain gain in process.
    juce::MemoryBlock state;
    harness.RunOnMessageThread ([&] {
        auto plain = c.description;
        plain.fileOrIdentifier = gain64;
        juce::String error;
        if (auto instance = CreatePluginInstanceInProcess (plain, 44100.0, 2048, error))
        {
            instance->getParameters()[0]->setValue (1.0f);
            instance->getStateInformation (state);
        }
    });
    ASSERT_GT (state.getSize(), 0u);

    EXPECT_FALSE (c.RunBlockDry()) << "the gain works before the state arrives";
    std::atomic<bool> returned { false };
    std::thread restore ([&] {
        c.process->setStateInformation (state.getData(), (int) state.getSize());
        returned = true;
    });
    EXPECT_TRUE (WaitUntil ([&] { return c.RunBlockDry(); }, 5000)) << "the engine runs on, the slot dry";
    EXPECT_FALSE (returned.load());

    const auto start = juce::Time::getMillisecondCounter();
    harness.GetServer().CancelAllListeners();
    restore.join();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1000u);
    EXPECT_TRUE (c.process->IsDead());
    EXPECT_TRUE (c.RunBlockDry());

    c.Release();
    EXPECT_TRUE (WaitUntil ([&] { return processIsGone (pid); }, 5000));
}

// A healthy container of an instance that was deactivated still takes the quit: no death is
// reported when the slot lets it go.
TEST (ContainerChain, ADeactivatedInstanceEndsWithoutAFalseDeath)
{
    ServerHarness harness;
    ChainWithContainer c (harness, gain64);
    ASSERT_NE (c.process, nullptr);
    const auto pid = c.process->GetContainerProcessId();
    c.process->SetActive (false);
    EXPECT_TRUE (c.RunBlockDry()) << "an inactive instance passes the block";
    harness.TakeNotifications();

    c.Release(); // the slot's holder may hand the instance to the message thread to delete
    EXPECT_TRUE (WaitUntil ([&] { harness.WaitForJobs(); return processIsGone (pid); }, 5000));
    harness.WaitForJobs();
    const auto notices = harness.TakeNotifications().joinIntoString ("\n");
    EXPECT_FALSE (notices.contains ("DF_DEATH")) << notices;
    EXPECT_FALSE (harness.GetServer().GetStatusMessage().contains ("Plugin Died"));
}
