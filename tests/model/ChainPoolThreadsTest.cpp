// The racks' chains on the "SignalChain Pool": which threads run what, a chain that overruns
// the block's wait, and edits from the message thread while the pool renders. The
// ThreadSanitizer run (ctest -L tsan) checks these.

#include "app/OptionsData.h"
#include "model/SignalChainPool.h"
#include "model/SongData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "tests/common/ServerHarness.h"
#include "tests/model/GeneratedSong.h"
#include "tests/model/MixerTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace MixerTest;

namespace
{
constexpr int kTestType = 26; // a type no built-in processor has

/** Passes its input through and writes down the thread of every block in a fixed table. A
    block it is told to hold waits on an event the test signals. */
class ThreadLogger : public StereoTestEffect
{
public:
    using StereoTestEffect::StereoTestEffect;

    void ProcessBlockInternal (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        const int n = blocks.load();
        if (n < (int) threads.size())
        {
            threads[(size_t) n] = juce::Thread::getCurrentThread();
            ids[(size_t) n] = juce::Thread::getCurrentThreadId();
        }
        if (n == holdBlock)
        {
            held.signal();
            release.wait (-1);
        }
        blocks.store (n + 1);
    }

    std::atomic<int> blocks { 0 };
    std::array<juce::Thread*, 256> threads {};
    std::array<juce::Thread::ThreadID, 256> ids {};
    int holdBlock = -1;
    juce::WaitableEvent held, release;
};

ThreadLogger* AddLogger (SignalChainData& chain)
{
    StreamProcessorData::Ptr slot = new StreamProcessorData (StreamProcessorData::audioEffect);
    chain.AddProcessor (slot.get(), -1);
    return AttachNew<ThreadLogger> (*slot, kTestType);
}

/** The pool and the option for a test's lifetime. */
struct ScopedPool
{
    explicit ScopedPool (int threads = 0)
    {
        GetOptions().SetDefaults();
        GetOptions().maximize_thread_use = true;
        CreateSignalChainPool (threads);
    }
    ~ScopedPool()
    {
        DeleteSignalChainPool();
        GetOptions().SetDefaults();
    }
};

} // namespace

TEST (ChainPool, ChainJobsRunOnPoolThreadsAndTheMasterRackOnTheBlockThread)
{
    PreparePools();
    const ScopedPool pool;

    SongData::Ptr song = new SongData();
    song->SetTrackViewState (1);
    std::vector<ThreadLogger*> chains;
    for (int t = 0; t < 3; ++t)
        chains.push_back (AddLogger (*song->AddNewTrack (3, {})->GetOutputRack()->GetSignalChain (0)));
    auto* masterRack = song->GetRackBank()->GetMasterRack();
    ASSERT_NE (masterRack, nullptr);
    if (masterRack->GetSignalChain (0) == nullptr)
        masterRack->AddDefaultSignalChain();
    auto* master = AddLogger (*masterRack->GetSignalChain (0));

    juce::Thread::ThreadID blockThread {};
    std::thread ([&] {
        const ScopedAudioThreadMarker audio;
        blockThread = juce::Thread::getCurrentThreadId();
        for (int b = 0; b < 20; ++b)
        {
            song->ProcessBlock();
            GeneratedSong::TakeOutputs (*song, nullptr);
        }
    }).join();

    for (auto* chain : chains)
    {
        ASSERT_EQ (chain->blocks.load(), 20);
        for (int b = 0; b < 20; ++b)
        {
            ASSERT_NE (chain->threads[(size_t) b], nullptr) << "block " << b << " ran on a thread of no pool";
            EXPECT_EQ (chain->threads[(size_t) b]->getThreadName(), juce::String ("SignalChain Pool"));
            EXPECT_NE (chain->ids[(size_t) b], blockThread);
        }
    }
    ASSERT_EQ (master->blocks.load(), 20);
    for (int b = 0; b < 20; ++b)
        EXPECT_EQ (master->ids[(size_t) b], blockThread);
    EXPECT_EQ (GetSignalChainPool()->GetNumThreads(), juce::SystemStats::getNumCpus());
}

TEST (ChainPool, AChainPastTheWaitSilencesItsRackUntilItsJobEnds)
{
    // With one pool thread the rack queued after the held one never starts and is dropped;
    // with two it runs beside it.
    for (int threads : { 2, 1 })
    {
        SCOPED_TRACE (juce::String (threads) + " pool threads");
        PreparePools();
        const int inUseBefore = ParticlesInUse();
        const ScopedPool pool (threads);
    
        SongData::Ptr song = new SongData();
        RackData::Ptr held = new RackData (2), other = new RackData (2);
        ThreadLogger* heldLogger = nullptr;
        for (auto* rack : { held.get(), other.get() })
        {
            rack->AddDefaultSignalChain();
            auto* l = AddLogger (*rack->GetSignalChain (0));
            if (rack == held.get())
                heldLogger = l;
            song->GetRackBank()->InsertRack (rack, -1);
        }
        heldLogger->holdBlock = 1;

        // Block n feeds 0.1 (n + 1) into both racks, which have the same settings: a rack that is
        // heard gives what the other gives, and its output is that block's level times the
        // rack's gain (reached within the first block).
        int block = 0;
        auto pass = [&] {
            const float level = 0.1f * (float) (block + 1);
            for (auto* rack : { held.get(), other.get() })
                for (int c = 0; c < 2; ++c)
                    rack->GetIOBox().PutAudioInput (Constant (level), c);
            song->ProcessRackPass (false);
            ++block;
        };
        auto outputOf = [] (RackData& rack) {
            auto left = TakeOutput (rack.GetIOBox(), 0);
            EXPECT_EQ (left, TakeOutput (rack.GetIOBox(), 1));
            return left;
        };
        const std::vector<float> silent;
        // The rack's steady gain, as the output law gives it from its fader and pan.
        auto gain = [&] { auto* jack = held->GetIOBox().GetAudioOutputJack (0); return (float) (jack->GetGain() * jack->GetVolume()); };

        std::thread audio ([&] {
            const ScopedAudioThreadMarker marker;
            pass();
            const auto first = outputOf (*other);
            EXPECT_EQ (outputOf (*held), first);
            ASSERT_FALSE (first.empty());

            // The held chain outlasts the wait: its rack is silent and nothing takes its outputs.
            pass();
            EXPECT_TRUE (heldLogger->held.wait (0));
            EXPECT_TRUE (SignalChainPool::IsBusy (*held->GetSignalChain (0)));
            EXPECT_EQ (outputOf (*held), silent);
            const auto second = outputOf (*other);
            if (threads > 1)
                EXPECT_TRUE (SamplesNear (second, std::vector<float> ((size_t) GetEngineBlockSize(), 0.2f * gain())));
            else
                EXPECT_EQ (second, silent) << "never started, dropped with its input";

            // Still running: not queued again, still silent; the other rack goes on.
            pass();
            EXPECT_EQ (heldLogger->blocks.load(), 1);
            EXPECT_EQ (outputOf (*held), silent);
            const auto third = outputOf (*other);
            if (threads > 1)
                EXPECT_TRUE (SamplesNear (third, std::vector<float> ((size_t) GetEngineBlockSize(), 0.3f * gain())));

            heldLogger->release.signal();
            EXPECT_TRUE (WaitUntil ([&] { return ! SignalChainPool::IsBusy (*held->GetSignalChain (0)); }));

            // Back: this block's input alone, not the late job's output.
            pass();
            const auto fourth = outputOf (*other);
            EXPECT_EQ (outputOf (*held), fourth);
            EXPECT_TRUE (SamplesNear (fourth, std::vector<float> ((size_t) GetEngineBlockSize(), 0.4f * gain())));
            EXPECT_EQ (heldLogger->blocks.load(), 3);
        });
        audio.join();
        EXPECT_EQ (ParticlesInUse(), inUseBefore) << "dropped and late particles went back to the pools";
    }
}

TEST (ChainPool, MessageThreadRoutesEditsWhileThePoolRendersTheSong)
{
    ServerHarness harness;
    PreparePools();
    const ScopedPool pool;
    TempFolder temp;

    GeneratedSong::Layout layout;
    layout.memoryTracks = 4;
    layout.midiTracks = 4;
    layout.sendTracks = 1;
    layout.beats = 64.0;
    layout.instrument = [] (StreamProcessorData& slot, int) { AttachNew<GeneratedSong::NoteLevelInstrument> (slot, kTestType); };
    layout.effects = [] (int i) { return i % 2 == 0 ? std::vector<int> { InternalPluginType::typeCompressor } : std::vector<int> {}; };
    auto song = GeneratedSong::Build (layout, temp.Get());
    ASSERT_NE (song, nullptr);
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        harness.GetSet().InsertSong (song.get(), -1);
        harness.GetSet().SetCurrentSong (song.get());
        song->SetLoop (true, 0.0, 16.0);
        song->Play (false);
    }
    // The mute calls reach the real handler: the routing of edits is what is tested.
    harness.StartPump (0);

    for (int round = 0; round < 30; ++round)
    {
        harness.RunOnMessageThread ([&] {
            // Calls as the views make them (undo point, change, notification), then edits under
            // the server's lock as the handlers make them.
            EXPECT_FALSE (CallServer (DT_TRACK, DF_MUTE, ServerValue::FromInt (round % 8), ServerValue::FromBool (round % 3 == 0)).IsEmpty());
            if (round % 4 == 3)
                CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));

            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            auto* bank = song->GetRackBank();
            for (int r = 0; r < bank->GetCount(); ++r)
                if (auto* rack = bank->GetRack (r))
                {
                    rack->SetGain (0.3 + 0.02 * ((round + r) % 10));
                    rack->SetPan (-0.3 + 0.06 * ((round * 3 + r) % 10));
                    rack->SetMute (round % 7 == r % 7);
                    rack->SetBypassed (round % 5 == r % 5 && ! rack->IsMasterRack());
                }
            song->SetBpm (100.0 + round);

            // A track with its rack comes and, a round later, goes.
            if (round % 2 == 0)
            {
                auto* track = song->AddNewTrack (1, {});
                StreamProcessorData::Ptr slot = new StreamProcessorData (StreamProcessorData::instrument);
                track->GetOutputRack()->GetSignalChain (0)->AddProcessor (slot.get(), -1);
                AttachNew<GeneratedSong::NoteLevelInstrument> (*slot, kTestType);
                PatternData::Ptr pattern = new PatternData (track->GetPatternKind());
                pattern->MoveTo (0.0, true);
                pattern->SetEndBeat (16.0);
                for (int n = 0; n < 16; ++n)
                    pattern->AddNote (60 + n % 5, n, n + 0.5);
                track->AddPattern (pattern.get());
            }
            else
            {
                song->DeleteTrack (song->GetNormalTrackEnd() - 1);
            }
        });
        // Blocks run between the edits.
        auto position = [&] {
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            return song->GetPlayPosition();
        };
        const double at = position();
        ASSERT_TRUE (WaitUntil ([&] { return position() != at; })) << "round " << round;
    }
    harness.StopPump();

    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song->Stop();
    }
}
