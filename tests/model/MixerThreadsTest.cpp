// The mixer beside the audio thread: plug-ins replaced by jobs while blocks run, the racks'
// chains on the "SignalChain Pool", and the heap on the audio thread. The ThreadSanitizer run
// (ctest -L tsan) checks these.

#include "app/OptionsData.h"
#include "app/WorkerThreadPool.h"
#include "engine/VUMeterMaster.h"
#include "model/SignalChainPool.h"
#include "model/SongData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/ServerHarness.h"
#include "tests/model/MixerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace MixerTest;

namespace
{
// Type ids for AttachBuiltIn. No ScopedType registers them in these tests, so CreateInternalPlugin
// has to know them already.
constexpr int kSampleDelay = 27, kPhaseInvertor = 28;

/** Blocks of a chain on a thread of their own, as the device callback runs them: marked as the
    audio thread, each under the server lock. */
class BlockThread
{
public:
    BlockThread (Server& serverToUse, std::function<void()> blockToRun) : server (serverToUse), block (std::move (blockToRun))
    {
        // Started in the body, once the other members are initialised, because the new thread
        // reads stop and block through this at once.
        thread = std::thread ([this] {
            const ScopedAudioThreadMarker audio;
            while (! stop.load())
            {
                {
                    // Held for one block only: the inner braces release it before the count and
                    // the yield, so other threads can take the lock between blocks.
                    const ServerLock::ScopedLockType sl (server.GetServerLock());
                    block();
                }
                ++blocks;
                std::this_thread::yield();
            }
        });
    }

    // Also covers a test that leaves early through a failed ASSERT: destroying a thread that is
    // still joinable would terminate the process.
    ~BlockThread() { Stop(); }

    // Lets a block under way finish, then joins. A second call, such as the destructor's after an
    // explicit Stop, finds nothing to join.
    void Stop()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> blocks { 0 };

private:
    Server& server;
    std::function<void()> block;
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** A block of the chain fed 1.0 on both inputs; outputs other than one of the levels count as
    bad blocks. */
std::function<void()> levelBlock (SignalChainData& chain, std::vector<float> levels, std::atomic<int>& badBlocks)
{
    // The chain and the counter are captured by reference, so both must outlive the thread running
    // the function; the levels are copied.
    return [&chain, levels, &badBlocks] {
        chain.GetIOBox().PutAudioInput (Constant (1.0f), 0);
        chain.GetIOBox().PutAudioInput (Constant (1.0f), 1);
        chain.Process();
        for (int jack = 0; jack < 2; ++jack)
        {
            // TakeOutput also gives the particle back, which the tests' final check for zero
            // particles in use relies on.
            const auto out = TakeOutput (chain.GetIOBox(), jack);
            // A missing or empty output becomes -1, which is in neither test's list of levels and
            // so counts as bad.
            const float level = out.empty() ? -1.0f : out.front();
            // Exact comparison works because 1.0, 0.5 and 0.25 are exact in binary, and so are
            // their products with the input of 1.0.
            const bool known = std::find (levels.begin(), levels.end(), level) != levels.end();
            // A known first sample is not enough: a block starting at 0.5 and ending at 0.25 holds
            // two valid levels but mixes two instances. Each jack counts for itself, so one block
            // can add two.
            if (! known || std::any_of (out.begin(), out.end(), [level] (float s) { return s != level; }))
                ++badBlocks;
        }
    };
}
} // namespace

// Swaps two built-in types 40 times while a second thread runs the chain. The types differ only in
// gain, so the output level tells which instance made a block.
TEST (MixerThreads, ReplacingAPluginInAJobWhileBlocksRunIsClean)
{
    ServerHarness harness;
    PreparePools();
    if (GetWorkerThreadPool() == nullptr)
        CreateWorkerThreadPools();

    // Declared before the chain and the slot, so the types are unregistered only after this
    // function's references to those are gone.
    const ScopedType half (1, [] (int t) { return std::make_unique<TestProcessor> (t, 2, 2, 0.5f); });
    const ScopedType quarter (2, [] (int t) { return std::make_unique<TestProcessor> (t, 2, 2, 0.25f); });

    SignalChainData::Ptr chain = new SignalChainData (2);
    StreamProcessorData::Ptr slot = new StreamProcessorData (3);
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        chain->AddProcessor (slot.get(), -1);
    }
    // Made by a direct call before the block thread starts, so a 0.5 instance is in place for the
    // first block.
    ASSERT_TRUE (slot->CreatePlugin (BuiltIn (1), DT_STREAM_PROCESSOR, 3, false, false));

    // Each block's output is the input through one whole instance (or passed on while none is
    // there): never a mix of an old and a new one, never a freed one.
    std::atomic<int> badBlocks { 0 };
    BlockThread audio (harness.GetServer(), levelBlock (*chain, { 0.5f, 0.25f, 1.0f }, badBlocks));

    for (int i = 0; i < 40; ++i)
    {
        // Read before the request, so the wait below measures progress from a point ahead of the
        // swap.
        const int before = audio.blocks.load();
        slot->RequestCreatePlugin (BuiltIn (i % 2 == 0 ? 2 : 1), 3, false, false);
        ASSERT_TRUE (WaitUntil ([&] { return slot->GetNumPendingJobs() == 0; }, 10000));
        // Asks for two more finished blocks. With 10 counted, block 11 may already have been under
        // way, but block 12 must have started after the count was read.
        ASSERT_TRUE (WaitUntil ([&] { return audio.blocks.load() > before + 1; }, 10000)) << "blocks run beside the jobs";
    }
    // Joined before the checks, since a block in progress could still hold particles or change the
    // count.
    audio.Stop();

    EXPECT_EQ (badBlocks.load(), 0);
    // The last round has i = 39, which is odd and so asks for type 1.
    EXPECT_EQ (slot->GetInternalPluginType(), 1);
    EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 0);
}

TEST (MixerThreads, AnExternalPluginReplacedInAJobIsMadeOnTheMessageThread)
{
    ServerHarness harness;
    PreparePools();
    if (GetWorkerThreadPool() == nullptr)
        CreateWorkerThreadPools();
    // The first call does the scan and caches it in a static, so the calls from the test's own
    // thread below only copy the result.
    harness.RunOnMessageThread ([] { FixtureDescription(); });
    AllowFixture();
    const ScopedType half (1, [] (int t) { return std::make_unique<TestProcessor> (t, 2, 2, 0.5f); });

    SignalChainData::Ptr chain = new SignalChainData (2);
    StreamProcessorData::Ptr slot = new StreamProcessorData (3);
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        chain->AddProcessor (slot.get(), -1);
    }

    std::atomic<int> badBlocks { 0 };
    // Both plug-ins give 0.5, so a swap does not show in the level; 1.0 is the input passed on
    // while no instance is there.
    BlockThread audio (harness.GetServer(), levelBlock (*chain, { 0.5f, 1.0f }, badBlocks));

    // The fixture (gain 0.5 at first) and the built-in (0.5) in turn, each made in a job.
    for (int i = 0; i < 6; ++i)
    {
        slot->RequestCreatePlugin (i % 2 == 0 ? FixtureDescription() : BuiltIn (1), 3, false, false);
        ASSERT_TRUE (WaitUntil ([&] { return slot->GetNumPendingJobs() == 0; }, 20000));
        // An empty job queue only says that the job ended, so the instance and its format are
        // checked separately.
        EXPECT_TRUE (slot->IsPluginAvailable()) << i;
        EXPECT_EQ (slot->GetFormatKind(), i % 2 == 0 ? StreamProcessorData::formatVst3 : StreamProcessorData::formatBuiltIn);
    }
    audio.Stop();
    EXPECT_EQ (badBlocks.load(), 0);

    // The last external instance goes with its holder on the message thread.
    harness.RunOnMessageThread ([&] { slot->ReleasePlugin(); });
    SlotPluginList().Clear();
}

// Renders the same song twice, once without and once with the pool, and compares the raw bytes.
// The input is computed from the block and sample numbers, so both renders are fed the same.
TEST (MixerThreads, TheSignalChainPoolPathIsBitIdenticalToInline)
{
    PreparePools();
    const int B = GetEngineBlockSize();

    // Four ordinary racks, two of them sending to a send rack, rendered for 40 blocks.
    auto render = [&] (bool pool) {
        GetOptions().SetDefaults();
        GetOptions().maximize_thread_use = pool;
        if (pool)
            CreateSignalChainPool();

        SongData::Ptr song = new SongData();
        auto* bank = song->GetRackBank();
        std::vector<RackData::Ptr> racks;
        for (int r = 0; r < 5; ++r)
        {
            // Racks 0 to 3 are of type 2; rack 4, of type 6, is the one the sends go to.
            RackData::Ptr rack = new RackData (r == 4 ? 6 : 2);
            rack->AddDefaultSignalChain();
            auto* chain = rack->GetSignalChain (0);
            StreamProcessorData::Ptr gain = new StreamProcessorData (3), delay = new StreamProcessorData (3), invertor = new StreamProcessorData (3);
            for (auto* s : { gain.get(), delay.get(), invertor.get() })
                chain->AddProcessor (s, -1);
            // The first 2 is the reported type, the next two the channel counts. Gains run from
            // 0.2 on rack 0 to 0.6 on rack 4, so racks swapped by mistake would change the output.
            AttachNew<TestProcessor> (*gain, 2, 2, 2, 0.2f + 0.1f * (float) r);
            AttachBuiltIn (*delay, kSampleDelay);
            AttachBuiltIn (*invertor, kPhaseInvertor);
            gain->SetWetDryMix (0.3 + 0.1 * r);
            rack->SetPan (0.1 * r - 0.2);
            bank->InsertRack (rack.get(), -1);
            racks.push_back (rack);
        }
        TrackData::Ptr sendTrack = new TrackData (130);
        // Send amounts are set per track, so this track stands between the sending racks and rack
        // 4.
        sendTrack->SetOutputRack (racks[4].get());
        racks[0]->SetSendAmountForTrack (sendTrack.get(), 0.5);
        racks[2]->SetPreSend (true);
        racks[2]->SetSendAmountForTrack (sendTrack.get(), 0.25);

        std::vector<float> output;
        const ScopedAudioThreadMarker audio;
        for (int block = 0; block < 40; ++block)
        {
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 2; ++c)
                {
                    std::vector<float> x ((size_t) B);
                    // block * B + i is a running sample index, so the sine goes on across block
                    // borders. Each rack gets its own frequency, and the second channel is shifted
                    // by one radian.
                    for (int i = 0; i < B; ++i)
                        x[(size_t) i] = (float) std::sin (0.01 * (block * B + i) * (r + 1) + c);
                    racks[(size_t) r]->GetIOBox().PutAudioInput (Particle (x), c);
                }
            song->ProcessRackPass (false);
            song->ProcessRackPass (true);
            // Takes the outputs of all five racks, the send rack included, so a difference in the
            // sends shows as well. It also returns the particles before the next block.
            for (auto& rack : racks)
                for (int c = 0; c < 2; ++c)
                {
                    const auto out = TakeOutput (rack->GetIOBox(), c);
                    output.insert (output.end(), out.begin(), out.end());
                }
        }

        if (pool)
            DeleteSignalChainPool();
        // The options are global, so the thread setting must not carry over into later tests.
        GetOptions().SetDefaults();
        for (auto& rack : racks)
            rack->ClearSends();
        return output;
    };

    // The declarators are evaluated in order, so the inline render is finished before the pool is
    // created.
    const auto inline_ = render (false), pooled = render (true);
    ASSERT_EQ (inline_.size(), pooled.size());
    // Guards against silent gaps: an empty jack adds no samples, and if it were empty in both
    // renders the sizes above would still match. For a block size of 512 this is 204800 samples.
    ASSERT_EQ (inline_.size(), (size_t) (40 * 5 * 2 * B));
    // Stricter than comparing floats, as it tells 0.0 from -0.0.
    EXPECT_EQ (std::memcmp (inline_.data(), pooled.data(), inline_.size() * sizeof (float)), 0);
    EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 0);
}

// Counts allocations over 10000 blocks on a marked audio thread, then subtracts what the fixture
// allocates by itself, measured beforehand on a separate instance.
TEST (MixerThreads, TenThousandAutomatedBlocksNeverTouchTheHeap)
{
    ServerHarness harness;
    PreparePools();
    harness.RunOnMessageThread ([] { FixtureDescription(); });
    AllowFixture();
    VUMeterMaster meters;
    SetVUMeterMaster (&meters);

    RackData::Ptr rack = new RackData (2);
    rack->AddDefaultSignalChain();
    auto* chain = rack->GetSignalChain (0);
    chain->SetMetering (true, DT_STREAM_PROCESSOR);
    StreamProcessorData::Ptr builtIn = new StreamProcessorData (3), delay = new StreamProcessorData (3), external = new StreamProcessorData (3);
    for (auto* s : { builtIn.get(), delay.get(), external.get() })
        chain->AddProcessor (s, -1);
    AttachNew<TestProcessor> (*builtIn, 2, 2, 2, 0.5f);
    AttachBuiltIn (*delay, kSampleDelay);
    bool created = false;
    // The result is carried out in a flag because an ASSERT inside the lambda would leave only the
    // lambda, not the test.
    harness.RunOnMessageThread ([&] { created = external->CreatePlugin (FixtureDescription(), DT_STREAM_PROCESSOR, 3, false, false); });
    ASSERT_TRUE (created);
    builtIn->SetWetDryMix (0.7);
    external->SetPreGain (0.9);
    external->SetPostGain (0.8);

    // JUCE 7.0.5's VST3 plug-in client, which the fixture is built with, copies a channel map
    // in every block of its own: measured on an instance of its own, it is left out below.
    std::unique_ptr<juce::AudioPluginInstance> bare;
    harness.RunOnMessageThread ([&] {
        juce::String error;
        bare = CreatePluginInstanceInProcess (FixtureDescription(), GetEngineSampleRate(), GetEngineBlockSize(), error);
        if (bare != nullptr)
            bare->prepareToPlay (GetEngineSampleRate(), GetEngineBlockSize());
    });
    ASSERT_NE (bare, nullptr);
    int fixturePerBlock = -1;
    std::thread ([&] {
        juce::AudioBuffer<float> buffer (2, GetEngineBlockSize());
        juce::MidiBuffer midi;
        // One block ahead of the counter keeps first-use allocations out of the per-block figure.
        bare->processBlock (buffer, midi);
        const ScopedAllocationCounter counter;
        for (int i = 0; i < 100; ++i)
            bare->processBlock (buffer, midi);
        // Integer division, so the figure is exact only if each block costs the same: 300
        // allocations over 100 blocks give 3.
        fixturePerBlock = counter.GetTotal() / 100;
    }).join();
    harness.RunOnMessageThread ([&] { bare = nullptr; });

    int heapUse = -1, blocksRun = 0;
    const std::vector<float> input ((size_t) GetEngineBlockSize(), 0.25f);
    std::thread audio ([&] {
        const ScopedAudioThreadMarker marker;
        auto block = [&] (int n) {
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            rack->UpdatePlayHead (n * 512.0, n * 0.01, 0.0, 120.0, true);
            // Automation playback as curves send it: parameters, mix and bypass.
            builtIn->SetProperty (DF_PLUGIN_PARAMETER, 0, ServerValue::FromDouble ((n % 100) / 100.0));
            external->SetProperty (DF_PLUGIN_PARAMETER, 0, ServerValue::FromDouble ((n % 50) / 50.0));
            external->SetProperty (DF_WET_DRY_MIX, -1, ServerValue::FromDouble ((n % 10) / 10.0));
            // Switches every 100 blocks: off for 0 to 99, on for 100 to 199, and so on.
            delay->SetProperty (DF_BYPASS, -1, ServerValue::FromBool ((n / 100) % 2 == 1));
            // Acquired straight from the prepared input, because Constant would build a vector and
            // so add to the count.
            rack->GetIOBox().PutAudioInput (AcquireAudioParticleWithSamples (input.data(), (int) input.size()), 0);
            rack->GetIOBox().PutAudioInput (AcquireAudioParticleWithSamples (input.data(), (int) input.size()), 1);
            rack->ProcessBlock();
            rack->GetIOBox().ReleaseOutputParticles();
        };

        block (0); // the meter entries are made on first use
        block (1);
        // Starts after the two warm-up blocks, so blocks 2 to 10001 are counted, 10000 in all.
        const ScopedAllocationCounter counter;
        for (int n = 2; n < 10002; ++n, ++blocksRun)
            block (n);
        heapUse = counter.GetTotal();
    });
    audio.join();
    // The meters are a local of this test, so the global pointer is cleared once the audio thread
    // has ended.
    SetVUMeterMaster (nullptr);

    EXPECT_EQ (blocksRun, 10000);
    // If the fixture makes 3 allocations a block, 30000 are taken off, and anything left belongs
    // to the rack's own path.
    EXPECT_EQ (heapUse - fixturePerBlock * blocksRun, 0) << "the fixture's own copies: " << fixturePerBlock << " a block";
    EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 0);
    // Shows that sound really reached the meters, as a silent chain could pass the heap check
    // without doing the work.
    EXPECT_GT (meters.GetLevels (DT_TRACK, DF_AUDIO_OUTPUT_VU, 0).left, 0.0f);
    harness.RunOnMessageThread ([&] { external->ReleasePlugin(); });
    SlotPluginList().Clear();
}
