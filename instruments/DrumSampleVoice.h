#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** The voice of a drum pad's layer: plays the layer's rendered buffer from its start to its end,
    by linear interpolation at the ratio of the layer's rate to the playback rate, with no
    envelope, scaled by the hit's velocity as the framework's sampler voice scales it (the
    synthesiser's 0..1 velocity as a float gain) and by the layer's pan law as it was when the
    hit started. A note-off never reaches it; a new hit takes
    it over. Audio thread. */
class DrumSampleVoice : public juce::SynthesiserVoice
{
public:
    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int) override;
    void stopNote (float, bool) override { clearCurrentNote(); }
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;

private:
    double position = 0.0;
    double increment = 1.0;
    std::array<float, 2> gains { 1.0f, 1.0f };
};
