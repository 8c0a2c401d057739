/*
 * Renders a block by running the voices into one filter, then the effect chain, then master gain
 * and pan, with the filter envelope and voice LFO read once per block. Parameters are found by
 * index, so the order in which BuildParameters adds them must match the enum. ParameterChanged
 * copies values into every voice of the pool, and ApplyVoiceParameters repeats those copies
 * whenever a pool is new. A mono or poly change is only recorded at first, and RebuildVoices swaps
 * the pool later. Code that walks or replaces voices outside a block takes processLock.
 */
#include "instruments/ElectroSynth.h"

#include "instruments/InstrumentParameters.h"
#include "instruments/InstrumentStateNames.h"
#include "instruments/SubSynthVoice.h"
#include "effects/ParameterAutomator.h"

#include <cmath>

namespace
{

} // namespace

ElectroSynth::ElectroSynth()
{
    filterEnvelope.attack->SetValue (50.0, ParameterValueObject::notifyAll);
    filterEnvelope.attack->SetName ("attack");
    filterEnvelope.decay->SetValue (1.0, ParameterValueObject::notifyAll);
    filterEnvelope.sustain->SetValue (1.0, ParameterValueObject::notifyAll);
    filterEnvelope.release->SetValue (300.0, ParameterValueObject::notifyAll);
    filterEnvelope.sustainEnabled = false;

    filter.GetManagedParameter (1)->SetNormalisedValueWithNotification (0.5, ParameterValueObject::notifyAll);
    // Created here, not in the block: the resonance's automator carries the voice LFO.
    filter.GetManagedParameter (1)->GetOrCreateAutomator();

    // The parameters must exist before P() can hand them to the synthesiser or to the listener
    // loop. Values set while building therefore do not come back through ParameterChanged, and
    // there are no voices yet that would need them.
    BuildParameters();
    synthesiser.SetWheelParameters (P (pitchBend), P (modWheel));
    for (int i = 0; i < GetNumManagedParameters(); ++i)
        P (i)->AddSynchronousListener (this);
}

ElectroSynth::~ElectroSynth()
{
    // Listening stops before the voices go, so that a late parameter change does not walk a pool
    // that is being deleted.
    StopListeningToParameters();
    synthesiser.clearVoices();
    synthesiser.clearSounds();
}

void ElectroSynth::BuildParameters()
{
    auto own = [this] (const juce::String& name, const juce::String& units, double lo, double hi, double skew, double value,
                       bool whole = false) {
        AddManagedParameter (MakeInstrumentParameter (name, units, lo, hi, skew, value, whole), false);
    };
    // Borrowed parameters stay the effect's own objects and are only listed here under a further
    // index. A change acts on the effect directly, without a copy in ParameterChanged.
    auto borrow = [this] (InternalPlugin& effect, int count, const juce::String& prefix) {
        for (int i = 0; i < count; ++i)
        {
            auto* p = effect.GetManagedParameter (i);
            p->SetLabel (prefix + p->GetDisplayName());
            AddManagedParameter (p, false);
        }
    };

    // The order of the calls from here on fixes each index: four envelope values take 0 to 3, the
    // filter 4 to 7, its envelope 8 to 10 and the LFO 11 and 12. The effect chain must then
    // publish 29 parameters, 13 to 41, for the first oscillator volume to land on 42. Inserting
    // one in the middle shifts all later indices away from the enum.
    own ("Attack", "ms", 0.1, 5000.0, 0.3, 1.0);
    own ("Decay", "ms", 0.1, 5000.0, 0.3, 1.0);
    own ("Sustain", "%", 0.1, 1.0, 1.0, 0.5);
    own ("Release", "ms", 1.0, 5000.0, 0.3, 100.0);

    borrow (filter, 4, "Filter ");

    filterEnvelope.attack->SetLabel ("Filter Env Attack");
    filterEnvelope.release->SetLabel ("Filter Env Release");
    AddManagedParameter (filterEnvelope.attack.get(), false);
    AddManagedParameter (filterEnvelope.release.get(), false);
    own ("Filter Env Str", {}, 0.0, 1.0, 1.0, 0.5);

    voiceLFO.GetSpeedParameter()->SetLabel ("LFO1 Rate");
    voiceLFO.GetDepthParameter()->SetLabel ("LFO1 Depth");
    AddManagedParameter (voiceLFO.GetSpeedParameter(), false);
    AddManagedParameter (voiceLFO.GetDepthParameter(), false);

    for (auto* p : effects.PublishParameters (InstrumentEffectChain::Naming::label))
        AddManagedParameter (p, false);
    effects.delay.GetManagedParameter (0)->SetNormalisedValueWithNotification (0.0, ParameterValueObject::notifyAll);

    for (auto* v : { "V1", "V2", "V3" })
        own (juce::String (v) + " Volume", "dB", -80.0, 0.0, 3.0, -3.0);
    for (auto* v : { "V1", "V2", "V3" })
        own (juce::String (v) + " Pan", "%", -100.0, 100.0, 1.0, 0.0);
    // Three pitch values per oscillator lie side by side, which the getters and ParameterChanged
    // rely on: V2 Semis is 48 + 3 * 1 + 1 = 52.
    for (auto* v : { "V1", "V2", "V3" })
    {
        own (juce::String (v) + " Octave", {}, -2.0, 2.0, 1.0, 0.0, true);
        own (juce::String (v) + " Semis", {}, -12.0, 12.0, 1.0, 0.0, true);
        own (juce::String (v) + " Cents", {}, -100.0, 100.0, 1.0, 0.0, true);
    }

    own ("Pitch Env Amount", "cents", -12000.0, 12000.0, 1.0, 0.0);
    own ("Pitch Env Decay", "ms", 5.0, 5000.0, 1.0, 100.0);
    own ("Pitch Bend", {}, -1.0, 1.0, 1.0, 0.0);
    own ("Mod Wheel", {}, 0.0, 1.0, 1.0, 0.0);
    own ("Bend", {}, 1.0, 12.0, 1.0, 1.0, true);
    own ("Porta", {}, 1.0, 1000.0, 0.1, 1000.0);
    own ("Volume", {}, -80.0, 0.0, 3.0, 0.0);
    own ("Pan", {}, -100.0, 100.0, 1.0, 0.0);
    own ("MonoPoly", {}, 0.0, 1.0, 1.0, 1.0);
    own ("Antialias", {}, 0.0, 1.0, 1.0, 0.0);

    jassert (GetNumManagedParameters() == numParameters);
}

void ElectroSynth::setPlayHead (juce::AudioPlayHead* head)
{
    InternalPlugin::setPlayHead (head);
    effects.SetPlayHead (head);
    filter.setPlayHead (head);
    voiceLFO.setPlayHead (head);
}

// Visits the pool as it is at this moment and does nothing when it is empty, so a value set before
// the first pool exists reaches the voices only through ApplyVoiceParameters.
template <typename Fn>
void ElectroSynth::ForEachVoice (Fn&& fn)
{
    for (int i = synthesiser.getNumVoices(); --i >= 0;)
        if (auto* v = synthesiser.GetOscillatorVoice (i))
            fn (*v);
}

void ElectroSynth::PrepareInternal (double sampleRate, int blockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, blockSize);
    synthesiser.setCurrentPlaybackSampleRate (sampleRate);
    filter.PrepareInternal (sampleRate, blockSize);
    effects.Prepare (sampleRate, blockSize);
    // The envelope gets the rate cut to whole hertz: 44100.5 becomes 44100.
    filterEnvelope.sampleRate = (double) (juce::int64) sampleRate;
    voiceLFO.PrepareInternal (sampleRate, blockSize);
    filterEnvelopeBuffer.reserve ((size_t) blockSize);
    silenceDetector.SetSampleRate (sampleRate);
    // Kept for RebuildVoices, which hands it to voices created later, so it must be set before the
    // first pool is built below. Voices that already exist are resized by the next statement.
    preparedBlockSize = blockSize;
    ForEachVoice ([blockSize] (OscillatorVoice& v) { v.PrepareBuffers (blockSize); });
    // The first pool is built here, off the audio thread, as "MonoPoly" asks; rates computed
    // at another rate follow the new one.
    if (synthesiser.getNumVoices() > 0)
        ApplyVoiceParameters();
    else
        RebuildVoices (polyRequested.load());
}

bool ElectroSynth::IsPoly() const
{
    // The mode is read from the pool's size, so an empty pool counts as mono. Callers that need a
    // pool must test for zero voices as well.
    return synthesiser.getNumVoices() > 1;
}

void ElectroSynth::RebuildVoices (bool poly)
{
    // The lock keeps the pool from being swapped while another thread walks it. It is re-entrant,
    // so PostLoadState can call this while holding it.
    const juce::ScopedLock sl (processLock);
    if (poly == IsPoly() && synthesiser.getNumVoices() > 0)
        return;

    // Without a sample rate no pool is made. The wanted mode stays in polyRequested, and
    // PrepareInternal or a later block builds the pool.
    const double rate = getSampleRate();
    if (rate <= 0.0)
        return;

    synthesiser.ReplaceVoices (poly ? polyVoices : 1, rate, preparedBlockSize, &filterEnvelope,
                               [] { return new SubSynthVoice(); });
    // New voices know nothing of the current parameter values until these are sent to them.
    ApplyVoiceParameters();
}

// Calls ParameterChanged directly, since the values themselves have not changed and no listener
// would fire.
void ElectroSynth::ApplyVoiceParameters()
{
    // "Antialias" is left out: a new voice keeps its step correction until that parameter
    // changes, as stored songs expect.
    for (int i : { (int) attack, (int) decay, (int) sustain, (int) release })
        ParameterChanged (P (i));
    for (int i = 0; i < 3; ++i)
    {
        ParameterChanged (P (oscillatorVolume + i));
        ParameterChanged (P (oscillatorPan + i));
        // One call covers octave, semitones and cents; going through the three parameters would
        // compute the same ratio three times.
        UpdateOscillatorPitch (i);
    }
    for (int i : { (int) pitchEnvAmount, (int) pitchEnvDecay, (int) pitchBend, (int) bend, (int) porta })
        ParameterChanged (P (i));
}

void ElectroSynth::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    // The swap comes before any rendering, so the whole block plays on one pool. The second test
    // is needed because an empty pool passes for mono.
    if (polyRequested.load() != IsPoly() || synthesiser.getNumVoices() == 0)
        RebuildVoices (polyRequested.load());

    UpdatePlayHeadInfo (n);

    filterEnvelope.RenderEnvelope (filterEnvelopeBuffer, n);
    // The envelope moves the filter once per block, by its last sample: a strength of 0.5 and a
    // last value of 0.8 give a modulation of 0.4. An empty block has no last sample and gives 0.
    const float e = n > 0 ? filterEnvelopeBuffer[(size_t) n - 1] : 0.0f;
    filter.SetModulation ((float) Normalised (filterEnvStrength) * e);

    auto* resonance = filter.GetManagedParameter (1);
    auto* automator = resonance->GetAutomator();
    const int target = voiceLFOTarget.load();
    // Only the block's last LFO value is used.
    const float l = voiceLFO.RunLastValue (n);

    // Targets 0 to 2 name an oscillator to detune; 3 and above send the LFO to the resonance.
    if (target >= 3)
    {
        if (automator != nullptr)
        {
            // The automator's own speed and depth are held at zero so that the voice LFO alone
            // supplies the movement. An LFO value of 0.4 sets the normalised resonance 0.1 above
            // the automator's value.
            automator->GetSpeedParameter()->SetValue (0.0, ParameterValueObject::notifyAll);
            automator->GetDepthParameter()->SetValue (0.0, ParameterValueObject::notifyAll);
            automator->SetEnabled (true);
            resonance->SetNormalisedValueWithNotification (resonance->GetAutomatorValue() + 0.25 * l, ParameterValueObject::notifyAll);
        }
    }
    else
    {
        // The range scales the LFO: a range of 12 and an LFO value of 0.5 give an offset of 6, the
        // same for every voice during the whole block.
        const float h = pitchModMax.load() * l;
        ForEachVoice ([target, h] (OscillatorVoice& v) {
            v.lfoTargetOscillator = target;
            v.lfoPitchOffset = h;
        });
        if (automator != nullptr)
            automator->SetEnabled (false);
    }

    synthesiser.renderNextBlock (buffer, midi, 0, n);
    filter.ProcessBlockInternal (buffer, midi);

    // The detector is asked about the filtered signal, then fed the output of the effects. While
    // it reports no signal the chain is skipped, but master gain and pan below still run.
    if (silenceDetector.HasSignal (buffer))
    {
        effects.Process (buffer, midi, n);
        silenceDetector.Process (buffer);
    }

    master.Apply (buffer, n, P (volume)->GetValueAsDouble(), Normalised (pan));
    ClearIfNotANumber (buffer, n);
}

void ElectroSynth::ParameterChanged (ParameterValueObject* parameter)
{
    // The index alone does not prove that the parameter is listed here, so the pointer at that
    // index must match too. Null becomes -1 and is dropped.
    const int index = parameter != nullptr ? parameter->GetIndex() : -1;
    if (index < 0 || index >= GetNumManagedParameters() || P (index) != parameter)
        return;

    const double value = parameter->GetValueAsDouble();

    if (index <= release)
    {
        ForEachVoice ([index, value] (OscillatorVoice& v) {
            ADSR_Generator& e = v.volEnv;
            // The array follows the enum's order, attack to release, so the index picks the target
            // directly.
            ParameterValueObject* targets[] { e.attack.get(), e.decay.get(), e.sustain.get(), e.release.get() };
            targets[index]->SetValue (value, ParameterValueObject::notifyAll);
            // The decay falls from 1 to the sustain level in its time, whichever was set last.
            if (index == sustain)
                e.SetDecayTime (e.decay->GetValueAsDouble());
        });
        return;
    }

    if (index >= oscillatorVolume && index < oscillatorVolume + 3)
    {
        const double g = InstrumentDecibelsToGain (value);
        ForEachVoice ([index, g] (OscillatorVoice& v) { v.GetOscillator (index - oscillatorVolume).SetVolume (g); });
        return;
    }

    if (index >= oscillatorPan && index < oscillatorPan + 3)
    {
        // The oscillator's own law puts its pan 1 on channel 0: -100 means channel 0 here too.
        const double p = 1.0 - parameter->GetNormalisedValue();
        // A pan of 50 normalises to 0.75 and is passed on as 0.25.
        ForEachVoice ([index, p] (OscillatorVoice& v) { v.GetOscillator (index - oscillatorPan).SetPan (p); });
        return;
    }

    if (index >= oscillatorPitch && index < oscillatorPitch + 9)
    {
        // Any of an oscillator's three values leads to the same update: index 52 gives (52 - 48) /
        // 3 = 1, the second oscillator.
        UpdateOscillatorPitch ((index - oscillatorPitch) / 3);
        return;
    }

    switch (index)
    {
        case pitchEnvAmount:
            ForEachVoice ([value] (OscillatorVoice& v) { v.pitchEnvAmount->SetValue (value, ParameterValueObject::notifyAll); });
            break;
        case pitchEnvDecay:
            ForEachVoice ([value] (OscillatorVoice& v) { v.pitchEnv.decay->SetValue (value, ParameterValueObject::notifyAll); });
            break;
        case pitchBend:
            synthesiser.SetChannelOnePitchWheel (InstrumentSynthesiser::WheelPositionFor (parameter->GetNormalisedValue()));
            break;
        case modWheel:
        {
            // The resonance's automator carries the voice LFO: the wheel leaves it alone.
            if (auto* automated = FindFirstAutomated (*this, { filterRes }))
                SetAutomatorDepth (*automated, parameter->GetNormalisedValue());
            break;
        }
        case bend:
            ForEachVoice ([value] (OscillatorVoice& v) { v.pitchBendAmount = (float) value; });
            break;
        case porta:
            ForEachVoice ([value] (OscillatorVoice& v) { v.portSpeed = (float) value; });
            break;
        case monoPoly:
            // Only the wish is stored here; the pool itself is replaced at the start of the next
            // block or while preparing.
            polyRequested = value != 0.0;
            break;
        case antialias:
        {
            const bool on = value != 0.0;
            // The tables come first, so that no oscillator is switched to mode 0 before they are
            // built.
            if (on)
                WaveGenerator::BuildMinBlepTables();
            ForEachVoice ([on] (OscillatorVoice& v) {
                for (int i = 0; i < 3; ++i)
                    v.GetOscillator (i).SetAAMode (on ? 0 : 2);
            });
            break;
        }
        // The remaining indices need no copy: filter envelope strength, volume and pan are read in
        // each block, and borrowed parameters act in their owners.
        default:
            break;
    }
}

int ElectroSynth::GetOscillatorOctave (int o) const
{
    // An oscillator number other than 1 or 2 reads the first oscillator, so the index stays in
    // range; the two getters below do the same.
    return (int) P (oscillatorPitch + 3 * (o == 1 ? 1 : o == 2 ? 2 : 0))->GetValueAsDouble();
}

int ElectroSynth::GetOscillatorSemis (int o) const
{
    return (int) P (oscillatorPitch + 1 + 3 * (o == 1 ? 1 : o == 2 ? 2 : 0))->GetValueAsDouble();
}

int ElectroSynth::GetOscillatorCents (int o) const
{
    return (int) P (oscillatorPitch + 2 + 3 * (o == 1 ? 1 : o == 2 ? 2 : 0))->GetValueAsDouble();
}

void ElectroSynth::UpdateOscillatorPitch (int o)
{
    if (o < 0 || o > 2)
        return;
    const juce::ScopedLock sl (processLock);
    // All three values are read afresh, so the order of changes does not matter. Octave 1,
    // semitones -5 and cents 50 give 12 - 5 + 0.5 = 7.5 semitones, a ratio of about 1.54.
    const double f = 12.0 * GetOscillatorOctave (o) + GetOscillatorSemis (o) + GetOscillatorCents (o) / 100.0;
    const double ratio = std::pow (2.0, f / 12.0);
    ForEachVoice ([o, ratio] (OscillatorVoice& v) { v.GetOscillator (o).SetPitchCenterOffset (ratio); });
}

void ElectroSynth::SetOscillatorWaveType (int o, int type)
{
    if (o < 0 || o > 2)
        return;
    const juce::ScopedLock sl (processLock);
    ForEachVoice ([o, type] (OscillatorVoice& v) {
        v.GetOscillator (o).SetWaveType (type);
        v.GetOscillator (o).SetCornerMode (type == WaveGenerator::triangle);
    });
}

int ElectroSynth::GetOscillatorWaveType (int o) const
{
    if (o < 0 || o > 2)
        return -1;
    const juce::ScopedLock sl (processLock);
    // The setter gives every voice the same type, so the first voice answers for all. With no pool
    // the result is -1, as for an oscillator out of range.
    auto* v = synthesiser.GetOscillatorVoice (0);
    return v != nullptr ? v->GetOscillator (o).GetWaveType() : -1;
}

void ElectroSynth::SetVoiceLFOTarget (int target, float range)
{
    const juce::ScopedLock sl (processLock);
    const int old = voiceLFOTarget.load();
    // The offset of the old target is cleared first, or that oscillator could stay detuned by the
    // last LFO value. The new target reaches the voices at the next block.
    if (target != old)
        ForEachVoice ([old] (OscillatorVoice& v) {
            v.lfoTargetOscillator = old;
            v.lfoPitchOffset = 0.0f;
        });
    pitchModMax = range;
    voiceLFOTarget = target;
}

void ElectroSynth::SaveExtraState (juce::ValueTree& tree)
{
    // The reverse of the wheel's case in ParameterChanged: the depth may have been changed on the
    // automator itself, so the wheel takes it over before saving. The resonance is skipped here
    // too, as its automator's depth is not the wheel's.
    if (auto* automated = FindFirstAutomated (*this, { filterRes }))
        P (modWheel)->SetNormalisedValueWithNotification (automated->GetAutomator()->GetDepthParameter()->GetNormalisedValue(),
                                                          ParameterValueObject::notifyAll);

    effects.SaveStates (tree);
    filter.AddStateToValueTree (tree);

    auto lfoTree = tree.getOrCreateChildWithName (InstrumentStateNames::voiceLFO, nullptr);
    voiceLFO.AddStateToValueTree (lfoTree);
    lfoTree.setProperty (InstrumentStateNames::voiceLFOTarget, voiceLFOTarget.load(), nullptr);
    lfoTree.setProperty (InstrumentStateNames::pitchModMax, (double) pitchModMax.load(), nullptr);

    auto envelopeTree = tree.getOrCreateChildWithName (InstrumentStateNames::filterEnvelope, nullptr);
    filterEnvelope.SaveParameters (envelopeTree);

    // The wanted mode: a pool not yet built follows it at the next block.
    tree.setProperty (InstrumentStateNames::poly, polyRequested.load(), nullptr);

    const juce::ScopedLock sl (processLock);
    // One voice stands for the pool, since settings are written to all voices alike; loading gives
    // this state to each of them.
    if (auto* v = synthesiser.GetOscillatorVoice (0))
        v->SaveState (tree);
}

void ElectroSynth::PostLoadState (juce::ValueTree& tree)
{
    effects.LoadStates (tree);
    filter.LoadStateFromValueTree (tree);

    auto lfoTree = tree.getOrCreateChildWithName (InstrumentStateNames::voiceLFO, nullptr);
    voiceLFO.LoadStateFromValueTree (lfoTree);
    // A state without these properties gets target 0 and range 0, which means no detuning, and not
    // the range a new instrument starts with.
    voiceLFOTarget = (int) lfoTree.getProperty (InstrumentStateNames::voiceLFOTarget, 0);
    pitchModMax = (float) (double) lfoTree.getProperty (InstrumentStateNames::pitchModMax, 0.0);

    filterEnvelope.LoadParameters (tree.getOrCreateChildWithName (InstrumentStateNames::filterEnvelope, nullptr));

    // Held to the end, so that no block renders between the rebuild and the restoring of the
    // voices.
    const juce::ScopedLock sl (processLock);
    const bool poly = (bool) tree.getProperty (InstrumentStateNames::poly, true);
    polyRequested = poly;
    // The pool must have its final size before the voice state is loaded, because voices created
    // afterwards would miss it.
    RebuildVoices (poly);

    // A state written before any voice existed carries no voice settings.
    if (tree.getChildWithName (InstrumentStateNames::volEnv).isValid())
        ForEachVoice ([&tree] (OscillatorVoice& v) { v.LoadState (tree); });

    // Parameters come last, so where the voice state holds the same setting, the parameter's value
    // wins.
    ApplyVoiceParameters();
}
