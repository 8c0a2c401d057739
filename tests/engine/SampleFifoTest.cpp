/*
 * Drives a ring of float samples through its edges: wrapped writes, the full and the empty ring,
 * refused reads and a reset. A write may be taken in part and reports how much went in, while a
 * read delivers the whole count or fails. The last test puts the two sides on two threads, with no
 * lock of its own between them, and checks that no sample is lost or out of order.
 */
#include "engine/SampleFifo.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST (SampleFifoTest, WritesWrapAndReadsComeBackInOrder)
{
    SampleFifo fifo;
    fifo.Reset (8, 0.0f);

    const float a[] = { 1, 2, 3, 4, 5, 6 };
    EXPECT_EQ (fifo.Write (a, 6), 6);
    float out[8] = {};
    ASSERT_TRUE (fifo.Read (out, 5));
    EXPECT_EQ (std::vector<float> (out, out + 5), (std::vector<float> { 1, 2, 3, 4, 5 }));

    // The write position is 6: this write copies two to the end and the rest from the start.
    const float b[] = { 7, 8, 9, 10, 11 };
    EXPECT_EQ (fifo.Write (b, 5), 5);
    // One sample left of the first six plus these five.
    EXPECT_EQ (fifo.GetCount(), 6);
    ASSERT_TRUE (fifo.Read (out, 6));
    EXPECT_EQ (std::vector<float> (out, out + 6), (std::vector<float> { 6, 7, 8, 9, 10, 11 }));
}

TEST (SampleFifoTest, WriteTakesAtMostTheFreeRoomAndReadsNeedEnough)
{
    SampleFifo fifo;
    const float ones[10] = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    EXPECT_EQ (fifo.Write (ones, 3), 0) << "an empty ring takes nothing";

    fifo.Reset (4, 0.0f);
    EXPECT_EQ (fifo.Write (ones, 10), 4);
    EXPECT_EQ (fifo.Write (ones, 1), 0);
    fifo.PushSample (2.0f);
    EXPECT_EQ (fifo.GetCount(), 4) << "a push into a full ring is dropped";

    float out[4] = { -1, -1, -1, -1 };
    EXPECT_FALSE (fifo.Read (out, 5));
    EXPECT_FALSE (fifo.Read (out, 0));
    EXPECT_FALSE (fifo.Read (nullptr, 1));
    EXPECT_EQ (out[0], -1.0f) << "a failed read leaves the destination alone";
    EXPECT_EQ (fifo.GetCount(), 4);

    fifo.Reset (3, 0.5f);
    EXPECT_EQ (fifo.GetCount(), 0);
    EXPECT_EQ (fifo.GetSize(), 3);
    fifo.PushSample (0.25f);
    ASSERT_TRUE (fifo.Read (out, 1));
    EXPECT_EQ (out[0], 0.25f);
}

TEST (SampleFifoTest, OneWriterAndOneReaderOnTwoThreadsKeepTheOrder)
{
    SampleFifo fifo;
    fifo.Reset (64, 0.0f);
    constexpr int total = 50000;

    std::thread writer ([&fifo]
    {
        float next = 0.0f;
        int written = 0;
        while (written < total)
        {
            // Seven does not divide the ring's 64, so blocks straddle its end.
            float block[7];
            for (auto& v : block)
                v = next++;
            const auto n = fifo.Write (block, 7);
            // Samples that found no room are made again: with n = 3, next steps back by 4.
            next -= (float) (7 - n);
            written += n;
        }
    });

    int expected = 0;
    while (expected < total)
    {
        float v[5];
        // This thread alone removes samples, so the count can only grow before the read.
        const auto n = juce::jmin (5, fifo.GetCount());
        if (n > 0 && fifo.Read (v, n))
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (v[i], (float) expected++);
            }
    }
    writer.join();
}
