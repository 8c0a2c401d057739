// The bar-length buffer: lengths within its capacity at once, longer ones handed over from the
// background thread while the audio side keeps its length, kept or cleared contents, and an
// audio side that never allocates.

#include "effects/GrowableAudioBuffer.h"
#include "tests/common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
/** Asks until the length is taken over (the background thread serves every few ms). */
int RequestsUntil (GrowableAudioBuffer& b, int length)
{
    for (int i = 1; i < 4000; ++i)
    {
        if (b.RequestLength (length))
            return i;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return -1;
}
} // namespace

TEST (GrowableAudioBuffer, LengthsWithinTheCapacityChangeAtOnceAndLongerOnesLater)
{
    GrowableAudioBuffer b (GrowableAudioBuffer::Keep::contents);
    b.Allocate (1000);
    EXPECT_EQ (b.GetLength(), 1000);
    for (int i = 0; i < 1000; ++i)
        b.Get().setSample (0, i, (float) i);

    // Shorter: at once, and growing back within the capacity clears the new part.
    EXPECT_TRUE (b.RequestLength (600));
    EXPECT_EQ (b.GetLength(), 600);
    EXPECT_TRUE (b.RequestLength (1000));
    EXPECT_EQ (b.Get().getSample (0, 599), 599.0f);
    EXPECT_EQ (b.Get().getSample (0, 600), 0.0f);

    // Longer than the capacity: the length stays until the larger buffer is there.
    int allocations = 0;
    {
        const ScopedAllocationCounter counter;
        EXPECT_FALSE (b.RequestLength (50000));
        EXPECT_EQ (b.GetLength(), 1000);
        allocations = counter.GetTotal();
    }
    EXPECT_EQ (allocations, 0);

    const ScopedAllocationCounter counter;
    EXPECT_GT (RequestsUntil (b, 50000), 0);
    EXPECT_EQ (counter.GetTotal(), 0) << "the audio side only swaps";
    EXPECT_EQ (b.GetLength(), 50000);
    EXPECT_GE (b.GetCapacity(), 50000);
    EXPECT_EQ (b.Get().getSample (0, 599), 599.0f) << "contents are kept";
    EXPECT_EQ (b.Get().getSample (0, 49999), 0.0f);
}

TEST (GrowableAudioBuffer, KeepingNothingClearsOnEveryChange)
{
    GrowableAudioBuffer b (GrowableAudioBuffer::Keep::nothing);
    b.Allocate (100);
    b.Get().setSample (1, 10, 1.0f);
    EXPECT_TRUE (b.RequestLength (50));
    EXPECT_EQ (b.Get().getSample (1, 10), 0.0f);

    b.Get().setSample (1, 10, 1.0f);
    EXPECT_GT (RequestsUntil (b, 100000), 0);
    EXPECT_EQ (b.Get().getSample (1, 10), 0.0f);

    // Nonsense lengths are limited.
    EXPECT_TRUE (b.RequestLength (0));
    EXPECT_EQ (b.GetLength(), 1);
}

TEST (GrowableAudioBuffer, ATempoWanderingDownwardsGetsThereInTheEnd)
{
    // The wanted length keeps growing while buffers are made: each request either takes a
    // buffer that is large enough or waits for one, never a too small one.
    GrowableAudioBuffer b (GrowableAudioBuffer::Keep::contents);
    b.Allocate (1000);
    int length = 1000;
    for (int i = 0; i < 200; ++i)
    {
        length += 997;
        if (b.RequestLength (length))
            ASSERT_EQ (b.GetLength(), length);
        else
            ASSERT_LT (b.GetLength(), length);
        ASSERT_LE (b.GetLength(), b.GetCapacity());
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }
    EXPECT_GT (RequestsUntil (b, length), 0);
}

TEST (GrowableAudioBuffer, AReservationIsTakenByTheNextRequests)
{
    GrowableAudioBuffer b (GrowableAudioBuffer::Keep::contents);
    b.Allocate (100);
    b.Reserve (50);   // there is room: nothing to make
    b.Reserve (70000);
    for (int i = 0; i < 4000 && b.GetCapacity() < 70000; ++i)
    {
        b.RequestLength (100);
        if (b.RequestLength (70000))
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_EQ (b.GetLength(), 70000);
}
