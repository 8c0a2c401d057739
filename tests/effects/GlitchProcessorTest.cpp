// The glitch machine: its parameters and the embedded processors' under their new names, the
// dry signal once the inserts are off, repeated slices measured against the recorded bar, the
// neutral pitch row of older states, the gate on the dry signal and the state.

#include "effects/GlitchProcessor.h"
#include "effects/EffectRegistration.h"
#include "plugins/InternalPluginFactory.h"
#include "tests/effects/EffectTestSupport.h"
#include "tests/effects/fxrender/FxFacts.h"
#include "tests/effects/fxrender/FxRender.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace EffectTest;

namespace
{
constexpr int bar = 88200;   // 120 bpm in 4/4 at 44.1 kHz

std::unique_ptr<GlitchProcessor> NewGlitch (PluginPlayHead& head)
{
    RegisterEffectPlugins();
    auto plugin = CreateInternalPlugin (19, &head, false);
    auto glitch = std::unique_ptr<GlitchProcessor> (dynamic_cast<GlitchProcessor*> (plugin.release()));
    glitch->SetSeed (11);
    return glitch;
}

void Set (InternalPlugin& p, int index, double value)
{
    p.GetManagedParameter (index)->SetValue (value, ParameterValueObject::notifyAll);
}

/** A signal that repeats every bar: a few low tones of their own phases, so that each half
    bar has a shape of its own. */
juce::AudioBuffer<float> Loop (int n)
{
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) (i % bar) / bar;
        double v = 0.0;
        int k = 0;
        for (int harmonic : { 37, 61, 113, 199, 307 })
            v += std::sin (2.0 * pi * harmonic * t + 1.3 * k++) / 5.0;
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, (float) (0.5 * v));
    }
    return b;
}

/** The wet path left as plain as the glitch machine allows: the dry signal down at -80 dB and
    the filter a low-pass at its top. */
void PlainWet (GlitchProcessor& glitch)
{
    Set (glitch, GlitchProcessor::dryIndex, -80.0);
    auto& filter = glitch.GetFilter();
    filter.SetFilterType (1);
    filter.GetManagedParameter (0)->SetNormalisedValue (1.0);
}
} // namespace

TEST (GlitchProcessor, ParametersIncludeTheEmbeddedOnesUnderNewNames)
{
    GlitchProcessor glitch;
    EXPECT_EQ (glitch.getName(), "Duveri6");
    EXPECT_EQ (glitch.GetPluginType(), 19);

    const char* names[] = { "Dry", "Wet", "Length", "Repeats", "Decay", "Pan", "Pitch Up", "Pitch Down", "Ramp",
                            "Filter Freq", "Filter Res", "Filter LFO F", "Filter LFO %", "Reverb Mix", "Reverb Size",
                            "Reverb Damping", "Reverb Width", "Reverb High Cut", "Reverb Low Cut", "Reverb Pre-Delay",
                            "Crusher Mix", "Crusher Noise", "Crusher Bits", "Crusher Rate", "Gate Attack", "Gate Release" };
    ASSERT_EQ (glitch.GetNumManagedParameters(), 26);
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ (glitch.GetManagedParameter (i)->GetDisplayName(), names[i]) << i;

    // Shared objects: the new names hold in the embedded processors too.
    EXPECT_EQ (glitch.GetManagedParameter (14), glitch.GetReverb().GetManagedParameter (0));
    EXPECT_EQ (glitch.GetReverb().GetManagedParameter (0)->GetDisplayName(), "Reverb Size");
    EXPECT_EQ (glitch.GetManagedParameter (21), glitch.GetCrusher().GetManagedParameter (0));

    const auto* length = glitch.GetManagedParameter (GlitchProcessor::lengthIndex);
    EXPECT_EQ (length->GetUnits(), "meas");
    EXPECT_EQ (length->GetQIndex(), 3);
    EXPECT_EQ (length->GetSecondaryUnits(), "1/");
    EXPECT_EQ (length->GetSkew(), 0.4);
    EXPECT_EQ (glitch.GetManagedParameter (GlitchProcessor::repeatsIndex)->GetQIndex(), 4);
    EXPECT_EQ (glitch.GetManagedParameter (11)->GetUnits(), "meas") << "the filter LFO's rate runs in measures";
    EXPECT_EQ (glitch.GetFilter().GetFilterType(), 4);

    for (int s = 0; s < GlitchProcessor::numSequences; ++s)
    {
        auto& sequence = glitch.GetSequence ((GlitchProcessor::Sequence) s);
        ASSERT_EQ (sequence.GetNumSteps(), 16);
        EXPECT_EQ (sequence.GetStep (5), s == GlitchProcessor::pitchSequence ? 0.5f : 0.0f);
    }
}

TEST (GlitchProcessor, EmptyRowsLeaveTheDrySignalOnceTheInsertsSwitchOff)
{
    // Before the first sixteenth the crusher and the reverb are half mixed in; from the block
    // that crosses it, both are off and the dry signal passes at 0 dB.
    PluginPlayHead head;
    auto glitch = NewGlitch (head);
    const auto in = Loop (22050);
    Transport t;
    const auto out = Render (*glitch, in, 512, &head, &t);

    const int from = (int) std::ceil (bar / 16.0 / 512.0) * 512;
    for (int i = from; i < 22050; ++i)
        ASSERT_EQ (out.getSample (0, i), in.getSample (0, i)) << i;
    EXPECT_GT (FxFacts::Rms (out.getReadPointer (0), 1024), 0.0);
}

TEST (GlitchProcessor, ARepeatStepReplaysHalfABarEightTimesEachQuieter)
{
    // Length 1/2, Repeats 8, Decay 0.2 dB: the step at the bar's middle starts a slice of the
    // recorded bar's second half; it plays eight times, each 0.2 dB below the last, at -3 dB
    // for the centred pan. The step is cleared once it has fired, or the next bar's would
    // start the slice again.
    PluginPlayHead head;
    auto glitch = NewGlitch (head);
    PlainWet (*glitch);
    glitch->GetSequence (GlitchProcessor::repeatSequence).SetStep (8, 1.0f);

    const int half = bar / 2;
    const int start = (int) std::ceil (half / 512.0) * 512;   // the block that crosses the step
    const int n = start + 9 * half;
    const auto in = Loop (n);
    Transport t;
    auto& repeat = glitch->GetSequence (GlitchProcessor::repeatSequence);
    const auto out = Render (*glitch, in, 512, &head, &t, [&] (int block)
    {
        if (block == start / 512 + 1)
            repeat.SetStep (8, 0.0f);
    });

    const int margin = 500;
    double previousDb = 0.0;
    for (int k = 0; k < 8; ++k)
    {
        const auto m = FxFacts::ReplayMatch (in.getReadPointer (0, half + 1 + margin), out.getReadPointer (0, start + k * half + margin),
                                             half - 2 * margin);
        const double db = Db (m.gain);
        EXPECT_GT (m.correlation, 0.999) << k;
        if (k == 0)
            EXPECT_NEAR (db, -3.0, 0.05);
        else
            EXPECT_NEAR (db - previousDb, -0.2, 0.01) << k;
        previousDb = db;
    }

    // Then the slice is over: only the dry signal at -80 dB remains.
    const int after = start + 8 * half + 1024;
    EXPECT_LT (FxFacts::Peak (out.getReadPointer (0, after), n - after), 1.0e-3);
}

TEST (GlitchProcessor, AStateWithoutAPitchRowPlaysAtSpeedOne)
{
    GlitchProcessor source;
    source.GetSequence (GlitchProcessor::repeatSequence).SetStep (8, 1.0f);
    auto xml = source.CreateStateXml();
    ASSERT_NE (xml->getChildByName ("pitchSeq"), nullptr);
    xml->removeChildElement (xml->getChildByName ("pitchSeq"), true);

    PluginPlayHead head;
    auto glitch = NewGlitch (head);
    glitch->GetSequence (GlitchProcessor::pitchSequence).SetStep (3, 1.0f);
    glitch->LoadStateXml (*xml);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ (glitch->GetSequence (GlitchProcessor::pitchSequence).GetStep (i), 0.5f) << i;
    PlainWet (*glitch);

    // The replay has the recorded slice's shape at its own speed.
    const int half = bar / 2;
    const int start = (int) std::ceil (half / 512.0) * 512;
    const auto in = Loop (start + 2 * half);
    Transport t;
    const auto out = Render (*glitch, in, 512, &head, &t);
    const auto m = FxFacts::ReplayMatch (in.getReadPointer (0, half + 501), out.getReadPointer (0, start + half + 500), half - 1000);
    EXPECT_GT (m.correlation, 0.999);
}

TEST (GlitchProcessor, TheGateSilencesTheDrySignalAfterItsRelease)
{
    PluginPlayHead head;
    auto glitch = NewGlitch (head);
    glitch->SetGateDry (true);
    // Open on the first beat's steps only.
    for (int s = 0; s < 4; ++s)
        glitch->GetSequence (GlitchProcessor::gateSequence).SetStep (s, 1.0f);

    const auto in = Loop (bar);
    Transport t;
    const auto out = Render (*glitch, in, 512, &head, &t);

    // Beats 2 to 4 close the gate: 100 ms of release after beat 1, then nothing.
    const int closed = bar / 4 + 4410 + 1024;
    EXPECT_LT (FxFacts::Peak (out.getReadPointer (0, closed), bar / 4), 1.0e-3);
    EXPECT_GT (FxFacts::Peak (out.getReadPointer (0, 6000), 10000), 0.3) << "open during the first beat";
}

TEST (GlitchProcessor, StackedPitchStepsAndLongInsertsStayInsideTheirMemories)
{
    // At 192 kHz with the reverb's longest pre-delay and every step raising the pitch an
    // octave (the speed compounds while a slice plays), reading stays inside the bar and the
    // inserts inside theirs (the sanitizer run watches the indices).
    PluginPlayHead head;
    auto glitch = NewGlitch (head);
    Set (*glitch, GlitchProcessor::pitchUpIndex, 12.0);
    Set (*glitch, GlitchProcessor::rampIndex, 100.0);
    Set (*glitch, GlitchProcessor::repeatsIndex, 16.0);
    Set (*glitch, GlitchProcessor::reverbFirstIndex + ReverbProcessor::preDelayIndex, 500.0);
    for (int i = 0; i < 16; ++i)
    {
        glitch->GetSequence (GlitchProcessor::pitchSequence).SetStep (i, 1.0f);
        glitch->GetSequence (GlitchProcessor::reverbSequence).SetStep (i, 1.0f);
        glitch->GetSequence (GlitchProcessor::crushSequence).SetStep (i, 1.0f);
        glitch->GetSequence (GlitchProcessor::reverseSequence).SetStep (i, i % 3 == 0 ? 1.0f : 0.0f);
    }
    glitch->GetSequence (GlitchProcessor::repeatSequence).SetStep (0, 1.0f);
    glitch->prepareToPlay (192000.0, 1024);

    Transport t;
    t.sampleRate = 192000.0;
    t.bpm = 300.0;
    const auto out = Render (*glitch, Loop (192000 * 2), 1024, &head, &t);
    EXPECT_EQ (FxFacts::NonFinite (out), 0);
    EXPECT_GT (FxFacts::Rms (out.getReadPointer (0), out.getNumSamples()), 0.01);
}

TEST (GlitchProcessor, StateKeepsTheEmbeddedProcessorsRowsAndGates)
{
    GlitchProcessor a;
    a.GetSequence (GlitchProcessor::repeatSequence).SetStep (4, 1.0f);
    a.GetSequence (GlitchProcessor::reverseSequence).SetStep (4, 0.25f);
    a.GetSequence (GlitchProcessor::pitchSequence).SetStep (9, 0.75f);
    a.SetGateWet (true);
    a.GetFilter().SetFilterType (2);
    Set (a, 15, 0.9);      // Reverb Damping
    Set (a, 22, 8.0);      // Crusher Bits
    Set (a, GlitchProcessor::lengthIndex, 0.25);

    const auto xml = a.CreateStateXml();
    for (const char* child : { "Filter", "Reverb", "BitCrusher", "repeatSeq", "reverbSeq", "crushSeq", "reverseSeq", "pitchSeq", "gateSeq" })
        EXPECT_NE (xml->getChildByName (child), nullptr) << child;
    EXPECT_EQ (xml->getChildByName ("reverseSeq")->getDoubleAttribute ("prob4"), 0.25);
    EXPECT_TRUE (xml->getBoolAttribute ("gateWet"));
    EXPECT_FALSE (xml->getBoolAttribute ("gateDry", true));

    GlitchProcessor b;
    b.LoadStateXml (*xml);
    EXPECT_EQ (StateText (b), StateText (a));
    EXPECT_EQ (b.GetFilter().GetFilterType(), 2);
    EXPECT_EQ (b.GetReverb().GetManagedParameter (1)->GetValueAsDouble(), 0.9);
    EXPECT_EQ (b.GetManagedParameter (GlitchProcessor::lengthIndex)->GetUnits(), "meas");
    EXPECT_EQ (b.GetManagedParameter (GlitchProcessor::lengthIndex)->GetValueAsDouble(), 0.25);

    // With the same seeds the same output.
    PluginPlayHead head;
    for (auto* g : { &a, &b })
    {
        g->setPlayHead (&head);
        g->prepareToPlay (44100.0, 512);
        g->SetSeed (3);
        g->GetCrusher().SetRandomSeed (3);
    }
    const auto in = Loop (bar);
    Transport ta, tb;
    const auto oa = Render (a, in, 512, &head, &ta);
    const auto ob = Render (b, in, 512, &head, &tb);
    for (int i = 0; i < bar; ++i)
        ASSERT_EQ (oa.getSample (0, i), ob.getSample (0, i)) << i;
}
