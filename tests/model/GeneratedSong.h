#pragma once

// A song made up on the spot for renders through the song's block step: audio tracks playing
// generated WAV files (from memory, or streamed when the file is over a minute), MIDI tracks on
// an instrument the caller picks, short effect chains and send tracks. Shared by the tests and
// the benchmarks, so it uses no test framework.

#include "app/EngineGlobals.h"
#include "engine/Particles.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "plugins/InternalPlugin.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/InternalPluginType.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <vector>

namespace GeneratedSong
{
/** An instrument whose output is a constant level, the sounding notes' velocities / 127 added,
    from each note-on's sample to its note-off's: simple enough to compute by hand, exact to the
    sample. */
class NoteLevelInstrument : public InternalPlugin
{
public:
    /** With ringsOn a released note keeps sounding, as a long release tail would. */
    explicit NoteLevelInstrument (int typeToReport, bool ringsOn = false)
        : InternalPlugin (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo())), type (typeToReport),
          rings (ringsOn)
    {
    }

    int GetPluginType() const override { return type; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void PrepareInternal (double, int) override {}

    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        int from = 0;
        auto fill = [&] (int to) {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c, from), level, to - from);
            from = to;
        };
        for (const auto metadata : midi)
        {
            fill (juce::jlimit (from, buffer.getNumSamples(), metadata.samplePosition));
            const auto m = metadata.getMessage();
            if (m.isNoteOn())
                velocities[m.getNoteNumber()] = m.getVelocity();
            else if (m.isNoteOff() && ! rings)
                velocities[m.getNoteNumber()] = 0;
            else if (m.isAllNotesOff() || m.isAllSoundOff())
                std::fill (std::begin (velocities), std::end (velocities), 0);
            int sum = 0;
            for (int v : velocities)
                sum += v;
            level = (float) sum / 127.0f;
        }
        fill (buffer.getNumSamples());
    }

private:
    const int type;
    const bool rings;
    int velocities[128] {};
    float level = 0.0f;
};

/** A stereo WAV of a chord of sines with a slow swell, distinct per seed. */
inline bool WriteWav (const juce::File& file, double seconds, int seed, int bits = 24)
{
    const double rate = GetEngineSampleRate();
    const int frames = (int) std::lround (seconds * rate);
    juce::AudioBuffer<float> buffer (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / rate;
            const double f = 110.0 * (1 + seed % 5) + 3.0 * c;
            buffer.setSample (c, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * f * t)
                                             * (0.6 + 0.4 * std::sin (0.5 * t + seed))));
        }

    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

struct Layout
{
    int memoryTracks = 4;       // audio tracks looping a 2-second file
    int streamedTracks = 0;     // audio tracks playing a file over a minute long, streamed
    int midiTracks = 8;
    int sendTracks = 0;         // fed by every other audio and MIDI rack
    double beats = 32.0;        // the song's length, at 120 bpm
    /** Puts the instrument into the slot of MIDI track i (made by the caller). */
    std::function<void (StreamProcessorData& slot, int i)> instrument;
    /** Effects after the instrument or on the audio tracks: built-in types, per track i. */
    std::function<std::vector<int> (int i)> effects;
};

/** A built-in processor of the type in the slot, ready to process. */
inline void AttachBuiltIn (StreamProcessorData& slot, int type)
{
    slot.AttachPlugin (new PluginInstanceHolder (CreateInternalPlugin (type, &slot.GetPlayHead(), false), {}));
    slot.SetReady (true);
}

/** A note-level instrument (reporting built-in type 26) in the slot, ready to play. */
inline void AttachNoteLevel (StreamProcessorData& slot, bool ringsOn = false)
{
    auto processor = std::make_unique<NoteLevelInstrument> (26, ringsOn);
    processor->setPlayHead (&slot.GetPlayHead());
    processor->NumberParameters();
    slot.AttachPlugin (new PluginInstanceHolder (std::move (processor), {}));
    slot.SetReady (true);
}

/** A note-level instrument added to the track's first chain, made when it has none. */
inline void AddNoteLevelInstrument (TrackData& track, bool ringsOn = false)
{
    auto* rack = track.GetOutputRack();
    if (rack->GetSignalChain (0) == nullptr)
        rack->AddSignalChain (new SignalChainData (SignalChainData::instrumentChain), -1);
    StreamProcessorData::Ptr slot = new StreamProcessorData (StreamProcessorData::instrument);
    rack->GetSignalChain (0)->AddProcessor (slot.get(), -1);
    AttachNoteLevel (*slot, ringsOn);
}

inline void AddEffects (SignalChainData& chain, const std::vector<int>& types)
{
    for (int type : types)
    {
        StreamProcessorData::Ptr slot = new StreamProcessorData (StreamProcessorData::audioEffect);
        chain.AddProcessor (slot.get(), -1);
        AttachBuiltIn (*slot, type);
    }
}

/** The song, at 120 bpm in the timeline view, stopped at 0; files go into the folder (kept
    between builds, written when missing). Returns null when a file cannot be made or read. */
inline SongData::Ptr Build (const Layout& layout, const juce::File& folder)
{
    folder.createDirectory();
    SongData::Ptr song = new SongData();
    // A stereo output, as a set gives its songs, so the master rack's mix is heard.
    song->GetIOBox().SetNumAudioOutputs (2);
    song->SetTrackViewState (1);
    song->SetBpm (120.0);
    const double bpm = 120.0;

    std::vector<TrackData*> sources;
    int index = 0;
    for (int i = 0; i < layout.memoryTracks + layout.streamedTracks; ++i, ++index)
    {
        const bool streamed = i >= layout.memoryTracks;
        const auto file = folder.getChildFile ((streamed ? "streamed_" : "memory_") + juce::String (i) + "_"
                                               + juce::String ((int) GetEngineSampleRate()) + ".wav");
        const double seconds = streamed ? 65.0 : 2.0;
        if (! file.existsAsFile() && ! WriteWav (file, seconds, i, streamed ? 16 : 24))
            return nullptr;

        auto* track = song->AddNewTrack (3, {});
        PatternData::Ptr pattern = new PatternData (PatternData::audioPattern);
        if (! pattern->AttachAudioFile (file.getFullPathName(), bpm, false, true, bpm, 1.0, true, {}))
            return nullptr;
        track->AddPattern (pattern.get());
        // Streamed files start one after another, each playing 60 s; the short ones loop
        // across the whole song.
        const double start = streamed ? std::fmod ((i - layout.memoryTracks) * 16.0, juce::jmax (1.0, layout.beats)) : 0.0;
        pattern->SetLoop (! streamed);
        pattern->MoveTo (start, true);
        pattern->SetEndBeat (streamed ? juce::jmin (layout.beats, start + 120.0) : layout.beats);
        if (layout.effects)
            if (auto* chain = track->GetOutputRack()->GetSignalChain (0))
                AddEffects (*chain, layout.effects (index));
        track->GetOutputRack()->SetPan (-0.5 + 0.1 * (i % 10));
        sources.push_back (track);
    }

    for (int i = 0; i < layout.midiTracks; ++i, ++index)
    {
        auto* track = song->AddNewTrack (1, {});
        auto* rack = track->GetOutputRack();
        if (rack->GetSignalChain (0) == nullptr)
            rack->AddSignalChain (new SignalChainData (SignalChainData::instrumentChain), -1);
        auto* chain = rack->GetSignalChain (0);
        StreamProcessorData::Ptr slot = new StreamProcessorData (StreamProcessorData::instrument);
        chain->AddProcessor (slot.get(), -1);
        if (layout.instrument)
            layout.instrument (*slot, i);
        if (layout.effects)
            AddEffects (*chain, layout.effects (index));
        rack->SetGain (0.5 + 0.05 * i);

        PatternData::Ptr pattern (new PatternData (track->GetPatternKind()));
        pattern->MoveTo (0.0, true);
        pattern->SetEndBeat (layout.beats);
        track->AddPattern (pattern.get());
        // A different rhythm per track: notes of 0.3 .. 0.7 beat on a quarter-beat grid.
        for (double beat = 0.25 * (i % 4); beat + 1.0 < layout.beats; beat += 1.0 + 0.25 * (i % 3))
            if (auto note = pattern->AddNote (48 + (i * 5 + (int) beat) % 24, beat, beat + 0.3 + 0.1 * (i % 5)))
                note->SetVelocity (60 + 8 * (i % 8));
        sources.push_back (track);
    }

    for (int s = 0; s < layout.sendTracks; ++s)
    {
        auto* send = song->AddNewTrack (4, {});
        if (auto* chain = send->GetOutputRack()->GetSignalChain (0))
            AddEffects (*chain, { InternalPluginType::typeFilter });
        for (size_t k = 0; k < sources.size(); ++k)
            if ((k + (size_t) s) % 2 == 0)
            {
                sources[k]->GetOutputRack()->SetSendAmountForTrack (send, 0.2 + 0.05 * (double) k);
                sources[k]->GetOutputRack()->SetPreSend (k % 3 == 0);
            }
    }
    return song;
}

/** Stands for the samples of an output that had no particle. */
inline constexpr float kMissing = -1000.0f;

/** Every rack's and the song's output particles after a block, released: their samples appended
    to the list (left, right per rack in bank order, a block of kMissing for an output without a
    particle), and added into the mix, when given. The song's block moves what the racks put out
    on into the master rack, so after a whole block only the song's outputs hold the mix. */
inline void TakeOutputs (SongData& song, std::vector<float>* samples, juce::AudioBuffer<float>* mix = nullptr)
{
    auto take = [&] (IOBox& box) {
        for (int c = 0; c < box.GetNumAudioOutputs(); ++c)
            if (auto* particle = box.TakeAudioOutput (c))
            {
                const auto* data = particle->GetBuffer().getReadPointer (0);
                if (samples != nullptr)
                    samples->insert (samples->end(), data, data + particle->GetNumSamples());
                if (mix != nullptr && c < mix->getNumChannels())
                    mix->addFrom (c, 0, data, juce::jmin (mix->getNumSamples(), particle->GetNumSamples()));
                ReleaseParticle (particle);
            }
            else if (samples != nullptr)
            {
                samples->insert (samples->end(), (size_t) GetEngineBlockSize(), kMissing);
            }
    };
    auto* bank = song.GetRackBank();
    for (int r = 0; r < bank->GetCount(); ++r)
        if (auto* rack = bank->GetRack (r))
            take (rack->GetIOBox());
    take (song.GetIOBox());
}
} // namespace GeneratedSong
