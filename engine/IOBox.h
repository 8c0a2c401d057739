#pragma once

#include "engine/AudioJack.h"
#include "engine/MidiJack.h"

/** The audio and MIDI input and output jacks of an engine object, and the routing that moves
    particles from box to box in a block. Its owner sizes it on the message thread, outside any
    block; the routing, puts and takes run on the audio thread (or a render job); the gain,
    volume, balance and crossfade setters may be called from any thread. */
class IOBox
{
public:
    IOBox() = default;
    virtual ~IOBox();

    void SetNumAudioInputs (int n);
    void SetNumAudioOutputs (int n);
    void SetNumMidiInputs (int n);
    void SetNumMidiOutputs (int n);
    void CopyJackCounts (const IOBox& other);

    int GetNumAudioInputs() const noexcept    { return audioInputs.size(); }
    int GetNumAudioOutputs() const noexcept   { return audioOutputs.size(); }
    int GetNumMidiInputs() const noexcept     { return midiInputs.size(); }
    int GetNumMidiOutputs() const noexcept    { return midiOutputs.size(); }

    /** Put on jack i; the particle is released when the jack is missing. */
    void PutAudioInput (AudioParticle* particle, int i);
    void PutAudioOutput (AudioParticle* particle, int i);
    void PutMidiInput (MidiParticle* particle, int i);
    void PutMidiOutput (MidiParticle* particle, int i);

    AudioParticle* TakeAudioInput (int i);
    AudioParticle* TakeAudioOutput (int i);
    MidiParticle* TakeMidiInput (int i);
    MidiParticle* TakeMidiOutput (int i);

    AudioParticle* PeekAudioInput (int i) const;
    AudioParticle* PeekAudioOutput (int i) const;
    MidiParticle* PeekMidiInput() const;

    double GetAudioInputLevel (int i) const;
    double GetAudioOutputLevel (int i) const;
    double GetMidiInputLevel() const;

    void CollectOutputPeaks (int i, int samplesPerPeak, std::vector<AudioParticle::Peak>& peaks,
                             AudioParticle::Peak& carried, int& carriedCount);

    /** This box's outputs to the other's inputs; inputs to inputs; outputs to outputs; inputs to
        outputs. Jack i goes to jack i over the larger of the two counts (a missing target
        releases the particle); then whatever is left at this box's source jacks is released. */
    void SendOutputsTo (IOBox& other);
    void SendInputsToInputs (IOBox& other);
    void SendOutputsToOutputs (IOBox& other);
    void SendInputsToOutputs (IOBox& other);

    void ReleaseInputParticles();
    void ReleaseOutputParticles();
    void ReleaseAllParticles();

    MidiJack* GetFirstMidiInputJack() const noexcept  { return midiInputs[0]; }

    /** A note-off (velocity 0, on the note's own channel) for every note held at MIDI input 0,
        into MIDI output 0 or back into MIDI input 0; then the held list is empty. */
    void FlushHeldNotes (bool toOutputs);

    void SetAudioInputGains (double gain);
    void SetAudioOutputGains (double gain);
    void SetAudioInputGain (double gain, int i);
    void SetAudioOutputGain (double gain, int i);
    void SetOutputGainRampEnd (int end);
    void ResetOutputGainRamps();
    void SetAudioOutputVolume (double volume, int i);

    /** x from -1 (left) to 1 (right): output 0's volume falls for x > 0, output 1's for x < 0.
        Needs two outputs. */
    void SetBalance (double x);

    void SetAudioInputCrossfade (double position, int i);

    /** Puts output jack i into mixing: a second particle put in the block (the dry one) is
        summed with the held (processed) one, the held ramped from the previous wet gain to
        clamp(wet, 0, 1), the dry from 1 - previous to clamp(1 - wet, 0, 1). */
    void SetOutputMix (double wet, int i);

    AudioJack* GetAudioInputJack (int i) const noexcept   { return audioInputs[i]; }
    AudioJack* GetAudioOutputJack (int i) const noexcept  { return audioOutputs[i]; }
    MidiJack* GetMidiInputJack (int i) const noexcept     { return midiInputs[i]; }
    MidiJack* GetMidiOutputJack (int i) const noexcept    { return midiOutputs[i]; }

private:
    static void Route (juce::OwnedArray<AudioJack>& fromAudio, juce::OwnedArray<MidiJack>& fromMidi,
                       juce::OwnedArray<AudioJack>& toAudio, juce::OwnedArray<MidiJack>& toMidi);
    static void ReleaseAll (juce::OwnedArray<AudioJack>& audio, juce::OwnedArray<MidiJack>& midi);

    juce::OwnedArray<AudioJack> audioInputs, audioOutputs;
    juce::OwnedArray<MidiJack> midiInputs, midiOutputs;

    JUCE_DECLARE_NON_COPYABLE (IOBox)
};
