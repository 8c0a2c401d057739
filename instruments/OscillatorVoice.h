#pragma once

#include "effects/WaveGenerator.h"
#include "instruments/ADSR_Generator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

/** One voice of the oscillator instruments: one (pulse synthesiser) or three (subtractive
    synthesiser) band-limited oscillators sharing a volume envelope and a pitch envelope with
    a depth in cents, bent by the pitch wheel, a transposition and, on one oscillator, an LFO
    offset. Every note start also retriggers the instrument's shared filter envelope. Glides
    run through the pitch envelope: its amount starts the note at the old pitch and its decay
    moves it to the new one.

    Threads: rendering and note events on the audio thread under the synthesiser's lock. The
    instrument writes the settings under its plug-in lock, which never overlaps a block; the
    fields an editor may write (oscillator settings, LFO target and offset, transposition) are
    single atomics read once per block. Buffers are sized by PrepareBuffers, so a block only
    allocates when it is longer than any before. */
class OscillatorVoice : public juce::SynthesiserVoice
{
public:
    static constexpr int maxOscillators = 3;

    explicit OscillatorVoice (int numOscillators);
    ~OscillatorVoice() override;

    // juce::SynthesiserVoice
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int, int) override {}
    void aftertouchChanged (int) override {}
    void channelPressureChanged (int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    void setCurrentPlaybackSampleRate (double newRate) override;

    /** Mono glide from the pitch sounding now to the target note. */
    void StartGlide (int targetNote);

    /** Sizes the render and envelope buffers for blocks of up to blockSize samples. */
    void PrepareBuffers (int blockSize);

    /** The voice settings: children "pitchEnv" and "volEnv" (the envelopes' parameters),
        "pitchBendAmount", "portSpeedSemisPerSec", and "waveType0".."waveType2", each holding
        an oscillator's state (the one oscillator three times when there is only one). Missing
        keys keep the defaults: bend 1 semitone, glide speed 1000. */
    void LoadState (const juce::ValueTree& tree);
    void SaveState (juce::ValueTree& tree) const;

    int GetNumOscillators() const noexcept { return numOscillators; }
    WaveGenerator& GetOscillator (int i) noexcept { return oscillators[(size_t) juce::jlimit (0, numOscillators - 1, i)]; }

    /** Hard stop of the oscillators: phase, increment, ratio and gains back to rest. */
    void ResetOscillators() noexcept;

    ADSR_Generator volEnv, pitchEnv;
    ADSR_Generator* filterEnvelope = nullptr;

    std::atomic<float> pitchWheel { 0.0f };
    std::atomic<float> transpose { 0.0f };          // semitones, written by the pulse synthesiser
    std::atomic<int> lfoTargetOscillator { -1 };    // the oscillator that takes lfoPitchOffset
    std::atomic<float> lfoPitchOffset { 0.0f };     // semitones
    std::atomic<float> targetGain { 0.0f };
    float currentGain = 0.0f;
    std::atomic<float> pitchBendAmount { 1.0f };    // semitones for a full wheel
    std::atomic<float> portSpeed { 1000.0f };       // semitones per second; 500 and above: no glide
    const ParameterValueObject::Ptr pitchEnvAmount; // cents at envelope level 1

private:
    const int numOscillators;
    std::array<WaveGenerator, maxOscillators> oscillators;
    std::vector<float> envelopeBuffer;
    juce::AudioBuffer<float> renderBuffer;

    JUCE_DECLARE_NON_COPYABLE (OscillatorVoice)
};
