/*
 * Runs live-control oscillators block by block and compares phase, value and sends with formulas
 * worked out here. A synced oscillator is given the position in samples and beats and takes its
 * phase from that, while a free one is moved on by the block's length. Since periods in seconds
 * depend on the engine's sample rate, ScopedSampleRate sets it for a scope and puts the old one
 * back. The remaining tests cover the random type, the note value chosen by the time setting, and
 * starting, resetting and changing the offset.
 */
#include "ModelTestHelpers.h"

#include "app/EngineGlobals.h"
#include "model/LiveControlListData.h"
#include "server/DataTypes.h"

#include <cmath>

using namespace ModelTest;

namespace
{
constexpr double pi = 3.14159265358979323846;

struct ScopedSampleRate
{
    // The initialiser reads the old rate before the body sets the new one; the destructor restores
    // it even when an ASSERT leaves the test early.
    explicit ScopedSampleRate (double rate) : previous (GetEngineSampleRate()) { SetEngineSampleRate (rate); }
    ~ScopedSampleRate() { SetEngineSampleRate (previous); }
    double previous;
};

// Gives the part after the decimal point, which is a phase in 0..1 for the non-negative cycle
// counts used here.
double Fraction (double v) { return v - std::trunc (v); }

/** The value an oscillator of the type reaches at phase f from phase p, between low and high:
    the peaks are hit when a step passes over them, a saw's wrap gives the top. */
double Waveform (int type, double p, double f, double low, double high)
{
    const double span = high - low;
    // A block can step over a peak without landing on it. Going from 0.45 to 0.55 counts as
    // reaching the top, and from 0.9 to 0.1 the bottom for sine and triangle, but the top for both
    // saws.
    const bool rose = p <= 0.5 && f > 0.5, fell = p > 0.5 && f <= 0.5, wrapped = p > 0.5 && f < 0.5;
    switch (type)
    {
        // The shift by a quarter turn starts the sine at its lowest point: phase 0 gives low and
        // phase 0.5 gives high.
        case 1: return rose ? high : fell ? low : low + span * (std::sin (2.0 * pi * f - pi / 2.0) + 1.0) / 2.0;
        case 2: return rose ? high : fell ? low : (f < 0.5 ? low + 2.0 * f * span : low + 2.0 * (1.0 - f) * span);
        case 3: return wrapped ? high : low + f * span;
        case 4: return wrapped ? high : low + (1.0 - f) * span;
        case 5: return f < 0.5 ? high : low;
        default: return -1.0;
    }
}

LiveControlData::Ptr MakeOscillator (int type, bool useBpm, bool useSequencer, float time, float offset, ServerObject* target)
{
    LiveControlData::Ptr c = new LiveControlData();
    c->SetLowRangeX (0.15f);
    c->SetHighRangeX (0.85f);
    // Tempo sync is set before the time, because the time picks a note value only while sync is
    // on.
    c->SetOscillatorUseBpm (useBpm);
    c->SetOscillatorUseSequencer (useSequencer);
    c->SetOscillatorTime (time);
    c->SetOscillatorOffset (offset);
    c->SetOscillatorType (type);
    // The target comes last, so none of the setters above can send to it; the first test counts
    // its sends exactly.
    c->SetTargetX (target, DT_RACK, DF_POST_GAIN, 0);
    return c;
}
} // namespace

TEST (LiveControlOscillator, EveryBlockMatchesTheWaveformFormulas)
{
    struct Case
    {
        const char* what;
        int type;
        bool useBpm, useSequencer;
        double rate;
        int block;
        double bpm;
        float time, offset;
    };
    // The cases mix the waveforms with both clocks and both kinds of period. In the last one a
    // block lasts 0.01 s, or 0.04 beat at 240 bpm, against a cycle of 0.0625 beat: each step
    // covers 0.64 of a cycle and keeps jumping over the peaks.
    const Case cases[] = {
        { "sine, free, seconds", 1, false, false, 44100.0, 512, 120.0, 0.37f, 0.0f },
        { "triangle, free, seconds, offset", 2, false, false, 48000.0, 441, 120.0, 0.29f, 0.2f },
        { "saw up, synced, 1/16", 3, true, true, 44100.0, 512, 120.0, 0.2f, 0.1f },
        { "saw down, synced, 4/1", 4, true, true, 48000.0, 4096, 97.0, 0.75f, 0.0f },
        { "square, free, 1/2", 5, true, false, 44100.0, 512, 140.0, 0.45f, 0.3f },
        { "sine, synced, seconds", 1, false, true, 48000.0, 64, 120.0, 0.6f, 0.3f },
        { "triangle, synced, 1/64 at 240 bpm", 2, true, true, 44100.0, 441, 240.0, 0.03f, 0.0f },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        const ScopedSampleRate rate (k.rate);
        ValueTargetPtr target = new ValueTarget();
        LiveControlListData::Ptr list = new LiveControlListData();
        auto control = MakeOscillator (k.type, k.useBpm, k.useSequencer, k.time, k.offset, target.get());
        list->AddControl (control.get());

        // The period from the note value or the time, as the settings define it.
        const double noteBeats = 4.0 * control->GetNumerator() / control->GetDenominator();
        // The time setting is squared, so 0.6 means 20 x 0.36 = 7.2 seconds per cycle.
        const double seconds = 20.0 * (double) k.time * (double) k.time;
        const double low = control->GetLowRangeX(), high = control->GetHighRangeX();
        // The phase before the first block, needed to tell which peaks that step passes: a free
        // oscillator already stands at its offset, a synced one still at 0.
        double previous = k.useSequencer ? 0.0 : Fraction ((double) k.offset);

        int changes = 0;
        double lastValue = -1.0; // the oscillator's first value always goes out
        for (int n = 1; n <= 800; ++n)
        {
            const double samples = (double) n * k.block;
            // At 44100 Hz and 120 bpm the first block of 512 samples ends at about 0.0232 beat.
            const double beat = samples / k.rate * k.bpm / 60.0;
            if (k.useSequencer)
                list->RunOscillators (true, k.bpm, samples, beat);
            else
                list->AdvanceOscillators (k.bpm, k.block);

            // For the 1/16 saw that 0.0232 beat is divided by 0.25, giving about 0.093 cycle per
            // block.
            const double cycles = k.useBpm ? beat / noteBeats : samples / k.rate / seconds;
            const double f = Fraction (cycles + (double) k.offset);
            const double want = juce::jlimit (0.0, 1.0, Waveform (k.type, previous, f, low, high));
            ASSERT_NEAR (control->GetPhase(), f, 1e-9) << "block " << n;
            ASSERT_NEAR (control->GetValueX(), want, 2e-6) << "block " << n << " from phase " << previous << " to " << f;
            ASSERT_FLOAT_EQ ((float) target->last, control->GetValueX()) << "block " << n;
            changes += control->GetValueX() != lastValue ? 1 : 0;
            lastValue = control->GetValueX();
            previous = f;
        }
        EXPECT_EQ (target->sends, changes) << "one send per change, none for a repeated value";
        // Guards against an oscillator that stands still. The square changes just twice per cycle:
        // its 800 blocks last about 21.7 beats, or 10.8 cycles of two beats, which is still
        // enough.
        EXPECT_GT (changes, 20);
    }
}

TEST (LiveControlOscillator, RandomPicksAValueAtEachCycle)
{
    const ScopedSampleRate rate (44100.0);
    ValueTargetPtr target = new ValueTarget();
    LiveControlListData::Ptr list = new LiveControlListData();
    auto control = MakeOscillator (6, false, false, 0.1f, 0.0f, target.get()); // a cycle of 0.2 s
    list->AddControl (control.get());

    double previousPhase = 0.0;
    float previousValue = control->GetValueX();
    int picks = 0;
    juce::SortedSet<float> seen;
    for (int n = 1; n <= 200; ++n)
    {
        list->AdvanceOscillators (120.0, 512);
        const double f = Fraction (n * 512.0 / 44100.0 / 0.2);
        // A phase lower than the last one means a wrap. The zero stands for the first step only,
        // as 200 blocks are too few for the phase to land on exactly 0 again.
        const bool pick = f < previousPhase || previousPhase == 0.0;
        if (pick)
            ++picks;
        else
            EXPECT_EQ (control->GetValueX(), previousValue) << "between wraps the value stays, block " << n;
        EXPECT_GE (control->GetValueX(), 0.15f);
        EXPECT_LE (control->GetValueX(), 0.85f);
        seen.add (control->GetValueX());
        previousPhase = f;
        previousValue = control->GetValueX();
    }
    // The run covers about 11.6 cycles, so 11 wraps and the first step make 12 picks.
    EXPECT_EQ (picks, 1 + (int) (200 * 512.0 / 44100.0 / 0.2)) << "the first step and every wrap";
    // The set keeps distinct values only. Random picks may repeat, so more than half of them being
    // different is enough.
    EXPECT_GT (seen.size(), picks / 2);
}

TEST (LiveControlOscillator, TimeChoosesTheNoteValue)
{
    struct Case { float time; int numerator, denominator; float stored; };
    // Below 0.5 the rows fit one doubling of 1/64 per step of int(time x 12): 0.45 gives 5, hence
    // 1/2. From 0.5 on they fit one doubling of 1/1 per tenth above it: 0.6 gives 2/1 and 1.0
    // gives 32/1.
    const Case cases[] = {
        { 0.2f, 1, 16, 0.2f },   // int(0.2 x 12) = 2
        { 0.75f, 4, 1, 0.75f },  // 2.5 goes to 2
        { 1.0f, 32, 1, 1.0f },
        { 0.01f, 1, 64, 0.03f }, // raised to the lowest time
        { 0.45f, 1, 2, 0.45f },
        { 0.5f, 1, 1, 0.5f },
        { 0.6f, 2, 1, 0.6f },
        { 7.0f, 32, 1, 1.0f },
    };
    LiveControlData::Ptr c = new LiveControlData();
    for (const auto& k : cases)
    {
        EXPECT_FLOAT_EQ (c->SetOscillatorTime (k.time), k.stored) << k.time;
        EXPECT_EQ (c->GetNumerator(), k.numerator) << k.time;
        EXPECT_EQ (c->GetDenominator(), k.denominator) << k.time;
    }

    c->SetOscillatorUseBpm (false);
    c->SetOscillatorTime (0.2f);
    // The denominator is left from the last row, 32/1; with sync on, 0.2 would have made it 16.
    EXPECT_EQ (c->GetDenominator(), 1) << "without tempo sync the time is a time only";
    EXPECT_FLOAT_EQ (c->GetOscillatorTime(), 0.2f);
}

TEST (LiveControlOscillator, PhasesAtTheEdges)
{
    const ScopedSampleRate rate (48000.0);
    LiveControlListData::Ptr list = new LiveControlListData();

    auto free = MakeOscillator (1, false, false, 0.5f, 0.0f, nullptr); // a cycle of 5 s
    list->AddControl (free.get());
    // Half a second of a 5-second cycle, so the phase is 0.1.
    list->AdvanceOscillators (120.0, 24000);
    EXPECT_NEAR (free->GetPhase(), 0.1, 1e-12);
    EXPECT_DOUBLE_EQ (list->GetFreeClockSamples(), 24000.0);
    EXPECT_FLOAT_EQ (free->SetOscillatorOffset (0.25f), 0.25f);
    EXPECT_NEAR (free->GetPhase(), 0.35, 1e-12) << "a free-running phase moves with the offset at once";
    // Taken out so that the blocks run below drive the synced oscillator alone.
    list->RemoveChildObject (free.get());

    auto quarter = MakeOscillator (5, true, true, 0.35f, 0.0f, nullptr); // 1/4: a cycle of one beat
    ASSERT_EQ (quarter->GetDenominator(), 4);
    quarter->SetLowRangeX (0.2f);
    quarter->SetHighRangeX (0.8f);
    list->AddControl (quarter.get());

    quarter->RunOscillator (0.0, 2.25);
    EXPECT_EQ (quarter->GetPhase(), 0.0) << "a synced oscillator waits for its start";
    list->RunOscillators (false, 120.0, 0.0, 2.25);
    EXPECT_EQ (quarter->GetPhase(), 0.0) << "a free-clock block does not start it";
    // Beat 2.25 over a cycle of one beat leaves the phase at 0.25. This call also starts the
    // oscillator, which the two before it did not.
    list->RunOscillators (true, 120.0, 0.0, 2.25);
    EXPECT_TRUE (quarter->IsStarted());
    EXPECT_NEAR (quarter->GetPhase(), 0.25, 1e-12);
    EXPECT_EQ (list->GetFreeClockSamples(), 0.0) << "a restart resets the free clock";

    list->RunOscillators (true, 120.0, 0.0, 0.3);
    EXPECT_FLOAT_EQ (quarter->GetValueX(), 0.8f);
    list->RunOscillators (true, 120.0, 0.0, 0.7);
    EXPECT_FLOAT_EQ (quarter->GetValueX(), 0.2f);

    quarter->SetOscillatorOffset (0.25f);
    EXPECT_NEAR (quarter->GetPhase(), 0.7, 1e-12) << "a synced phase takes the offset on its next step";
    // The new offset now counts: 0.3 + 0.25 = 0.55.
    list->RunOscillators (true, 120.0, 0.0, 0.3);
    EXPECT_NEAR (quarter->GetPhase(), 0.55, 1e-12);

    list->RunOscillators (true, 0.0, 0.0, 3.3);
    EXPECT_EQ (quarter->GetPhase(), 0.0) << "without a tempo the phase stays at 0";
    EXPECT_EQ (quarter->GetOscillatorTempo(), 0.0f);

    // Y is given a value first, so that the reset has something to clear. X falls to its low range
    // of 0.2, not to 0.
    quarter->SetValueY (0.6f, false);
    quarter->ResetOscillator();
    EXPECT_FALSE (quarter->IsStarted());
    EXPECT_FLOAT_EQ (quarter->GetValueX(), 0.2f) << "reset to 0 within the range";
    EXPECT_FLOAT_EQ (quarter->GetValueY(), 0.0f);

    // Starts the oscillator without running a block, so the checks below concern the started flag
    // alone.
    quarter->Trigger();
    quarter->SetOscillatorUseSequencer (false);
    EXPECT_TRUE (quarter->IsStarted()) << "turning sequencing off does not reset";
    quarter->SetOscillatorUseSequencer (true);
    EXPECT_FALSE (quarter->IsStarted()) << "turning it on from off resets first";

    LiveControlData::Ptr none = new LiveControlData();
    none->SetValueX (0.4f, false);
    // Called with a position far from 0, which would move the value if an oscillator type were
    // set.
    none->RunOscillator (1000.0, 1.0);
    none->ResetOscillator();
    EXPECT_FLOAT_EQ (none->GetValueX(), 0.4f) << "no oscillator: nothing runs and a reset keeps the values";
}
