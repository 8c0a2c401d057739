#pragma once

#include "effects/BitCrusherProcessor.h"
#include "effects/ChorusProcessor.h"
#include "effects/DelayProcessor.h"
#include "effects/ReverbProcessor.h"

#include <vector>

/** The effects in series of the subtractive synthesiser and the sample-bank instrument: bit
    crusher, chorus, delay and reverb, each with its own wet amount (its "Mix", republished as
    "Bit Crusher %", "Chorus %", "Delay %" and "Reverb %"). The owner republishes their
    parameters in one fixed order (the instruments' indices 13 to 41) and saves their states.

    Threads: Process on the audio thread inside the owner's block; the rest on the owner's
    message thread, as its own state and preparation. */
class InstrumentEffectChain
{
public:
    /** How the republished parameters are named: by label (the effect keeps its own names), or
        by a new name (the effect shows the instrument's name too). */
    enum class Naming
    {
        label,
        name
    };

    /** The prefixes PublishParameters puts before each effect's own parameter names. */
    static constexpr const char* publishedPrefixes[] = { "Bit Crusher ", "Chorus ", "Delay ", "Reverb " };

    InstrumentEffectChain();

    /** Gives the mixes their names and 0, names the effects' parameters with their effect's
        prefix, and returns all of them in the instrument's order (38 parameters). */
    std::vector<ParameterValueObject*> PublishParameters (Naming naming);

    void Prepare (double sampleRate, int blockSize);
    void SetPlayHead (juce::AudioPlayHead* head);

    /** The four effects, each skipped when its wet amount is 0, on the first numSamples samples. */
    void Process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples);

    /** Their states as children named after the effects (chorus, delay, bit crusher, reverb). */
    void SaveStates (juce::ValueTree& tree);
    void LoadStates (juce::ValueTree& tree);

    ChorusProcessor chorus;
    BitCrusherProcessor bitCrusher;
    DelayProcessor delay;
    ReverbProcessor reverb;

private:
    juce::AudioBuffer<float> wetBuffer;
};
