#pragma once

#include "plugins/ParameterValueObject.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** The juce::Synthesiser of the built-in instruments: MIDI events are handled at their exact
    sample (sub-blocks of any length), and the instrument's "Pitch Bend" and "Mod Wheel"
    parameters follow the wheels. The synthesiser's own lock guards its voices and sounds; the
    audio thread renders under it, and the instrument's other threads change the pools under it. */
class InstrumentSynthesiser : public juce::Synthesiser
{
public:
    InstrumentSynthesiser();

    void SetWheelParameters (ParameterValueObject* pitchBend, ParameterValueObject* modWheel) noexcept;
    ParameterValueObject* GetPitchBendParameter() const noexcept { return pitchBendParameter.load(); }
    ParameterValueObject* GetModWheelParameter() const noexcept { return modWheelParameter.load(); }

    /** The pitch-bend parameter's own action: w becomes MIDI channel 1's last wheel position (so
        later notes there start bent) and every voice is told, under the lock. */
    void SetChannelOnePitchWheel (int w);

    /** The wheel position (0 .. 16383) of the normalised "Pitch Bend": rounded, so that the
        parameter's centre is the wheel's centre, 8192, and bends nothing. */
    static int WheelPositionFor (double normalised) noexcept { return juce::roundToInt (juce::jlimit (0.0, 1.0, normalised) * 16383.0); }

    /** Stops every voice at once (no tail), under the lock. */
    void StopAllVoices();

protected:
    /** The voice a new note takes when none is free: the oldest released voice, else the oldest
        one that plays neither the lowest nor the highest held note, else the oldest. It keeps
        no list, so stealing never touches the heap on the audio thread. */
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel, int midiNoteNumber) const override;

    std::atomic<ParameterValueObject*> pitchBendParameter { nullptr }, modWheelParameter { nullptr };
};
