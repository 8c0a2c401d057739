// The parameter automator and the LFO: block-rate modulation in knob space, tempo sync, the
// song lock and its bounded jumps, and the LFO's output against its formula.

#include "app/EngineGlobals.h"
#include "effects/AutoWahProcessor.h"
#include "effects/LFOProcessor.h"
#include "effects/ModulationConstants.h"
#include "effects/ParameterAutomator.h"
#include "plugins/PluginPlayHead.h"
#include "tests/effects/fxrender/FxFacts.h"
#include "tests/effects/fxrender/FxRender.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Song phases are folded with this constant, while the generator's own wrap is expected at JUCE's
// twoPi. Keep the two apart when editing a formula, as some tolerances go down to 1e-9.
constexpr double cycle = ModulationConstants::cycle;

// Counts the synchronous notifications of a value, which shows whether an automator really rewrote
// its target or left it alone.
struct CountingListener : ParameterValueObject::SynchronousListener
{
    // A test declares its listener after the target, so the listener dies first while still
    // registered. Clearing the references here keeps the target from holding a dangling one.
    ~CountingListener() override { ClearSynchronousListenerReferences(); }
    void SynchronousValueChanged (ParameterValueObject*) override { ++calls; }
    int calls = 0;
};

// The range and skew go in before the value, so that the value is set against its final range and
// not the one the constructor starts with.
ParameterValueObject::Ptr MakeTarget (double lo, double hi, double value, double skew = 1.0)
{
    ParameterValueObject::Ptr p (new ParameterValueObject ("Target"));
    p->SetRange (lo, hi);
    p->SetSkew (skew);
    p->SetValue (value, ParameterValueObject::notifyNobody);
    return p;
}

// Phase step in radians per sample: 2 Hz at 44100 gives 4 pi / 44100, about 0.000285. Some callers
// compare with EXPECT_DOUBLE_EQ, which tolerates 4 ULPs, so keep the arithmetic in double.
double IncrementFor (double hz, double rate)
{
    return (1.0 / rate) * hz * 2.0 * ModulationConstants::pi;
}

/** The LFO ready to run at 44.1 kHz, depth 100 %. */
std::unique_ptr<LFOProcessor> MakeLfo (juce::AudioPlayHead* head, int blockSize = 512)
{
    // The engine rate belongs to no object and outlives a test, so it is set before the LFO is
    // built, whatever an earlier test left behind.
    SetEngineSampleRate (44100.0);
    auto lfo = std::make_unique<LFOProcessor>();
    lfo->setPlayHead (head);
    lfo->GetDepthParameter()->SetValue (100.0, ParameterValueObject::notifyAll);
    lfo->prepareToPlay (44100.0, blockSize);
    return lfo;
}
} // namespace

TEST (ParameterAutomator, DepthZeroHoldsTheCentreWithoutRewriting)
{
    SetEngineSampleRate (44100.0);
    auto target = MakeTarget (20.0, 20000.0, 1000.0, 0.3);
    CountingListener listener;
    target->AddSynchronousListener (&listener);

    auto* a = target->GetOrCreateAutomator();
    a->SetEnabled (true);
    // The centre is kept in knob space: the normalised value is passed through the skew, so that a
    // swing covers equal knob travel to both sides.
    EXPECT_FLOAT_EQ (a->GetCentre(), target->ApplySkew ((float) target->GetNormalisedValue()));

    a->Process (512, nullptr);
    // The centre is a float, so the first block may write 1000 back slightly rounded. From then on
    // the same value comes out, and the count must stand still.
    const int afterFirst = listener.calls;
    EXPECT_LE (afterFirst, 1) << "at most the rounding of the centre is written";
    for (int i = 0; i < 50; ++i)
        a->Process (512, nullptr);
    EXPECT_EQ (listener.calls, afterFirst);
    EXPECT_NEAR (target->GetValueAsDouble(), 1000.0, 1e-3);
}

TEST (ParameterAutomator, FullDepthSwingsHalfTheKnobEachWayAndClamps)
{
    SetEngineSampleRate (44100.0);
    auto target = MakeTarget (0.0, 10.0, 8.0);
    auto* a = target->GetOrCreateAutomator();
    // A square wave sits at its extremes for whole half cycles, so sampling the target once per
    // block is enough to catch both ends of the swing.
    a->GetWaveGenerator().SetWaveType (WaveGenerator::square);
    a->SetDepth (100.0f);
    a->SetSpeed (5.0f);
    a->SetEnabled (true);

    double lowest = 1e9, highest = -1e9;
    // 400 blocks of 64 samples are 25600 samples, about 0.58 s or 2.9 cycles at 5 Hz, so both
    // halves of the wave are seen.
    for (int block = 0; block < 400; ++block)
    {
        a->Process (64, nullptr);
        lowest = std::min (lowest, target->GetValueAsDouble());
        highest = std::max (highest, target->GetValueAsDouble());
    }
    // Centre 0.8 +- 0.5: the upper half flattens at the top of the range.
    EXPECT_NEAR (highest, 10.0, 1e-9);
    // The lower half is not clamped: 0.8 - 0.5 leaves 0.3 of the range 0 to 10. It gets a wider
    // tolerance than the top, which lands on the limit itself.
    EXPECT_NEAR (lowest, 3.0, 1e-5);
}

TEST (ParameterAutomator, StandsStillWithoutARateEvenWhilePlaying)
{
    SetEngineSampleRate (44100.0);
    auto target = MakeTarget (0.0, 1.0, 0.5);
    auto* a = target->GetOrCreateAutomator();
    a->SetDepth (100.0f);
    // Measures per cycle, with a speed of 0: no rate, no increment.
    a->GetSpeedParameter()->ChangeUnits (3, "meas", 0.0f, 1.0f);
    a->GetSpeedParameter()->SetValue (0.0, ParameterValueObject::notifyNobody);
    a->SetEnabled (true);
    EXPECT_EQ (a->GetWaveGenerator().GetPhaseIncrement(), 0.0);

    PluginPlayHead head;
    head.SetPlayingKeepPosition (true);
    // A position well into the song would pull a running wave to another phase. With an increment
    // of 0 the jump, a distance divided by the increment, has no meaning and must not be
    // attempted.
    head.SetPosition (37.5, 36.0);
    const double phase = a->GetWaveGenerator().GetPhase();
    for (int i = 0; i < 10; ++i)
        a->Process (512, &head);

    EXPECT_EQ (a->GetWaveGenerator().GetPhase(), phase);
    // Standing still does not mean silent: the target is still written from the phase the sine
    // stopped at, as centre 0.5 plus half the knob times its sine. A phase of 0 would give 0.5.
    const double held = 0.5 + 0.5 * std::sin (phase);
    EXPECT_NEAR (target->GetValueAsDouble(), juce::jlimit (0.0, 1.0, held), 1e-6);
}

TEST (ParameterAutomator, WhilePlayingEachBlockStartsAtTheSongPhase)
{
    SetEngineSampleRate (44100.0);
    auto target = MakeTarget (0.0, 1.0, 0.5);
    auto* a = target->GetOrCreateAutomator();
    a->SetDepth (50.0f);
    a->SetSpeed (2.0f);
    a->GetWaveGenerator().SetPhaseAngleTarget (0.4);
    a->SetEnabled (true);
    const double inc = a->GetWaveGenerator().GetPhaseIncrement();
    EXPECT_DOUBLE_EQ (inc, IncrementFor (2.0, 44100.0));

    PluginPlayHead head;
    head.SetTempo (100.0);
    head.SetPlayingKeepPosition (true);
    // The positions include a step back, from 3.0 to 2.0. At 2 Hz a cycle is 22050 samples, less
    // than the 25000 a jump may cover, so the song phase is within reach at every one of them.
    for (double ppq : { 0.25, 0.5, 3.0, 2.0, 11.75 })
    {
        head.SetPosition (ppq, 0.0);
        // Read before Process, which moves the phase; the expected jump is measured from here.
        const double before = std::fmod (a->GetWaveGenerator().GetPhase(), cycle);
        a->Process (256, &head);

        // Samples per quarter note times ppq gives the song position in samples. At 100 bpm a
        // quarter is 26460 samples, so ppq 0.25 is sample 6615, which is 0.3 cycle at 2 Hz, plus
        // the target angle 0.4.
        const double song = std::fmod (60.0 * 44100.0 / 100.0 * ppq * inc + 0.4, cycle);
        // The jump only runs forwards. Going from ppq 3.0 to 2.0 puts the song phase 0.2 cycle
        // behind, so the wave runs on 0.8 cycle, about 17640 samples, to meet it.
        double d = song - before;
        if (d < 0.0)
            d += cycle;
        // The cast drops the fraction, since the wave moves by whole increments. That is why it
        // can stop up to one increment before the song phase.
        const int jump = (int) std::min (25000.0, d / inc);
        // There is no 256 * inc term: while playing, the block's own length adds nothing to the
        // phase, only the jump does.
        EXPECT_NEAR (a->GetWaveGenerator().GetPhase(), std::fmod (before + jump * inc, juce::MathConstants<double>::twoPi), 1e-9) << ppq;
        // Adding whole cycles keeps the argument of fmod positive. A wave slightly short of the
        // song phase gives an offset just under a full cycle, so the smaller of the two distances
        // counts.
        const double offset = std::fmod (a->GetWaveGenerator().GetPhase() - song + 3 * cycle, cycle);
        EXPECT_LE (std::min (offset, cycle - offset), inc * 1.0001) << "one increment short at most";
    }

    // A slow wave cannot reach the song phase in one block: the jump stops at 25000 samples.
    a->SetSpeed (0.1f);
    a->UpdateRate();
    const double slow = a->GetWaveGenerator().GetPhaseIncrement();
    head.SetPosition (0.0, 0.0);
    a->Process (256, &head);
    // At 100 bpm, ppq 100 is 60 s, or six whole cycles at 0.1 Hz, so the song phase equals the one
    // at ppq 0. The previous block could not get there either, which leaves a long way still to
    // go.
    head.SetPosition (100.0, 100.0);
    const double before = a->GetWaveGenerator().GetPhase();
    const double song = std::fmod (60.0 * 44100.0 / 100.0 * 100.0 * slow + 0.4, cycle);
    double d = song - std::fmod (before, cycle);
    if (d < 0.0)
        d += cycle;
    // Guards the setup: if the distance were shorter, the block below would reach the song phase
    // and the limit would go untested. 25000 samples are only about 0.057 of this 441000-sample
    // cycle.
    ASSERT_GT (d / slow, 25000.0);
    a->Process (256, &head);
    EXPECT_NEAR (a->GetWaveGenerator().GetPhase(), std::fmod (std::fmod (before, cycle) + 25000 * slow, juce::MathConstants<double>::twoPi), 1e-9);
}

TEST (ParameterAutomator, ATempoChangeWhileStoppedRecomputesTheRate)
{
    SetEngineSampleRate (44100.0);
    auto target = MakeTarget (0.0, 1.0, 0.5);
    auto* a = target->GetOrCreateAutomator();
    a->SetEnabled (true);

    PluginPlayHead head;
    // This block lets the automator see the head's starting tempo, so that the next one brings no
    // tempo change and has no reason to recompute.
    a->Process (128, &head);
    // A speed stored without telling anyone is only picked up when the rate is recomputed.
    a->GetSpeedParameter()->SetValue (4.0, ParameterValueObject::notifyNobody);
    a->Process (128, &head);
    EXPECT_DOUBLE_EQ (a->GetWaveGenerator().GetPhaseIncrement(), IncrementFor (1.0, 44100.0));

    // The speed is in Hz and does not depend on the tempo. The change serves only as the trigger
    // that makes the automator read the stored 4.0.
    head.SetTempo (90.0);
    a->Process (128, &head);
    EXPECT_DOUBLE_EQ (a->GetWaveGenerator().GetPhaseIncrement(), IncrementFor (4.0, 44100.0));
}

TEST (ParameterAutomator, DisablingRestoresTheExactCentre)
{
    SetEngineSampleRate (48000.0);
    auto target = MakeTarget (20.0, 20000.0, 2500.0, 0.3);
    auto* a = target->GetOrCreateAutomator();
    a->SetDepth (80.0f);
    a->SetSpeed (7.0f);
    a->SetEnabled (true);
    const float centre = a->GetCentre();

    // 100000 samples at 48 kHz are about 14.58 cycles of 7 Hz. As that is not a whole number, the
    // wave does not end where it began.
    for (int i = 0; i < 1000; ++i)
        a->Process (100, nullptr);
    EXPECT_GT (std::abs (target->GetValueAsDouble() - 2500.0), 1.0) << "it moved";

    a->SetEnabled (false);
    // Compared exactly: the value must be computed from the stored centre, not from the last
    // modulated value. The centre is a float, so 2500 itself is only met within 0.01.
    EXPECT_EQ (target->GetValueAsDouble(), 20.0 + 19980.0 * (double) target->RemoveSkew (centre));
    EXPECT_NEAR (target->GetValueAsDouble(), 2500.0, 0.01);

    // Editing the value while enabled moves the centre, through the skew.
    a->SetEnabled (true);
    // The value given here is normalised, without the skew, while the centre is held in knob
    // space; hence the ApplySkew in the expectation.
    target->SetAutomatorValue (0.25);
    EXPECT_FLOAT_EQ (a->GetCentre(), target->ApplySkew (0.25f));
}

TEST (Modulation, QuarterMeasureAtOneTwentyIsTwoHertzForTheLfoAndAnAutomator)
{
    // 120 bpm in 4/4: a measure lasts 2 s, so a quarter measure per cycle is 2 Hz; over 2 s a
    // wave crosses its centre 8 times.
    FxRender::Options options;
    options.effect = "20";
    options.blockPattern = { 256 };
    options.trackedParameters = { 7 };
    options.automators.push_back ({ 7, 100.0, 0.25, true, WaveGenerator::sine });
    // The automator swings around the value it finds, so 50 is both its centre and the level whose
    // crossings are counted below.
    options.configure = [] (InternalPlugin& e) { e.GetManagedParameter (7)->SetValue (50.0, ParameterValueObject::notifyAll); };
    const auto wah = FxRender::Render (options, FxRender::Silence (2, 88200));
    ASSERT_TRUE (wah.created);
    EXPECT_EQ (FxFacts::ZeroCrossings (wah.parameterValues[0], 50.0), 8);

    FxRender::Options lfoOptions;
    lfoOptions.effect = "LFO";
    lfoOptions.blockPattern = { 256 };
    lfoOptions.configure = [] (InternalPlugin& e) {
        auto& lfo = dynamic_cast<LFOProcessor&> (e);
        // Tempo sync is chosen before the speed because the choice changes the speed's range and
        // meaning; 0.25 has to be taken as measures, not Hz.
        lfo.SetTempoSync (true);
        lfo.GetSpeedParameter()->SetValue (0.25, ParameterValueObject::notifyAll);
        lfo.GetDepthParameter()->SetValue (100.0, ParameterValueObject::notifyAll);
    };
    const auto lfo = FxRender::Render (lfoOptions, FxRender::Silence (2, 88200));
    EXPECT_EQ (FxFacts::ZeroCrossings (lfo.output.getReadPointer (0), 88200), 8);
    EXPECT_EQ (FxFacts::ZeroCrossings (lfo.output.getReadPointer (1), 88200), 8);
}

TEST (LFOProcessor, StartingPlayAtABarStartPutsThePhaseAtItsTarget)
{
    PluginPlayHead head;
    auto lfo = MakeLfo (&head);
    lfo->SetTempoSync (true);
    lfo->GetSpeedParameter()->SetValue (0.0625, ParameterValueObject::notifyAll);   // 1/16 bar: 5512.5 samples
    lfo->GetWaveGenerator().SetPhaseAngleTarget (1.1);

    // 3584 samples are about 0.65 of a cycle, so the phase has left its start before the transport
    // begins to play.
    for (int i = 0; i < 7; ++i)
        lfo->Run (512);
    const double inc = lfo->GetWaveGenerator().GetPhaseIncrement();
    EXPECT_NEAR (inc, IncrementFor (8.0, 44100.0), 1e-9);   // 16 cycles per 2 s bar

    TransportReader::State barStart;
    barStart.isPlaying = true;
    // With the position equal to the last bar start, the distance into the bar is 0 and the song
    // phase is just the target angle 1.1. A cycle of 5512.5 samples is within one jump.
    barStart.ppqPosition = barStart.ppqPositionOfLastBarStart = 8.0;
    lfo->SyncToTransport (barStart);
    const double offset = std::fmod (lfo->GetWaveGenerator().GetPhase() - 1.1 + 2 * cycle, cycle);
    EXPECT_LE (std::min (offset, cycle - offset), inc);

    // A whole measure per cycle is longer than the jump allows: it stops after 15000 samples.
    lfo->GetSpeedParameter()->SetValue (1.0, ParameterValueObject::notifyAll);
    const double slow = lfo->GetWaveGenerator().GetPhaseIncrement();
    const double before = lfo->GetWaveGenerator().GetPhase();
    // 3.9 of 4 quarters into the bar is 0.975 of a cycle, about 86000 samples ahead of the phase
    // reached above. The 15000 allowed cover only 0.17 of the 88200-sample cycle.
    barStart.ppqPosition = 8.0 + 3.9;
    lfo->SyncToTransport (barStart);
    EXPECT_NEAR (lfo->GetWaveGenerator().GetPhase(), std::fmod (before + 15000 * slow, juce::MathConstants<double>::twoPi), 1e-9);

    // In Hz it runs on.
    lfo->SetTempoSync (false);
    const double free = lfo->GetWaveGenerator().GetPhase();
    lfo->SyncToTransport (barStart);
    EXPECT_EQ (lfo->GetWaveGenerator().GetPhase(), free);
}

TEST (LFOProcessor, OutputIsTheWaveAtMinusThreeDecibelsTimesARampedDepth)
{
    PluginPlayHead head;
    auto lfo = MakeLfo (&head, 256);
    lfo->GetSpeedParameter()->SetValue (3.0, ParameterValueObject::notifyAll);
    EXPECT_NEAR (lfo->GetSpeedParameter()->GetMaximumAsDouble(), 10.0, 1e-9) << "0.1 to 10 Hz before tempo sync is chosen";

    // The first block lets the depth settle at 100 %, so that the next one ramps from a known
    // value.
    lfo->Run (256);
    const double inc = (double) (float) IncrementFor (3.0, 44100.0);
    // Taken between the two blocks: it is the phase from which the block under test starts.
    const double phase = lfo->GetWaveGenerator().GetPhase();
    lfo->GetDepthParameter()->SetValue (50.0, ParameterValueObject::notifyAll);
    lfo->Run (256);

    const double gain = std::pow (10.0, -3.0 * 0.05);
    const auto& out = lfo->GetOutputBuffer();
    for (int i = 0; i < 256; i += 17)
    {
        // The depth moves linearly over the block and reaches its new value only after the last
        // sample: 1.0 at sample 0, 0.734 at 136, 0.502 at 255.
        const double depth = 1.0 + (0.5 - 1.0) * i / 256.0;
        // The generator steps before it gives a sample, so the first one already lies one
        // increment past the stored phase; hence i + 1.
        const double expected = std::sin (phase + (i + 1) * inc) * gain * depth;
        EXPECT_NEAR (out.getSample (0, i), expected, 2e-5) << i;
        EXPECT_EQ (out.getSample (1, i), out.getSample (0, i));
    }

    lfo->GetDepthParameter()->SetValue (0.0, ParameterValueObject::notifyAll);
    // Two blocks are needed: the first still ramps from 50 % down to 0, and only the second is
    // silent throughout. The reference out shows whatever the latest Run wrote.
    lfo->Run (256);
    lfo->Run (256);
    EXPECT_EQ (out.getMagnitude (0, 256), 0.0f) << "depth 0 is silent";

    // Sync was not on before, yet choosing Hz explicitly widens the range from the initial 10 to
    // 30.
    lfo->SetTempoSync (false);
    EXPECT_NEAR (lfo->GetSpeedParameter()->GetMaximumAsDouble(), 30.0, 1e-5);
}

TEST (LFOProcessor, MissingPlayHeadsAndFieldsReadAsStoppedAtTheLastTempo)
{
    struct Case
    {
        FxRender::PlayHeadKind kind;
        int omitted;
    };
    for (const auto& c : { Case { FxRender::PlayHeadKind::none, 0 },
                           Case { FxRender::PlayHeadKind::partial, FxRender::omitBpm | FxRender::omitMeter },
                           Case { FxRender::PlayHeadKind::partial, FxRender::omitPosition },
                           Case { FxRender::PlayHeadKind::partial, FxRender::omitPlaying | FxRender::omitPpq } })
    {
        SCOPED_TRACE (c.omitted);
        FxRender::Options options;
        options.effect = "LFO";
        options.playHead = c.kind;
        options.omittedFields = c.omitted;
        options.playing = true;
        options.ppq = 5.3;
        options.blockPattern = { 300 };
        options.configure = [] (InternalPlugin& e) {
            auto& lfo = dynamic_cast<LFOProcessor&> (e);
            lfo.SetTempoSync (true);
            lfo.GetSpeedParameter()->SetValue (0.25, ParameterValueObject::notifyAll);
            lfo.GetDepthParameter()->SetValue (100.0, ParameterValueObject::notifyAll);
        };
        const auto result = FxRender::Render (options, FxRender::Silence (2, 88200));
        EXPECT_EQ (FxFacts::NonFinite (result.output), 0);
        // 120 bpm in 4/4 when the tempo is unknown: 2 Hz.
        EXPECT_EQ (FxFacts::ZeroCrossings (result.output.getReadPointer (0), 88200), 8);
    }
}

TEST (AutoWahProcessor, AnAutomatorOnAttackAdvancesOneBlockPerBlock)
{
    FxRender::Options options;
    options.effect = "20";
    options.blockPattern = { 200 };
    options.automators.push_back ({ 1, 30.0, 3.0, false, WaveGenerator::sine });
    std::unique_ptr<InternalPlugin> wah = FxRender::CreateEffect ("20");
    // Fetching the automator before rendering gives access to its starting phase, and the same one
    // is read again afterwards.
    auto* automator = wah->GetManagedParameter (1)->GetOrCreateAutomator();
    const double start = automator->GetWaveGenerator().GetPhase();

    FxRender::Render (*wah, options, FxRender::Noise (2, 200 * 50, 0.3f, 3));
    const double inc = automator->GetWaveGenerator().GetPhaseIncrement();
    // 50 blocks of 200 samples make 10000 increments. An automator processed twice per block, or
    // once per render, would end at a different phase.
    EXPECT_NEAR (automator->GetWaveGenerator().GetPhase(), std::fmod (start + 50 * 200 * inc, juce::MathConstants<double>::twoPi), 1e-9);
}

TEST (LFOProcessor, ItsLastValueAloneIsTheLastSampleRunGivesAndMovesTheWaveAlike)
{
    struct Case
    {
        int wave, aaMode;
        bool corners;
        float skew;
        double speedHz, pitchOffset;
    };
    const Case cases[] = {
        { WaveGenerator::sine, 2, false, 0.0f, 3.0, 1.0 },
        { WaveGenerator::sine, 0, false, 0.4f, 10.0, 20.0 },
        { WaveGenerator::fallingSaw, 0, false, 0.0f, 10.0, 40.0 },
        { WaveGenerator::risingSaw, 2, false, 0.2f, 7.0, 40.0 },
        { WaveGenerator::triangle, 0, true, 0.3f, 10.0, 40.0 },
        { WaveGenerator::square, 0, false, 0.0f, 9.0, 40.0 },
        { WaveGenerator::square, 0, true, 0.25f, 10.0, 30.0 },
        { WaveGenerator::randomWalk, 2, false, 0.0f, 5.0, 10.0 },
    };
    // Longer than the prepared 256 too, which the generator renders in two pieces.
    const int lengths[] = { 256, 100, 512, 1, 2, 300, 37 };

    PluginPlayHead head;
    for (const auto& c : cases)
    {
        // Two LFOs get identical settings and block lengths; one renders whole blocks, the other
        // computes only the last value. Whatever is changed on one must be changed on the other,
        // or they drift apart.
        auto rendered = MakeLfo (&head, 256);
        auto lastOnly = MakeLfo (&head, 256);
        for (auto* lfo : { rendered.get(), lastOnly.get() })
        {
            auto& g = lfo->GetWaveGenerator();
            g.SetWaveType (c.wave);
            g.SetAAMode (c.aaMode);
            g.SetCornerMode (c.corners);
            g.SetSkew (c.skew);
            g.SetPitchCenterOffset (c.pitchOffset);
            // The same seed gives both generators the same random series, without which the random
            // walk could not be compared.
            g.SetRandomSeed (11);
            lfo->GetSpeedParameter()->SetValue (c.speedHz, ParameterValueObject::notifyAll);
        }

        for (int round = 0; round < 40; ++round)
        {
            for (int k = 0; k < (int) std::size (lengths); ++k)
            {
                // Depth, pan and phase offset move now and then, so that their ramps and glide count.
                if (k == 2)
                    for (auto* lfo : { rendered.get(), lastOnly.get() })
                    {
                        // Every third round fades to 0 and the others go to between 31 and 68, so
                        // ramps into and out of silence both occur. The change falls just before
                        // the 512-sample block, which is longer than prepared.
                        lfo->GetDepthParameter()->SetValue (round % 3 == 0 ? 0.0 : 30.0 + round, ParameterValueObject::notifyAll);
                        lfo->GetWaveGenerator().SetPan (round % 2 == 0 ? 0.2 : 0.7);
                        lfo->GetWaveGenerator().SetPhaseAngleTarget (0.1 * round);
                    }

                const int n = lengths[k];
                rendered->Run (n);
                const float expected = rendered->GetOutputBuffer().getSample (0, n - 1);
                // Equality is exact, so the shortcut must follow the same float arithmetic as
                // rendering. ASSERT stops at the first mismatch, since later blocks build on the
                // state left by this one.
                ASSERT_EQ (lastOnly->RunLastValue (n), expected) << "wave " << c.wave << " round " << round << " block " << k;
            }
        }

        // Equal outputs could still hide differing state that shows up later, so the phase and the
        // history are compared after the 40 rounds as well.
        EXPECT_EQ (lastOnly->GetWaveGenerator().GetPhase(), rendered->GetWaveGenerator().GetPhase()) << "wave " << c.wave;
        EXPECT_EQ (lastOnly->GetWaveGenerator().GetHistory(), rendered->GetWaveGenerator().GetHistory()) << "wave " << c.wave;
    }
}
