#pragma once

#include "instruments/BuiltInInstrument.h"
#include "instruments/Subtractive_Synthesiser.h"
#include "instruments/InstrumentEffectChain.h"
#include "effects/FilteringAudioProcessor.h"
#include "effects/LFOProcessor.h"

#include <atomic>
#include <vector>

/** The subtractive synthesiser (built-in type 10): three-oscillator voices into one filter
    (moved by a shared filter envelope and its own LFO), then bit crusher, chorus, delay and
    reverb in series with their own wet amounts, then master gain and pan. A voice LFO detunes
    one oscillator or moves the filter resonance. 67 parameters, addressed by index.

    Threads and locks as VoridovEvavo's: blocks and ParameterChanged under the plug-in lock;
    pool rebuilds inside a block after a "MonoPoly" change, or on the loading thread under the
    plug-in lock; the editor operations take the plug-in lock. */
class ElectroSynth : public BuiltInInstrument,
                     private juce::ChangeListener
{
public:
    static constexpr int numParameters = 67;
    static constexpr int polyVoices = 10;

    enum ParameterIndex
    {
        attack = 0, decay, sustain, release,
        filterFreq = 4, filterRes = 5,
        filterEnvAttack = 8, filterEnvRelease = 9, filterEnvStrength = 10,
        lfoRate = 11, lfoDepth = 12,
        bitCrusherMix = 13, chorusMix = 17, delayMix = 22, reverbMix = 35,
        oscillatorVolume = 42, oscillatorPan = 45, oscillatorPitch = 48,   // V1..V3; pitch: Octave, Semis, Cents each
        pitchEnvAmount = 57, pitchEnvDecay = 58, pitchBend = 59, modWheel = 60, bend = 61, porta = 62,
        volume = 63, pan = 64, monoPoly = 65, antialias = 66
    };

    ElectroSynth();
    ~ElectroSynth() override;

    int GetPluginType() const override { return 10; }
    void setPlayHead (juce::AudioPlayHead* head) override;

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void ParameterChanged (ParameterValueObject* parameter) override;
    void SaveExtraState (juce::ValueTree& tree) override;
    void PostLoadState (juce::ValueTree& tree) override;

    void RebuildVoices (bool poly);
    bool IsPoly() const;

    // Editor operations (message thread; they take the plug-in lock).
    void UpdateOscillatorPitch (int oscillator);
    int GetOscillatorOctave (int oscillator) const;
    int GetOscillatorSemis (int oscillator) const;
    int GetOscillatorCents (int oscillator) const;
    void SetOscillatorWaveType (int oscillator, int type);
    int GetOscillatorWaveType (int oscillator) const;
    void SetVoiceLFOTarget (int target, float range);
    LFOProcessor& GetVoiceLFO() noexcept { return voiceLFO; }
    int GetVoiceLFOTarget() const noexcept { return voiceLFOTarget.load(); }
    float GetPitchModMax() const noexcept { return pitchModMax.load(); }

    Subtractive_Synthesiser& GetSynthesiser() noexcept { return synthesiser; }
    FilteringAudioProcessor& GetFilter() noexcept { return filter; }
    InstrumentEffectChain& GetEffects() noexcept { return effects; }
    bool IsPolyRequested() const noexcept { return polyRequested.load(); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
    void BuildParameters();
    void ApplyVoiceParameters();
    template <typename Fn> void ForEachVoice (Fn&& fn);

    Subtractive_Synthesiser synthesiser;
    LFOProcessor voiceLFO;
    std::atomic<bool> polyRequested { true };   // the first pool follows "MonoPoly"
    std::atomic<int> voiceLFOTarget { 0 };
    std::atomic<float> pitchModMax { 12.0f };
    InstrumentEffectChain effects;
    FilteringAudioProcessor filter;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE (ElectroSynth)
};
