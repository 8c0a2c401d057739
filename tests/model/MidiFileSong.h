#pragma once

// A song made from a Standard MIDI File for whole-song renders: every track of the file that
// holds notes becomes a MIDI track playing the built-in subtractive synthesiser, its notes read
// by the pattern's own MIDI import. Shared by the tests and the benchmarks, so it uses no test
// framework.

#include "tests/model/GeneratedSong.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace MidiFileSong
{
struct Result
{
    SongData::Ptr song;         // null when the file cannot be read
    juce::String error;
    double bpm = 120.0;         // the file's first tempo, 120 without one
    int tempoChanges = 0;       // tempos after the first, which the song does not follow
    int tracks = 0;             // tracks with notes, each on its own synthesiser
    int notes = 0;
    double lastNoteEnd = 0.0;   // beats
    /** The notes' span in seconds at the song's tempo, with a second for the last release. */
    double RenderSeconds() const { return lastNoteEnd * 60.0 / bpm + 1.0; }
};

inline Result Build (const juce::File& file)
{
    Result result;
    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    if (! stream.openedOk() || ! midi.readFrom (stream, false))
    {
        result.error = file.getFullPathName() + ": not a MIDI file";
        return result;
    }
    const int ticksPerBeat = midi.getTimeFormat();
    if (ticksPerBeat <= 0)
    {
        result.error = file.getFullPathName() + ": the MIDI time format is not ticks per quarter note";
        return result;
    }

    juce::MidiMessageSequence tempos;
    midi.findAllTempoEvents (tempos);
    if (tempos.getNumEvents() > 0)
    {
        const auto secondsPerBeat = tempos.getEventPointer (0)->message.getTempoSecondsPerQuarterNote();
        if (secondsPerBeat > 0.0)
            result.bpm = 60.0 / secondsPerBeat;
        result.tempoChanges = tempos.getNumEvents() - 1;
    }

    SongData::Ptr song = new SongData();
    song->GetIOBox().SetNumAudioOutputs (2);
    song->SetTrackViewState (1);
    song->SetBpm (result.bpm);

    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        PatternData::Ptr pattern (new PatternData (PatternData::midiPattern));
        if (! pattern->LoadMidi (*midi.getTrack (t), (double) ticksPerBeat))
            continue;
        NoteList notes;
        pattern->CollectAllNotes (notes);
        if (notes.isEmpty())
            continue; // a tempo or name track

        auto* track = song->AddNewTrack (1, {});
        auto* rack = track->GetOutputRack();
        if (rack->GetSignalChain (0) == nullptr)
            rack->AddSignalChain (new SignalChainData (SignalChainData::instrumentChain), -1);
        StreamProcessorData::Ptr slot = new StreamProcessorData (StreamProcessorData::instrument);
        rack->GetSignalChain (0)->AddProcessor (slot.get(), -1);
        GeneratedSong::AttachBuiltIn (*slot, InternalPluginType::typeElectroSynth);
        track->SetName ("MIDI Track " + juce::String (t + 1), false);
        track->AddPattern (pattern.get());

        ++result.tracks;
        result.notes += notes.size();
        for (auto* note : notes)
            result.lastNoteEnd = juce::jmax (result.lastNoteEnd, note->GetEnd());
    }
    song->ExtendSongLength();
    result.song = song;
    return result;
}
} // namespace MidiFileSong
