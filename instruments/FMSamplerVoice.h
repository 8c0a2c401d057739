#pragma once

#include "instruments/ADSR_Generator.h"
#include "instruments/VariableRateReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

/** A voice of the sample-bank instrument: plays one region (FMSamplerSound) transposed from its
    root key, with an amplitude envelope, the velocity curve, the region's gain and key
    crossfade, pitch wheel and pitch modulation, an optional loop, and a playback rate that
    glides to each new value across one block. Every start restarts the shared filter envelope.

    Threads: audio thread under the synthesiser's lock. The instrument writes pitchModulation,
    bendRange and the envelopes' parameters under its plug-in lock; they are read once per
    block. Buffers and the loop window are sized by PrepareBuffers; a block allocates only when
    it is longer than any before. */
class FMSamplerVoice : public juce::SynthesiserVoice
{
public:
    /** Playback rates are kept within this factor of the region's own (five octaves up). */
    static constexpr double maxPlaybackRate = 32.0;

    FMSamplerVoice();

    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int, int) override {}
    void aftertouchChanged (int) override {}
    void channelPressureChanged (int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;

    void PrepareBuffers (int blockSize);

    double GetPosition() const noexcept { return position; }
    double GetPlaybackRate() const noexcept { return playbackRate; }

    ADSR_Generator ampEnvelope, pitchEnvelope;
    ADSR_Generator* filterEnvelope = nullptr;
    std::atomic<double> pitchModulation { 0.0 };   // semitones
    std::atomic<float> bendRange { 2.0f };         // semitones
    const ParameterValueObject::Ptr pitchEnvAmount;

private:
    double TargetRate() const noexcept;
    void FillLoopWindow (const juce::AudioBuffer<float>& audio, int loopStart, int loopEnd, int count) noexcept;

    float velocityGain = 0.0f, lastGain = 0.0f;
    double keyRatio = 1.0;
    double position = 0.0;
    double pitchWheel = 0.0;
    double playbackRate = 1.0;
    VariableRateReader reader;
    juce::AudioBuffer<float> workBuffer, window;
    std::vector<float> rateRamp, envelopeValues;

    JUCE_DECLARE_NON_COPYABLE (FMSamplerVoice)
};
