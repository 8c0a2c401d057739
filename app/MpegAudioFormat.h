#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** MPEG audio (".mp3") for the program-wide format manager. The framework's decoder is not safe
    on damaged files (bad side information after a seek makes it index past a granule), so a file
    is decoded whole, straight through, by the child program "Tinderbolt Decoder" into a 32-bit
    float WAV in the program's own temporary folder; the reader it gives reads only those
    samples, and every seek is a seek in them. A child that crashes, hangs, or would write more
    than the cap refuses the file. A file decodes once per session while its path, size, times
    and bytes at both ends stay the same; the decoded files go when the process ends, and those of a
    process that ended without removing them go at the next decode.
    Any thread but the audio thread (a decode waits for the child). */
class MpegAudioFormat : public juce::AudioFormat
{
public:
    MpegAudioFormat();

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    /** Takes a file stream only: the child reads the file by its name. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    /** MPEG audio is read, never written. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override { return nullptr; }
    using juce::AudioFormat::createWriterFor;

    /** What a decode may take. */
    struct Limits
    {
        juce::File program;                       ///< the decoder program
        juce::int64 maxPcmBytes = 0;              ///< the largest decoded file (samples only)
        juce::int64 maxCachedBytes = 0;           ///< the decoded files kept at once
        juce::uint32 timeoutMs = 0;               ///< the time a decode may take...
        juce::uint32 timeoutMsPerMegabyte = 0;    ///< ...and more for each MB of the file
    };
    /** "Tinderbolt Decoder" beside the program (or in bin/ beside a test's folder), 2 GiB of
        samples (over three hours of stereo at 44.1 kHz), 2 GiB kept, 30 s and 2 s per MB. */
    static Limits GetDefaultLimits();
    static Limits GetLimits();
    /** Tests point the format at another program or smaller caps. */
    static void SetLimits (const Limits& limits);

    /** An ".mp3" file, or one that starts with an ID3 tag or an MPEG frame's sync. */
    static bool IsMpegFile (const juce::File& file);

    /** Decodes the file in the child (or finds it decoded); empty when it decoded, else why it
        cannot be read. pcm, when given, is set to the decoded WAV. */
    static juce::String Decode (const juce::File& file, juce::File* pcm = nullptr);

    /** Drops every decoded file (readers open on them keep reading). */
    static void ForgetDecodedFiles();

    /** The process's own folder of decoded files (created on first use, mode 0700). */
    static juce::File GetTempFolder();
};
