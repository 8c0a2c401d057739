/*
 * Runs a three-oscillator instrument: three synths play the same MIDI into buffers of their own, A
 * and B pass a filter each, the sound goes through drive, flanger, delay and reverb, and the mix
 * ends in the main filter, gater and master. One flat parameter list, built in a fixed order, is
 * addressed by index. ParameterChanged carries changes into the voices and the three copies of
 * each effect, while pitch offsets, mix levels and pans are read per block. Voice pools are
 * swapped by RebuildVoices, after which the parameters must be pushed into the new voices again.
 */
#include "instruments/VoridovEvavo.h"

#include "instruments/InstrumentParameters.h"
#include "instruments/InstrumentStateNames.h"
#include "instruments/PulseSynthVoice.h"
#include "effects/ParameterAutomator.h"

#include <cmath>

namespace
{
const char* const oscillatorNames[] { "A", "B", "SUB" };

namespace Names = InstrumentStateNames;

// The mask keeps the suffix at 0 or 1. Saving and loading both build the child's name here, so
// they cannot drift apart.
juce::Identifier WaveFilterChild (int i)
{
    return juce::String (Names::waveFilter) + juce::String (i & 1);
}

juce::Identifier SynthChild (int i)
{
    return juce::String (Names::synth) + juce::String (i);
}

// Places of an oscillator's ten parameters counted from its first one: the list index is
// oscillatorA + o * oCount + offset. With oCount at 10, B's Pan is oscillatorA + 11.
// BuildParameters must add them in this very order.
enum OscillatorOffset
{
    oVolume = 0, oPan, oPwm, oOctave, oSemis, oCents, oAttack, oDecay, oSustain, oRelease, oCount
};


// Cuts toward zero, so 1.9 gives 1 and -1.9 gives -1.
int TruncatedToInt (double x) noexcept
{
    return (int) x;
}
} // namespace

// The order of the steps counts: the parameter list has to be complete before listeners are
// attached, the wheel parameters handed out or the sends applied, because all of these look
// parameters up by index.
VoridovEvavo::VoridovEvavo()
{
    filterEnvelope.sustainEnabled = false;
    filterEnvelope.attack->SetValue (50.0, ParameterValueObject::notifyAll);
    filterEnvelope.decay->SetValue (1.0, ParameterValueObject::notifyAll);
    filterEnvelope.sustain->SetValue (1.0, ParameterValueObject::notifyAll);
    filterEnvelope.release->SetValue (300.0, ParameterValueObject::notifyAll);

    gater.SetNumOfSteps (8);
    gater.GetManagedParameter (GaterProcessor::stereoIndex)->SetNormalisedValueWithNotification (1.0, ParameterValueObject::notifyAll);
    // Sets every fourth step over the full length, not just the eight in use, so a pattern made
    // longer later goes on with the same rhythm. Of the first eight, steps 0 and 4 are on.
    for (auto* row : { &gater.GetLeftPattern(), &gater.GetRightPattern() })
        for (int i = 0; i < ChanceSequence::maxSteps; i += 4)
            row->SetStep (i, 1.0f);

    BuildParameters();

    // Attached only now, since ParameterChanged reads neighbouring parameters by index and they do
    // not exist while the list is being built.
    for (int i = 0; i < GetNumManagedParameters(); ++i)
        P (i)->AddSynchronousListener (this);

    SetWheelParameters();
    for (int i = 0; i < numOscillators; ++i)
    {
        reverbs[(size_t) i].DisableAnalyser();
        delays[(size_t) i].DisableAnalyser();
    }

    // Oscillator 2 is SUB. Its octave of -2 becomes a transpose of -24 semitones in
    // ProcessBlockInternal.
    P (oscillatorA + 2 * oCount + oOctave)->SetValue (-2.0, ParameterValueObject::notifyAll);

    // The sends decide how much of each effect is heard from the first block on.
    ApplyEffectSends();
}

VoridovEvavo::~VoridovEvavo()
{
    // Comes first, so that no parameter change walks the voices while they are being removed.
    StopListeningToParameters();
    // The voices were handed a pointer to filterEnvelope, so they go here, while all members still
    // exist.
    for (auto& s : synths)
    {
        s.clearVoices();
        s.clearSounds();
    }
}

// Fills the list in the order the index constants expect. Some entries are the embedded
// processors' own parameters, others are made for this instrument. A parameter added, removed or
// moved here shifts the ones after it, so the constants and the OscillatorOffset enum must change
// with it.
void VoridovEvavo::BuildParameters()
{
    // Lists the very object the embedded processor uses, so a change acts there without a case in
    // ParameterChanged. An empty label leaves the present one alone.
    auto borrow = [this] (ParameterValueObject* p, const juce::String& label) {
        if (label.isNotEmpty())
            p->SetLabel (label);
        AddManagedParameter (p, false);
    };
    // Makes a parameter that belongs to no embedded processor: its value has effect only where
    // ParameterChanged passes it on or the block code reads it.
    auto own = [this] (const juce::String& name, const juce::String& label, const juce::String& units, double lo, double hi,
                       double skew, double value, bool whole = false) {
        auto p = MakeInstrumentParameter (name, units, lo, hi, skew, value, whole);
        if (label.isNotEmpty())
            p->SetLabel (label);
        AddManagedParameter (p, false);
    };

    for (int i = 0; i < 4; ++i)
        borrow (mainFilter.GetManagedParameter (i), "Filter " + mainFilter.GetManagedParameter (i)->GetName());

    filterEnvelope.attack->SetName ("Filter Env Attack");
    filterEnvelope.release->SetName ("Filter Env Release");
    borrow (filterEnvelope.attack.get(), {});
    borrow (filterEnvelope.release.get(), {});
    own ("Filter Env Str", {}, {}, 0.0, 1.0, 1.0, 0.5);

    lfo.GetSpeedParameter()->SetName ("LFO1 Rate");
    lfo.GetDepthParameter()->SetName ("LFO1 Depth");
    borrow (lfo.GetSpeedParameter(), {});
    borrow (lfo.GetDepthParameter(), {});

    // Adds three entries in the order A, B, SUB, which is why a send is found as the effect's
    // first send index plus the oscillator number.
    auto sends = [&] (const char* kind) {
        for (auto* name : oscillatorNames)
            own (name, juce::String (kind) + " " + name, "%", 0.0, 100.0, 1.0, 0.0);
    };
    // Each effect exists three times but is shown as one set of controls. A mirror is modelled on
    // the first copy's parameter, and ParameterChanged writes its value into all three copies.
    auto mirrors = [&] (InternalPlugin& first, int count, const char* kind) {
        for (int k = 0; k < count; ++k)
        {
            const auto& source = *first.GetManagedParameter (k);
            AddManagedParameter (MakeMirrorParameter (source, juce::String (kind) + " " + source.GetName()), false);
        }
    };

    // This order only fixes the indices. The sound passes the effects in the order set in
    // RunEffectSends, with the flanger before the delay.
    sends ("Drive");
    mirrors (drives[0], 4, "Drive");
    sends ("Delay");
    mirrors (delays[0], 12, "Delay");
    sends ("Flanger");
    mirrors (flangers[0], 3, "Flanger");
    sends ("Reverb");
    mirrors (reverbs[0], 6, "Reverb");
    P (reverbMirror + 3)->SetValue (P (reverbMirror + 3)->GetMaximumAsDouble(), ParameterValueObject::notifyNobody);

    for (int i = 0; i < 3; ++i)
        borrow (gater.GetManagedParameter (i), "Gater " + gater.GetManagedParameter (i)->GetName());

    // Follows the OscillatorOffset enum line by line. Attack, Decay and Release have the same name
    // for all three oscillators, and only the label tells them apart.
    for (auto* o : oscillatorNames)
    {
        const juce::String n (o);
        own (n + " Volume", {}, "dB", -80.0, 0.0, 3.0, -3.0);
        own (n + " Pan", {}, "%", -100.0, 100.0, 1.0, 0.0);
        own (n + " PWM", {}, "%", -100.0, 100.0, 1.0, 0.0);
        own (n + " Octave", {}, {}, -2.0, 2.0, 1.0, 0.0, true);
        own (n + " Semis", {}, {}, -12.0, 12.0, 1.0, 0.0, true);
        own (n + " Cents", {}, {}, -100.0, 100.0, 1.0, 0.0, true);
        own ("Attack", n + " Attack", "ms", 0.1, 5000.0, 0.3, 1.0);
        own ("Decay", n + " Decay", "ms", 0.1, 5000.0, 0.3, 1.0);
        own (n + " Sustain", n + " Sustain", "%", 0.1, 1.0, 1.0, 0.5);
        own ("Release", n + " Release", "ms", 1.0, 5000.0, 0.3, 100.0);
    }

    // Only A and B have a filter of their own, as in ProcessBlockInternal, where SUB goes on
    // unfiltered.
    for (auto* f : { &oscillatorFilters[0], &oscillatorFilters[1] })
    {
        const juce::String prefix = f == &oscillatorFilters[0] ? "A Filter " : "B Filter ";
        for (int i = 0; i < 4; ++i)
            borrow (f->GetManagedParameter (i), prefix + f->GetManagedParameter (i)->GetName());
    }

    own ("Pitch Env Amount", {}, "cents", -12000.0, 12000.0, 1.0, 0.0);
    own ("Pitch Env Decay", {}, "ms", 5.0, 5000.0, 1.0, 100.0);
    own ("Pitch Bend", {}, {}, -1.0, 1.0, 1.0, 0.0);
    own ("Mod Wheel", {}, {}, 0.0, 1.0, 1.0, 0.0);
    own ("Bend", {}, {}, 1.0, 12.0, 1.0, 1.0, true);
    own ("Porta", {}, {}, 1.0, 1000.0, 0.1, 1000.0);
    own ("Volume", {}, {}, -80.0, 0.0, 3.0, 0.0);
    own ("Pan", {}, {}, -100.0, 100.0, 1.0, 0.0);
    own ("MonoPoly", {}, {}, 0.0, 1.0, 1.0, 1.0);
    own ("Antialias", {}, {}, 0.0, 1.0, 1.0, 0.0);

    // Checks the count in debug builds only. Two entries that changed places would still pass.
    jassert (GetNumManagedParameters() == numParameters);
}

// The embedded processors are called directly by this instrument, so they get the play head
// through this hand-over.
void VoridovEvavo::setPlayHead (juce::AudioPlayHead* head)
{
    InternalPlugin::setPlayHead (head);
    gater.setPlayHead (head);
    mainFilter.setPlayHead (head);
    for (auto& f : oscillatorFilters)
        f.setPlayHead (head);
    for (int i = 0; i < numOscillators; ++i)
    {
        drives[(size_t) i].setPlayHead (head);
        delays[(size_t) i].setPlayHead (head);
        flangers[(size_t) i].setPlayHead (head);
        reverbs[(size_t) i].setPlayHead (head);
    }
}

//==============================================================================
template <typename Fn>
void VoridovEvavo::ForEachVoice (int oscillator, Fn&& fn)
{
    // Before the first pool is built there is nothing to walk and fn is not called. A change made
    // then stays in the parameter list until ApplyVoiceParameters pushes it into the new voices.
    auto& s = synths[(size_t) oscillator];
    for (int i = 0; i < s.getNumVoices(); ++i)
        if (auto* v = s.GetOscillatorVoice (i))
            fn (*v);
}

void VoridovEvavo::PrepareInternal (double sampleRate, int blockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, blockSize);
    // Runs for the synths before the voices' buffers are sized below, and on an empty pool too,
    // since PrepareInternal can come before any voice exists.
    for (auto& s : synths)
        s.setCurrentPlaybackSampleRate (sampleRate);
    for (auto& f : oscillatorFilters)
        f.PrepareInternal (sampleRate, blockSize);
    mainFilter.PrepareInternal (sampleRate, blockSize);
    gater.PrepareInternal (sampleRate, blockSize);
    lfo.PrepareInternal (sampleRate, blockSize);

    for (int i = 0; i < numOscillators; ++i)
    {
        drives[(size_t) i].PrepareInternal (sampleRate, blockSize);
        flangers[(size_t) i].PrepareInternal (sampleRate, blockSize);
        reverbs[(size_t) i].PrepareInternal (sampleRate, blockSize);
        delays[(size_t) i].PrepareInternal (sampleRate, blockSize);
        // Allocates for the largest expected block, so the setSize calls in ProcessBlockInternal,
        // which ask to avoid reallocation, can take a shorter length from the same memory.
        renderBuffers[(size_t) i].setSize (2, blockSize, false, true, true);
        // Covers voices that already exist. A pool built later gets its block size through
        // ReplaceVoices.
        for (int v = 0; v < synths[(size_t) i].getNumVoices(); ++v)
            synths[(size_t) i].GetOscillatorVoice (v)->PrepareBuffers (blockSize);
    }

    // The cast drops a fraction of the rate: 44100.5 becomes 44100.
    filterEnvelope.sampleRate = (double) (juce::int64) sampleRate;
    delays[0].GetManagedParameter (0)->SetNormalisedValueWithNotification (1.0, ParameterValueObject::notifyAll);
    delays[0].GetManagedParameter (6)->SetNormalisedValueWithNotification (0.0, ParameterValueObject::notifyAll);
    scratch.setSize (2, blockSize, false, true, true);
    filterEnvelopeBuffer.reserve ((size_t) blockSize);
    silenceDetector.SetSampleRate (sampleRate);
    // Must be stored before RebuildVoices below, which hands it to the new voices.
    preparedBlockSize = blockSize;
    // The first pool is built here, off the audio thread, as "MonoPoly" asks; rates computed
    // at another rate follow the new one.
    if (synths[0].getNumVoices() > 0)
        ApplyVoiceParameters();
    else
        RebuildVoices (poly.load());
}

// Replaces the pools of all three synths together, with polyVoices voices each or with one.
// Because they change together, synths[0] can speak for all of them. PostLoadState calls this with
// processLock already held, which works because a JUCE CriticalSection can be taken again by the
// same thread.
void VoridovEvavo::RebuildVoices (bool polyphonic)
{
    const juce::ScopedLock sl (processLock);
    const int present = synths[0].getNumVoices();
    // A pool of the right kind is kept, with the notes it is playing: two or more voices count as
    // polyphonic, exactly one as monophonic.
    if (present > 0 && (polyphonic ? present >= 2 : present == 1))
        return;

    const double rate = getSampleRate();
    // Without a sample rate no voices are made. The pool stays empty and PrepareInternal, finding
    // none, builds it once the rate is known.
    if (rate <= 0.0)
        return;

    for (auto& s : synths)
        s.ReplaceVoices (polyphonic ? polyVoices : 1, rate, preparedBlockSize, &filterEnvelope,
                         [] { return new PulseSynthVoice(); });
    SetWheelParameters();

    for (int i = 0; i < numOscillators; ++i)
    {
        reverbs[(size_t) i].DisableAnalyser();
        delays[(size_t) i].DisableAnalyser();
    }

    // New voices start from their own defaults, so the list has to be pushed into them before they
    // play.
    ApplyVoiceParameters();
    // Change messages are delivered later on the message thread, so the receivers do not run under
    // processLock.
    sendChangeMessage();
}

void VoridovEvavo::SetWheelParameters()
{
    // All three take the same MIDI; A alone moves "Pitch Bend", whose change then reaches every
    // oscillator: a second oscillator doing it too would take A's lock while holding its own.
    for (int i = 0; i < numOscillators; ++i)
        synths[(size_t) i].SetWheelParameters (i == 0 ? P (pitchBend) : nullptr, P (modWheel));
}

// Calls ParameterChanged directly instead of notifying, so other listeners of these parameters
// hear nothing. Octave, Semis and Cents are left out because ProcessBlockInternal reads them for
// each block.
void VoridovEvavo::ApplyVoiceParameters()
{
    // What the voices take from the parameters, so that a new pool plays as the list reads.
    for (int o = 0; o < numOscillators; ++o)
        for (int k : { oVolume, oPan, oPwm, oAttack, oDecay, oSustain, oRelease })
            ParameterChanged (P (oscillatorA + o * oCount + k));

    for (int i : { (int) pitchEnvAmount, (int) pitchEnvDecay, (int) pitchBend, (int) bend, (int) porta, (int) antialias })
        ParameterChanged (P (i));
}

// Copy k of an effect serves oscillator k, so its mix is that oscillator's send: "Delay B" sets
// the mix of delays[1]. Needed whenever something else may have written the mixes, as loading a
// state does.
void VoridovEvavo::ApplyEffectSends()
{
    for (int k = 0; k < numOscillators; ++k)
    {
        drives[(size_t) k].GetMixParameter()->SetNormalisedValueWithNotification (Normalised (driveSendA + k), ParameterValueObject::notifyAll);
        delays[(size_t) k].GetMixParameter()->SetNormalisedValueWithNotification (Normalised (delaySendA + k), ParameterValueObject::notifyAll);
        flangers[(size_t) k].GetMixParameter()->SetNormalisedValueWithNotification (Normalised (flangerSendA + k), ParameterValueObject::notifyAll);
        reverbs[(size_t) k].GetMixParameter()->SetNormalisedValueWithNotification (Normalised (reverbSendA + k), ParameterValueObject::notifyAll);
    }
}

//==============================================================================
void VoridovEvavo::MixOscillator (juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, int o, int n)
{
    const float g = InstrumentDecibelsToGain (P (oscillatorA + o * oCount + oVolume)->GetValueAsDouble());
    const double p = Normalised (oscillatorA + o * oCount + oPan);
    const float targets[2] { g * PanLawLeft (p), g * PanLawRight (p) };

    for (int c = 0; c < 2; ++c)
    {
        // The ramp starts at the gain the last block ended with, so a moved volume or pan does not
        // jump at the block border. The source buffer itself is scaled, not a copy of it.
        source.applyGainRamp (c, 0, n, previousOscillatorGains[o][c], targets[c]);
        previousOscillatorGains[o][c] = targets[c];

        // A cleared destination is overwritten, which saves adding to zeros. Once channel 0 has
        // been copied the buffer may no longer count as cleared, and channel 1 is then added to
        // silence with the same result.
        if (destination.hasBeenCleared())
            destination.copyFrom (c, 0, source, c, 0, n);
        else
            destination.addFrom (c, 0, source, c, 0, n);
    }
}

// Runs one kind of effect over the buffers, then the next, so each buffer passes its four effects
// in series. With a count of 1 only the first copies work, on buffer 0, and A's sends then decide
// the effect amounts for the whole mix.
void VoridovEvavo::RunEffectSends (juce::MidiBuffer& midi, int count, int n)
{
    scratch.setSize (2, n, false, false, true);

    auto run = [&] (auto& effects) {
        for (int k = 0; k < count; ++k)
        {
            auto& effect = effects[(size_t) k];
            MixWetEffect (renderBuffers[(size_t) k], scratch, effect, (float) effect.GetMixParameter()->GetNormalisedValue(), midi, n);
        }
    };

    // The order of these four calls is the order of the effect chain.
    run (drives);
    run (flangers);
    run (delays);
    run (reverbs);
}

void VoridovEvavo::ProcessBlockInternal (juce::AudioBuffer<float>& out, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = out.getNumSamples();

    // A change of "MonoPoly" only stores the wish. The swap happens here, before anything of this
    // block is rendered, so all three oscillators play the block with the same kind of pool.
    const bool wanted = poly.load();
    const int present = synths[0].getNumVoices();
    if (present == 0 || wanted != (present > 1))
        RebuildVoices (wanted);

    UpdatePlayHeadInfo (n);

    filterEnvelope.RenderEnvelope (filterEnvelopeBuffer, n);
    // The envelope is rendered for the whole block, but the filter takes a single value, the last
    // one: a normalised strength of 0.5 and a last value of 0.8 give a modulation of 0.4. The test
    // for n keeps an empty block from indexing before the start.
    const float o = n > 0 ? filterEnvelopeBuffer[(size_t) n - 1] : 0.0f;
    mainFilter.SetModulation ((float) Normalised (filterEnvStrength) * o);

    for (int i = 0; i < numOscillators; ++i)
    {
        const int base = oscillatorA + i * oCount;
        // Transpose in semitones: octave -2, semis 3 and cents 50 give -24 + 3 + 0.5 = -20.5.
        // Dividing by 100.0f keeps the cents as a fraction.
        const float t = (float) (12 * TruncatedToInt (P (base + oOctave)->GetValueAsDouble())
                                 + TruncatedToInt (P (base + oSemis)->GetValueAsDouble()))
                        + (float) TruncatedToInt (P (base + oCents)->GetValueAsDouble()) / 100.0f;
        ForEachVoice (i, [t] (OscillatorVoice& v) { v.transpose = t; });

        auto& b = renderBuffers[(size_t) i];
        b.setSize (2, n, false, false, true);
        // renderNextBlock adds to what the buffer holds, so the previous block has to be wiped
        // first.
        b.clear();
        synths[(size_t) i].renderNextBlock (b, midi, 0, n);
        if (i < 2)
            oscillatorFilters[(size_t) i].ProcessBlockInternal (b, midi);
    }

    bool sounding = false;
    // Linked, the oscillators are mixed into buffer 0 with their volumes and pans before the
    // effects run once on the sum. Unlinked, the effects run on each oscillator first, and volume
    // and pan follow when the buffers are mixed into the output.
    if (linkFxMix.load())
    {
        // A is mixed into itself, so it is heard twice: stored songs sound by it.
        MixOscillator (renderBuffers[0], renderBuffers[0], 0, n);
        MixOscillator (renderBuffers[1], renderBuffers[0], 1, n);
        MixOscillator (renderBuffers[2], renderBuffers[0], 2, n);
        sounding = silenceDetector.HasSignal (renderBuffers[0]);
    }
    else
    {
        sounding = silenceDetector.HasSignal (renderBuffers[0]) || silenceDetector.HasSignal (renderBuffers[1])
                   || silenceDetector.HasSignal (renderBuffers[2]);
    }

    if (sounding)
    {
        RunEffectSends (midi, linkFxMix.load() ? 1 : numOscillators, n);

        if (linkFxMix.load())
        {
            // Buffer 0 already carries the oscillators' gains here, so it is copied and does not
            // go through MixOscillator again. The minimum keeps a mono output from being written
            // past its one channel.
            for (int c = 0; c < juce::jmin (2, out.getNumChannels()); ++c)
                out.copyFrom (c, 0, renderBuffers[0], c, 0, n);
        }
        else
        {
            // Marks the output as cleared, so the first oscillator is copied in and the other two
            // are added.
            out.clear();
            for (int i = 0; i < numOscillators; ++i)
                MixOscillator (renderBuffers[(size_t) i], out, i, n);
        }

        silenceDetector.Process (out);
    }

    // The main filter, gater and master are run on blocks judged silent as well, outside the test
    // for sounding.
    mainFilter.ProcessBlockInternal (out, midi);
    gater.ProcessBlockInternal (out, midi);
    master.Apply (out, n, P (volume)->GetValueAsDouble(), Normalised (pan));
    // Stands last so that it sees the result of all the stages above.
    ClearIfNotANumber (out, n);
}

//==============================================================================
void VoridovEvavo::ParameterChanged (ParameterValueObject* parameter)
{
    // A null parameter gets -1 and is ignored. An index alone proves nothing, since a parameter of
    // another processor may carry one that is valid here, so the pointer is compared too.
    const int index = parameter != nullptr ? parameter->GetIndex() : -1;
    if (index < 0 || index >= GetNumManagedParameters() || P (index) != parameter)
        return;

    const double value = parameter->GetValueAsDouble();

    // The quotient is the oscillator and the remainder the offset: oscillatorA + 17 gives 1 and 7,
    // the Decay of B.
    if (index >= oscillatorA && index < oscillatorA + numOscillators * oCount)
    {
        const int o = (index - oscillatorA) / oCount;
        switch ((index - oscillatorA) % oCount)
        {
            case oAttack:  ForEachVoice (o, [value] (OscillatorVoice& v) { v.volEnv.SetAttackTime (value); }); break;
            case oDecay:   ForEachVoice (o, [value] (OscillatorVoice& v) { v.volEnv.SetDecayTime (value); }); break;
            case oSustain:
            {
                // The decay falls from 1 to the sustain level in its time, whichever was set last.
                const double decayMs = P (oscillatorA + o * oCount + oDecay)->GetValueAsDouble();
                ForEachVoice (o, [value, decayMs] (OscillatorVoice& v) {
                    v.volEnv.sustain->SetValue (value, ParameterValueObject::notifyAll);
                    v.volEnv.SetDecayTime (decayMs);
                });
                break;
            }
            case oRelease: ForEachVoice (o, [value] (OscillatorVoice& v) { v.volEnv.SetReleaseTime (value); }); break;
            case oVolume:
            {
                const double g = InstrumentDecibelsToGain (value);
                ForEachVoice (o, [g] (OscillatorVoice& v) { v.GetOscillator (0).SetVolume (g); });
                break;
            }
            case oPan:
            {
                // The oscillator's own law puts its pan 1 on channel 0: -100 means channel 0 here too.
                const double p = 1.0 - parameter->GetNormalisedValue();
                ForEachVoice (o, [p] (OscillatorVoice& v) { v.GetOscillator (0).SetPan (p); });
                break;
            }
            // Percent becomes a skew between -1 and 1: 25 gives 0.25.
            case oPwm:     ForEachVoice (o, [value] (OscillatorVoice& v) { v.GetOscillator (0).SetSkew ((float) (value / 100.0)); }); break;
            default:       RetuneOscillator (o); break;   // Octave, Semis, Cents: read every block
        }
        return;
    }

    switch (index)
    {
        // The pitch envelope's decay and amount go to oscillator A's voices alone.
        case pitchEnvDecay:
            ForEachVoice (0, [value] (OscillatorVoice& v) { v.pitchEnv.decay->SetValue (value, ParameterValueObject::notifyAll); });
            return;
        case pitchEnvAmount:
            ForEachVoice (0, [value] (OscillatorVoice& v) { v.pitchEnvAmount->SetValue (value, ParameterValueObject::notifyAll); });
            return;
        case pitchBend:
        {
            // Turns the value back into a wheel position and gives it to all three synths. Synth A
            // holds this parameter as its wheel target, so a MIDI wheel and the on-screen control
            // both arrive by this path.
            const int w = InstrumentSynthesiser::WheelPositionFor (parameter->GetNormalisedValue());
            for (auto& s : synths)
                s.SetChannelOnePitchWheel (w);
            return;
        }
        case modWheel:
        {
            // Without an automated parameter the wheel changes nothing. SaveExtraState reads the
            // same depth back into "Mod Wheel".
            if (auto* automated = FindFirstAutomated (*this, { 1 }))
                SetAutomatorDepth (*automated, parameter->GetNormalisedValue());
            return;
        }
        case bend:
            for (int o = 0; o < numOscillators; ++o)
                ForEachVoice (o, [value] (OscillatorVoice& v) { v.pitchBendAmount = (float) value; });
            return;
        case porta:
            for (int o = 0; o < numOscillators; ++o)
                ForEachVoice (o, [value] (OscillatorVoice& v) { v.portSpeed = (float) value; });
            return;
        case monoPoly:
            // Any value other than 0 means polyphonic, so 0.3 does too. No voice is touched here:
            // the next block finds the pool of the wrong kind and rebuilds it.
            poly = value != 0.0;
            return;
        case antialias:
        {
            const bool on = value != 0.0;
            // The tables are built before the switch, so that no voice enters mode 0 without them.
            // Off is mode 2.
            if (on)
                WaveGenerator::BuildMinBlepTables();
            for (int o = 0; o < numOscillators; ++o)
                ForEachVoice (o, [on] (OscillatorVoice& v) { v.GetOscillator (0).SetAAMode (on ? 0 : 2); });
            return;
        }
        default:
            break;
    }

    auto setMix = [] (InternalPlugin& effect, double x) {
        effect.GetMixParameter()->SetNormalisedValueWithNotification (x, ParameterValueObject::notifyAll);
    };

    // One send has moved, but all three mixes are written from the list, which also brings back a
    // mix that was changed elsewhere.
    if (index >= driveSendA && index < driveSendA + 3)
        for (int k = 0; k < 3; ++k)
            setMix (drives[(size_t) k], Normalised (driveSendA + k));
    else if (index >= flangerSendA && index < flangerSendA + 3)
        for (int k = 0; k < 3; ++k)
            setMix (flangers[(size_t) k], Normalised (flangerSendA + k));
    else if (index >= delaySendA && index < delaySendA + 3)
        for (int k = 0; k < 3; ++k)
            setMix (delays[(size_t) k], Normalised (delaySendA + k));
    else if (index >= reverbSendA && index < reverbSendA + 3)
        for (int k = 0; k < 3; ++k)
            setMix (reverbs[(size_t) k], Normalised (reverbSendA + k));
    else if (index >= driveMirror && index < driveMirror + 4)
    {
        // Mirror k and the effect's parameter k share their position because BuildParameters adds
        // the mirrors in the effect's own order. All four are sent whichever moved, so the three
        // copies match the list.
        for (auto& d : drives)
            for (int k = 0; k < 4; ++k)
                d.GetManagedParameter (k)->SetNormalisedValueWithNotification (Normalised (driveMirror + k), ParameterValueObject::notifyAll);
    }
    else if (index == flangerMirror || index == flangerMirror + 2)
    {
        for (auto& f : flangers)
        {
            f.GetManagedParameter (2)->SetNormalisedValueWithNotification (Normalised (flangerMirror + 2), ParameterValueObject::notifyAll);
            f.GetManagedParameter (0)->SetNormalisedValueWithNotification (Normalised (flangerMirror), ParameterValueObject::notifyAll);
        }
    }
    else if (index >= delayMirror && index < delayMirror + 12)
    {
        // Delay controls are passed on as plain values and one at a time: delayMirror + 8 sets
        // parameter 8 in all three delays.
        const int j = index - delayMirror;
        for (auto& d : delays)
            d.GetManagedParameter (j)->SetValue (value, ParameterValueObject::notifyAll);
    }
    else if (index >= reverbMirror && index < reverbMirror + 6)
    {
        for (auto& r : reverbs)
            for (int k = 0; k < 6; ++k)
                r.GetManagedParameter (k)->SetNormalisedValueWithNotification (Normalised (reverbMirror + k), ParameterValueObject::notifyAll);
    }
}

//==============================================================================
void VoridovEvavo::SetOscillatorWaveform (int oscillator, int waveType)
{
    if (oscillator < 0 || oscillator >= numOscillators)
        return;
    // RebuildVoices replaces the pool under the same lock, so no voice disappears during the walk.
    const juce::ScopedLock sl (processLock);
    ForEachVoice (oscillator, [waveType] (OscillatorVoice& v) {
        v.GetOscillator (0).SetWaveType (waveType);
        v.GetOscillator (0).SetCornerMode (waveType == WaveGenerator::triangle);
    });
}

int VoridovEvavo::GetOscillatorWaveform (int oscillator) const
{
    if (oscillator < 0 || oscillator >= numOscillators)
        return -1;
    // The first voice speaks for the pool, because SetOscillatorWaveform writes all of its voices
    // alike. An empty pool gives -1, like a wrong oscillator number.
    const juce::ScopedLock sl (processLock);
    auto* v = synths[(size_t) oscillator].GetOscillatorVoice (0);
    return v != nullptr ? v->GetOscillator (0).GetWaveType() : -1;
}

void VoridovEvavo::SetShownPage (int page)
{
    if (page < 0 || page > 3)
        return;
    // At most one of the three analysers is on: page 2 leaves only B's filter analysing, and page
    // 0 turns all of them off.
    oscillatorFilters[0].SetAnalyserEnabled (page == 1);
    oscillatorFilters[1].SetAnalyserEnabled (page == 2);
    mainFilter.SetAnalyserEnabled (page == 3);
}

void VoridovEvavo::SetDelaySync (bool on)
{
    const juce::ScopedLock sl (processLock);
    for (auto& d : delays)
        d.SetTempoSync (on);
    // Mirrors 2 and 8 change their units along with the delays' sync, so the list reads in
    // measures while synced and in seconds otherwise.
    for (int i : { delayMirror + 2, delayMirror + 8 })
    {
        if (on)
            P (i)->ChangeUnits (3, "meas", 0.015625f, 1.0f);
        else
            P (i)->ChangeUnits (0, "sec", 0.1f, 10.0f);
    }
}

bool VoridovEvavo::GetDelaySync() const
{
    // The first delay answers for all three, since SetDelaySync sets them together.
    return delays[0].GetTempoSync();
}

void VoridovEvavo::SetFlangerSync (bool on)
{
    const juce::ScopedLock sl (processLock);
    for (auto& f : flangers)
        f.GetLFO().SetTempoSync (on);
    // The flanger's mirror 2 reads in measures while its LFO is synced and in Hz otherwise, so the
    // mirror and the LFOs have to be switched together.
    if (on)
        P (flangerMirror + 2)->ChangeUnits (3, "meas", 0.015625f, 1.0f);
    else
        P (flangerMirror + 2)->ChangeUnits (0, "Hz", 0.1f, 30.0f);
}

bool VoridovEvavo::GetFlangerSync()
{
    return flangers[0].GetLFO().GetTempoSync();
}

void VoridovEvavo::SetOverdrive (bool on)
{
    for (auto& d : drives)
        d.GetManagedParameter (3)->SetNormalisedValueWithNotification (on ? 1.0 : 0.0, ParameterValueObject::notifyAll);
}

bool VoridovEvavo::GetOverdrive() const
{
    return drives[0].GetManagedParameter (3)->GetValueAsDouble() != 0.0;
}

//==============================================================================
void VoridovEvavo::SaveExtraState (juce::ValueTree& tree)
{
    // ParameterChanged carries the wheel into the automator's depth. Here the depth goes the other
    // way, so a depth set elsewhere also shows in "Mod Wheel" when the state is saved.
    if (auto* automated = FindFirstAutomated (*this, { 1 }))
        P (modWheel)->SetNormalisedValueWithNotification (automated->GetAutomator()->GetDepthParameter()->GetNormalisedValue(),
                                                          ParameterValueObject::notifyAll);

    mainFilter.AddStateToValueTree (tree);
    gater.AddStateToValueTree (tree);
    auto envelopeTree = tree.getOrCreateChildWithName (Names::filterEnvelope, nullptr);
    filterEnvelope.SaveParameters (envelopeTree);

    // Both filters are of one type and would overwrite each other's entries in a single tree, so
    // each gets a child of its own.
    for (int i = 0; i < 2; ++i)
    {
        auto child = tree.getOrCreateChildWithName (WaveFilterChild (i), nullptr);
        oscillatorFilters[(size_t) i].AddStateToValueTree (child);
    }

    // One copy of each effect is enough: the copies follow the same mirrors, and what differs, the
    // mix, comes from the sends and is set again by ApplyEffectSends.
    drives[0].AddStateToValueTree (tree);
    delays[0].AddStateToValueTree (tree);
    flangers[0].AddStateToValueTree (tree);
    reverbs[0].AddStateToValueTree (tree);

    tree.setProperty (Names::linkFxMix, linkFxMix.load(), nullptr);
    // The wanted mode: a pool not yet built (or about to be rebuilt) follows it at the next block.
    tree.setProperty (Names::poly, poly.load(), nullptr);

    // Keeps the pool from being swapped while a voice is saved. The first voice stands for its
    // pool, and with no pool yet no child is written, which PostLoadState accepts.
    const juce::ScopedLock sl (processLock);
    for (int i = 0; i < numOscillators; ++i)
        if (auto* v = synths[(size_t) i].GetOscillatorVoice (0))
        {
            auto child = tree.getOrCreateChildWithName (SynthChild (i), nullptr);
            v->SaveState (child);
        }
}

// Restores in a fixed order: effects from the shared tree, then their sends, then the voice mode
// and its pool, then the voices' state, and last the values the parameter list has over them.
void VoridovEvavo::PostLoadState (juce::ValueTree& tree)
{
    mainFilter.LoadStateFromValueTree (tree);
    gater.LoadStateFromValueTree (tree);
    filterEnvelope.LoadParameters (tree.getOrCreateChildWithName (Names::filterEnvelope, nullptr));

    for (int i = 0; i < numOscillators; ++i)
    {
        drives[(size_t) i].LoadStateFromValueTree (tree);
        delays[(size_t) i].LoadStateFromValueTree (tree);
        flangers[(size_t) i].LoadStateFromValueTree (tree);
        reverbs[(size_t) i].LoadStateFromValueTree (tree);
    }

    // The effects took the first oscillator's state, its send included: each takes its own again.
    ApplyEffectSends();

    // A state without this entry loads as unlinked, and one without the voice mode below as
    // polyphonic.
    linkFxMix = (bool) tree.getProperty (Names::linkFxMix, false);

    for (int i = 0; i < 2; ++i)
    {
        auto child = tree.getOrCreateChildWithName (WaveFilterChild (i), nullptr);
        oscillatorFilters[(size_t) i].LoadStateFromValueTree (child);
    }

    // Held to the end of the method: the audio thread takes the same lock to swap pools, so it
    // cannot replace the voices between their rebuild and the loading of their state.
    const juce::ScopedLock sl (processLock);
    poly = (bool) tree.getProperty (Names::poly, true);
    // The pool must be of the wanted kind before the state goes in, because a later swap would
    // discard the loaded voices.
    RebuildVoices (poly.load());

    for (int i = 0; i < numOscillators; ++i)
    {
        // Looks without creating, so a missing or empty child leaves that oscillator's voices as
        // they are. A valid one goes into all voices of the pool, since only the first was saved.
        const auto child = tree.getChildWithName (SynthChild (i));
        if (! child.isValid() || child.getNumChildren() == 0)
            continue;
        ForEachVoice (i, [&child] (OscillatorVoice& v) { v.LoadState (child); });
    }

    // The rates the instrument writes straight into the voices follow the list again.
    ApplyVoiceParameters();
}
