/*
 * Checks how jacks and boxes pass audio and MIDI particles on: mixing, gain ramps, crossfade,
 * balance, held notes, routing and release. A test acquires a particle from a pool, Put hands it
 * to a jack, and Take hands back what has gathered there, which the test then has to release. The
 * pools are shared by all tests, so the fixture checks after each one that no particle is still in
 * use. Most inputs are constant blocks, which makes the output samples show the gain curve
 * directly.
 */
#include "app/EngineGlobals.h"
#include "engine/IOBox.h"
#include "engine/Particles.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int blockSize = 512;

class JackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The size comes first so that it is in force when the pool is rebuilt.
        SetEngineBlockSize (blockSize);
        GetAudioParticlePool().Rebuild();
    }

    void TearDown() override
    {
        // Jacks and boxes local to a test are already destroyed here, so a count above zero means
        // a particle was neither released by the test nor by its holder.
        EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 0);
        EXPECT_EQ (GetMidiParticlePool().GetNumInUse(), 0);
    }

    static AudioParticle* Constant (float value)
    {
        std::vector<float> v ((size_t) blockSize, value);
        return AcquireAudioParticleWithSamples (v.data(), blockSize);
    }

    /** Puts a block of ones, takes it and returns its samples. */
    static std::vector<float> PassOnes (AudioJack& jack, int arrivals = 1)
    {
        // Several puts before the one take are mixed into a single block: three arrivals at unity
        // gain give samples of 3.0. At least one arrival is needed, as the taken particle is used
        // unchecked.
        for (int i = 0; i < arrivals; ++i)
            jack.Put (Constant (1.0f));
        auto* p = jack.Take();
        // The samples are copied out before the release, after which the particle belongs to the
        // pool again.
        std::vector<float> out (p->GetBuffer().getReadPointer (0), p->GetBuffer().getReadPointer (0) + blockSize);
        ReleaseParticle (p);
        return out;
    }

    /** JUCE's linear ramp, computed independently: g(i) = start + i (end - start) / n. */
    static float Ramp (double start, double end, int n, int i)
    {
        // The end value is not reached inside the ramp: from 1.0 to 0.5 over 512 samples, sample
        // 256 is 0.75 and sample 511 is still about 0.501.
        return (float) (start + (end - start) * i / n);
    }
};

MidiParticle* Note (bool on, int channel, int note, int velocity = 100)
{
    // The velocity argument counts for note-ons alone; a note-off is built with velocity 0.
    return AcquireMidiParticleWithMessage (on ? juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity)
                                              : juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0));
}
}

TEST_F (JackTest, TwoParticlesAtUnityGainComeOutAsTheirSum)
{
    AudioJack jack;
    jack.Put (Constant (0.25f));
    jack.Put (Constant (0.5f));
    EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 1) << "the second one is mixed in and released";

    auto* p = jack.Take();
    // Take empties the jack, so a second one finds nothing.
    EXPECT_EQ (jack.Take(), nullptr);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (p->GetBuffer().getSample (0, i), 0.75f);
    ReleaseParticle (p);
}

TEST_F (JackTest, GainChangesRampOnceThenHold)
{
    // One block of a case. The curve includes the arrivals: three blocks of ones going from gain
    // 1.0 to 0.5 run from 3.0 to 1.5.
    struct Step
    {
        double gain;
        int rampEnd;          // SetGainRampEnd before the block, 0 for none
        double from, to;      // the expected curve
        int rampLength;       // samples of the ramp; the rest is at "to"
        int arrivals;
    };

    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };

    // A return to 1.0 is expected to jump there without a ramp, unlike the change to 0.5. With a
    // ramp end of 256 and a gain of 0.0, sample 128 is 0.5 and everything from sample 256 on is
    // silent.
    const std::vector<Case> cases {
        { "ramp to 0.5, then hold", { { 0.5, 0, 1.0, 0.5, blockSize, 1 }, { 0.5, 0, 0.5, 0.5, 0, 1 } } },
        { "back to 1.0 is not scaled", { { 0.5, 0, 1.0, 0.5, blockSize, 1 }, { 0.5, 0, 0.5, 0.5, 0, 1 }, { 1.0, 0, 1.0, 1.0, 0, 1 } } },
        { "ramp ends at 256", { { 0.0, 256, 1.0, 0.0, 256, 1 } } },
        // Several arrivals in one block share that block's curve: the result is curve x sum.
        { "three arrivals at 0.5", { { 0.5, 0, 3.0, 1.5, blockSize, 3 }, { 0.5, 0, 1.5, 1.5, 0, 3 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The jack lives through all steps of its case, because a block starts from the gain the
        // previous one reached. A new jack starts at 1.0.
        AudioJack jack;
        for (size_t s = 0; s < c.steps.size(); ++s)
        {
            const auto& step = c.steps[s];
            SCOPED_TRACE ("block " + std::to_string (s));
            jack.SetGain (step.gain);
            if (step.rampEnd > 0)
                jack.SetGainRampEnd (step.rampEnd);

            const auto out = PassOnes (jack, step.arrivals);
            for (int i = 0; i < blockSize; ++i)
            {
                // A ramp length of 0 makes the whole block flat and also keeps Ramp from dividing
                // by zero.
                const auto expected = i < step.rampLength ? Ramp (step.from, step.to, step.rampLength, i) : (float) step.to;
                ASSERT_NEAR (out[(size_t) i], expected, 1e-6) << "sample " << i;
            }
        }
    }
}

TEST_F (JackTest, CrossfadeBlendsTheHeldAndTheArrivingParticle)
{
    AudioJack jack;
    // The position is the weight the held particle ends at; the arriving one gets the rest.
    // Halfway through the first block that is 0.625 * 1 + 0.375 * 2 = 1.375.
    jack.SetCrossfade (0.25);

    jack.Put (Constant (1.0f));   // held: no crossfade for the first one
    jack.Put (Constant (2.0f));   // held ramps 1 -> 0.25, arriving 0 -> 0.75
    auto* p = jack.Take();
    for (int i = 0; i < blockSize; ++i)
        ASSERT_NEAR (p->GetBuffer().getSample (0, i), Ramp (1.0, 0.25, blockSize, i) + 2.0f * Ramp (0.0, 0.75, blockSize, i), 1e-5);
    ReleaseParticle (p);

    // The position outlasts the take, so this pair starts at 1.75 and stays there; the first and
    // last samples show that no new ramp runs.
    jack.Put (Constant (1.0f));
    jack.Put (Constant (2.0f));   // from the reached position: held 0.25, arriving 0.75, constant
    p = jack.Take();
    EXPECT_NEAR (p->GetBuffer().getSample (0, 0), 0.25f + 1.5f, 1e-6);
    EXPECT_NEAR (p->GetBuffer().getSample (0, blockSize - 1), 0.25f + 1.5f, 1e-6);
    ReleaseParticle (p);
}

TEST_F (JackTest, BalanceSetsTheOutputVolumes)
{
    struct Case
    {
        double x, left, right;
    };

    // A positive balance lowers the first output to 1 - x, a negative one the second to 1 + x:
    // -0.5 leaves the second at 0.5.
    for (const auto& c : { Case { 0.25, 0.75, 1.0 }, Case { -0.5, 1.0, 0.5 }, Case { 0.0, 1.0, 1.0 } })
    {
        IOBox box;
        box.SetNumAudioOutputs (2);
        box.SetBalance (c.x);
        EXPECT_DOUBLE_EQ (box.GetAudioOutputJack (0)->GetVolume(), c.left) << c.x;
        EXPECT_DOUBLE_EQ (box.GetAudioOutputJack (1)->GetVolume(), c.right) << c.x;
    }

    // With a single output there is nothing to balance, so its volume stays at 1.0.
    IOBox mono;
    mono.SetNumAudioOutputs (1);
    mono.SetBalance (0.25);
    EXPECT_DOUBLE_EQ (mono.GetAudioOutputJack (0)->GetVolume(), 1.0);

    // The volume scales what passes the jack.
    IOBox box;
    box.SetNumAudioOutputs (2);
    box.SetBalance (0.25);
    // Once the gain is committed, the very first sample is expected at 0.75; a ramp from unity
    // would still start at 1.0.
    box.GetAudioOutputJack (0)->CommitGain();
    const auto out = PassOnes (*box.GetAudioOutputJack (0));
    EXPECT_NEAR (out[0], 0.75f, 1e-7);
}

TEST_F (JackTest, HeldNotesFollowNoteOnsAndOffs)
{
    MidiJack jack;

    jack.Put (Note (true, 2, 60));
    EXPECT_EQ (jack.GetNumHeldNotes(), 1);
    jack.Put (Note (true, 2, 60));
    EXPECT_EQ (jack.GetNumHeldNotes(), 1) << "a held note is not held twice";
    EXPECT_EQ (jack.GetHeldNote (0), 60);
    EXPECT_EQ (jack.GetHeldNoteChannel (0), 2);
    EXPECT_EQ (jack.GetHeldNoteVelocity (0), 100);
    // An index past the held notes gives the marker value and velocity 0.
    EXPECT_EQ (jack.GetHeldNote (5), MidiJack::badNoteIndex);
    EXPECT_EQ (jack.GetHeldNoteVelocity (5), 0);

    // Notes are told apart by channel as well as number, so ending note 60 on channel 2 leaves the
    // one on channel 3, which moves to index 0.
    jack.Put (Note (true, 3, 60));
    jack.Put (Note (true, 2, 60, 0));   // a note-on of velocity 0 ends the note
    EXPECT_EQ (jack.GetNumHeldNotes(), 1);
    EXPECT_EQ (jack.GetHeldNoteChannel (0), 3);

    jack.Put (Note (false, 3, 60));
    EXPECT_EQ (jack.GetNumHeldNotes(), 0);

    // Everything put is chained at the jack.
    auto* chain = jack.Take();
    int n = 0;
    for (auto* p = chain; p != nullptr; p = AsMidiParticle (GetMidiParticlePool().GetNextParticle (p)))
        ++n;
    // Five puts give five particles: the repeated note-on is passed along although it is not held
    // a second time.
    EXPECT_EQ (n, 5);
    ReleaseParticle (chain);
}

TEST_F (JackTest, FlushSendsANoteOffOnEachHeldNotesOwnChannel)
{
    for (const bool toOutputs : { false, true })
    {
        SCOPED_TRACE (toOutputs ? "to outputs" : "back into the input");
        IOBox box;
        box.SetNumMidiInputs (1);
        box.SetNumMidiOutputs (1);

        box.PutMidiInput (Note (true, 2, 60), 0);
        box.PutMidiInput (Note (true, 1, 64), 0);
        box.PutMidiInput (Note (true, 16, 67), 0);
        // Taking the note-ons leaves the held notes in place, and the chain read after the flush
        // then contains nothing but note-offs.
        ReleaseParticle (box.TakeMidiInput (0));
        ASSERT_EQ (box.GetFirstMidiInputJack()->GetNumHeldNotes(), 3);

        box.FlushHeldNotes (toOutputs);
        EXPECT_EQ (box.GetFirstMidiInputJack()->GetNumHeldNotes(), 0);

        auto* chain = toOutputs ? box.TakeMidiOutput (0) : box.TakeMidiInput (0);
        std::vector<std::pair<int, int>> offs;
        for (auto* p = chain; p != nullptr; p = AsMidiParticle (GetMidiParticlePool().GetNextParticle (p)))
        {
            const auto* m = p->GetEvent().GetMessage();
            ASSERT_TRUE (m->isNoteOff());
            EXPECT_EQ (m->getVelocity(), 0);
            offs.emplace_back (m->getChannel(), m->getNoteNumber());
        }
        // The note-offs come in the order the notes arrived, not sorted by channel or number.
        EXPECT_EQ (offs, (std::vector<std::pair<int, int>> { { 2, 60 }, { 1, 64 }, { 16, 67 } }));
        ReleaseParticle (chain);
    }
}

TEST_F (JackTest, RoutingMovesJackToJackAndReleasesWhatHasNoTarget)
{
    struct Case
    {
        int from, to;
    };

    // More sources than targets, fewer, and no target at all.
    for (const auto& c : { Case { 3, 2 }, Case { 2, 3 }, Case { 2, 0 } })
    {
        SCOPED_TRACE (std::to_string (c.from) + " -> " + std::to_string (c.to));
        IOBox source, target;
        source.SetNumAudioOutputs (c.from);
        source.SetNumMidiOutputs (1);
        target.SetNumAudioInputs (c.to);

        // The value i + 1 marks which output a block came from.
        for (int i = 0; i < c.from; ++i)
            source.PutAudioOutput (Constant ((float) (i + 1)), i);
        source.PutMidiOutput (Note (true, 1, 60), 0);

        source.SendOutputsTo (target);

        for (int i = 0; i < c.from; ++i)
            EXPECT_EQ (source.PeekAudioOutput (i), nullptr);
        EXPECT_EQ (GetMidiParticlePool().GetNumInUse(), 0) << "a MIDI particle without a target jack is released";

        for (int i = 0; i < c.to; ++i)
        {
            auto* p = target.TakeAudioInput (i);
            if (i < c.from)
            {
                ASSERT_NE (p, nullptr);
                EXPECT_EQ (p->GetBuffer().getSample (0, 0), (float) (i + 1));
            }
            else
            {
                EXPECT_EQ (p, nullptr);
            }
            // With two sources and three targets the last input is empty, so this call also
            // receives null.
            ReleaseParticle (p);
        }
        EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 0);
    }

    // Puts into missing jacks release at once.
    IOBox empty;
    // The box has no jacks, and the indices lie at, above and below the valid range. A put takes
    // ownership even when it has nowhere to store the particle.
    empty.PutAudioInput (Constant (1.0f), 0);
    empty.PutAudioOutput (Constant (1.0f), 7);
    empty.PutMidiInput (Note (true, 1, 60), 0);
    empty.PutMidiOutput (Note (true, 1, 60), -1);
    EXPECT_EQ (empty.TakeAudioInput (0), nullptr);
    EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 0);
    EXPECT_EQ (GetMidiParticlePool().GetNumInUse(), 0);
}

TEST_F (JackTest, ResizingAndDestroyingABoxReleasesWhatItsJacksHold)
{
    {
        IOBox box;
        box.SetNumAudioInputs (2);
        box.SetNumMidiInputs (1);
        box.PutAudioInput (Constant (1.0f), 0);
        box.PutMidiInput (Note (true, 1, 60), 0);
        // Resizing drops what the inputs held, even when the box grows and input 0 still exists.
        box.SetNumAudioInputs (4);
        EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 0);
        // This particle and the MIDI note stay in the box, so the counts after the scope test its
        // destruction.
        box.PutAudioInput (Constant (1.0f), 3);
    }
    EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 0);
    EXPECT_EQ (GetMidiParticlePool().GetNumInUse(), 0);
}
