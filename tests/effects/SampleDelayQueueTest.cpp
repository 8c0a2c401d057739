// The two-channel sample delay: an exact shift for blocks of any length, the channels it
// leaves alone, and the rack's particle path.

#include "app/EngineGlobals.h"
#include "effects/StereoSampleDelayQueue.h"
#include "engine/Particles.h"
#include "tests/effects/fxrender/FxFacts.h"

#include <gtest/gtest.h>

namespace
{
/** Runs a signal through the queue in blocks of the given lengths (cycled). */
juce::AudioBuffer<float> Delay (StereoSampleDelayQueue& queue, const juce::AudioBuffer<float>& input, std::vector<int> blocks)
{
    // The queue works in place on this copy, so the caller's input stays as it was for the
    // comparison.
    auto output = input;
    for (int start = 0, k = 0; start < output.getNumSamples(); ++k)
    {
        // k walks round the list of lengths and the last block is cut to what remains: 6000
        // samples with { 1000, 3000 } go in as 1000, 3000, 1000 and 1000. The list must not be
        // empty, and a length of 0 makes no progress.
        const int n = juce::jmin (blocks[(size_t) k % blocks.size()], output.getNumSamples() - start);
        // This buffer refers to the memory of output from start on, so what ProcessBuffer writes
        // lands in output without a copy back.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        queue.ProcessBuffer (block);
        start += n;
    }
    return output;
}

juce::AudioBuffer<float> Numbered (int channels, int n)
{
    // Numbers start at 1, so a 0 in the output can only be the silence before the delayed signal.
    // Channels lie 10000 apart, so with 6000 samples no value occurs in two of them, and floats
    // hold all of them exactly.
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, (float) (1 + i + 10000 * c));
    return b;
}
} // namespace

TEST (StereoSampleDelayQueue, ShiftsBothChannelsByExactlyTheDelayForAnyBlockLength)
{
    struct Case
    {
        // blockSize is what the queue is told; blocks holds the lengths it really gets, which may
        // be longer or shorter.
        int blockSize, delay;
        std::vector<int> blocks;
    };
    for (const auto& c : { Case { 512, 300, { 512 } }, Case { 512, 300, { 1, 7, 512, 100 } },
                           Case { 256, 300, { 1000, 3000 } }, Case { 64, 5, { 64, 63 } } })
    {
        SCOPED_TRACE (juce::String (c.blockSize) + " " + juce::String (c.delay) + " " + juce::String (c.blocks[0]));
        StereoSampleDelayQueue queue;
        queue.SetDelay (c.blockSize, c.delay);
        // The reported figure includes the block size, 512 + 300 = 812 in the first case, while
        // the audio below is shifted by 300 only.
        EXPECT_EQ (queue.GetDelaySamples(), c.blockSize + c.delay);

        const auto input = Numbered (3, 6000);
        const auto output = Delay (queue, input, c.blocks);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 6000; ++i)
                ASSERT_EQ (output.getSample (ch, i), i < c.delay ? 0.0f : input.getSample (ch, i - c.delay)) << ch << " " << i;
        for (int i = 0; i < 6000; ++i)
            ASSERT_EQ (output.getSample (2, i), input.getSample (2, i)) << "a third channel is not touched";
    }
}

TEST (StereoSampleDelayQueue, RackParticlesPassThroughWithoutADelayAndComeOutLateWithOne)
{
    SetEngineBlockSize (64);
    GetAudioParticlePool().Rebuild();

    StereoSampleDelayQueue queue;
    auto& box = queue.GetIOBox();
    auto* particle = AcquireAudioParticleWithSamples (nullptr, 0);
    ASSERT_NE (particle, nullptr);
    box.PutAudioInput (particle, 0);
    queue.PassChannel (0);
    EXPECT_EQ (box.TakeAudioOutput (0), particle) << "without a delay the particle itself passes";
    ReleaseParticle (particle);

    queue.SetDelay (64, 100);
    std::vector<float> heard;
    for (int block = 0; block < 6; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            std::vector<float> samples (64);
            for (int i = 0; i < 64; ++i)
                samples[(size_t) i] = (float) (1 + block * 64 + i + 1000 * ch);
            // From here the test releases only what it takes out, so the count of 0 at the end
            // needs the queue to give back or pass on each input.
            box.PutAudioInput (AcquireAudioParticleWithSamples (samples.data(), 64), ch);
            queue.PassChannel (ch);
            auto* out = box.TakeAudioOutput (ch);
            ASSERT_NE (out, nullptr);
            if (ch == 0)
                for (int i = 0; i < 64; ++i)
                    heard.push_back (out->GetBuffer().getSample (0, i));
            ReleaseParticle (out);
        }
    }
    for (int i = 0; i < (int) heard.size(); ++i)
        ASSERT_EQ (heard[(size_t) i], i < 100 ? 0.0f : (float) (1 + i - 100)) << i;
    EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 0);
}

TEST (StereoSampleDelayQueue, ABlockWithNoParticleLeftStillMovesTheLineOnByItself)
{
    SetEngineBlockSize (64);
    GetAudioParticlePool().Rebuild();
    auto& pool = GetAudioParticlePool();

    StereoSampleDelayQueue queue;
    queue.SetDelay (64, 100);
    auto& box = queue.GetIOBox();

    // The samples going in: numbered, except a block with no input particle, which is silence.
    const int blocks = 10, silentBlock = 6;
    // g counts samples over all blocks: 383 gives 384, 384 to 447 (block 6) give 0, and 448 gives
    // 449.
    const auto input = [&] (int g) { return g / 64 == silentBlock ? 0.0f : (float) (1 + g); };

    // In blocks 3 (its input from outside the pool, so releasing it frees nothing) and 6 (no
    // input) the pool is empty: those blocks are not heard, and the line must not keep them.
    std::vector<float> heard (blocks * 64, -1.0f);
    for (int block = 0; block < blocks; ++block)
    {
        const bool drained = block == 3 || block == silentBlock;
        std::vector<float> samples (64);
        for (int i = 0; i < 64; ++i)
            samples[(size_t) i] = input (block * 64 + i);

        AudioParticle outsider (64);
        outsider.SetSamples (samples.data(), 64);
        // Block 3 still brings the real samples 193 to 256; only the particle for its output is
        // lacking.
        if (block != silentBlock)
            box.PutAudioInput (drained ? &outsider : AcquireAudioParticleWithSamples (samples.data(), 64), 0);

        std::vector<StreamParticle*> held;
        // Acquire returns null once the pool is empty; the particles are kept until PassChannel
        // has run and then go back.
        if (drained)
            while (auto* p = pool.Acquire())
                held.push_back (p);

        queue.PassChannel (0);
        auto* out = box.TakeAudioOutput (0);
        EXPECT_EQ (out == nullptr, drained) << "block " << block;
        if (out != nullptr)
            for (int i = 0; i < 64; ++i)
                heard[(size_t) (block * 64 + i)] = out->GetBuffer().getSample (0, i);
        ReleaseParticle (out);
        for (auto* p : held)
            ReleaseParticle (p);
    }

    for (int g = 0; g < blocks * 64; ++g)
    {
        if (g / 64 == 3 || g / 64 == silentBlock)
            continue;
        // Had the line stood still in block 3, sample 256 would be 93 instead of 157. Block 3's
        // own input is due at 292 to 355, in blocks 4 and 5, which are heard.
        ASSERT_EQ (heard[(size_t) g], g < 100 ? 0.0f : input (g - 100)) << "sample " << g;
    }
    EXPECT_EQ (pool.GetNumInUse(), 0);
}
