// "Tinderbolt Decoder": decodes one MPEG audio file into a 32-bit float WAV for the main
// program, so that a decoder fault on a damaged file ends only this process.
//
//     Tinderbolt Decoder IN OUT MAX_BYTES
//
// Exit codes (the parent reads them, see MpegAudioFormat): 0 decoded, 1 bad arguments,
// 2 no MPEG audio in the file, 3 the decoded audio would be larger than MAX_BYTES,
// 4 the output could not be written.

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/resource.h>

#include <memory>

namespace
{
enum Exit
{
    decoded = 0,
    badArguments = 1,
    noAudio = 2,
    tooLarge = 3,
    writeFailed = 4
};

constexpr juce::int64 headerBytes = 4096;
}

int main (int argc, char* argv[])
{
    if (argc != 4)
        return badArguments;
    const juce::File in (juce::String::fromUTF8 (argv[1])), out (juce::String::fromUTF8 (argv[2]));
    const auto maxBytes = juce::String (argv[3]).getLargeIntValue();
    if (! juce::File::isAbsolutePath (argv[1]) || ! juce::File::isAbsolutePath (argv[2]) || maxBytes <= 0)
        return badArguments;

    // Set before the first byte of the file is read: whatever the decoder does with it, this
    // process writes no more than the cap.
    const rlimit fileSize { (rlim_t) (maxBytes + headerBytes), (rlim_t) (maxBytes + headerBytes) };
    ::setrlimit (RLIMIT_FSIZE, &fileSize);

    juce::MP3AudioFormat mp3;
    std::unique_ptr<juce::AudioFormatReader> reader (mp3.createReaderFor (new juce::FileInputStream (in), true));
    if (reader == nullptr || reader->numChannels < 1 || reader->sampleRate <= 0)
        return noAudio;

    const auto channels = (int) reader->numChannels;
    if (reader->lengthInSamples * channels * (juce::int64) sizeof (float) > maxBytes)
        return tooLarge;

    out.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (out);
    if (! stream->openedOk())
        return writeFailed;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), reader->sampleRate, (unsigned int) channels, 32, {}, 0));
    if (writer == nullptr)
        return writeFailed;
    stream.release();

    // Straight through, never a seek: every seek the program makes is one in the decoded samples.
    constexpr int block = 8192;
    juce::AudioBuffer<float> buffer (channels, block);
    for (juce::int64 at = 0; at < reader->lengthInSamples; at += block)
    {
        const auto count = (int) std::min<juce::int64> (block, reader->lengthInSamples - at);
        reader->read (&buffer, 0, count, at, true, true);
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, count))
            return writeFailed;
    }
    writer.reset(); // writes the header's final sizes
    return decoded;
}
