/*
 * Plays oscillator voices either as a polyphonic pool or, with one voice, as a mono line that
 * remembers its held keys. The number of voices alone picks the mode at each note-on; the held
 * list is filled in mono mode only and emptied when ReplaceVoices changes the pool. noteOff uses
 * that list to return to an earlier key by calling noteOn, which relies on the lock being
 * re-entrant.
 */
#include "instruments/HeldNoteSynthesiser.h"

#include "instruments/InstrumentGain.h"
#include "instruments/OscillatorVoice.h"

OscillatorVoice* HeldNoteSynthesiser::GetOscillatorVoice (int index) const
{
    return dynamic_cast<OscillatorVoice*> (getVoice (index));
}

int HeldNoteSynthesiser::FindHeld (int note) const noexcept
{
    for (int i = 0; i < numHeld; ++i)
        if (held[(size_t) i].note == note)
            return i;
    return -1;
}

void HeldNoteSynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const juce::ScopedLock sl (lock);
    const int count = getNumVoices();
    if (count > 1)
        juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
    else if (count == 1)
        MonoNoteOn (midiChannel, midiNoteNumber, velocity);
}

void HeldNoteSynthesiser::MonoNoteOn (int midiChannel, int note, float velocity)
{
    auto* voice = GetOscillatorVoice (0);
    if (voice == nullptr || getNumSounds() == 0)
        return;

    // A note 0 counts as no note.
    if (voice->getCurrentlyPlayingNote() > 0)
        voice->StartGlide (note);
    else
        voice->pitchEnvAmount->SetValue (0.0, ParameterValueObject::notifyAll);

    // A key already in the list keeps its place and velocity, as happens when noteOff calls back
    // for a key still held. With the list full, the note still sounds but is not remembered.
    if (FindHeld (note) < 0 && numHeld < maxHeldNotes)
        held[(size_t) numHeld++] = { note, velocity };

    // The framework stops the sounding note without a tail first: the volume envelope restarts
    // from 0 while the pitch glides.
    startVoice (voice, getSound (0).get(), midiChannel, note, velocity);
}

void HeldNoteSynthesiser::noteOff (int midiChannel, int note, float, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);

    if (const int i = FindHeld (note); i >= 0)
    {
        // Closes the gap to keep the list oldest first: releasing 64 from 60, 64, 67 leaves 60,
        // 67.
        for (int j = i + 1; j < numHeld; ++j)
            held[(size_t) j - 1] = held[(size_t) j];
        --numHeld;
    }

    // Only the release of the sounding key falls back. The restart comes before the framework's
    // noteOff, so that the voice already carries the earlier note and is not released: with 60
    // held and 64 let go, it plays 60 by the time noteOff looks for 64.
    if (getNumVoices() == 1 && numHeld > 0 && getVoice (0)->getCurrentlyPlayingNote() == note)
    {
        const auto last = held[(size_t) numHeld - 1];
        noteOn (midiChannel, last.note, last.velocity);
    }

    juce::Synthesiser::noteOff (midiChannel, note, 1.0f, allowTailOff);
}

void HeldNoteSynthesiser::handlePitchWheel (int midiChannel, int wheelValue)
{
    if (auto* p = pitchBendParameter.load())
        p->SetNormalisedValueWithNotification (wheelValue / 16383.0, ParameterValueObject::notifyAll);

    const juce::ScopedLock sl (lock);
    for (int i = getNumVoices(); --i >= 0;)
        if (auto* v = getVoice (i); midiChannel <= 0 || v->isPlayingChannel (midiChannel))
            v->pitchWheelMoved (wheelValue);
}

void HeldNoteSynthesiser::handleController (int midiChannel, int controllerNumber, int controllerValue)
{
    juce::Synthesiser::handleController (midiChannel, controllerNumber, controllerValue);
    if (controllerNumber != 1)
        return;

    if (auto* p = modWheelParameter.load())
    {
        const double x = controllerValue / 127.0;
        if (p->GetAutomatorState())
            p->SetAutomatorValue (x);
        else
            p->SetNormalisedValueWithNotification (x, ParameterValueObject::notifyAll);
    }
}

void HeldNoteSynthesiser::handleAftertouch (int, int midiNoteNumber, int aftertouchValue)
{
    const float g = VelocityToGain (aftertouchValue / 127.0f);
    for (int i = getNumVoices(); --i >= 0;)
        if (auto* v = GetOscillatorVoice (i); v != nullptr && v->getCurrentlyPlayingNote() == midiNoteNumber)
            v->targetGain = g;
}

void HeldNoteSynthesiser::ReplaceVoices (int count, double sampleRate, int blockSize, ADSR_Generator* filterEnvelope,
                                         const std::function<OscillatorVoice*()>& make)
{
    const juce::ScopedLock sl (lock);

    // Taken now because clearVoices deletes voice 0. If there was none, the tree stays invalid and
    // the new voices keep their own settings.
    juce::ValueTree state;
    if (auto* first = GetOscillatorVoice (0))
    {
        state = juce::ValueTree ("state");
        first->SaveState (state);
    }

    clearVoices();
    numHeld = 0;
    setCurrentPlaybackSampleRate (sampleRate);

    for (int i = 0; i < count; ++i)
    {
        // make has to return a new voice, since addVoice takes ownership of it.
        auto* v = make();
        addVoice (v);
        v->setCurrentPlaybackSampleRate (sampleRate);
        v->PrepareBuffers (blockSize);
        if (state.isValid())
            v->LoadState (state);
        v->filterEnvelope = filterEnvelope;
    }

    setNoteStealingEnabled (true);
}
