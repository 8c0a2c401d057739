/*
 * Plays a song's click through a small sampler. Loading builds the sound, voice and buffers once;
 * if it stops early, loaded stays false and the scheduling and rendering calls do nothing. Clicks
 * are queued as MIDI events, and the next render that runs turns them into one mono block, empties
 * the queue and hands the block to each output. The setters store a value both in the options and
 * in this object.
 */
#include "engine/Metronome.h"

#include "app/EngineGlobals.h"
#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "engine/EngineHost.h"
#include "engine/Particles.h"
#include "platform/Threading.h"

namespace
{
constexpr const char* clickFileName = "click.wav";
constexpr const char* clickSoundName = "click";
}

juce::File Metronome::GetClickFile()
{
    const auto root = GetOptions().library_root.Get();
    if (root.isEmpty())
        return {};
    return juce::File (root).getChildFile (FileNames::skinsFolder).getChildFile (clickFileName);
}

Metronome::Metronome()
{
    Load();
}

void Metronome::Load()
{
    const auto file = GetClickFile();
    if (file == juce::File() || ! file.existsAsFile())
        return;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader;
    // createReaderFor takes over the stream and, with true, deletes it when no reader can be made
    // from it.
    if (auto stream = file.createInputStream())
        reader.reset (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return;

    juce::BigInteger allNotes;
    allNotes.setRange (0, 128, true);
    // Notes 0 to 127 all map to this one sound with note 60 as its root, so note 62 plays it
    // 2^(2/12), about 1.12, times as fast. At most 2 seconds of the file are kept.
    addSound (new juce::SamplerSound (clickSoundName, *reader, allNotes, normalNote, 0.0, 0.0, 2.0));
    addVoice (new juce::SamplerVoice());
    setNoteStealingEnabled (true);
    // A step of 1 sample lets a block split right at a note-on; a larger step could move the click
    // off its offset.
    setMinimumRenderingSubdivisionSize (1, false);
    setCurrentPlaybackSampleRate (GetEngineSampleRate());

    renderBuffer.setSize (1, maxBlockSize);
    pendingEvents.ensureSize (1024);
    SetNumAudioOutputs (2);
    SetAudioOutputGains (volume);
    loaded = true;
}

juce::SynthesiserVoice* Metronome::findVoiceToSteal (juce::SynthesiserSound* sound, int, int) const
{
    for (auto* voice : voices)
        if (voice->canPlaySound (sound))
            return voice;
    return nullptr;
}

void Metronome::AddClick (bool accent, int sampleOffset)
{
    if (! loaded)
        return;

    // Events at equal positions keep their insertion order, so at offset 0 the note-offs still
    // come before the note-on.
    pendingEvents.addEvent (juce::MidiMessage::noteOff (1, normalNote), 0);
    pendingEvents.addEvent (juce::MidiMessage::noteOff (1, accentNote), 0);
    pendingEvents.addEvent (juce::MidiMessage::noteOn (1, accent ? accentNote : normalNote, (juce::uint8) 127),
                            juce::jmax (0, sampleOffset));
}

void Metronome::Render (bool force)
{
    if (! loaded || ! (activeOnPlay || activeOnRecord || force))
        return;

    const auto n = juce::jlimit (1, maxBlockSize, GetEngineBlockSize());
    // The last argument keeps the memory allocated at loading, which the limit on n never exceeds.
    renderBuffer.setSize (1, n, false, false, true);
    renderBuffer.clear();

    // A device opened at another rate than the one at loading must not shift the click's pitch.
    if (getSampleRate() != GetEngineSampleRate())
        setCurrentPlaybackSampleRate (GetEngineSampleRate());

    renderNextBlock (renderBuffer, pendingEvents, 0, n);
    pendingEvents.clear();

    for (int i = 0; i < GetNumAudioOutputs(); ++i)
        PutAudioOutput (AcquireAudioParticleWithSamples (renderBuffer.getReadPointer (0), n), i);
}

void Metronome::TakeOptions()
{
    const auto& options = GetOptions();
    activeOnPlay = options.metronome_active_on_play.load();
    activeOnRecord = options.metronome_active_on_record.load();
    volume = options.metronome_volume.load();
    SetAudioOutputGains (volume);
}

void Metronome::SetActiveOnPlay (bool active)
{
    TB_ASSERT_MESSAGE_THREAD;
    GetOptions().metronome_active_on_play = active;
    SetFlag (activeOnPlay, active);
}

void Metronome::SetActiveOnRecord (bool active)
{
    TB_ASSERT_MESSAGE_THREAD;
    GetOptions().metronome_active_on_record = active;
    SetFlag (activeOnRecord, active);
}

void Metronome::SetFlag (std::atomic<bool>& flag, bool active)
{
    // exchange returns the old value, so setting the same state again sends no notice.
    if (flag.exchange (active) != active)
        if (auto host = GetEngineHost())
            host->NotifyGui (EngineIds::DT_METRONOME, EngineIds::DF_ACTIVE);
}

void Metronome::SetVolume (double v)
{
    TB_ASSERT_MESSAGE_THREAD;
    volume = v;
    GetOptions().metronome_volume = v;
    SetAudioOutputGains (v);
}
