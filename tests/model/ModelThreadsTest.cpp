/*
 * Runs pattern edits, queued pastes and automation on one thread while other threads play or read
 * the same model. A helper thread takes the server lock once per block, collects notes and updates
 * automation; the test thread takes the same lock for its own edits and lets go between them. The
 * pool fixture adds worker threads that apply pastes in the background, so those tests wait on the
 * paste flags before they look at the notes. Two tests need no pattern playback: one records
 * automation while the server lock is held elsewhere, the other draws colour indices from four
 * threads.
 */
#include "ModelTestHelpers.h"

#include "app/WorkerThreadPool.h"
#include "app/WindowScheme.h"
#include "server/DataTypes.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/TestSupport.h"

#include <atomic>
#include <thread>

using namespace ModelTest;

namespace
{
// A send only stores a number, so the target adds nothing of its own to the allocations counted in
// the steady-play test.
struct QuietTarget : ServerObject
{
    void SetProperty (int, int, const ServerValue& v) override { last = v.GetDouble(); }
    double last = 0.0;
};

/** Plays a pattern's notes block by block under the server lock, as the audio thread does. */
class FakeAudioThread
{
public:
    // The thread starts in the constructor body, when the counters and the stop flag already
    // exist. The pattern is held by reference only, so it has to be declared before this object
    // and outlive it.
    explicit FakeAudioThread (PatternData& p) : pattern (p)
    {
        thread = std::thread ([this]
        {
            NoteList collected;
            collected.ensureStorageAllocated (4096);
            int hints[128];
            // Each row has its own hint, carried from block to block; -1 is the value before the
            // first search.
            std::fill (std::begin (hints), std::end (hints), -1);
            double beat = 0.0;

            while (! stop)
            {
                {
                    // The inner scope drops the lock before the yield below, which gives the
                    // editing thread its turn between blocks.
                    const ScopedServerLock sl;
                    for (int row = 0; row < 128; ++row)
                    {
                        collected.clearQuick();
                        pattern.CollectNotesInRange (row, beat, beat + 0.25, hints[row], collected);
                        notesSeen += collected.size();
                    }
                    pattern.GetAutomationSet()->Update (beat);
                }
                // The position runs 0, 0.25 and so on up to 64.25, then jumps back to 0, so hints
                // left near the end meet an earlier beat.
                beat = beat > 64.0 ? 0.0 : beat + 0.25;
                ++blocks;
                std::this_thread::yield();
            }
        });
    }

    // The flag has to be set before the join, or the loop would never end. The caller must not
    // hold the server lock here, because the thread may need it to finish its block.
    ~FakeAudioThread()
    {
        stop = true;
        thread.join();
    }

    // Atomic because the test thread reads it without the server lock, waiting for it to pass 10
    // as proof that playing went on beside the edits.
    std::atomic<int> blocks { 0 };
    std::atomic<long> notesSeen { 0 };

private:
    PatternData& pattern;
    std::atomic<bool> stop { false };
    std::thread thread;
};


// Each note lasts half a beat. The temporary pointer from MakeNote goes at the end of each add, so
// the list is what keeps the notes alive.
NoteList Notes (std::initializer_list<std::pair<int, double>> notes)
{
    NoteList list;
    for (auto [pitch, start] : notes)
        list.add (MakeNote (pitch, start, start + 0.5).get());
    return list;
}

/** The real server's lock is the one the model's threads share. */
struct ModelThreads : ::testing::Test
{
    ServerHarness harness;
};

// TearDown runs before the harness member is destroyed, so the workers are gone while the server
// they lock still exists.
struct Pools : ModelThreads
{
    void SetUp() override { CreateWorkerThreadPools(); }
    void TearDown() override { DeleteWorkerThreadPools(); }
};

// The count is atomic because the last reference may be dropped on a worker thread. It is held by
// reference, so the counter must outlive each owner of the pattern, a queued job included.
struct CountedPattern : PatternData
{
    explicit CountedPattern (std::atomic<int>& d) : PatternData (PatternData::midiPattern), deleted (d) {}
    ~CountedPattern() override { ++deleted; }
    std::atomic<int>& deleted;
};
} // namespace

TEST_F (ModelThreads, SteadyPlayAllocatesNothing)
{
    PatternData::Ptr pattern = new PatternData (PatternData::midiPattern);
    // The notes cover pitches 36 to 59 and start at beats 0 to 31.5, and the last curve point lies
    // at 30, so playing to 40 runs past the end of both.
    for (int i = 0; i < 64; ++i)
        pattern->AddNote (36 + i % 24, i * 0.5, i * 0.5 + 0.4);

    ServerObject::Ptr target = new QuietTarget();
    AutomationCurveData::Ptr curve = pattern->GetAutomationSet()->AddCurve (new AutomationCurveData());
    curve->SetTarget (target.get(), DT_TRACK, DF_POST_GAIN, -1);
    for (int i = 0; i < 16; ++i)
        curve->AddPoint (i * 2.0, (i % 3) / 3.0, false, i % 2 == 0);

    NoteList collected;
    // Reserved before counting starts; clearQuick keeps the storage, so refilling the list needs
    // no memory.
    collected.ensureStorageAllocated (256);
    int hints[128];
    std::fill (std::begin (hints), std::end (hints), -1);

    const auto play = [&] (double from, double to)
    {
        for (double beat = from; beat < to; beat += 0.0625)
        {
            for (int row = 0; row < 128; ++row)
            {
                collected.clearQuick();
                pattern->CollectNotesInRange (row, beat, beat + 0.0625, hints[row], collected);
            }
            pattern->GetAutomationSet()->Update (beat);
            curve->ApplyValue (curve->ValueAt (beat));
        }
    };

    // An uncounted first pass, so that whatever is set up on first use already exists. Both
    // counted passes then start behind their hints: from 40 back to 0, and from 40 back to 10.
    play (0.0, 40.0);
    ScopedAllocationCounter counter;
    play (0.0, 40.0);
    play (10.0, 12.0);
    EXPECT_EQ (counter.GetAllocations(), 0);
}

TEST_F (Pools, PastesRunOnTheWorkerPoolBesideTheAudioThread)
{
    PatternData::Ptr pattern = new PatternData (PatternData::midiPattern);
    FakeAudioThread audio (*pattern);

    auto first = Notes ({ { 60, 0.0 }, { 64, 0.0 } });
    // The lowest of the earliest notes, 60, moves to 48. That is a shift of -12, so 64 lands on
    // 52.
    pattern->PasteNotes (first, 4.0, 48);
    EXPECT_TRUE (first.isEmpty()) << "the given list is emptied";
    EXPECT_EQ (GetWorkerProgressText(), "Pasting");
    ASSERT_TRUE (WaitUntil ([&] { return ! pattern->IsPasteQueued(); }));

    {
        const ScopedServerLock sl;
        EXPECT_EQ (pattern->GetNoteCountAtPitch (48), 1);
        EXPECT_EQ (pattern->GetNoteCountAtPitch (52), 1);
    }

    // A paste that arrives while the job runs is applied by that run.
    {
        // Holding the lock across both pastes keeps the job from finishing: it can take the first
        // request but not apply it. The second paste therefore meets a job that is still under
        // way, and IsPasteQueued has to be true.
        const ScopedServerLock sl;
        auto a = Notes ({ { 70, 0.0 } });
        pattern->PasteNotes (a, 8.0, 70);
        ASSERT_TRUE (WaitUntil ([&] { return ! pattern->HasPendingPasteRequest(); })) << "the job took the first request";
        auto b = Notes ({ { 80, 0.0 } });
        pattern->PasteNotes (b, 9.0, 80);
        EXPECT_TRUE (pattern->IsPasteQueued());
    }
    ASSERT_TRUE (WaitUntil ([&] { return ! pattern->IsPasteQueued(); }));

    {
        const ScopedServerLock sl;
        EXPECT_EQ (pattern->GetNoteCountAtPitch (70), 1);
        EXPECT_EQ (pattern->GetNoteCountAtPitch (80), 1);
        EXPECT_TRUE (IsConsistent (*pattern->GetNotes()));
    }

    const auto sent = TakeSent (harness);
    EXPECT_GE (std::count_if (sent.begin(), sent.end(), [] (const auto& n) { return n.function == DF_PASTE; }), 3);
    EXPECT_TRUE (WaitUntil ([&] { return audio.blocks > 10; }));
}

TEST_F (Pools, ReleasingAPatternWithAQueuedPasteIsSafe)
{
    std::atomic<int> deleted { 0 };
    {
        // With the lock held the job cannot finish, so the count is still 0 after the test drops
        // its own pointer. Once the scope ends the job runs and releases the last reference.
        const ScopedServerLock sl;
        PatternData::Ptr pattern = new CountedPattern (deleted);
        auto notes = Notes ({ { 60, 0.0 } });
        pattern->PasteNotes (notes, 0.0, 60);
        pattern = nullptr; // the queued job keeps it
        EXPECT_EQ (deleted, 0);
    }
    ASSERT_TRUE (WaitUntil ([&] { return deleted == 1; }));

    // A pool that goes with a paste still waiting releases the pattern too.
    {
        const ScopedServerLock sl;
        PatternData::Ptr pattern = new CountedPattern (deleted);
        auto notes = Notes ({ { 60, 0.0 } });
        pattern->PasteNotes (notes, 0.0, 60);
    }
    // Called with the server lock free, so that a job already waiting for it can end. TearDown
    // calls this again, so a second call has to do nothing.
    DeleteWorkerThreadPools();
    EXPECT_EQ (deleted, 2);
}

TEST_F (Pools, APasteAfterACancelledOneIsApplied)
{
    // Holds the pool's one thread, so that the paste behind it waits unrun.
    struct Blocker : juce::ThreadPoolJob
    {
        explicit Blocker (juce::WaitableEvent& s) : juce::ThreadPoolJob ("Blocker"), started (s) {}
        JobStatus runJob() override
        {
            started.signal();
            // Ends only when the pool asks the job to exit, which is what CancelJobs has to do.
            while (! shouldExit())
                juce::Thread::sleep (1);
            return jobHasFinished;
        }
        juce::WaitableEvent& started;
    };

    juce::WaitableEvent started;
    GetWorkerThreadPool()->AddJob (new Blocker (started), {}, false, false, true);
    // Only after this signal is the thread known to be busy; before it, the paste queued next
    // might have run instead of waiting to be cancelled.
    ASSERT_TRUE (started.wait (10000));

    PatternData::Ptr pattern = new PatternData (PatternData::midiPattern);
    auto cancelled = Notes ({ { 60, 0.0 } });
    pattern->PasteNotes (cancelled, 0.0, 60);
    EXPECT_TRUE (pattern->IsPasteQueued());

    GetWorkerThreadPool()->CancelJobs();
    // Both flags must be cleared along with the job. A leftover one would make the next paste look
    // as if a job were already on its way to apply it.
    EXPECT_FALSE (pattern->IsPasteQueued()) << "the dropped job leaves no paste waiting";
    EXPECT_FALSE (pattern->HasPendingPasteRequest());

    auto next = Notes ({ { 70, 0.0 } });
    pattern->PasteNotes (next, 0.0, 70);
    ASSERT_TRUE (WaitUntil ([&] { return ! pattern->IsPasteQueued(); }));

    const ScopedServerLock sl;
    EXPECT_EQ (pattern->GetNoteCountAtPitch (60), 0);
    EXPECT_EQ (pattern->GetNoteCountAtPitch (70), 1);
}

TEST_F (ModelThreads, AutomationUpdatesWhileTheMessageThreadEdits)
{
    PatternData::Ptr pattern = new PatternData (PatternData::midiPattern);
    ServerObject::Ptr target = new QuietTarget();
    AutomationCurveData::Ptr curve;
    {
        const ScopedServerLock sl;
        curve = pattern->GetAutomationSet()->AddCurve (new AutomationCurveData());
        curve->SetTarget (target.get(), DT_TRACK, DF_POST_GAIN, -1);
    }

    FakeAudioThread audio (*pattern);
    // The fixed seed repeats the same edits on each run; only their interleaving with the playing
    // thread varies.
    juce::Random random (3);
    for (int i = 0; i < 400; ++i)
    {
        const ScopedServerLock sl;
        // Removing one point above 20 before adding another keeps the curve at 21 points or fewer
        // while its contents keep changing.
        if (curve->GetNumPoints() > 20)
            curve->RemoveChild (random.nextInt (curve->GetNumPoints()), false);
        curve->AddPoint (random.nextDouble() * 64.0, random.nextDouble(), false, random.nextBool());
        pattern->AddNote (random.nextInt (128), random.nextDouble() * 64.0, 70.0);
        pattern->UpdateNoteArrays (true);
    }
    EXPECT_TRUE (WaitUntil ([&] { return audio.blocks > 10; }));
}

TEST_F (ModelThreads, RecordValueTakesOnlyTheRecordedListLock)
{
    AutomationCurveData::Ptr curve = new AutomationCurveData (DT_PATTERN_AUTOMATION_CURVE);
    curve->SetTargetAddress (DT_TRACK, DF_POST_GAIN, -1, {});
    curve->SetTempo (120.0);

    juce::WaitableEvent held, release;
    std::thread holder ([&]
    {
        const ScopedServerLock sl;
        held.signal();
        release.wait (10000);
    });
    // Makes sure the other thread owns the server lock before anything is recorded.
    held.wait();

    std::atomic<bool> reading { true };
    std::thread reader ([&]
    {
        while (reading)
            curve->RecordedValueAt (2.0);
    });

    for (int i = 0; i < 200; ++i)
        curve->RecordValue (i * 0.01, 0.1 + i / 400.0); // would wait for ever on the server lock
    EXPECT_EQ (curve->GetNumRecordedPoints(), 200);

    // The reader stops first and the lock holder last, so all 200 values are recorded while the
    // server lock is taken. Both need a join, since destroying a joinable std::thread ends the
    // program.
    reading = false;
    reader.join();
    release.signal();
    holder.join();
}

TEST_F (ModelThreads, TheColourRotationIsShared)
{
    const int size = WindowScheme::clipColourCount;
    std::atomic<int> outside { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&]
        {
            // Only the range is checked, over 8000 calls in all. An increment and a wrap done as
            // separate steps could hand one of the threads an index equal to the size.
            for (int i = 0; i < 2000; ++i)
                if (! juce::isPositiveAndBelow (PatternData::NextColourIndex(), size))
                    ++outside;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (outside, 0);
}
