/*
 * Plays a sampled instrument: a synthesiser of sample voices feeds one shared filter, an effect
 * chain and a master stage. Parameters live in an indexed table, and ParameterChanged copies those
 * that belong to the voices into every voice, while others are read in each block or act through
 * their own processors. A second LFO is built by putting automators on the depth and speed of
 * another parameter's automator. Banks arrive by import or with a loaded state, both through
 * InstallBank, and are written to disk when the state is saved. The bank's name, source, changed
 * flag and report are shared under bankLock.
 */
#include "instruments/ElectroSamplerAP.h"

#include "app/AudioFormats.h"
#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "instruments/FMSamplerVoice.h"
#include "instruments/InstrumentParameters.h"
#include "instruments/InstrumentStateNames.h"
#include "instruments/SampleBankFile.h"
#include "instruments/SampleBankLoader.h"
#include "platform/Threading.h"
#include "effects/ParameterAutomator.h"

namespace
{


// These are the same three rows that FindLfo2Target hands to FindFirstAutomated. Change both
// together, or the switch cases and the loop at the end of ParameterChanged will disagree on what
// the second LFO may modulate.
bool IsLfo2Candidate (int index) noexcept
{
    return index != ElectroSamplerAP::filterFreq && index != ElectroSamplerAP::lfo2Freq && index != ElectroSamplerAP::lfo2Amp;
}

/** Gives a parameter the units, quantisation and range of another. */
void CopyUnits (ParameterValueObject& target, const ParameterValueObject& source)
{
    // Changes only the scale, not the value, so callers that also copy a value do it after this,
    // when both parameters share one range.
    target.ChangeUnits (source.GetQIndex(), source.GetUnits(), source.GetMinimum(), source.GetMaximum());
    target.SetRange (source.GetMinimumAsDouble(), source.GetMaximumAsDouble());
}

/** The automator of a parameter; created only off the audio thread, where creating may allocate. */
ParameterAutomator* AutomatorOf (ParameterValueObject* p)
{
    if (p == nullptr)
        return nullptr;
    if (auto* a = p->GetAutomator())
        return a;
    // On the audio thread a parameter without an automator gives null, so callers need to treat
    // null as "nothing to do now" and not as an error.
    return IsAudioThread() ? nullptr : p->GetOrCreateAutomator();
}
} // namespace

// The order matters: P() needs the table from BuildParameters, listeners are added once the table
// stands, and ApplyVoiceParameters then pushes the starting values into the voices, which have to
// exist by that point.
ElectroSamplerAP::ElectroSamplerAP (int typeIndex) : type (typeIndex)
{
    synthesiser.setCurrentPlaybackSampleRate (44100.0);
    for (int i = 0; i < numVoices; ++i)
    {
        auto* v = new FMSamplerVoice();
        // All voices point at the one filter envelope owned here, so it has to outlive them; the
        // destructor clears the voices while it still exists.
        v->filterEnvelope = &filterEnvelope;
        synthesiser.addVoice (v);
    }
    synthesiser.setNoteStealingEnabled (true);

    effects.delay.GetManagedParameter (6)->SetNormalisedValueWithNotification (0.0, ParameterValueObject::notifyAll);

    // Only attack and release of this envelope become managed parameters later. Decay and sustain
    // have no row in the table, so their starting values are set here.
    filterEnvelope.attack->SetValue (50.0, ParameterValueObject::notifyAll);
    filterEnvelope.decay->SetValue (1.0, ParameterValueObject::notifyAll);
    filterEnvelope.sustain->SetValue (1.0, ParameterValueObject::notifyAll);
    filterEnvelope.release->SetValue (300.0, ParameterValueObject::notifyAll);
    filterEnvelope.sustainEnabled = false;

    BuildParameters();
    synthesiser.SetWheelParameters (P (pitchBend), P (modWheel));

    // The numbers are rows of the table in BuildParameters' order: 0 to 3 are the amplitude
    // envelope, 10 to 12 the filter envelope strength and the two LFO rows, 42 to 49 the last
    // eight, from Pitch Mod to Bend. Moving a row means changing this list and the one in
    // ApplyVoiceParameters.
    for (int i : { 0, 1, 2, 3, 10, 11, 12, 42, 43, 44, 45, 46, 47, 48, 49 })
        P (i)->AddSynchronousListener (this);
    for (int i : { (int) lfo2Freq, (int) lfo2Amp })
    {
        // Depth and speed of these automators are not rows of the table, so they need listeners of
        // their own; their changes reach the second half of ParameterChanged. Creating the
        // automators here also means the audio thread finds them ready.
        auto* a = P (i)->GetOrCreateAutomator();
        a->GetDepthParameter()->AddSynchronousListener (this);
        a->GetSpeedParameter()->AddSynchronousListener (this);
    }
    P (masterVolume)->GetOrCreateAutomator();   // its base at the top of the range

    ApplyVoiceParameters();
}

ElectroSamplerAP::~ElectroSamplerAP()
{
    // Listening ends before anything is torn down, so no late change can reach ParameterChanged
    // while the voices are going away.
    StopListeningToParameters();
    for (int i : { (int) lfo2Freq, (int) lfo2Amp })
        if (auto* a = P (i)->GetAutomator())
        {
            a->GetDepthParameter()->RemoveSynchronousListener (this);
            a->GetSpeedParameter()->RemoveSynchronousListener (this);
        }
    synthesiser.clearVoices();
    synthesiser.clearSounds();
}

// The order of the calls fixes each parameter's index, which the enum values and the literal row
// numbers rely on. Four envelope rows, four filter rows, two filter envelope rows and three more
// fill 0 to 12; the effects then have to publish 29 parameters, 13 to 41, for Pitch Mod to land on
// 42.
void ElectroSamplerAP::BuildParameters()
{
    auto own = [this] (const juce::String& name, const juce::String& units, double lo, double hi, double skew, double value,
                       bool whole = false) {
        AddManagedParameter (MakeInstrumentParameter (name, units, lo, hi, skew, value, whole), false);
    };
    own ("Attack", "ms", 0.1, 5000.0, 0.3, 10.0);
    own ("Decay", "ms", 0.1, 5000.0, 0.3, 5000.0);
    own ("Sustain", "%", 0.1, 1.0, 1.0, 1.0);
    own ("Release", "ms", 1.0, 5000.0, 0.3, 100.0);

    for (int i = 0; i < 4; ++i)
    {
        // The filter's own parameter objects are entered in the table, not copies, so a change to
        // the row is a change to the filter and needs no forwarding in ParameterChanged.
        auto* p = filter.GetManagedParameter (i);
        p->SetLabel ("Filter " + p->GetDisplayName());
        AddManagedParameter (p, false);
    }

    filterEnvelope.attack->SetName ("Filter Env Attack");
    filterEnvelope.release->SetName ("Filter Env Release");
    AddManagedParameter (filterEnvelope.attack.get(), false);
    AddManagedParameter (filterEnvelope.release.get(), false);
    own ("Filter Env Str", {}, 0.0, 1.0, 1.0, 0.5);
    own ("LFO2 Freq", {}, 0.0, 1.0, 1.0, 0.0);
    own ("LFO2 Amp", {}, 0.0, 1.0, 1.0, 0.0);

    for (auto* p : effects.PublishParameters (InstrumentEffectChain::Naming::name))
        AddManagedParameter (p, false);

    own ("Pitch Mod", {}, -2.0, 2.0, 1.0, 0.0);
    own ("Master Volume", {}, -60.0, 0.0, 1.0, 0.0);
    own ("Master Pan", {}, -100.0, 100.0, 1.0, 0.0);
    own ("Pitch Env Amount", "cents", -12000.0, 12000.0, 1.0, 0.0);
    own ("Pitch Env Decay", "ms", 5.0, 5000.0, 1.0, 100.0);
    own ("Pitch Bend", {}, -1.0, 1.0, 1.0, 0.0);
    own ("Mod Wheel", {}, 0.0, 1.0, 1.0, 0.0);
    own ("Bend", {}, 1.0, 12.0, 1.0, 1.0, true);

    // Checks the count only, and only in debug builds; two rows swapped by mistake would pass.
    jassert (GetNumManagedParameters() == numParameters);
}

template <typename Fn>
void ElectroSamplerAP::ForEachVoice (Fn&& fn)
{
    for (int i = 0; i < synthesiser.getNumVoices(); ++i)
        if (auto* v = dynamic_cast<FMSamplerVoice*> (synthesiser.getVoice (i)))
            fn (*v);
}

// Replays the current values of the voice-related rows through ParameterChanged as if each had
// just moved. The LFO rows, the mod wheel and the rows read in each block are left out, as they
// hold nothing to copy into a voice.
void ElectroSamplerAP::ApplyVoiceParameters()
{
    for (int i : { 0, 1, 2, 3, 42, 45, 46, 47, 49 })
        ParameterChanged (P (i));
}

void ElectroSamplerAP::setPlayHead (juce::AudioPlayHead* head)
{
    InternalPlugin::setPlayHead (head);
    filter.setPlayHead (head);
    effects.SetPlayHead (head);
}

void ElectroSamplerAP::PrepareInternal (double sampleRate, int blockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, blockSize);
    synthesiser.setCurrentPlaybackSampleRate (sampleRate);
    filter.PrepareInternal (sampleRate, blockSize);
    ForEachVoice ([sampleRate, blockSize] (FMSamplerVoice& v) {
        v.setCurrentPlaybackSampleRate (sampleRate);
        v.PrepareBuffers (blockSize);
        // The cast drops any fraction of the rate: 44100.5 becomes 44100.0.
        v.ampEnvelope.sampleRate = (double) (juce::int64) sampleRate;
    });
    effects.Prepare (sampleRate, blockSize);
    filterEnvelope.sampleRate = (double) (juce::int64) sampleRate;
    // Makes room for a whole block in advance, so that rendering up to blockSize envelope values
    // on the audio thread need not allocate.
    filterEnvelopeBuffer.reserve ((size_t) blockSize);
    silenceDetector.SetSampleRate (sampleRate);
    ApplyVoiceParameters();   // the envelopes' rates at this rate
}

// The filter modulation is set before the voices render, and the filter and effects run on their
// sum. Master volume and pan are applied in every block, whether or not the chain ran, and the
// check for invalid numbers comes last so that it covers all stages.
void ElectroSamplerAP::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    UpdatePlayHeadInfo (n);
    filterEnvelope.RenderEnvelope (filterEnvelopeBuffer, n);
    // The filter gets one modulation value per block, the envelope's last sample times the
    // strength: at strength 0.5 and a last sample of 0.8 it is 0.4. An empty block has no last
    // sample, hence the 0.
    const float e = n > 0 ? filterEnvelopeBuffer[(size_t) n - 1] : 0.0f;
    filter.SetModulation ((float) Normalised (filterEnvStrength) * e);

    synthesiser.renderNextBlock (buffer, midi, 0, n);

    // The detector is asked about the voices' output but fed with the result of the effects, and
    // only in blocks where the chain ran.
    if (silenceDetector.HasSignal (buffer))
    {
        filter.ProcessBlockInternal (buffer, midi);
        effects.Process (buffer, midi, n);
        silenceDetector.Process (buffer);
    }

    // Volume is passed in its own units, -60 to 0, but pan as a normalised value: -100 to 100
    // becomes 0 to 1, with the centre at 0.5.
    master.Apply (buffer, n, P (masterVolume)->GetValueAsDouble(), Normalised (masterPan));
    ClearIfNotANumber (buffer, n);
}

// Null when no parameter qualifies, which callers have to test. They then use the result's
// automator directly, so a returned parameter needs to have one.
ParameterValueObject* ElectroSamplerAP::FindLfo2Target() const
{
    return FindFirstAutomated (*this, { filterFreq, lfo2Freq, lfo2Amp });
}

// Handles two kinds of parameter: rows of the table, chosen by index, and the depth and speed of
// the LFO rows' automators, which are recognised by address. It can run on the audio thread, where
// AutomatorOf creates nothing.
void ElectroSamplerAP::ParameterChanged (ParameterValueObject* parameter)
{
    if (parameter == nullptr)
        return;

    const double value = parameter->GetValueAsDouble();
    const int index = parameter->GetIndex();
    // The index alone is not enough: a depth or speed parameter carries an index too, and one with
    // index 0 would pass for Attack. Comparing the address tells them apart.
    const bool managed = index >= 0 && index < GetNumManagedParameters() && P (index) == parameter;

    if (managed)
    {
        switch (index)
        {
            case attack: case decay: case sustain: case release:
                ForEachVoice ([index, value] (FMSamplerVoice& v) {
                    // The row index picks the entry directly, so the array has to keep the order
                    // attack, decay, sustain, release, matching rows 0 to 3.
                    ParameterValueObject* targets[] { v.ampEnvelope.attack.get(), v.ampEnvelope.decay.get(),
                                                      v.ampEnvelope.sustain.get(), v.ampEnvelope.release.get() };
                    targets[index]->SetValue (value, ParameterValueObject::notifyAll);
                    // A new sustain level is followed by setting the decay time again from the
                    // unchanged decay value; this has to come after the SetValue above.
                    if (index == sustain)
                        v.ampEnvelope.SetDecayTime (v.ampEnvelope.decay->GetValueAsDouble());
                });
                return;
            case pitchEnvDecay:
                ForEachVoice ([value] (FMSamplerVoice& v) { v.pitchEnvelope.decay->SetValue (value, ParameterValueObject::notifyAll); });
                return;
            case pitchEnvAmount:
                ForEachVoice ([value] (FMSamplerVoice& v) { v.pitchEnvAmount->SetValue (value, ParameterValueObject::notifyAll); });
                return;
            case pitchMod:
                ForEachVoice ([value] (FMSamplerVoice& v) { v.pitchModulation = value; });
                return;
            case pitchBend:
                // Pitch Bend runs from -1 to 1, so its rest position 0 is 0.5 when normalised, and
                // that is what gets converted into a wheel position.
                synthesiser.SetChannelOnePitchWheel (InstrumentSynthesiser::WheelPositionFor (parameter->GetNormalisedValue()));
                return;
            case bend:
                ForEachVoice ([value] (FMSamplerVoice& v) { v.bendRange = (float) value; });
                return;
            case lfo2Amp:
            {
                auto* target = FindLfo2Target();
                auto* own = P (lfo2Amp)->GetAutomator();
                // This is an automator on an automator: the target's automator has a depth
                // parameter, and that parameter gets its own automator, which makes the depth
                // swing. The LFO2 Amp row's automator serves as the template for it.
                auto* depthAutomator = target != nullptr ? AutomatorOf (target->GetAutomator()->GetDepthParameter()) : nullptr;
                if (depthAutomator == nullptr || own == nullptr)
                    return;
                // Units and ranges go first, so that the values set below are taken on the same
                // scale as the ones they are read from.
                CopyUnits (*depthAutomator->GetDepthParameter(), *own->GetDepthParameter());
                CopyUnits (*depthAutomator->GetSpeedParameter(), *own->GetSpeedParameter());
                depthAutomator->GetDepthParameter()->SetValue (own->GetDepthParameter()->GetValueAsDouble(), ParameterValueObject::notifyAll);
                depthAutomator->GetSpeedParameter()->SetValue (own->GetSpeedParameter()->GetValueAsDouble(), ParameterValueObject::notifyAll);
                depthAutomator->SetEnabled (own->IsEnabled());
                return;
            }
            case lfo2Freq:
            {
                auto* target = FindLfo2Target();
                auto* own = P (lfo2Freq)->GetAutomator();
                // The same construction as for LFO2 Amp, but on the speed of the target's
                // automator, so the rate of the modulation is what moves.
                auto* rateAutomator = target != nullptr ? AutomatorOf (target->GetAutomator()->GetSpeedParameter()) : nullptr;
                if (rateAutomator == nullptr || own == nullptr)
                    return;
                CopyUnits (*rateAutomator->GetDepthParameter(), *own->GetDepthParameter());
                CopyUnits (*rateAutomator->GetSpeedParameter(), *own->GetSpeedParameter());
                P (lfo2Freq)->SetAutomatorValue (target->GetAutomatorValue());
                rateAutomator->SetEnabled (own->IsEnabled());
                return;
            }
            case modWheel:
            {
                // The wheel sets how deeply the first modulated parameter swings; with no such
                // parameter it has no effect. SaveExtraState does the reverse, reading the depth
                // back into the wheel.
                if (auto* target = FindLfo2Target())
                    SetAutomatorDepth (*target, parameter->GetNormalisedValue());
                return;
            }
            default:
                return;   // read every block, or acting through their own processors
        }
    }

    // The "Depth" and "Speed" of the two LFO rows' automators reach the automators of every
    // modulated parameter's depth (row 12) or rate (row 11).
    for (int row : { (int) lfo2Amp, (int) lfo2Freq })
    {
        auto* own = P (row)->GetAutomator();
        if (own == nullptr)
            continue;
        const bool isDepth = parameter == own->GetDepthParameter();
        // Neither depth nor speed of this row's automator, so the parameter may belong to the
        // other row.
        if (! isDepth && parameter != own->GetSpeedParameter())
            continue;

        for (int i = 0; i < GetNumManagedParameters(); ++i)
        {
            // Unlike the switch cases above, which serve the first target only, this visits every
            // candidate row whose automation is on.
            if (! IsLfo2Candidate (i) || ! P (i)->GetAutomatorState())
                continue;
            auto* modulated = row == lfo2Amp ? P (i)->GetAutomator()->GetDepthParameter() : P (i)->GetAutomator()->GetSpeedParameter();
            // Updates existing second-level automators and creates none. If the Speed of the LFO2
            // Amp automator moves to 0.3, the automator on each modulated parameter's depth gets
            // speed 0.3.
            if (auto* a = modulated->GetAutomator())
                (isDepth ? a->GetDepthParameter() : a->GetSpeedParameter())->SetValue (value, ParameterValueObject::notifyAll);
        }
        return;
    }
}

//==============================================================================
bool ElectroSamplerAP::IsPlainName (const juce::String& name)
{
    // The name is later joined to a folder, so it has to be a single file name: "Grand Piano"
    // passes, while "a/b", "C:x", ".." and " Piano" with its leading space fail.
    return name.isNotEmpty() && name.length() <= 255 && name != "." && name != ".." && ! name.containsAnyOf ("/\\:")
        && ! name.containsChar (0) && name.trim() == name;
}

juce::String ElectroSamplerAP::GetBankName() const
{
    const juce::ScopedLock sl (bankLock);
    return bankName;
}

juce::String ElectroSamplerAP::GetLoadReport() const
{
    const juce::ScopedLock sl (bankLock);
    return lastReport;
}

void ElectroSamplerAP::SetReport (const SampleBankReport& report)
{
    const juce::ScopedLock sl (bankLock);
    lastReport = report.ToString();
}

// An empty File means there is nowhere to write. Once a state file name is set, the bank goes into
// the bank folder beside it, and a relative state path gives an empty File instead of falling back
// to the library.
juce::File ElectroSamplerAP::GetBankFileForWriting (const juce::String& name) const
{
    if (! IsPlainName (name))
        return {};

    const juce::String state = GetStateFileName();
    if (state.isNotEmpty())
        return juce::File::isAbsolutePath (state) ? juce::File (state).getSiblingFile (InstrumentStateNames::bankFolder).getChildFile (name)
                                                  : juce::File();

    const juce::String keyboards = GetOptions().GetLibraryFolderPath (LibraryFolder::Keyboards);
    return keyboards.isNotEmpty() && juce::File::isAbsolutePath (keyboards) ? juce::File (keyboards).getChildFile (name) : juce::File();
}

// The copy beside the state file wins over one of the same name in the Keyboards library. It does
// not check the name itself; PostLoadState does so first.
juce::File ElectroSamplerAP::FindBankFileForReading (const juce::String& name) const
{
    const juce::String state = GetStateFileName();
    if (state.isNotEmpty() && juce::File::isAbsolutePath (state) && juce::File (state).existsAsFile())
    {
        const auto songSide = juce::File (state).getSiblingFile (InstrumentStateNames::bankFolder).getChildFile (name);
        if (songSide.existsAsFile())
            return songSide;
    }

    const juce::String keyboards = GetOptions().GetLibraryFolderPath (LibraryFolder::Keyboards);
    if (keyboards.isNotEmpty() && juce::File::isAbsolutePath (keyboards))
        if (const auto f = juce::File (keyboards).getChildFile (name); f.existsAsFile())
            return f;

    return {};
}

// Replaces sounds, name and source together; an empty bank is valid and leaves the sampler without
// sounds. An import passes no source and sets the changed flag, which makes the next save write
// the bank out.
void ElectroSamplerAP::InstallBank (SampleBank&& bank, const juce::File& source, bool imported)
{
    juce::ReferenceCountedArray<juce::SynthesiserSound> sounds;
    for (auto& s : bank.sounds)
        sounds.add (s.get());
    // Drops the bank's own references, leaving the sounds to the array that is swapped in.
    bank.sounds.clear();

    auto old = synthesiser.SwapSounds (sounds);
    {
        const juce::ScopedLock sl (bankLock);
        bankName = bank.name;
        bankSource = source;
        bankChanged = imported;
    }
    old.clear();   // the old regions' audio is freed here, not on the audio thread
}

void ElectroSamplerAP::LoadSoundFile (const juce::String& path)
{
    // Anything but an absolute path ending in sfz, in upper or lower case, is ignored without a
    // report.
    if (juce::File::isAbsolutePath (path) && juce::File (path).hasFileExtension ("sfz"))
        LoadSampleBank (juce::File (path));
}

// On failure the playing bank stays as it is, but the report is replaced either way, so
// GetLoadReport describes the latest attempt.
bool ElectroSamplerAP::LoadSampleBank (const juce::File& sfzFile)
{
    // While this is set, SaveExtraState stores the bank's name but writes no bank file.
    importing = true;
    // Before the first prepare the plug-in's own rate is 0, so the engine's rate stands in.
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : GetEngineSampleRate();
    SampleBankLoader loader (GetAudioFormatManager(), rate);
    SampleBank bank;

    bool ok = false;
    if (! sfzFile.existsAsFile())
        loader.GetReport().Add (sfzFile.getFullPathName(), "file", sfzFile.getFullPathName(), "missing SFZ file");
    else
        ok = loader.LoadSampleBank (sfzFile, bank);

    if (ok)
        InstallBank (std::move (bank), {}, true);

    SetReport (loader.GetReport());
    importing = false;
    return ok;
}

//==============================================================================
void ElectroSamplerAP::SaveExtraState (juce::ValueTree& tree)
{
    // Brings the wheel in line with the depth in force, which may have been changed elsewhere. The
    // notification sends the same depth back to the target, so nothing audible moves.
    if (auto* target = FindLfo2Target())
        P (modWheel)->SetNormalisedValueWithNotification (target->GetAutomator()->GetDepthParameter()->GetNormalisedValue(),
                                                          ParameterValueObject::notifyAll);

    effects.SaveStates (tree);
    filter.AddStateToValueTree (tree);

    auto envelopeTree = tree.getOrCreateChildWithName (InstrumentStateNames::samplerFilterEnvelope, nullptr);
    filterEnvelope.SaveParameters (envelopeTree);

    juce::String name;
    bool changed = false;
    {
        // Name and flag are copied so that the slow file writing below runs without holding the
        // lock.
        const juce::ScopedLock sl (bankLock);
        name = bankName;
        changed = bankChanged;
    }
    tree.setProperty (InstrumentStateNames::sampleBankName, name, nullptr);

    // A bank half built by an import, or one without sounds, is never written.
    if (name.isEmpty() || importing.load())
        return;

    const auto file = GetBankFileForWriting (name);
    // An unchanged bank is not written over its existing file. Saving the state into a new folder
    // finds no file there, so the bank is written even if unchanged.
    if (file == juce::File() || (file.existsAsFile() && ! changed))
        return;

    // The counted pointers keep the regions alive during the writing, even if another bank is
    // installed meanwhile.
    std::vector<FMSamplerSound::Ptr> sounds;
    for (auto* s : synthesiser.GetSoundsSnapshot())
        if (auto* fm = dynamic_cast<FMSamplerSound*> (s))
            sounds.push_back (fm);
    if (sounds.empty())
        return;

    SampleBankReport report;
    file.getParentDirectory().createDirectory();
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : GetEngineSampleRate();
    if (SaveSampleBank (sounds, rate, file, report))
    {
        const juce::ScopedLock sl (bankLock);
        // Another bank may have been installed during the writing; its changed flag must not be
        // cleared by this save. If the writing fails, the flag stays set and the next save tries
        // again.
        if (bankName == name)
        {
            bankSource = file;
            bankChanged = false;
        }
    }
    SetReport (report);
}

void ElectroSamplerAP::PostLoadState (juce::ValueTree& tree)
{
    filterEnvelope.LoadParameters (tree.getOrCreateChildWithName (InstrumentStateNames::samplerFilterEnvelope, nullptr));

    const juce::String n = tree.getProperty (InstrumentStateNames::sampleBankName).toString();
    SampleBankReport report;

    // A state naming the bank already loaded keeps its sounds and the last report, and reads no
    // file. A state without the property gives an empty name, which removes the bank.
    if (n != GetBankName())
    {
        if (n.isEmpty())
        {
            InstallBank ({}, {}, false);
        }
        else if (! IsPlainName (n))
        {
            report.Add (GetStateFileName(), "SampleBankName", n, "refused: not a plain bank name, the playing bank stays");
        }
        else
        {
            const auto file = FindBankFileForReading (n);
            if (file == juce::File())
            {
                report.Add (GetStateFileName(), "SampleBankName", n, "missing bank file");
                SampleBank none;
                // The empty bank keeps the missing name, so saving again does not lose it; with no
                // sounds, SaveExtraState writes no file for it.
                none.name = n;
                InstallBank (std::move (none), {}, false);
            }
            else
            {
                const double rate = getSampleRate() > 0.0 ? getSampleRate() : GetEngineSampleRate();
                SampleBankLoader loader (GetAudioFormatManager(), rate);
                SampleBank bank;
                if (loader.LoadBankFile (file, bank))
                {
                    // The name from the state replaces whatever the loader set, so that the
                    // comparison above matches the next time this state is loaded.
                    bank.name = n;
                    InstallBank (std::move (bank), file, false);
                }
                // The loader's entries are added even after a successful load; if it failed, the
                // previous bank and its name stay in place.
                for (const auto& e : loader.GetReport().GetEntries())
                    report.Add (e.file, e.item, e.path, e.reason);
            }
        }
        SetReport (report);
    }

    // Sets the range from BuildParameters again, so it holds whatever range the parameter had
    // after loading.
    P (pitchMod)->SetRange (-2.0, 2.0);
}
