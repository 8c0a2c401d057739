// Every thread that meets the server at once: callers, the block pump, notification clearing and
// removal broadcasts, plug-in instances coming and going, MIDI input, and the message thread
// delivering to a view that calls back into the server. Run under ThreadSanitizer, it must
// report no race and no lock-order inversion; a watchdog turns a hang into a failure.

#include "model/LiveControlData.h"
#include "plugins/BroadcastParameterChangesCallback.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
struct Row
{
    int target, function;
    ServerValue a1, a2;
};

struct Plugin : BroadcastParameterChangesCallback
{
    void BroadcastParameterChanges() override { calls.fetch_add (1, std::memory_order_relaxed); }
    std::atomic<int> calls { 0 };
};

/** Aborts the process when the test has not finished in time: a deadlock fails, never hangs. */
class Watchdog
{
public:
    explicit Watchdog (int seconds)
        : thread ([this, seconds]
          {
              if (! finished.wait (seconds * 1000))
              {
                  std::fprintf (stderr, "watchdog: the stress test hung for %d s\n", seconds);
                  std::abort();
              }
          })
    {
    }

    ~Watchdog()
    {
        finished.signal();
        thread.join();
    }

private:
    juce::WaitableEvent finished;
    std::thread thread;
};
}

TEST (ServerStress, EveryThreadRoutesCallsAtOnce)
{
    // DF_MUTE is the mixer-strip handler, the semitone step the real transpose of an empty
    // pattern: what is tested is the kernel's routing and locking under every thread at once.
    const Watchdog watchdog (240);
    ServerHarness harness;

    auto* song = harness.AddSong ("Song");
    for (auto name : { "Bass", "Drums", "Keys" })
        harness.AddPattern (harness.AddTrack (song, name), 0, 4);

    // Opened before the callers keep the message thread busy.
    ASSERT_TRUE (harness.OpenOfflineDevice (ServerHarness::SteppedDevice()));

    std::atomic<int> viewCalls { 0 };
    harness.RunOnMessageThread ([&]
    {
        harness.GetView().onUpdate = [&] (const ServerNotification&)
        {
            CallServerDirect (DT_TRACK, DF_MUTE, ServerValue::FromInt (0)); // views read through the server
            viewCalls.fetch_add (1, std::memory_order_relaxed);
        };
    });

    const std::vector<Row> rows = {
        { DT_TRACK, DF_MUTE, ServerValue::FromInt (0), ServerValue::FromBool (true) },
        { DT_TRACK, DF_MUTE, ServerValue::FromInt (1), ServerValue::FromBool (false) },
        { DT_TRACK, DF_MUTE, {}, ServerValue::FromBool (true) },
        { DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true) },
        { DT_GLOBAL, DF_REDO, {}, ServerValue::FromBool (true) },
        { DT_GLOBAL, DF_SHOW_SET_LIST, {}, ServerValue::FromBool (true) },
        { DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG, ServerValue::FromBool (true), {} },
        { DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG, ServerValue::FromBool (false), {} },
        { DT_SONG, DF_SHOW_CLIP_VIEW, {}, ServerValue::FromBool (true) },
        { DT_SONG, DF_SHOW_TIMELINE_VIEW, {}, ServerValue::FromBool (true) },
        { DT_GLOBAL, DF_GET_FOCUS_TARGET, {}, {} },
        { DT_PATTERN, DF_TRANSPOSE_SEMITONE_UP, ServerValue::FromInt (0), ServerValue::FromBool (true) },
        { DT_TRACK, DF_SHOW_LAST_ROW, {}, {} },
    };

    std::atomic<bool> stop { false };
    std::atomic<int> calls { 0 };
    std::vector<std::thread> threads;

    for (int caller = 0; caller < 4; ++caller)
        threads.emplace_back ([&, caller]
        {
            for (size_t i = (size_t) caller; ! stop.load(); ++i)
            {
                const auto& row = rows[i % rows.size()];
                if (i % 2 == 0)
                    CallServer (row.target, row.function, row.a1, row.a2);
                else
                    CallServerDirect (row.target, row.function, row.a1, row.a2);
                calls.fetch_add (1, std::memory_order_relaxed);
            }
        });

    harness.StartPump (0);

    threads.emplace_back ([&]
    {
        auto& server = harness.GetServer();
        for (int i = 0; ! stop.load(); ++i)
        {
            if (i % 3 == 0)
                ClearGuiNotifications();
            SetGuiNotificationsSuspended (i % 5 == 0);
            const ServerLock::ScopedLockType sl (server.GetServerLock());
            server.NotifyProcessorRemovalNow (ServerValue::FromInt (i), {}, {});
        }
        SetGuiNotificationsSuspended (false);
    });

    threads.emplace_back ([&]
    {
        while (! stop.load())
        {
            auto plugin = std::make_unique<Plugin>();
            RegisterParameterBroadcaster (plugin.get());
            std::this_thread::yield();
            UnregisterParameterBroadcaster (plugin.get());
        }
    });

    threads.emplace_back ([&]
    {
        auto& server = harness.GetServer();
        for (int i = 0; ! stop.load(); ++i)
        {
            if (i % 50 == 0)
                server.SetWaitingForInputToRecord (true);
            SignalMidiInputForRecording();
            IsWaitingForInputToRecord();
            std::this_thread::yield();
        }
    });

    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    stop.store (true);
    for (auto& t : threads)
        t.join();
    harness.StopPump();

    harness.TakeNotifications();
    harness.RunOnMessageThread ([&] { harness.GetView().onUpdate = nullptr; });

    EXPECT_GT (calls.load(), 0);
    EXPECT_GT (viewCalls.load(), 0);
    EXPECT_GT (harness.GetSet().blocksProcessed.load(), 0) << "the engine's blocks ran the set";
    EXPECT_EQ (harness.GetServer().GetCurrentFunction(), 0);
}

// Live controls hear notifications as model objects do: made and released on worker threads,
// with and without the server lock, while the message thread delivers to them. No delivery
// may meet a control that is still being built or already being torn down.
TEST (ServerStress, ModelObjectsThatHearComeAndGoOnWorkers)
{
    const Watchdog watchdog (240);
    ServerHarness harness;
    auto* song = harness.AddSong ("Song");
    TrackData::Ptr track = harness.AddTrack (song, "Bass");
    const auto uid = ServerValue::FromString (track->GetUidString());

    const auto makeControl = [&]
    {
        LiveControlData::Ptr control = new LiveControlData();
        const ScopedServerLock sl;
        control->SetTargetX (track.get(), DT_TRACK, DF_MUTE, 0);
        return control;
    };

    // One control built on a worker before anything is sent, so the run surely reaches one.
    LiveControlData::Ptr lasting;
    std::thread ([&] { lasting = makeControl(); }).join();

    constexpr int records = 20000, controlsPerWorker = 3000;
    std::thread notifier ([&]
    {
        for (int i = 0; i < records; ++i)
        {
            NotifyGui (DT_TRACK, DF_MUTE, uid, ServerValue::FromDouble (i % 2), ServerValue::FromInt (0));
            if (i % 64 == 0)
                std::this_thread::yield();
        }
    });

    std::vector<std::thread> workers;
    for (bool locked : { false, true })
        workers.emplace_back ([&, locked]
        {
            for (int i = 0; i < controlsPerWorker; ++i)
            {
                auto control = makeControl();
                if (locked)
                {
                    const ScopedServerLock sl; // released with the server lock held, as a job does
                    control = nullptr;
                }
                else
                {
                    control = nullptr;
                }
            }
        });

    notifier.join();
    for (auto& t : workers)
        t.join();

    // Records from workers wait for the message thread's next poll, which a run this short may
    // not see: the lasting control hears what is left before it goes.
    int heard = 0;
    for (auto& text : harness.TakeNotifications())
        heard += text.startsWith ("DT_LIVE_CONTROL DF_VALUE_X") ? 1 : 0;
    std::thread ([&] { lasting = nullptr; }).join();
    EXPECT_GT (heard, 0) << "the controls followed their target";
    EXPECT_EQ (harness.GetServer().GetGuiBroadcaster().GetNumCallbacks(), 1) << "only the harness's view is left";
}
