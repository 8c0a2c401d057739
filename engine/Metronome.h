#pragma once

#include "engine/IOBox.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

/** A song's metronome: a one-voice sampler playing the skin's "click.wav" at its recorded
    pitch as the normal click and two semitones higher as the accent. The song schedules clicks
    and renders one block per engine block into its two audio output jacks, which carry the
    same mono click scaled by the volume.

    Threads: AddClick and Render run on the audio thread inside the song's block (under the
    command server's lock); the setters run on the message thread through the command server,
    which holds the same lock. Everything Render needs is allocated at loading. */
class Metronome : public juce::Synthesiser, public IOBox
{
public:
    static constexpr int maxBlockSize = 4096;

    /** Loads the click from the library's "Skins" folder. */
    Metronome();

    /** The click's file: "click.wav" in the library's "Skins" folder. */
    static juce::File GetClickFile();

    /** Schedules, at sample 0 of the next block, note-offs of notes 60 and 62 and, at the
        offset, a note-on of 62 (accent) or 60 on channel 1 at full velocity. Nothing unless
        loaded. */
    void AddClick (bool accent, int sampleOffset);

    /** Renders one engine block into both output jacks; nothing unless loaded and active on
        play, active on record or forced. */
    void Render (bool force);

    /** Takes click on play, click on record and the volume from the options, quietly: the song
        that owns the metronome calls it when it is made, on whatever thread makes it. */
    void TakeOptions();

    void SetActiveOnPlay (bool active);
    void SetActiveOnRecord (bool active);
    bool IsActiveOnPlay() const noexcept    { return activeOnPlay; }
    bool IsActiveOnRecord() const noexcept  { return activeOnRecord; }

    void SetVolume (double volume);
    double GetVolume() const noexcept       { return volume; }

    bool IsLoaded() const noexcept          { return loaded; }

    static constexpr int normalNote = 60;
    static constexpr int accentNote = 62;

protected:
    /** The voice of the click is stolen without the framework's sorting list, which it clears
        and refills (freeing and allocating) on every steal. */
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* sound, int channel, int note) const override;

private:
    void Load();
    void SetFlag (std::atomic<bool>& flag, bool active);

    juce::AudioBuffer<float> renderBuffer;
    std::atomic<bool> activeOnPlay { false };
    std::atomic<bool> activeOnRecord { false };
    std::atomic<double> volume { 1.0 };
    bool loaded = false;
    juce::MidiBuffer pendingEvents;

    JUCE_DECLARE_NON_COPYABLE (Metronome)
};
