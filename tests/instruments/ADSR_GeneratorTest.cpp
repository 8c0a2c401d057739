// The envelope against a separately written model of its step rule, sample by sample, over
// the rule's edge cases and random event sequences; its parameters; its threads.

#include "instruments/ADSR_Generator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
/** The step rule, written out again from its description. */
struct ModelEnvelope
{
    // The steps a, d and r are level changes per sample, s is the sustain level and x the current
    // level. Run tests att, rel and dec in that order and acts on the first one set, so one sample
    // makes one kind of step.
    double a = 0, d = 0, r = 0, s = 0.5, x = 0;
    bool att = false, rel = false, dec = false, on = false, sustainOn = true, hold = true;

    // 1000 / fs is the length of a sample in ms, so dividing it by a time gives the step that
    // crosses 0 to 1 in that time: at 44100 Hz, 10 ms gives 0.00227, or 441 samples. The 0.1 ms
    // floor keeps a time of 0 from dividing by zero. The decay covers just the way from 1 down to
    // s, hence its factor 1 - s, and s must be set first.
    void Times (double fs, double attackMs, double decayMs, double sustain, double releaseMs)
    {
        s = sustain;
        a = 1000.0 / fs / std::max (0.1, attackMs);
        d = 1000.0 / fs * (1.0 - s) / std::max (0.1, decayMs);
        r = 1000.0 / fs / std::max (0.1, releaseMs);
    }

    // The advance flag matters in one place, a decay without sustain: Advance may hold the peak
    // there, while rendering goes on into the release.
    double Run (int n, bool advance)
    {
        // This check runs once per call, before the samples. A release that reaches 0 during a
        // call therefore leaves on set until the next call.
        if (x == 0.0 && ! att)
            on = false;
        for (int i = 0; i < n; ++i)
        {
            if (att)
            {
                // From silence the first sample jumps to 0.005 without adding a step. The last
                // step may pass 1, and the sample after it snaps back to exactly 1 and hands over
                // to the decay.
                if (x < 0.005) x = 0.005;
                else if (x >= 0.99) { x = 1.0; att = false; dec = true; }
                else x += a;
            }
            else if (rel)
            {
                // The level is tested before the subtraction, so it can dip below 0 for one
                // sample: 0.0006 with a step of 0.002 gives -0.0014, and the next sample sets 0.
                if (x >= 0.0005) x -= r;
                else { x = 0.0; rel = false; dec = false; }
            }
            else if (dec)
            {
                // With sustain, the decay ends by snapping to s once it is within 0.001. Without
                // it the level does not move in this branch: either rel is set and the fall starts
                // on the next sample, or the peak is held.
                if (sustainOn)
                {
                    x -= d;
                    if (x - s <= 0.001) { dec = false; x = s; }
                }
                else if (! advance || ! hold)
                    rel = true;
            }
        }
        // A call for no samples reports 0 whatever the level is.
        return n > 0 ? x : 0.0;
    }
};

// Sustain goes in before decay because the decay step is scaled by 1 - sustain.
void SetTimes (ADSR_Generator& e, double attackMs, double decayMs, double sustain, double releaseMs)
{
    e.sustain->SetValue (sustain, 1);
    e.attack->SetValue (attackMs, 1);
    e.decay->SetValue (decayMs, 1);
    e.release->SetValue (releaseMs, 1);
}
} // namespace

TEST (ADSR_Generator, ParametersAndInitialRates)
{
    ADSR_Generator e;
    struct Row { ParameterValueObject* p; const char* name; const char* units; float max; double skew, value; };
    const Row rows[] = { { e.attack.get(), "Attack", "ms", 5000.0f, 0.3, 1.0 },
                         { e.decay.get(), "Decay", "ms", 5000.0f, 0.3, 1.0 },
                         { e.sustain.get(), "Sustain", "%", 1.0f, 1.0, 0.5 },
                         { e.release.get(), "Release", "ms", 5000.0f, 0.3, 100.0 } };
    for (const auto& r : rows)
    {
        EXPECT_EQ (r.p->GetName(), r.name);
        EXPECT_EQ (r.p->GetUnits(), r.units);
        EXPECT_EQ (r.p->GetMinimum(), 0.0f);
        EXPECT_EQ (r.p->GetMaximum(), r.max);
        EXPECT_EQ (r.p->GetSkew(), r.skew);
        EXPECT_DOUBLE_EQ (r.p->GetValueAsDouble(), r.value);
    }

    // The steps must match the default values before anyone has set a parameter. The decay's
    // factor 0.5 is 1 minus the default sustain.
    EXPECT_DOUBLE_EQ (e.attackIncrement.load(), 1000.0 / 44100.0 / 1.0);
    EXPECT_DOUBLE_EQ (e.decayDecrement.load(), 1000.0 / 44100.0 * 0.5 / 1.0);
    EXPECT_DOUBLE_EQ (e.releaseDecrement.load(), 1000.0 / 44100.0 / 100.0);
    EXPECT_FALSE (e.active);
    EXPECT_TRUE (e.sustainEnabled);
    EXPECT_TRUE (e.holdAtPeak);
    EXPECT_EQ (e.level, 0.0);
}

TEST (ADSR_Generator, EdgeCasesOfTheStepRule)
{
    // Attack 0 acts as 0.1 ms: 0.005, then steps of 0.2268, then 1 and the decay.
    {
        ADSR_Generator e;
        SetTimes (e, 0.0, 1.0, 0.5, 100.0);
        e.StartAttack();
        std::vector<float> out;
        e.RenderEnvelope (out, 7);
        const double step = 1000.0 / 44100.0 / 0.1;
        // The fifth value is 0.912, still below 0.99, so one more step is added and gives 1.139.
        // Only the seventh sample brings the level back to 1.
        const double expected[] = { 0.005, 0.005 + step, 0.005 + 2 * step, 0.005 + 3 * step, 0.005 + 4 * step, 0.005 + 5 * step, 1.0 };
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR (out[(size_t) i], expected[i], 1.0e-6) << i;
        EXPECT_NEAR (out[5], 1.139, 1.0e-3);
        EXPECT_TRUE (e.decaying);
    }

    // Sustain 1: no decay rate, and the first decay step sustains at 1.
    {
        ADSR_Generator e;
        SetTimes (e, 0.0, 500.0, 1.0, 100.0);
        EXPECT_EQ (e.decayDecrement.load(), 0.0);
        // The level is set by hand, and StartAttack goes on from it instead of starting at 0.
        e.level = 0.995;
        e.StartAttack();
        EXPECT_EQ (e.Advance (1), 1.0f) << "at 0.995 the first step reaches the peak";
        EXPECT_TRUE (e.decaying);
        EXPECT_EQ (e.Advance (1), 1.0f);
        EXPECT_FALSE (e.decaying);
    }

    // A release from 0.5 with release 100 ms lasts 50 ms; active drops at the next call.
    {
        ADSR_Generator e;
        e.level = 0.5;
        e.active = true;
        e.StartRelease();
        // The step is 0.000227. After 2203 subtractions the level is 0.00045, below the 0.0005
        // limit, and step 2204 sets it to 0. The cap of 100000 keeps a release that does not end
        // from hanging the test.
        int steps = 0;
        while (e.releasing && steps < 100000)
        {
            e.Advance (1);
            ++steps;
        }
        EXPECT_NEAR (steps, 2205, 2);
        EXPECT_TRUE (e.active);
        EXPECT_EQ (e.Advance (0), 0.0f) << "n = 0 only runs the active check";
        EXPECT_FALSE (e.active);
    }

    // RenderEnvelope leaves exactly n values; the array keeps its capacity.
    {
        ADSR_Generator e;
        std::vector<float> out (8, 7.0f);
        e.RenderEnvelope (out, 3);
        EXPECT_EQ (out.size(), 3u);
        EXPECT_GE (out.capacity(), 8u);
    }

    // Without sustain: rendering goes from the peak into the release, Advance holds the peak.
    {
        ADSR_Generator render, advance;
        for (auto* e : { &render, &advance })
        {
            SetTimes (*e, 0.0, 1.0, 0.5, 10.0);
            e->sustainEnabled = false;
            e->StartAttack();
        }
        // Seven samples reach the peak and the eighth starts the release, so twelve steps of
        // 0.00227 remain and the last value is about 0.973.
        std::vector<float> out;
        render.RenderEnvelope (out, 20);
        EXPECT_TRUE (render.releasing);
        EXPECT_LT (out.back(), 1.0f);
        EXPECT_EQ (advance.Advance (20), 1.0f);
        EXPECT_FALSE (advance.releasing);
        advance.holdAtPeak = false;
        // The first of the two steps leaves the held peak and the second already falls.
        advance.Advance (2);
        EXPECT_TRUE (advance.releasing);
    }

    // A new sample rate changes nothing until the next time is set.
    {
        ADSR_Generator e;
        const double before = e.attackIncrement.load();
        e.sampleRate = 96000.0;
        EXPECT_EQ (e.attackIncrement.load(), before);
        e.attack->SetValue (10.0, 1);
        EXPECT_DOUBLE_EQ (e.attackIncrement.load(), 1000.0 / 96000.0 / 10.0);
        // A rate of 0 would mean a division by zero, so the last valid step stays in use.
        e.sampleRate = 0.0;
        e.attack->SetValue (20.0, 1);
        EXPECT_DOUBLE_EQ (e.attackIncrement.load(), 1000.0 / 96000.0 / 10.0) << "no rate without a sample rate";
    }
}

TEST (ADSR_Generator, MatchesTheModelOverRandomEventSequences)
{
    // The fixed seed makes a failure repeat, and the trial and event numbers in the messages
    // locate it. Attack 0 and sustain 1 are drawn on purpose, as random doubles would hardly hit
    // them.
    juce::Random random (1234);
    for (int trial = 0; trial < 60; ++trial)
    {
        const double fs = trial % 3 == 0 ? 48000.0 : 44100.0;
        const double attackMs = random.nextInt (4) == 0 ? 0.0 : random.nextDouble() * 50.0;
        const double decayMs = random.nextDouble() * 80.0;
        const double sustain = random.nextInt (5) == 0 ? 1.0 : random.nextDouble();
        const double releaseMs = random.nextDouble() * 60.0;

        ADSR_Generator e;
        // The rate must be set before the times, since the steps are worked out only when a time
        // is set.
        e.sampleRate = fs;
        SetTimes (e, attackMs, decayMs, sustain, releaseMs);
        e.sustainEnabled = random.nextInt (4) != 0;
        e.holdAtPeak = random.nextBool();

        ModelEnvelope m;
        m.Times (fs, attackMs, decayMs, sustain, releaseMs);
        m.sustainOn = e.sustainEnabled;
        m.hold = e.holdAtPeak;

        std::vector<float> out;
        for (int event = 0; event < 40; ++event)
        {
            // Half of the draws or more do nothing, so that a phase can run on across several
            // calls.
            switch (random.nextInt (6))
            {
                case 0: e.StartAttack(); m.att = true; m.rel = m.dec = false; m.on = true; break;
                case 1: e.StartRelease(); m.att = false; m.rel = true; m.dec = false; break;
                case 2: if (random.nextInt (4) == 0) { e.Stop(); m.x = 0; m.att = m.rel = m.dec = m.on = false; } break;
                default: break;
            }

            const int n = random.nextInt (600);
            if (random.nextBool())
            {
                const double expected = m.Run (n, true);
                ASSERT_EQ (e.Advance (n), (float) expected) << trial << " " << event;
            }
            else
            {
                // The copy is taken before m runs the block. It then goes sample by sample to give
                // each expected value, while m makes the same block in one run.
                ModelEnvelope stepwise = m;
                e.RenderEnvelope (out, n);
                ASSERT_EQ ((int) out.size(), n);
                m.Run (n, false);
                for (int i = 0; i < n; ++i)
                {
                    stepwise.Run (1, false);
                    ASSERT_EQ (out[(size_t) i], (float) stepwise.x) << trial << " " << event << " " << i;
                }
                // The per-sample run and the block run agree (the active check aside).
                ASSERT_EQ (stepwise.x, m.x);
            }

            // The comparison is exact, so the model's arithmetic has to round just as the
            // generator's does; reordering its terms could fail here.
            ASSERT_EQ (e.level, m.x);
            ASSERT_EQ (e.attacking, m.att);
            ASSERT_EQ (e.releasing, m.rel);
            ASSERT_EQ (e.decaying, m.dec);
        }
    }
}

TEST (ADSR_Generator, ParametersSaveAndLoadInTheirOwnChildren)
{
    ADSR_Generator a, b;
    SetTimes (a, 12.0, 340.0, 0.25, 900.0);
    juce::ValueTree tree ("volEnv");
    a.SaveParameters (tree);
    EXPECT_TRUE (tree.getChildWithName ("Attack").isValid());
    EXPECT_TRUE (tree.getChildWithName ("Release").isValid());

    b.LoadParameters (tree);
    // Envelope b still had its defaults, so these values can come only from the tree. The equal
    // steps below show that loading also works out the rates again.
    EXPECT_DOUBLE_EQ (b.decay->GetValueAsDouble(), 340.0);
    EXPECT_DOUBLE_EQ (b.sustain->GetValueAsDouble(), 0.25);
    EXPECT_DOUBLE_EQ (b.releaseDecrement.load(), a.releaseDecrement.load());
    EXPECT_DOUBLE_EQ (b.attackIncrement.load(), a.attackIncrement.load());
}

TEST (ADSR_Generator, ParameterChangesFromAnotherThreadWhileStepping)
{
    ADSR_Generator e;
    std::atomic<bool> stop { false };
    std::thread changer ([&]
    {
        juce::Random random (5);
        while (! stop.load())
        {
            e.attack->SetValue (random.nextDouble() * 100.0, 1);
            e.release->SetValue (random.nextDouble() * 100.0, 1);
            e.decay->SetValue (random.nextDouble() * 100.0, 1);
        }
    });

    // A step may overshoot by one increment (at most that of the 0.1 ms floor).
    const float overshoot = (float) (1000.0 / 44100.0 / 0.1);
    std::vector<float> out (256);
    int outside = 0;
    for (int block = 0; block < 2000; ++block)
    {
        // The phase changes every 25 blocks, or 6400 samples (145 ms), longer than the 100 ms that
        // the changing times can reach, so an attack has time to arrive at its peak.
        if (block % 50 == 0)
            e.StartAttack();
        if (block % 50 == 25)
            e.StartRelease();
        e.RenderEnvelope (out, 256);
        for (float v : out)
            outside += v < -overshoot || v > 1.0f + overshoot;
    }

    // The flag must be set before the join, or the join would wait forever.
    stop.store (true);
    changer.join();
    EXPECT_EQ (outside, 0);
}

TEST (ADSR_Generator, NormalisedToLogPositionSpansTheAxis)
{
    EXPECT_NEAR (NormalisedToLogPosition (0.0), 0.0, 1.0e-12);
    EXPECT_NEAR (NormalisedToLogPosition (1.0), 1.0, 1.0e-12);
    // The axis runs from 20 to 20000, three decades, and 2000 lies two decades up, hence 2/3.
    EXPECT_NEAR (NormalisedToLogPosition ((2000.0 - 20.0) / 19980.0), 2.0 / 3.0, 1.0e-12);
    EXPECT_NEAR (NormalisedToLogPosition ((200.0 - 20.0) / 19980.0), 1.0 / 3.0, 1.0e-12);
}
