// The transport, loop and marker calls on the message thread while the offline device runs
// blocks on its own thread as fast as it can (ThreadSanitizer run: ctest -L tsan): no report,
// no hang, and the song ends stopped.

#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerLock.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

TEST (TransportThreads, TransportCallsRaceTheBlocksWithoutHarm)
{
    ServerHarness harness;
    auto* song = harness.AddSong ("Song");
    harness.AddPattern (harness.AddTrack (song, "Bass"), 0.0, 16.0);
    harness.StartPump (0);

    struct Row
    {
        int target, function;
        ServerValue a2;
    };
    const Row rows[] = {
        { DT_SONG, DF_PLAY, ServerValue::FromBool (true) },
        { DT_SONG, DF_PLAY_START_MARKER, ServerValue::FromDouble (3.0) },
        { DT_SONG, DF_LOOP, ServerValue::FromBool (true) },
        { DT_SONG, DF_PAUSE, ServerValue::FromBool (true) },
        { DT_SONG, DF_PLAY, ServerValue::FromBool (true) },
        { DT_SONG, DF_PLAY_MARKER, ServerValue::FromDouble (1.5) },
        { DT_SONG, DF_LOOP, ServerValue::FromBool (false) },
        { DT_SONG, DF_STOP, ServerValue::FromBool (true) },
        { DT_SONG, DF_PLAY_START_RESET, ServerValue::FromBool (true) },
        { DT_GLOBAL, DF_PANIC, ServerValue::FromBool (true) },
        { DT_SONG, DF_STOP, ServerValue::FromBool (true) },
    };
    harness.RunOnMessageThread ([&] {
        const auto end = juce::Time::getMillisecondCounter() + 3000;
        for (int i = 0; juce::Time::getMillisecondCounter() < end; ++i)
        {
            const auto& row = rows[(size_t) i % std::size (rows)];
            CallServer (row.target, row.function, {}, row.a2, {});
            juce::Thread::sleep (1);
        }
        CallServer (DT_SONG, DF_STOP, {}, ServerValue::FromBool (true), {});
    });
    juce::Thread::sleep (50);
    harness.StopPump();

    const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
    EXPECT_FALSE (song->IsPlaying()) << "the last stop arrived";
}
