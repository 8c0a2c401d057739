// The adding script on the message thread while the offline device runs blocks on its own
// thread and another thread reads the track count as the recording pool does (ThreadSanitizer
// run: ctest -L tsan).

#include "tests/common/ServerHarness.h"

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
