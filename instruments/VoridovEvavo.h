#pragma once

#include "effects/DelayProcessor.h"
#include "effects/DriveProcessor.h"
#include "effects/FilteringAudioProcessor.h"
#include "effects/FlangerProcessor.h"
#include "effects/GaterProcessor.h"
#include "effects/LFOProcessor.h"
#include "effects/ReverbProcessor.h"
#include "instruments/BuiltInInstrument.h"
#include "instruments/Pulse_Synth.h"

#include <array>
#include <atomic>
#include <vector>

/** The pulse synthesiser (built-in type 23): three oscillators A, B and SUB, each a Pulse_Synth
    with its own voices, A and B through their own filters, effect sends per oscillator (drive,
    flanger, delay, reverb), mixed (before or after the effects) into a shared filter with its
    envelope, a gater and the master gain and pan. 97 parameters, addressed by index by
    presets, songs and automation.

    Threads and locks: ProcessBlockInternal runs on the audio thread under the plug-in lock;
    ParameterChanged runs under the same lock on the thread that changed the parameter. Voice
    pools are rebuilt inside a block after a "MonoPoly" change (that block may allocate) or on
    the thread that loads a state, under the plug-in lock; the editor operations below take the
    plug-in lock too. Each Pulse_Synth guards its voices with its own lock. */
class VoridovEvavo : public BuiltInInstrument
{
public:
    static constexpr int numOscillators = 3;
    static constexpr int numParameters = 97;
    static constexpr int polyVoices = 10;

    enum ParameterIndex
    {
        filterEnvStrength = 6,
        driveSendA = 9, driveMirror = 12,
        delaySendA = 16, delayMirror = 19,
        flangerSendA = 31, flangerMirror = 34,
        reverbSendA = 37, reverbMirror = 40,
        gaterAttack = 46,
        oscillatorA = 49,            // then 10 per oscillator: Volume, Pan, PWM, Octave, Semis, Cents, Attack, Decay, Sustain, Release
        filterA = 79, filterB = 83,
        pitchEnvAmount = 87, pitchEnvDecay = 88, pitchBend = 89, modWheel = 90, bend = 91, porta = 92,
        volume = 93, pan = 94, monoPoly = 95, antialias = 96
    };

    VoridovEvavo();
    ~VoridovEvavo() override;

    int GetPluginType() const override { return 23; }
    void setPlayHead (juce::AudioPlayHead* head) override;

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void ParameterChanged (ParameterValueObject* parameter) override;
    void SaveExtraState (juce::ValueTree& tree) override;
    void PostLoadState (juce::ValueTree& tree) override;

    /** Builds the three pools (10 voices each polyphonic, 1 monophonic) when they do not match;
        nothing before the instrument is prepared. Under the plug-in lock. */
    void RebuildVoices (bool polyphonic);

    // Editor operations (message thread; they take the plug-in lock).
    void SetOscillatorWaveform (int oscillator, int waveType);
    int GetOscillatorWaveform (int oscillator) const;
    void RetuneOscillator (int) {}
    void SetShownPage (int page);
    void SetDelaySync (bool on);
    bool GetDelaySync() const;
    void SetFlangerSync (bool on);
    bool GetFlangerSync();
    void SetOverdrive (bool on);
    bool GetOverdrive() const;

    Pulse_Synth& GetSynth (int oscillator) noexcept { return synths[(size_t) juce::jlimit (0, 2, oscillator)]; }
    FilteringAudioProcessor& GetMainFilter() noexcept { return mainFilter; }
    FilteringAudioProcessor& GetOscillatorFilter (int i) noexcept { return oscillatorFilters[(size_t) (i & 1)]; }
    DriveProcessor& GetDrive (int i) noexcept { return drives[(size_t) juce::jlimit (0, 2, i)]; }
    DelayProcessor& GetDelay (int i) noexcept { return delays[(size_t) juce::jlimit (0, 2, i)]; }
    FlangerProcessor& GetFlanger (int i) noexcept { return flangers[(size_t) juce::jlimit (0, 2, i)]; }
    ReverbProcessor& GetReverb (int i) noexcept { return reverbs[(size_t) juce::jlimit (0, 2, i)]; }
    GaterProcessor& GetGater() noexcept { return gater; }
    bool IsLinkFxMix() const noexcept { return linkFxMix.load(); }
    void SetLinkFxMix (bool on) noexcept { linkFxMix = on; }
    bool IsPolyRequested() const noexcept { return poly.load(); }

private:
    void BuildParameters();
    void ApplyVoiceParameters();
    void SetWheelParameters();
    void ApplyEffectSends();
    void MixOscillator (juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, int oscillator, int n);
    void RunEffectSends (juce::MidiBuffer& midi, int count, int n);
    template <typename Fn> void ForEachVoice (int oscillator, Fn&& fn);

    LFOProcessor lfo;
    GaterProcessor gater;
    FilteringAudioProcessor mainFilter;
    std::array<FilteringAudioProcessor, 2> oscillatorFilters;
    std::array<Pulse_Synth, numOscillators> synths;
    std::array<DriveProcessor, numOscillators> drives;
    std::array<DelayProcessor, numOscillators> delays;
    std::array<FlangerProcessor, numOscillators> flangers;
    std::array<ReverbProcessor, numOscillators> reverbs;
    std::array<juce::AudioBuffer<float>, numOscillators> renderBuffers;
    juce::AudioBuffer<float> scratch;

    std::atomic<bool> linkFxMix { true };
    std::atomic<bool> poly { true };   // the first pools follow "MonoPoly"
    float previousOscillatorGains[numOscillators][2] {};
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE (VoridovEvavo)
};
