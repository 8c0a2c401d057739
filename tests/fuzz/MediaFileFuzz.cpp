// The readers of outside media: a MIDI file imported into a song, and the audio file formats
// opened through the program's guard and read as the players and loaders read them.

#include "tests/fuzz/FuzzTarget.h"

#include "app/AudioFormats.h"
#include "app/MpegAudioFormat.h"
#include "app/XmlFileHelpers.h"
#include "model/SongData.h"
#include "model/SongXmlNames.h"

#include <algorithm>

namespace
{
void readAudio (const uint8_t* data, size_t size, const char* name)
{
    const auto file = WriteFuzzInput (data, size, juce::String ("Audio/") + name);
    auto reader = CreateAudioFileReader (file);
    if (reader == nullptr)
        return;
    // The start, and a block at the end as a seek there reads it; never more than a few blocks,
    // whatever length the header declares.
    constexpr int block = 4096;
    const int channels = (int) std::min (reader->numChannels, 64u);
    juce::AudioBuffer<float> buffer (std::max (channels, 1), block);
    for (juce::int64 at = 0; at < std::min<juce::int64> (reader->lengthInSamples, 4 * block); at += block)
        reader->read (&buffer, 0, block, at, true, true);
    if (reader->lengthInSamples > block)
        reader->read (&buffer, 0, block, reader->lengthInSamples - block, true, true);
}
} // namespace

TINDERBOLT_FUZZ_TARGET (midi_file, "tests/fuzz/seeds/midi/*.mid")
{
    const auto file = WriteFuzzInput (data, size, "Midi/import.mid");
    SongData::Ptr song (new SongData());
    juce::XmlElement empty (SongXml::song);
    const auto path = GetFuzzWorkFolder().getChildFile ("Out/Song/Song.song").getFullPathName();
    if (song->Load (&empty, path, nullptr))
        song->loadMidifile (file);
}

TINDERBOLT_FUZZ_TARGET (audio_wav, "tests/fuzz/seeds/audio/*.wav") { readAudio (data, size, "take.wav"); }
TINDERBOLT_FUZZ_TARGET (audio_aiff, "tests/fuzz/seeds/audio/*.aiff") { readAudio (data, size, "take.aiff"); }
TINDERBOLT_FUZZ_TARGET (audio_flac, "tests/fuzz/seeds/audio/*.flac") { readAudio (data, size, "take.flac"); }
TINDERBOLT_FUZZ_TARGET (audio_ogg, "tests/fuzz/seeds/audio/*.ogg") { readAudio (data, size, "take.ogg"); }
TINDERBOLT_FUZZ_TARGET (audio_mp3, "tests/fuzz/seeds/audio/*.mp3")
{
    // Every input decodes in the real child; a run of many inputs keeps few of their samples.
    static const bool fewKept = [] {
        auto limits = MpegAudioFormat::GetDefaultLimits();
        limits.maxCachedBytes = 64 << 20;
        MpegAudioFormat::SetLimits (limits);
        return true;
    }();
    (void) fewKept;
    readAudio (data, size, "take.mp3");
}
