/*
 * Runs the engine on an offline device for a set number of blocks and checks that its audio
 * callback makes no heap allocation. Each case picks the channel count, the pacing and any extras:
 * another input rate, a test tone, clicks, or gain changes from a second thread. The allocation
 * counter is reset before the device opens and read after the last block. A separate test gives
 * the counter a callback that does allocate, to show that a count of zero means something.
 */
#include "engine/Metronome.h"
#include "tests/engine/support/AllocationCounter.h"
#include "tests/engine/support/EngineFixture.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// The count needs the counting allocator; sanitizer builds (which have their own) run fewer
// blocks, for the race and memory checks alone.
const int blocksPerCase = AllocationCounter::IsActive() ? 10000 : 1500;

/** The identity set with a metronome clicking into its outputs at a moving offset. */
class ClickingSet : public IdentitySet
{
public:
    ClickingSet() : IdentitySet (2) {}

    void ProcessBlock() override
    {
        IdentitySet::ProcessBlock();
        const auto n = GetEngineBlockSize();
        // A click comes every third block and every fourth click is an accent. The remainder keeps
        // the offset inside the block: with 512 frames, block 3 gives 111 and block 15 gives 555 -
        // 512 = 43.
        if (++count % 3 == 0)
            metronome.AddClick (count % 12 == 0, (count * 37) % n);
        metronome.Render (true);
        metronome.SendOutputsToOutputs (*this);
    }

    Metronome metronome;
    int count = 0;
};

struct Case
{
    const char* name;
    int channels;
    OfflineDeviceSettings::Pacing pacing;
    bool dualRate, tone, clicks, gainChanges;
};

// GoogleTest finds this by its name and prints the case's name instead of its bytes.
void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

class NoAllocationTest : public EngineFixture, public ::testing::WithParamInterface<Case>
{
protected:
    void WriteClick()
    {
        const auto file = Metronome::GetClickFile();
        file.getParentDirectory().createDirectory();
        juce::AudioBuffer<float> b (1, 3000);
        for (int n = 0; n < 3000; ++n)
            b.setSample (0, n, (float) (0.5 * std::exp (-n / 500.0) * std::sin (n * 0.14)));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (file.createOutputStream().release(), 44100.0, 1, 16, {}, 0));
        w->writeFromAudioSampleBuffer (b, 0, 3000);
    }
};
}

TEST_P (NoAllocationTest, TheCallbackNeverAllocates)
{
    const auto& c = GetParam();

    if (c.clicks)
    {
        // The file must exist before the set is made, because its metronome loads the click on
        // construction. The new set takes its place before the device opens, so no callback of
        // this run sees the old one.
        WriteClick();
        auto clicking = std::make_unique<ClickingSet>();
        ASSERT_TRUE (clicking->metronome.IsLoaded());
        set = std::move (clicking);
        host.SetCurrentSet (set.get());
    }

    auto s = Stepped (c.channels, c.channels);
    s.pacing = c.pacing;
    s.input = OfflineDeviceSettings::Input::noise;
    s.blockLimit = blocksPerCase;
    if (c.dualRate)
    {
        s.inputSampleRate = 44100.0;
        s.input = OfflineDeviceSettings::Input::sine;
    }

    // Reset before opening, since a device with fast pacing may run its first blocks before this
    // thread gets further.
    AllocationCounter::Reset();
    ASSERT_TRUE (OpenOffline (s, 0, c.channels - 1, 0, c.channels - 1, 0));
    auto* device = Device();

    std::atomic<bool> done { false };
    std::thread gains;
    if (c.gainChanges)
        gains = std::thread ([&]
        {
            juce::Random random (7);
            while (! done)
            {
                engine->SetAudioOutputGain (random.nextDouble(), random.nextInt (c.channels));
                set->SetAudioInputGains (0.5 + random.nextDouble());
                set->SetBalance (random.nextDouble() * 2.0 - 1.0);
                std::this_thread::yield();
            }
        });

    if (c.pacing == OfflineDeviceSettings::Pacing::stepped)
    {
        // The block count is a multiple of 100 in both builds, so the steps add up to exactly the
        // limit checked below. The tone starts again every 1000 blocks: ten times in 10000, twice
        // in 1500.
        for (int run = 0; run < blocksPerCase; run += 100)
        {
            if (c.tone && run % 1000 == 0)
                engine->PlayTestTone();
            device->RunBlocks (100);
            if (c.dualRate)
                juce::Thread::sleep (0);
        }
    }
    else
    {
        if (c.tone)
            engine->PlayTestTone();
        // This is an EXPECT because an ASSERT would return with the gain thread still joinable,
        // and destroying such a std::thread ends the program.
        EXPECT_TRUE (device->WaitForBlocks (blocksPerCase, 120000));
    }

    done = true;
    if (gains.joinable())
        gains.join();

    EXPECT_EQ (device->GetBlocksRun(), blocksPerCase);
    EXPECT_EQ (device->GetUnwrittenOutputCount(), 0);
    if (AllocationCounter::IsActive())
    {
        EXPECT_EQ (AllocationCounter::GetCount(), 0);
    }
    engine->Stop();
}

// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P (
    Engine, NoAllocationTest,
    ::testing::Values (Case { "Stepped2", 2, OfflineDeviceSettings::Pacing::stepped, false, false, false, false },
                       Case { "Stepped64", 64, OfflineDeviceSettings::Pacing::stepped, false, false, false, false },
                       Case { "Threaded2WithGainChanges", 2, OfflineDeviceSettings::Pacing::fast, false, false, false, true },
                       Case { "Threaded64WithGainChanges", 64, OfflineDeviceSettings::Pacing::fast, false, false, false, true },
                       Case { "SteppedTone", 2, OfflineDeviceSettings::Pacing::stepped, false, true, false, false },
                       Case { "ThreadedTone", 2, OfflineDeviceSettings::Pacing::fast, false, true, false, false },
                       Case { "SteppedClicks", 2, OfflineDeviceSettings::Pacing::stepped, false, false, true, false },
                       Case { "SteppedDualRate", 2, OfflineDeviceSettings::Pacing::stepped, true, false, false, false },
                       Case { "ThreadedDualRate", 2, OfflineDeviceSettings::Pacing::fast, true, false, false, true }),
    [] (const ::testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });

TEST (AllocationCounterTest, SeesAllocationsInsideAnOfflineCallback)
{
    if (! AllocationCounter::IsActive())
        GTEST_SKIP() << "sanitizer builds bring their own allocator";

    struct Allocating : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            // The vector allocates once when made and frees once when it leaves scope, so 10
            // blocks give the 20 counted below. This needs a block of at least one sample, as an
            // empty vector need not allocate.
            std::vector<float> scratch ((size_t) numSamples);
            for (int c = 0; c < numOutputs; ++c)
                juce::FloatVectorOperations::copy (outputs[c], scratch.data(), numSamples);
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
    } callback;

    OfflineDeviceSettings s;
    s.pacing = OfflineDeviceSettings::Pacing::stepped;
    OfflineAudioIODevice device (s, "Offline");
    juce::BigInteger outs;
    outs.setRange (0, 2, true);
    ASSERT_EQ (device.open ({}, outs, 48000.0, 512), juce::String());

    auto* outside = new int (3);
    delete outside;
    AllocationCounter::Reset();
    device.start (&callback);
    device.RunBlocks (10);
    device.stop();
    EXPECT_EQ (AllocationCounter::GetCount(), 20) << "one allocation and one free per block";
}
