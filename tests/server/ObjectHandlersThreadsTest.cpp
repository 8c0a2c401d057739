// The adding script on the message thread while the offline device runs blocks on its own
// thread and another thread reads the track count as the recording pool does (ThreadSanitizer
// run: ctest -L tsan).

#include "app/WorkerThreadPool.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/PluginInstanceHolder.h"
#include "server/ServerLock.h"
#include "tests/common/ServerHarness.h"
#include "tests/server/ModelInvariants.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (ObjectHandlerThreads, AddingWhileBlocksRunAndCountsAreRead)
{
    ServerHarness harness;
    harness.StartPump (1);

    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 };
    std::thread reader ([&] {
        while (! done.load())
        {
            const auto count = CallServerDirect (DT_TRACK, DF_LIST_SIZE, {}, {}, {});
            if (! count.IsEmpty())
                EXPECT_GE (count.GetInt(), 0);
            reads.fetch_add (1);
            std::this_thread::yield();
        }
    });

    harness.RunOnMessageThread ([&] {
        CallServer (DT_SONG, DF_ADD, ServerValue::FromString ("Song"), {}, {});
        for (int round = 0; round < 5; ++round)
        {
            for (int kind : { 1, 2, 3, 4 })
                CallServer (DT_TRACK, DF_ADD, {}, ServerValue::FromInt (kind), {});
            CallServer (DT_PATTERN, DF_ADD, ServerValue::FromDouble (round * 4.0), ServerValue::FromDouble (4.0), ServerValue::FromInt (0));
            CallServer (DT_CLIP_SCENE, DF_ADD, {}, {}, {});
            CallServer (DT_CLIP_PATTERN, DF_ADD, ServerValue::FromInt (0), ServerValue::FromDouble (4.0), ServerValue::FromInt (0));
            CallServer (DT_SIGNAL_CHAIN, DF_ADD, {}, {}, {});
            CallServer (DT_TRACK, DF_NAME, ServerValue::FromInt (0), ServerValue::FromString ("Bass"), {});
            CallServer (DT_SONG, DF_COLOR, {}, ServerValue::FromInt (round), {});
        }
    });

    done.store (true);
    reader.join();
    harness.StopPump();
    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (FormatValue (CallServerDirect (DT_TRACK, DF_LIST_SIZE, {}, {}, {})), "int:21") << "twenty tracks and the master track";
}

// The clipboard's lifecycle (add, copy, paste twice, cut, remove, undo, redo) on the message
// thread while blocks run and the paste jobs insert from the worker pool.
TEST (ObjectHandlerThreads, ClipboardLifecycleWhileBlocksRunAndPasteJobsInsert)
{
    ServerHarness harness;
    harness.StartPump (1);

    harness.RunOnMessageThread ([&] {
        CallServer (DT_SONG, DF_ADD, ServerValue::FromString ("Song"), {}, {});
        for (int kind : { 1, 1 })
            CallServer (DT_TRACK, DF_ADD, {}, ServerValue::FromInt (kind), {});
        for (int round = 0; round < 5; ++round)
        {
            CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (0), ServerValue::FromBool (true), {});
            CallServer (DT_PATTERN, DF_ADD, ServerValue::FromDouble (round * 4.0), ServerValue::FromDouble (4.0), ServerValue::FromInt (0));
            CallServer (DT_PATTERN, DF_COPY, {}, {}, {});
            CallServer (DT_PATTERN, DF_PASTE, ServerValue::FromInt (1), ServerValue::FromDouble (32.0 + round), {});
            CallServer (DT_PATTERN, DF_PASTE, ServerValue::FromInt (0), ServerValue::FromDouble (64.0 + round), {});
            CallServer (DT_TRACK, DF_COPY, ServerValue::FromInt (0), {}, {});
            CallServer (DT_TRACK, DF_PASTE, {}, {}, {});
            CallServer (DT_TRACK, DF_PASTE, {}, {}, {});
            CallServer (DT_TRACK, DF_CUT, ServerValue::FromInt (1), {}, {});
            CallServer (DT_TRACK, DF_REMOVE, ServerValue::FromInt (0), {}, {});
            CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true), {});
            CallServer (DT_GLOBAL, DF_REDO, {}, ServerValue::FromBool (true), {});
            CallServer (DT_PATTERN, DF_DRAGGING_COPY, {}, {}, {});
            CallServer (DT_PATTERN, DF_DRAGGING_PASTE, ServerValue::FromDouble (1.0), ServerValue::FromInt (0), {});
        }
    });
    harness.WaitForJobs();
    harness.StopPump();

    const auto tracks = CallServerDirect (DT_TRACK, DF_LIST_SIZE, {}, {}, {});
    ASSERT_FALSE (tracks.IsEmpty());
    EXPECT_GE (tracks.GetInt(), 1) << "the master track stays";
    const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
    auto* song = harness.GetServer().GetSong (-1);
    ASSERT_NE (song, nullptr);
    const auto broken = BrokenInvariants (*song, &harness.GetSet());
    EXPECT_TRUE (broken.isEmpty()) << broken.joinIntoString ("; ");
}

// A pattern paste aimed at a track that is removed while the paste job waits for the server
// lock: the job sees the removal and pastes nothing, neither onto the track that took the
// removed one's index nor half of the patterns elsewhere.
TEST (ObjectHandlerThreads, ATrackRemovedWhileItsPasteJobRunsTakesNothingAndNothingElseDoes)
{
    struct JobPools
    {
        JobPools() { CreateWorkerThreadPools(); }
        ~JobPools() { DeleteWorkerThreadPools(); }
    } pools;
    ServerHarness harness;
    harness.StartPump (1);
    auto* song = harness.AddSong ("Song");
    auto* keys = harness.AddTrack (song, "Keys");
    TrackData::Ptr bass (harness.AddTrack (song, "Bass"));
    auto* pads = harness.AddTrack (song, "Pads");
    harness.AddPattern (keys, 0, 4);
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song->SetSelectedChild (0);
        keys->SelectPattern (0, true);
    }

    juce::WaitableEvent started, proceed;
    std::atomic<bool> onOtherThread { false };
    const auto caller = juce::Thread::getCurrentThreadId();
    SongData::onPasteJobStart = [&]
    {
        onOtherThread.store (juce::Thread::getCurrentThreadId() != caller);
        started.signal();
        proceed.wait (20000);
    };

    harness.RunOnMessageThread ([&] {
        CallServer (DT_PATTERN, DF_COPY, {}, {}, {});
        CallServer (DT_PATTERN, DF_PASTE, ServerValue::FromInt (1), ServerValue::FromDouble (8.0), {});
    });
    ASSERT_TRUE (started.wait (20000)) << "the paste runs as a job";
    harness.RunOnMessageThread ([&] { CallServer (DT_TRACK, DF_REMOVE, ServerValue::FromInt (1), {}, {}); });
    proceed.signal();
    harness.WaitForJobs();
    SongData::onPasteJobStart = nullptr;
    harness.StopPump();

    EXPECT_TRUE (onOtherThread.load()) << "on the worker pool";
    const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
    ASSERT_LT (song->IndexOfChildObject (bass.get()), 0);
    EXPECT_EQ (song->GetTrack (1), pads) << "the track after the removed one took its index";
    EXPECT_EQ (pads->GetCount(), 0) << "and got nothing of the paste";
    EXPECT_EQ (bass->GetCount(), 0);
    EXPECT_EQ (keys->GetCount(), 1);
    const auto broken = BrokenInvariants (*song, &harness.GetSet());
    EXPECT_TRUE (broken.isEmpty()) << broken.joinIntoString ("; ");
}

// DF_ADD_SHARED takes the control-input lock inside the server lock, as every other holder of
// both does: here a thread nests them that way (as song switching does) while blocks run and
// the message thread adds slots, chains and tracks that play the drum track's shared sampler.
// Taken the other way round, the run deadlocks or ThreadSanitizer reports the inversion.
TEST (ObjectHandlerThreads, AddingASharedInstrumentNestsTheControlInputLockInsideTheServerLock)
{
    ServerHarness harness;
    harness.RunOnMessageThread ([&] {
        CallServer (DT_SONG, DF_ADD, ServerValue::FromString ("Song"), {}, {});
        CallServer (DT_TRACK, DF_ADD, {}, ServerValue::FromInt (2), {});
    });
    harness.WaitForJobs();
    auto& server = harness.GetServer();
    auto* song = server.GetSong (-1);
    ASSERT_NE (song, nullptr);
    PluginInstanceHolder* shared = nullptr;
    {
        const ServerLock::ScopedLockType sl (server.GetServerLock());
        auto* instrument = song->GetTrack (0)->GetOutputRack()->GetSignalChain (0)->GetInstrument();
        ASSERT_NE (instrument, nullptr);
        shared = instrument->GetPluginHolder();
    }
    ASSERT_NE (shared, nullptr);
    harness.StartPump (1);

    std::atomic<bool> done { false };
    std::atomic<int> nestings { 0 };
    std::thread controlInput ([&] {
        while (! done.load())
        {
            const ServerLock::ScopedLockType sl (server.GetServerLock());
            const ServerLock::ScopedLockType cl (server.GetControlInputLock());
            nestings.fetch_add (1);
        }
    });

    // The adds must meet a running control-input thread, not finish before it first gets the lock.
    while (nestings.load() == 0)
        std::this_thread::yield();

    constexpr int rounds = 8;
    harness.RunOnMessageThread ([&] {
        for (int round = 0; round < rounds; ++round)
            for (int target : { DT_STREAM_PROCESSOR, DT_SIGNAL_CHAIN, DT_TRACK })
                CallServer (target, DF_ADD_SHARED, {}, {}, {});
    });

    done.store (true);
    controlInput.join();
    harness.StopPump();
    EXPECT_GT (nestings.load(), 0);

    const ServerLock::ScopedLockType sl (server.GetServerLock());
    int playing = 0;
    for (int t = 0; t < song->GetCount(); ++t)
        if (auto* rack = song->GetTrack (t)->GetOutputRack())
            for (int c = 0; c < rack->GetCount(); ++c)
                if (auto* chain = rack->GetSignalChain (c))
                    for (int p = 0; p < chain->GetCount(); ++p)
                        if (auto* slot = chain->GetProcessor (p); slot != nullptr && slot->GetPluginHolder() == shared)
                            ++playing;
    // A slot added at the instrument position replaces the chain's instrument, which already
    // played the shared sampler: only the chains and tracks add one.
    EXPECT_EQ (playing, 1 + 2 * rounds) << "the drum track's own slot and one per new chain or track";
    EXPECT_EQ (BrokenInvariants (*song, &harness.GetSet()).joinIntoString ("; "), "");
}
