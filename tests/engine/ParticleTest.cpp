/*
 * Checks particles taken from the global audio and MIDI pools, alone and linked into chains, and
 * the events that MIDI particles carry. The fixture gives the audio particles a length of 512
 * before a test and expects both pools to have nothing in use after it, so a test must give back
 * whatever it takes. Releasing a particle also frees what is chained behind it, which is why many
 * tests release just the head. The MidiEvent tests at the end work on plain events and need no
 * pool.
 */
#include "app/EngineGlobals.h"
#include "engine/Particles.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
class ParticleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The size has to be set before the rebuild, because Rebuild fits the particles to the
        // block size in force at that moment.
        SetEngineBlockSize (512);
        GetAudioParticlePool().Rebuild();
    }

    void TearDown() override
    {
        // The pools are global and outlive a test, so a particle left behind would upset the
        // counts of the tests that follow.
        EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 0);
        EXPECT_EQ (GetMidiParticlePool().GetNumInUse(), 0);
    }

    // Value i is start + step x i; Ramp (512, 0.5f, -0.25f) begins 0.5, 0.25, 0, -0.25.
    static std::vector<float> Ramp (int n, float start = 0.0f, float step = 1.0f)
    {
        std::vector<float> v ((size_t) n);
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = start + step * (float) i;
        return v;
    }

    // Counts from the given particle to the end, not from the real head of its chain; null gives
    // 0.
    static int ChainLength (AudioParticle* head)
    {
        int n = 0;
        for (auto* p = head; p != nullptr; p = AsAudioParticle (GetAudioParticlePool().GetNextParticle (p)))
            ++n;
        return n;
    }

    // Builds a chain whose particles hold 1, 2, 3 and so on in their first sample, so their order
    // can be read back. The vector is in chain order, and releasing its first entry frees the
    // whole chain.
    static std::vector<AudioParticle*> Chain (int n)
    {
        std::vector<AudioParticle*> parts;
        for (int i = 0; i < n; ++i)
        {
            const float value = (float) (i + 1);
            parts.push_back (AcquireAudioParticleWithSamples (&value, 1));
            // Appending through the first particle adds behind the current tail, so the third
            // lands after the second and does not replace it.
            if (i > 0)
                parts.front()->Append (parts.back());
        }
        return parts;
    }
};
}

TEST_F (ParticleTest, PoolIsExhaustedAt1024AndReusesTheFreedParticle)
{
    auto& pool = GetAudioParticlePool();
    EXPECT_EQ (pool.GetNumParticles(), 1024);

    std::vector<StreamParticle*> taken;
    for (int i = 0; i < 1024; ++i)
        taken.push_back (pool.Acquire());

    EXPECT_EQ (std::count (taken.begin(), taken.end(), nullptr), 0);
    EXPECT_EQ (pool.GetNumInUse(), 1024);
    EXPECT_EQ (pool.Acquire(), nullptr);
    // The helper passes the empty pool on as null, so its callers have to check for that.
    EXPECT_EQ (AcquireAudioParticleWithSamples (nullptr, 0), nullptr);

    auto* freed = taken[517];
    EXPECT_TRUE (pool.Release (freed));
    EXPECT_FALSE (pool.Release (freed)) << "a free particle cannot be released twice";
    // With one particle free, the pool has to hand out that very one. It is then held again, so
    // the loop below releases each entry once.
    EXPECT_EQ (pool.Acquire(), freed);

    for (auto* p : taken)
        ReleaseParticle (p);
}

TEST_F (ParticleTest, ReleasingAChainFreesItFromTheGivenParticleOn)
{
    struct Case
    {
        int releaseIndex;
        int expectedFreed;
    };

    // In a chain of three, releasing index 1 frees the second and third particles and leaves one
    // in use.
    for (const auto& c : { Case { 0, 3 }, Case { 1, 2 }, Case { 2, 1 } })
    {
        SCOPED_TRACE (c.releaseIndex);
        auto parts = Chain (3);
        ASSERT_EQ (ChainLength (parts[0]), 3);

        ReleaseParticle (parts[(size_t) c.releaseIndex]);
        EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 3 - c.expectedFreed);

        // Releasing index 0 has already freed the whole chain, so there is no head left to
        // release.
        if (c.releaseIndex > 0)
        {
            // The particle before the release must become the tail and not point on to a freed
            // one.
            EXPECT_EQ (ChainLength (parts[0]), c.releaseIndex) << "the head keeps what is before the release";
            ReleaseParticle (parts[0]);
        }
    }
}

TEST_F (ParticleTest, AppendLinksAChainBehindAnotherAndWalksFindBothEnds)
{
    auto three = Chain (3);
    auto two = Chain (2);
    auto& pool = GetAudioParticlePool();

    // Appending through a middle piece of the other chain still links its head.
    three[1]->Append (two[1]);

    EXPECT_EQ (ChainLength (three[0]), 5);
    // The two-particle chain goes behind the other's tail as a whole, in its own order, although
    // both sides of the call named a particle that was not a head.
    EXPECT_EQ (pool.GetChainTail (three[0]), two[1]);
    EXPECT_EQ (pool.GetChainHead (two[1]), three[0]);
    EXPECT_EQ (pool.GetNextParticle (three[2]), two[0]);

    // A chain cannot be appended behind itself.
    three[0]->Append (two[0]);
    // Linking a chain to itself would make a loop, and this count would then not end.
    EXPECT_EQ (ChainLength (three[0]), 5);

    // Another kind is not appended.
    auto* midi = AcquireMidiParticleWithMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    three[0]->Append (midi);
    EXPECT_EQ (ChainLength (three[0]), 5);
    // The refused particle was not taken into the chain, so it still has to be released by itself.
    ReleaseParticle (midi);

    std::vector<float> values;
    for (auto* p = three[0]; p != nullptr; p = AsAudioParticle (pool.GetNextParticle (p)))
        values.push_back (p->GetBuffer().getSample (0, 0));
    EXPECT_EQ (values, (std::vector<float> { 1, 2, 3, 1, 2 }));

    // The joined chain is one chain now: this frees all five particles, and releasing two[0] as
    // well would be a second release.
    ReleaseParticle (three[0]);
}

TEST_F (ParticleTest, CopiesOfAChainHoldTheSameSamples)
{
    auto parts = Chain (3);
    const auto ramp = Ramp (512, 0.25f, 0.5f);
    // Fills the middle particle over its whole length, so the comparison covers a full buffer
    // behind the head and not just one sample.
    parts[1]->SetSamples (ramp.data(), 512);

    auto* copy = CopyAudioParticleChain (parts[0]);
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (ChainLength (copy), 3);
    // Three originals and three copies: the copy has particles of its own, and the two chains are
    // released separately.
    EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 6);

    auto* second = AsAudioParticle (GetAudioParticlePool().GetNextParticle (copy));
    ASSERT_NE (second, nullptr);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (second->GetBuffer().getSample (0, i), ramp[(size_t) i]);

    EXPECT_EQ (CopyAudioParticleChain (nullptr), nullptr);

    ReleaseParticle (copy);
    ReleaseParticle (parts[0]);
}

TEST_F (ParticleTest, MixInAddsTheOtherButNeverItself)
{
    const auto a = Ramp (512, 1.0f, 1.0f);
    const auto b = Ramp (512, 0.5f, -0.25f);

    struct Case
    {
        const char* name;
        bool release;
    };

    for (const auto& c : { Case { "keep the other", false }, Case { "release the other", true } })
    {
        SCOPED_TRACE (c.name);
        auto* x = AcquireAudioParticleWithSamples (a.data(), 512);
        auto* y = AcquireAudioParticleWithSamples (b.data(), 512);

        // When release is true, MixIn gives y back to the pool, so y must not be used or released
        // after this call.
        x->MixIn (y, c.release);
        // Both ramps are multiples of 0.25 and small, so the float sums are exact. At i = 4 it is
        // 5 + (-0.5) = 4.5.
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (x->GetBuffer().getSample (0, i), a[(size_t) i] + b[(size_t) i]);
        EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), c.release ? 1 : 2);

        // Asks for the release as well: if it were carried out, x would go back to the pool while
        // the test still holds it.
        x->MixIn (x, true);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (x->GetBuffer().getSample (0, i), a[(size_t) i] + b[(size_t) i]) << "mixing into itself adds nothing";
        EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), c.release ? 1 : 2) << "and does not release itself";

        ReleaseParticle (x);
        if (! c.release)
            ReleaseParticle (y);
    }
}

TEST_F (ParticleTest, FillingCopiesAtMostTheParticleLengthAndLeavesTheRestSilent)
{
    const auto ramp = Ramp (600, 1.0f);

    auto* shortFill = AcquireAudioParticleWithSamples (ramp.data(), 100);
    EXPECT_EQ (shortFill->GetNumSamples(), 512);
    // The ramp starts at 1, so sample 99 holds 100, the last value copied, and that is also the
    // level, the highest sample.
    EXPECT_EQ (shortFill->GetBuffer().getSample (0, 99), 100.0f);
    EXPECT_EQ (shortFill->GetBuffer().getSample (0, 100), 0.0f);
    EXPECT_EQ (shortFill->GetLevel(), 100.0);

    auto* longFill = AcquireAudioParticleWithSamples (ramp.data(), 600);
    // Of the 600 values offered, the last 88 do not fit and are left out.
    EXPECT_EQ (longFill->GetBuffer().getSample (0, 511), 512.0f);

    auto* empty = AcquireAudioParticleWithSamples (ramp.data(), 0);
    // JUCE keeps this flag while a buffer is known to be silent, so a fill with zero samples must
    // leave it set.
    EXPECT_TRUE (empty->GetBuffer().hasBeenCleared());
    EXPECT_EQ (empty->GetLevel(), 0.0);

    // A reused particle starts clear.
    ReleaseParticle (shortFill);
    for (int i = 0; i < 1024; ++i)
    {
        auto* p = AcquireAudioParticleWithSamples (nullptr, 0);
        // After its release shortFill serves just as an address to compare with. When the pool
        // hands the same object out again, the 51 once held at index 50 must be gone.
        if (p == shortFill)
        {
            EXPECT_EQ (p->GetLevel(), 0.0);
            EXPECT_EQ (p->GetBuffer().getSample (0, 50), 0.0f);
        }
        ReleaseParticle (p);
    }

    ReleaseParticle (longFill);
    ReleaseParticle (empty);
}

TEST_F (ParticleTest, PeaksCarryAWindowAcrossParticles)
{
    std::vector<float> block (512);
    // The sine grows along the block, so different windows have different extremes and a window
    // cut at the wrong place shows.
    for (int i = 0; i < 512; ++i)
        block[(size_t) i] = std::sin ((float) i * 0.05f) * (float) (i + 1) / 512.0f;

    auto* first = AcquireAudioParticleWithSamples (block.data(), 512);
    auto* second = AcquireAudioParticleWithSamples (block.data(), 512);

    std::vector<AudioParticle::Peak> peaks;
    AudioParticle::Peak carried { 0.0f, 0.0f };
    // The unfinished window travels between calls in these two variables, so the same pair must be
    // passed for each particle of a run.
    int carriedCount = 0;

    // Finds the lowest and highest sample of a stretch the plain way, as a reference for the
    // peaks.
    const auto rangeOf = [&] (int start, int count)
    {
        auto lo = block[(size_t) start], hi = lo;
        for (int i = start; i < start + count; ++i)
        {
            lo = std::min (lo, block[(size_t) i]);
            hi = std::max (hi, block[(size_t) i]);
        }
        return AudioParticle::Peak { lo, hi };
    };

    first->AppendPeaks (300, peaks, carried, carriedCount);
    ASSERT_EQ (peaks.size(), 1u);
    // 512 samples give one full window of 300 and leave 212 for the next particle.
    EXPECT_EQ (carriedCount, 212);
    EXPECT_EQ (peaks[0], rangeOf (0, 300));

    second->AppendPeaks (300, peaks, carried, carriedCount);
    ASSERT_EQ (peaks.size(), 3u);
    const auto tail = rangeOf (300, 212), head = rangeOf (0, 88);
    EXPECT_EQ (peaks[1], (AudioParticle::Peak { std::min (tail.first, head.first), std::max (tail.second, head.second) }));
    EXPECT_EQ (peaks[2], rangeOf (88, 300));
    // The second particle first gives 88 samples to complete the carried 212, then a full window
    // of 300, and leaves 512 - 88 - 300 = 124.
    EXPECT_EQ (carriedCount, 124);

    ReleaseParticle (first);
    ReleaseParticle (second);
}

TEST_F (ParticleTest, RebuildRefitsParticlesInUseInsteadOfDeletingThem)
{
    const auto ramp = Ramp (512, 1.0f);
    auto* held = AcquireAudioParticleWithSamples (ramp.data(), 512);
    auto* next = AcquireAudioParticleWithSamples (ramp.data(), 512);
    held->Append (next);

    SetEngineBlockSize (256);
    // Runs while two particles are held. The pointers must stay good, so their buffers are
    // refitted in place, and the old contents are lost.
    GetAudioParticlePool().Rebuild();

    // Same objects, still in use and chained, now of the new length and silent.
    EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 2);
    EXPECT_EQ (GetAudioParticlePool().GetNextParticle (held), next);
    EXPECT_EQ (held->GetNumSamples(), 256);
    EXPECT_EQ (held->GetLevel(), 0.0);

    auto* fresh = AcquireAudioParticleWithSamples (ramp.data(), 512);
    EXPECT_NE (fresh, held);
    // 512 samples are offered, but the new length of 256 decides.
    EXPECT_EQ (fresh->GetNumSamples(), 256);

    ReleaseParticle (fresh);
    ReleaseParticle (held);
    // Puts the global size back to the one SetUp uses; the next SetUp rebuilds the pool to match.
    SetEngineBlockSize (512);
}

TEST_F (ParticleTest, MidiParticlesCarryEventsAndVelocity)
{
    auto* on = AcquireMidiParticleWithMessage (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100));
    auto* cc = AcquireMidiParticleWithMessage (juce::MidiMessage::controllerEvent (1, 7, 99));
    ASSERT_NE (on, nullptr);
    EXPECT_EQ (on->GetVelocity(), 100.0);
    // Velocity belongs to notes, so the controller's value of 99 does not count as one.
    EXPECT_EQ (cc->GetVelocity(), 0.0);

    MidiEvent event;
    event.SetDriverEvent (juce::MidiMessage::noteOff (3, 64, (juce::uint8) 40), 4, 2, 7, 11, 33);
    auto* copy = AcquireMidiParticleFromBuffer (event);
    EXPECT_EQ (copy->GetVelocity(), 40.0);
    // The text starts with the raw MIDI bytes: 130 is note-off, 128, plus 2 for channel 3. The
    // other five numbers follow in the order they were passed to SetDriverEvent.
    EXPECT_EQ (copy->GetEvent().ToString(), "130 64 40 4 2 7 11 33");

    on->Append (cc);
    EXPECT_EQ (on->GetVelocity(), 0.0) << "the chain takes the appended particle's velocity";

    // Frees cc too, as it is chained behind on; copy was not appended and needs its own release.
    ReleaseParticle (on);
    ReleaseParticle (copy);
}

TEST (MidiEventTest, TextFormRoundTrips)
{
    MidiEvent event;
    event.SetMessage (juce::MidiMessage (144, 60, 100), 2);
    EXPECT_EQ (event.ToString(), "144 60 100 2 -1 0 0 0");

    MidiEvent read;
    read.FromString ("144 60 100 2 -1 0 0 0");
    EXPECT_EQ (read.ToString(), event.ToString());
    EXPECT_EQ (read.GetSourceIndex(), 2);
    EXPECT_EQ (read.GetControlKind(), -1);
    ASSERT_TRUE (read.HasMessage());
    EXPECT_TRUE (read.GetMessage()->isNoteOn());
    EXPECT_EQ (read.GetChannel(), 1);

    struct Case
    {
        const char* text;
        const char* expected;
    };

    // Fields that are missing or not numbers read as 0, tabs and repeated spaces separate as one
    // space does, and a ninth field is ignored. An empty text also sets the fifth field to 0,
    // although a new event has -1 there.
    for (const auto& c : { Case { "176 7", "176 7 0 0 0 0 0 0" },
                           Case { "  144\t61  90 1 x 5 11 12 99", "144 61 90 1 0 5 11 12" },
                           Case { "", "0 0 0 0 0 0 0 0" } })
    {
        MidiEvent e;
        e.SetFlag (true);
        e.FromString (c.text);
        EXPECT_EQ (e.ToString(), c.expected) << c.text;
        EXPECT_TRUE (e.GetFlag()) << "the flag is not part of the text";
    }

    MidiEvent none;
    EXPECT_FALSE (none.HasMessage());
    EXPECT_EQ (none.ToString(), "0 0 0 0 -1 0 0 0");
}

TEST (MidiEventTest, ControllerKeysAndKinds)
{
    MidiEvent e;
    e.SetMessageCopy (juce::MidiMessage::controllerEvent (3, 7, 127));
    // Channel and controller are packed into one number: (3 - 1) x 128 + 7 = 263.
    EXPECT_EQ (e.GetControllerKey(), 263);
    EXPECT_FLOAT_EQ (e.GetControllerValueNormalised(), 1.0f);

    struct Case
    {
        int controller;
        int deviceId;
        int eventKind;
        bool mod, sustain, expression, other;
    };

    // Controller 64 is the sustain pedal with event kind 0 or 10, but with kind 11 it counts as an
    // ordinary controller. In each row exactly one of the four answers is true.
    for (const auto& c : { Case { 1, 0, 0, true, false, false, false },
                           Case { 64, 0, 0, false, true, false, false },
                           Case { 11, 0, 0, false, false, true, false },
                           Case { 64, 3, 11, false, false, false, true },
                           Case { 64, 3, 10, false, true, false, false },
                           Case { 74, 0, 0, false, false, false, true } })
    {
        MidiEvent m;
        m.SetDriverEvent (juce::MidiMessage::controllerEvent (1, c.controller, 10), 0, -1, c.deviceId, c.eventKind, 0);
        SCOPED_TRACE (c.controller);
        EXPECT_EQ (m.IsModWheel(), c.mod);
        EXPECT_EQ (m.IsSustainPedal(), c.sustain);
        EXPECT_EQ (m.IsExpressionPedal(), c.expression);
        EXPECT_EQ (m.IsOtherController(), c.other);
    }

    MidiEvent note;
    note.SetMessageCopy (juce::MidiMessage::noteOn (5, 60, (juce::uint8) 1));
    // A note has no controller key and gives 0, while its channel is still read.
    EXPECT_EQ (note.GetControllerKey(), 0);
    EXPECT_EQ (note.GetChannel(), 5);
}
