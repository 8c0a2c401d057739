/*
 * Adds wheel handling, a hard stop and a voice-stealing rule to the JUCE synthesiser. The methods
 * that touch the voices take the synthesiser's lock, which is re-entrant, so they also work when
 * the calling thread already holds it. The two wheel parameters are atomics and stay outside that
 * lock.
 */
#include "instruments/InstrumentSynthesiser.h"

InstrumentSynthesiser::InstrumentSynthesiser()
{
    // Events land on their own sample: the framework's default would move them by up to 32.
    setMinimumRenderingSubdivisionSize (1, false);
}

void InstrumentSynthesiser::SetWheelParameters (ParameterValueObject* pitchBend, ParameterValueObject* modWheel) noexcept
{
    pitchBendParameter = pitchBend;
    modWheelParameter = modWheel;
}

void InstrumentSynthesiser::SetChannelOnePitchWheel (int w)
{
    const juce::ScopedLock sl (lock);
    lastPitchWheelValues[0] = w;
    for (int i = getNumVoices(); --i >= 0;)
        getVoice (i)->pitchWheelMoved (w);
}

void InstrumentSynthesiser::StopAllVoices()
{
    const juce::ScopedLock sl (lock);
    for (int i = getNumVoices(); --i >= 0;)
        if (auto* v = getVoice (i); v->isVoiceActive())
            v->stopNote (0.0f, false);
}

juce::SynthesiserVoice* InstrumentSynthesiser::findVoiceToSteal (juce::SynthesiserSound* sound, int, int) const
{
    const juce::ScopedLock sl (lock);

    // The lowest and highest notes still held are kept if anything else can go.
    juce::SynthesiserVoice *low = nullptr, *high = nullptr;
    // With one held note, low and high are the same voice. With 40, 52 and 67 held, the voice on
    // 52 is the one left unprotected.
    for (auto* v : voices)
        if (v->canPlaySound (sound) && v->isVoiceActive() && ! v->isPlayingButReleased())
        {
            if (low == nullptr || v->getCurrentlyPlayingNote() < low->getCurrentlyPlayingNote())
                low = v;
            if (high == nullptr || v->getCurrentlyPlayingNote() > high->getCurrentlyPlayingNote())
                high = v;
        }

    juce::SynthesiserVoice *released = nullptr, *unprotected = nullptr, *oldest = nullptr;
    auto older = [] (juce::SynthesiserVoice* candidate, juce::SynthesiserVoice* best) {
        return best == nullptr || candidate->wasStartedBefore (*best);
    };

    for (auto* v : voices)
    {
        if (! v->canPlaySound (sound))
            continue;
        // This choice ignores the protection, so there is a result whenever some voice can play
        // the sound, for example when just two notes are held and both are protected.
        if (older (v, oldest))
            oldest = v;
        if (v->isPlayingButReleased())
        {
            if (older (v, released))
                released = v;
        }
        else if (v != low && v != high && older (v, unprotected))
        {
            unprotected = v;
        }
    }

    return released != nullptr ? released : unprotected != nullptr ? unprotected : oldest;
}
