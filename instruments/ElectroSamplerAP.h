#pragma once

#include "instruments/FM_Synthesiser.h"
#include "instruments/BuiltInInstrument.h"
#include "instruments/SampleBank.h"
#include "instruments/SampleBankReport.h"
#include "instruments/InstrumentEffectChain.h"
#include "effects/FilteringAudioProcessor.h"

#include <atomic>
#include <vector>

/** The sample-bank instrument (built-in types 11, 12, 13, 14 and 25, one class): 32 voices
    playing the regions of an SFZ import or of its own bank files, into a filter moved by a
    shared filter envelope, then bit crusher, chorus, delay and reverb with their own wet
    amounts, then master volume and pan. 50 parameters, addressed by index.

    Banks: LoadSampleBank imports an SFZ (on a worker-pool job); a state names its bank by
    "SampleBankName", a plain name whose bank file lies in "Vararuv Irodeva Files" beside the
    song, else in the library's "Keyboards" folder. Writing the state writes the bank there
    (through temporary files) when it is missing or the bank changed since it was read or last
    written; never an empty bank, and never while an import runs. Every load and save leaves a
    report (GetLoadReport): files refused whole leave the playing bank as it was.

    Threads: blocks and ParameterChanged under the plug-in lock; banks are read and written on
    the loading or saving thread without the plug-in lock, and swapped in under the
    synthesiser's lock. */
class ElectroSamplerAP : public BuiltInInstrument
{
public:
    static constexpr int numParameters = 50;
    static constexpr int numVoices = 32;
    

    enum ParameterIndex
    {
        attack = 0, decay, sustain, release,
        filterFreq = 4, filterRes = 5,
        filterEnvAttack = 8, filterEnvRelease = 9, filterEnvStrength = 10,
        lfo2Freq = 11, lfo2Amp = 12,
        bitCrusherMix = 13, chorusMix = 17, delayMix = 22, reverbMix = 35,
        pitchMod = 42, masterVolume = 43, masterPan = 44, pitchEnvAmount = 45, pitchEnvDecay = 46,
        pitchBend = 47, modWheel = 48, bend = 49
    };

    explicit ElectroSamplerAP (int typeIndex);
    ~ElectroSamplerAP() override;

    int GetPluginType() const override { return type; }
    void setPlayHead (juce::AudioPlayHead* head) override;

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void ParameterChanged (ParameterValueObject* parameter) override;
    void SaveExtraState (juce::ValueTree& tree) override;
    void PostLoadState (juce::ValueTree& tree) override;

    /** The slot's sound-file hook: an ".sfz" is imported. */
    void LoadSoundFile (const juce::String& path) override;

    /** Imports an SFZ: builds its bank off the audio thread, then swaps it in. A file refused
        whole keeps the playing bank. False when nothing was loaded. Not on the audio thread. */
    bool LoadSampleBank (const juce::File& sfzFile);

    /** Where the bank file of a name lies for the current state file: beside the song when the
        state has a file, else in the library's "Keyboards" folder. */
    juce::File GetBankFileForWriting (const juce::String& name) const;

    juce::String GetBankName() const;
    int GetNumSounds() const { return synthesiser.getNumSounds(); }
    juce::String GetLoadReport() const;
    bool IsImporting() const noexcept { return importing.load(); }

    FM_Synthesiser& GetSynthesiser() noexcept { return synthesiser; }
    FilteringAudioProcessor& GetFilter() noexcept { return filter; }
    InstrumentEffectChain& GetEffects() noexcept { return effects; }

    /** A plain file name: no folder part, no "..", not empty. */
    static bool IsPlainName (const juce::String& name);

private:
    void BuildParameters();
    void ApplyVoiceParameters();
    ParameterValueObject* FindLfo2Target() const;
    void InstallBank (SampleBank&& bank, const juce::File& source, bool imported);
    juce::File FindBankFileForReading (const juce::String& name) const;
    void SetReport (const SampleBankReport& report);
    template <typename Fn> void ForEachVoice (Fn&& fn);

    FM_Synthesiser synthesiser;
    FilteringAudioProcessor filter;
    InstrumentEffectChain effects;
    const int type;

    // The bank: its name, where its sounds came from and whether they changed since then.
    mutable juce::CriticalSection bankLock;
    juce::String bankName;
    juce::File bankSource;
    bool bankChanged = false;
    std::atomic<bool> importing { false };
    juce::String lastReport;

    JUCE_DECLARE_NON_COPYABLE (ElectroSamplerAP)
};
