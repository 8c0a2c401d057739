/*
 * Turns MIDI events into voice starts and stops for layered sample regions, and lets another
 * thread exchange those regions between blocks. Each note is matched against the whole sound list
 * under the synthesiser's lock. Wheel and mod wheel values go to a published parameter, if one is
 * set, as well as to the voices.
 */
#include "instruments/FM_Synthesiser.h"

#include "instruments/FMSamplerSound.h"

#include <cmath>

void FM_Synthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const juce::ScopedLock sl (lock);

    for (int i = sounds.size(); --i >= 0;)
    {
        auto* sound = dynamic_cast<FMSamplerSound*> (sounds.getObjectPointerUnchecked (i));
        if (sound == nullptr || ! sound->appliesToNote (midiNoteNumber) || ! sound->appliesToChannel (midiChannel)
            || ! sound->AppliesToVelocity (velocity))
            continue;

        // Runs before the search for a free voice. The release leaves a tail, so the old voice
        // stays busy and the new start normally lands on another one.
        for (auto* voice : voices)
            if (voice->getCurrentlyPlayingNote() == midiNoteNumber && voice->getCurrentlyPlayingSound().get() == sound)
                stopVoice (voice, 1.0f, true);

        // Passing true allows stealing whatever the synthesiser's own stealing setting says.
        if (auto* voice = findFreeVoice (sound, midiChannel, midiNoteNumber, true))
            startVoice (voice, sound, midiChannel, midiNoteNumber, velocity);
    }
}

void FM_Synthesiser::handlePitchWheel (int midiChannel, int wheelValue)
{
    const float x = (float) wheelValue / 16383.0f;
    if (auto* p = pitchBendParameter.load(); p != nullptr && std::abs (p->GetNormalisedValue() - (double) x) >= 1.0e-16)
        p->SetNormalisedValueWithNotification (x, ParameterValueObject::notifyAll);

    const juce::ScopedLock sl (lock);
    for (auto* voice : voices)
        if (midiChannel <= 0 || voice->isPlayingChannel (midiChannel))
            voice->pitchWheelMoved (wheelValue);
}

void FM_Synthesiser::handleController (int midiChannel, int controllerNumber, int controllerValue)
{
    juce::Synthesiser::handleController (midiChannel, controllerNumber, controllerValue);
    if (controllerNumber == 1)
        if (auto* p = modWheelParameter.load())
            p->SetNormalisedValueWithNotification (controllerValue / 127.0, ParameterValueObject::notifyAll);
}

juce::ReferenceCountedArray<juce::SynthesiserSound> FM_Synthesiser::SwapSounds (
    const juce::ReferenceCountedArray<juce::SynthesiserSound>& replacement)
{
    juce::ReferenceCountedArray<juce::SynthesiserSound> old;
    // Copied before the lock is taken, so that only voice stops and pointer swaps can keep the
    // audio thread waiting.
    juce::ReferenceCountedArray<juce::SynthesiserSound> next (replacement);

    const juce::ScopedLock sl (lock);
    for (auto* voice : voices)
        if (voice->isVoiceActive() || voice->getCurrentlyPlayingSound() != nullptr)
            voice->stopNote (0.0f, false);
    old.swapWith (sounds);
    sounds.swapWith (next);
    return old;
}

juce::ReferenceCountedArray<juce::SynthesiserSound> FM_Synthesiser::GetSoundsSnapshot() const
{
    const juce::ScopedLock sl (lock);
    // The copy shares the sounds by reference count, so they stay alive if a swap follows.
    return sounds;
}
