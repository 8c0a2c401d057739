// Plug-in delay compensation through a whole song: instrument racks whose chains delay by
// different latencies reach the master rack together, sample for sample, when the option is on,
// and each at its own latency when it is off; across block boundaries and with blocks shorter
// than the delays; and a latency that changes in play moves the delay without a click and
// without allocating in the block.

#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "model/SongData.h"
#include "platform/Threading.h"
#include "tests/common/AllocationCounter.h"
#include "tests/model/MixerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace MixerTest;

namespace
{
/** An instrument that writes one impulse of its amplitude at a global sample and nothing else. */
class ImpulseSource : public TestProcessor
{
public:
    ImpulseSource (juce::int64 atSample, float amplitude) : TestProcessor (200, 2, 2), at (atSample), level (amplitude) {}

    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        buffer.clear();
        const int n = buffer.getNumSamples();
        if (at >= position && at < position + n)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, (int) (at - position), level);
        position += n;
    }

private:
    const juce::int64 at;
    const float level;
    juce::int64 position = 0;
};

/** An effect that delays both channels by its latency, which it reports. */
class LatentDelay : public TestProcessor
{
public:
    explicit LatentDelay (int samples) : TestProcessor (201, 2, 2), length (samples)
    {
        SetLatency (samples);
        for (auto& line : lines)
            line.assign ((size_t) juce::jmax (1, samples), 0.0f);
    }

    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        if (length == 0)
            return;
        const int n = buffer.getNumSamples();
        for (int c = 0; c < 2 && c < buffer.getNumChannels(); ++c)
        {
            auto* data = buffer.getWritePointer (c);
            int p = positions[c];
            for (int i = 0; i < n; ++i)
            {
                const float out = lines[c][(size_t) p];
                lines[c][(size_t) p] = data[i];
                data[i] = out;
                p = (p + 1) % length;
            }
            positions[c] = p;
        }
    }

private:
    const int length;
    std::vector<float> lines[2];
    int positions[2] {};
};

StreamProcessorData* AddSlot (SignalChainData& chain, int kind, juce::ReferenceCountedArray<StreamProcessorData>& keep)
{
    StreamProcessorData::Ptr slot = new StreamProcessorData (kind);
    chain.AddProcessor (slot.get(), -1);
    keep.add (slot);
    return slot.get();
}

struct Voice
{
    int latency;
    float amplitude;
};

/** A song of instrument tracks, each rack's chain an impulse source followed by a delay of its
    latency, and a master rack whose own chain delays by masterLatency. */
struct LatencyRig
{
    LatencyRig (int blockSize, juce::int64 impulseAt, const std::vector<Voice>& voices, int masterLatency)
    {
        SetEngineSampleRate (48000.0);
        SetEngineBlockSize (blockSize);
        PreparePools();
        song = new SongData();
        for (const auto& voice : voices)
        {
            auto* track = song->AddNewTrack (1, {});
            auto* rack = track->GetOutputRack();
            rack->SetGain (1.0f);
            auto* chain = rack->GetSignalChain (0);
            AttachNew<ImpulseSource> (*AddSlot (*chain, StreamProcessorData::instrument, slots), impulseAt, voice.amplitude);
            AttachNew<LatentDelay> (*AddSlot (*chain, StreamProcessorData::audioEffect, slots), voice.latency);
            racks.push_back (rack);
        }
        auto* master = song->GetRackBank()->GetMasterRack();
        master->AddSignalChain (new SignalChainData (SignalChainData::audioEffectChain), -1);
        AttachNew<LatentDelay> (*AddSlot (*master->GetSignalChain (0), StreamProcessorData::audioEffect, slots), masterLatency);
    }

    ~LatencyRig()
    {
        song = nullptr;
        SetEngineBlockSize (512);
        GetOptions().SetDefaults();
    }

    /** Both channels of the song's output over the blocks. */
    std::vector<std::vector<float>> Render (int blocks)
    {
        std::vector<std::vector<float>> out (2);
        for (int b = 0; b < blocks; ++b)
        {
            song->ProcessBlock();
            for (int c = 0; c < 2; ++c)
            {
                auto samples = TakeOutput (song->GetIOBox(), c);
                samples.resize ((size_t) GetEngineBlockSize(), 0.0f); // a missing particle is silence
                out[(size_t) c].insert (out[(size_t) c].end(), samples.begin(), samples.end());
            }
            song->GetIOBox().ReleaseOutputParticles();
        }
        return out;
    }

    SongData::Ptr song;
    std::vector<RackData*> racks;
    juce::ReferenceCountedArray<StreamProcessorData> slots;
};
} // namespace

TEST (DelayCompensation, RacksOfUnequalLatencyLineUpSampleForSample)
{
    const std::vector<Voice> voices { { 0, 0.5f }, { 300, 0.25f }, { 120, 0.125f } };
    const int masterLatency = 40, largest = 300;

    struct Case
    {
        int blockSize;
        juce::int64 impulseAt;
        bool compensate;
    };
    // Blocks longer and shorter than the delays; impulses on a block's first and last samples.
    const Case cases[] = { { 512, 4 * 512 + 100, true }, { 512, 5 * 512 - 1, true }, { 128, 12 * 128, true },
                           { 100, 13 * 100 - 1, true }, { 64, 20 * 64 + 7, true },
                           { 512, 4 * 512 + 100, false }, { 128, 12 * 128, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "block " << c.blockSize << ", impulse at " << c.impulseAt
                                         << (c.compensate ? ", compensated" : ", not compensated"));
        GetOptions().SetDefaults();
        GetOptions().use_delay_compensation = c.compensate;
        LatencyRig rig (c.blockSize, c.impulseAt, voices, masterLatency);
        const int blocks = (int) ((c.impulseAt + largest + masterLatency) / c.blockSize) + 3;
        const auto out = rig.Render (blocks);

        // The test's own sum at the master rack's output: each rack's impulse, late by the rack's
        // latency and its compensation (none without the option), then by the master's delay.
        std::vector<float> expected ((size_t) blocks * (size_t) c.blockSize, 0.0f);
        for (const auto& voice : voices)
            expected[(size_t) (c.impulseAt + (c.compensate ? largest : voice.latency) + masterLatency)] += voice.amplitude;
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_TRUE (SamplesNear (out[(size_t) channel], expected)) << "channel " << channel;

        for (size_t r = 0; r < voices.size(); ++r)
            EXPECT_EQ (rig.racks[r]->GetDelayCompensation(), c.compensate ? largest - voices[r].latency : 0) << "rack " << r;
        EXPECT_EQ (rig.song->GetRackBank()->GetMasterRack()->GetDelayCompensation(), 0) << "the master rack is never delayed";
        EXPECT_EQ (rig.song->GetTotalLatency(), c.compensate ? largest + masterLatency : 0);
    }
}

TEST (DelayCompensation, ALatencyChangeMovesTheOtherRacks)
{
    GetOptions().SetDefaults();
    GetOptions().use_delay_compensation = true;
    LatencyRig rig (256, 100000, { { 100, 1.0f }, { 0, 1.0f } }, 0);
    rig.song->ApplyDelayCompensation();
    EXPECT_EQ (rig.racks[0]->GetDelayCompensation(), 0);
    EXPECT_EQ (rig.racks[1]->GetDelayCompensation(), 100);

    // A slot leaving compensation, or bypassed, no longer counts; the next block sees it.
    rig.racks[0]->GetSignalChain (0)->GetProcessor (1)->SetDelayCompensation (0);
    rig.Render (1);
    EXPECT_EQ (rig.racks[1]->GetDelayCompensation(), 0);

    // Without the option the racks keep what they had and nothing is applied.
    rig.racks[0]->GetSignalChain (0)->GetProcessor (1)->SetDelayCompensation (1);
    GetOptions().use_delay_compensation = false;
    rig.song->ApplyDelayCompensation();
    EXPECT_EQ (rig.racks[1]->GetDelayCompensation(), 0);
    EXPECT_EQ (rig.song->GetTotalLatency(), 0);
}

TEST (DelayCompensation, ARackWhoseChainFallsSilentStillPlaysItsTail)
{
    GetOptions().SetDefaults();
    GetOptions().use_delay_compensation = true;
    SetEngineBlockSize (512);
    PreparePools();
    const int B = 512, delay = 300;

    RackData::Ptr rack = new RackData (2);
    rack->SetGain (1.0f);
    rack->AddSignalChain (new SignalChainData (SignalChainData::audioEffectChain), -1); // passes its input on
    rack->SetDelayCompensation (delay, B);

    // Impulses per block (-1: the block brings no particle at all).
    const int impulses[] = { 400, -1, -1, 0, -1, 511, -1 };
    const int blocks = (int) std::size (impulses);
    std::vector<float> input ((size_t) (blocks * B), 0.0f), out[2];
    for (int b = 0; b < blocks; ++b)
    {
        if (impulses[b] >= 0)
        {
            std::vector<float> x ((size_t) B, 0.0f);
            x[(size_t) impulses[b]] = 1.0f;
            input[(size_t) (b * B + impulses[b])] = 1.0f;
            rack->GetIOBox().PutAudioInput (Particle (x), 0);
            rack->GetIOBox().PutAudioInput (Particle (x), 1);
        }
        rack->ProcessBlock();
        for (int c = 0; c < 2; ++c)
        {
            auto samples = TakeOutput (rack->GetIOBox(), c);
            samples.resize ((size_t) B, 0.0f);
            out[c].insert (out[c].end(), samples.begin(), samples.end());
        }
    }

    std::vector<float> expected ((size_t) (blocks * B), 0.0f);
    for (size_t n = (size_t) delay; n < expected.size(); ++n)
        expected[n] = input[n - (size_t) delay];
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (SamplesNear (out[c], expected)) << "channel " << c;
    GetOptions().SetDefaults();
}

namespace
{
/** An instrument whose output never repeats a sample: a slow sine on a rising ramp, by the
    global sample position. */
class EndlessSignal : public TestProcessor
{
public:
    EndlessSignal() : TestProcessor (202, 0, 2) {}

    static float At (juce::int64 n) { return n < 0 ? 0.0f : 0.25f * (float) std::sin ((double) n * 0.0137) + (float) n * 1.0e-6f; }

    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, At (position + i));
        position += buffer.getNumSamples();
    }

private:
    juce::int64 position = 0;
};
} // namespace

TEST (DelayCompensation, ALatencyChangeInPlayAllocatesNothingAndKeepsTheLinesAudio)
{
    GetOptions().SetDefaults();
    GetOptions().use_delay_compensation = true;
    const int B = 256;
    SetEngineSampleRate (48000.0);
    SetEngineBlockSize (B);
    PreparePools();

    // Track 0 plays the signal with no latency of its own; track 1 is silent, but one of its
    // slots reports a latency, which delays track 0 by as much.
    SongData::Ptr song = new SongData();
    juce::ReferenceCountedArray<StreamProcessorData> slots;
    auto* played = song->AddNewTrack (1, {})->GetOutputRack();
    played->SetGain (1.0f);
    AttachNew<EndlessSignal> (*AddSlot (*played->GetSignalChain (0), StreamProcessorData::instrument, slots));
    auto* latent = song->AddNewTrack (1, {})->GetOutputRack();
    AttachNew<TestProcessor> (*AddSlot (*latent->GetSignalChain (0), StreamProcessorData::instrument, slots), 203, 0, 2);
    auto* reporter = AttachNew<TestProcessor> (*AddSlot (*latent->GetSignalChain (0), StreamProcessorData::audioEffect, slots),
                                               204, 2, 2);

    // Latency changes between blocks, each followed or not by what the message thread does when
    // a processor reports one: rises within the room, beyond it, and falls.
    struct Step
    {
        int latency;
        bool prepared;
        int blocks;
    };
    const Step steps[] = { { 100, true, 30 }, { 700, true, 12 }, { 250, false, 12 }, { 9000, false, 10 },
                           { 9000, true, 60 }, { 0, false, 12 }, { 4000, true, 30 } };

    int total = 0;
    for (const auto& step : steps)
        total += step.blocks;
    std::vector<float> out ((size_t) (total * B)), expected ((size_t) (total * B));
    std::vector<int> delays;
    delays.reserve ((size_t) total);

    // The line holds the last (room + block) samples it took; a room that grows keeps what it
    // held, so a longer delay reads silence from before the oldest sample it still holds.
    juce::int64 oldest = 0;
    int allocations = 0, block = 0;
    for (const auto& step : steps)
    {
        reporter->SetLatency (step.latency);
        if (step.prepared)
            song->PrepareDelayCompensation();

        for (int b = 0; b < step.blocks; ++b, ++block)
        {
            {
                const ScopedAudioThreadMarker audioThread;
                ScopedAllocationCounter counter;
                song->ProcessBlock();
                // The first blocks make what the song's block step makes once.
                if (block >= 4)
                    allocations += counter.GetTotal();
            }
            const int delay = played->GetDelayInEffect();
            delays.push_back (delay);
            oldest = std::max (oldest, (juce::int64) (block + 1) * B - (played->GetDelayCompensationRoom (B) + B));
            auto* particle = song->GetIOBox().TakeAudioOutput (0);
            for (int i = 0; i < B; ++i)
            {
                const auto n = (juce::int64) block * B + i;
                out[(size_t) n] = particle != nullptr ? particle->GetBuffer().getSample (0, i) : 0.0f;
                expected[(size_t) n] = n - delay >= oldest ? EndlessSignal::At (n - delay) : 0.0f;
            }
            ReleaseParticle (particle);
            song->GetIOBox().ReleaseOutputParticles();

            if (step.prepared)
                EXPECT_EQ (delay, step.latency) << "block " << block << ": the room was made, the delay is the latency";
            else
                EXPECT_LE (delay, step.latency) << "block " << block;
        }
    }

    EXPECT_EQ (allocations, 0) << "the block only moves the line's read position";
    // Every block reads the signal exactly its delay back: a rise repeats what lies behind, a
    // fall skips ahead, and nothing the line holds turns silent.
    EXPECT_TRUE (SamplesNear (out, expected, 1e-6f));
    EXPECT_LT (delays[(size_t) (30 + 12 + 12)], 9000) << "before the message thread made room, the rise waits at the room";
    EXPECT_EQ (played->GetDelayCompensation(), 4000);

    song = nullptr;
    SetEngineBlockSize (512);
    GetOptions().SetDefaults();
}
