#include "app/AudioFormats.h"

#include "app/ChildProcessWait.h"
#include "app/MpegAudioFormat.h"
#include "platform/XmlReader.h"

#include <juce_cryptography/juce_cryptography.h>

#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>

namespace
{
constexpr int headerBytes = 4096;
constexpr juce::uint32 probeMilliseconds = 20000;

juce::uint32 le32 (const juce::uint8* p)
{
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

/** The chunks the framework's reader copies into memory of their declared length and then
    walks, entry by entry into its metadata. */
bool isCopiedChunk (const juce::uint8* id)
{
    for (const char* name : { "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn", "ds64" })
        if (std::memcmp (id, name, 4) == 0)
            return true;
    return false;
}

// A cue or sampler chunk holds an entry per cue or loop, each of which the reader makes several
// strings of: real files hold a few, a megabyte is tens of thousands.
constexpr juce::int64 maxListChunkBytes = 1 << 20;

// Every chunk of a RIFF file lies inside the file: the framework's reader sizes some of its
// buffers from a chunk's declared length before it reads it. A cut "data" chunk is a take cut
// short, which the reader shortens to what is there; what follows the samples of a header never
// finished is not read as chunks unless it names one the reader copies. The reader takes a
// format chunk wherever it stands, after the data too, and loops for good on a frame of more
// than 5760 bytes.
juce::String checkRiff (juce::FileInputStream& in, juce::int64 length)
{
    juce::uint8 header[12];
    if (in.read (header, 12) != 12 || std::memcmp (header + 8, "WAVE", 4) != 0)
        return "the WAV file's header is damaged";

    juce::int64 at = 12;
    bool afterData = false;
    while (at + 8 <= length)
    {
        juce::uint8 chunk[24] {};
        if (! in.setPosition (at) || in.read (chunk, 8) != 8)
            return "the WAV file is cut short";
        const juce::int64 size = le32 (chunk + 4);
        const bool data = std::memcmp (chunk, "data", 4) == 0;
        // The format chunk is checked wherever it stands, also when it runs past the file: the
        // reader takes it all the same (and makes a channel layout of every channel it declares).
        if (std::memcmp (chunk, "fmt ", 4) == 0)
        {
            if (size < 16 || in.read (chunk + 8, 16) != 16)
                return "the WAV file's format chunk is damaged";
            const int channels = chunk[10] | (chunk[11] << 8);
            const int bits = chunk[22] | (chunk[23] << 8);
            if (channels < 1 || channels > 64 || le32 (chunk + 12) == 0)
                return "the WAV file declares " + juce::String (channels) + " channels at " + juce::String (le32 (chunk + 12)) + " Hz";
            if (bits < 8 || bits > 64)
                return "the WAV file declares " + juce::String (bits) + " bits per sample";
        }
        if (size > length - (at + 8))
        {
            if (! data && (! afterData || isCopiedChunk (chunk)))
                return "a chunk of the WAV file is larger than the file";
            break; // a cut take, or samples behind a header never finished: nothing follows
        }
        if ((std::memcmp (chunk, "cue ", 4) == 0 || std::memcmp (chunk, "smpl", 4) == 0) && size > maxListChunkBytes)
            return "the WAV file's cue or loop list is too long";
        afterData = afterData || data;
        at += 8 + size + (size & 1);
    }
    return {};
}

juce::uint32 be32 (const juce::uint8* p)
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | (juce::uint32) p[3];
}

// An AIFF file's chunks lie inside it (a cut "SSND" chunk is a cut take), and its common chunk
// declares frames the framework's reader can read: it loops for good on larger ones.
juce::String checkAiff (juce::FileInputStream& in, juce::int64 length)
{
    juce::uint8 header[12];
    if (in.read (header, 12) != 12 || (std::memcmp (header + 8, "AIFF", 4) != 0 && std::memcmp (header + 8, "AIFC", 4) != 0))
        return "the AIFF file's header is damaged";

    juce::int64 at = 12;
    while (at + 8 <= length)
    {
        juce::uint8 chunk[16] {};
        if (! in.setPosition (at) || in.read (chunk, 8) != 8)
            return "the AIFF file is cut short";
        const juce::int64 size = be32 (chunk + 4);
        if (size > length - (at + 8))
        {
            if (std::memcmp (chunk, "SSND", 4) != 0)
                return "a chunk of the AIFF file is larger than the file";
            break; // a cut take: nothing follows it
        }
        if (std::memcmp (chunk, "COMM", 4) == 0)
        {
            if (size < 18 || in.read (chunk + 8, 8) != 8)
                return "the AIFF file's common chunk is damaged";
            const int channels = (chunk[8] << 8) | chunk[9];
            const int bits = (chunk[14] << 8) | chunk[15];
            if (channels < 1 || channels > 64 || bits < 8 || bits > 64)
                return "the AIFF file declares " + juce::String (channels) + " channels of " + juce::String (bits) + " bits";
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// A FLAC file's metadata blocks lie inside it, its stream info is the first and holds what the
// format allows, and it declares no more samples than its frames can hold: the framework's reader
// takes the declared count as the length, which peak renders and players size their buffers from.
// A frame of the largest block takes at least 8 bytes (a header, one constant subframe and its
// check sum), so the file's length bounds the count.
juce::String checkFlac (juce::FileInputStream& in, juce::int64 start, juce::int64 length)
{
    juce::int64 at = start + 4;
    for (int block = 0;; ++block)
    {
        juce::uint8 header[4 + 18] {};
        if (! in.setPosition (at) || in.read (header, 4) != 4)
            return "the FLAC file is cut short";
        const bool last = (header[0] & 0x80) != 0;
        const int type = header[0] & 0x7f;
        const juce::int64 size = ((juce::int64) header[1] << 16) | ((juce::int64) header[2] << 8) | header[3];
        if (size > length - (at + 4))
            return "a metadata block of the FLAC file is larger than the file";
        if (block == 0)
        {
            if (type != 0 || size != 34 || in.read (header + 4, 18) != 18)
                return "the FLAC file's stream info is damaged";
            const auto* info = header + 4;
            const int minBlock = (info[0] << 8) | info[1], maxBlock = (info[2] << 8) | info[3];
            const auto rate = ((juce::uint32) info[10] << 12) | ((juce::uint32) info[11] << 4) | (juce::uint32) (info[12] >> 4);
            const int channels = ((info[12] >> 1) & 0x07) + 1;
            const int bits = (((info[12] & 0x01) << 4) | (info[13] >> 4)) + 1;
            const auto samples = ((juce::int64) (info[13] & 0x0f) << 32) | (juce::int64) be32 (info + 14);
            if (minBlock < 16 || maxBlock < minBlock || rate == 0 || rate > 655350 || bits < 4)
                return "the FLAC file declares " + juce::String (channels) + " channels at " + juce::String (rate)
                       + " Hz in blocks of " + juce::String (minBlock) + " to " + juce::String (maxBlock);
            const auto frames = (length - start) / 8 + 1;
            if (samples > frames * maxBlock)
                return "the FLAC file declares more samples than it can hold";
        }
        else if (type == 127)
            return "the FLAC file holds an invalid metadata block";
        at += 4 + size;
        if (last)
            return {};
        if (block > 4096)
            return "the FLAC file holds too many metadata blocks";
    }
}

// An ID3v2 tag (before MPEG audio, sometimes before FLAC) lies inside the file: its size is
// four 7-bit bytes, with ten more for a footer. Where it ends, the audio starts.
juce::int64 id3TagEnd (const juce::uint8* header)
{
    const auto size = ((juce::int64) (header[6] & 0x7f) << 21) | ((juce::int64) (header[7] & 0x7f) << 14)
                      | ((juce::int64) (header[8] & 0x7f) << 7) | (juce::int64) (header[9] & 0x7f);
    return 10 + size + ((header[5] & 0x10) != 0 ? 10 : 0);
}

// The Vorbis identification header, in the first page: channels, rate and block sizes as the
// format allows (block sizes powers of two from 64 to 8192, the first not above the second).
juce::String checkOgg (juce::FileInputStream& in)
{
    juce::uint8 page[27 + 255 + 30] {};
    const auto got = in.read (page, (int) sizeof (page));
    if (got < 27 || std::memcmp (page, "OggS", 4) != 0 || page[4] != 0)
        return "the Ogg file's first page is damaged";
    const int segments = page[26];
    const int packet = 27 + segments;
    if (got < packet + 30 || page[packet] != 1 || std::memcmp (page + packet + 1, "vorbis", 6) != 0)
        return "the Ogg file holds no Vorbis stream";
    const auto* id = page + packet + 7;
    const int channels = id[4];
    const auto rate = le32 (id + 5);
    const int small = id[21] & 0x0f, large = id[21] >> 4;
    if (le32 (id) != 0 || channels < 1 || rate == 0 || rate > 768000 || small < 6 || large > 13 || small > large || (id[22] & 1) == 0)
        return "the Ogg Vorbis identification header is damaged";
    return {};
}

// Some damage to a Vorbis setup header faults inside the decoder (a division by zero), which no
// check of the headers catches whole: the stream is decoded once in a child process, and a child
// that faults, or does not finish, refuses the file. The answer is kept per content: the file's
// times have whole seconds here, so a file rewritten within a second at the same size would
// otherwise reach the decoder unprobed.
bool decodesInChild (const juce::File& file)
{
    static std::mutex lock;
    static std::map<juce::String, bool> answers;
    const auto key = juce::SHA256 (file).toHexString();
    {
        const std::lock_guard<std::mutex> sl (lock);
        if (auto known = answers.find (key); known != answers.end())
            return known->second;
    }

    const pid_t child = ::fork();
    if (child < 0)
        return true; // no probe possible: the reader is trusted as before
    if (child == 0)
    {
        juce::OggVorbisAudioFormat ogg;
        std::unique_ptr<juce::AudioFormatReader> reader (ogg.createReaderFor (new juce::FileInputStream (file), true));
        if (reader == nullptr || reader->numChannels == 0)
            ::_exit (1); // the setup headers do not open: the parent would meet them next
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, 8192);
        for (juce::int64 at = 0; at < reader->lengthInSamples; at += 8192)
            reader->read (&buffer, 0, 8192, at, true, true);
        ::_exit (0);
    }

    const auto end = WaitForChildProcess (child, probeMilliseconds);
    const bool ok = end.Succeeded() || end.lost; // a child reaped elsewhere: trusted as before
    const std::lock_guard<std::mutex> sl (lock);
    if (answers.size() >= 4096) // a long session that meets many files probes some again
        answers.clear();
    answers[key] = ok;
    return ok;
}
} // namespace

juce::AudioFormatManager& GetAudioFormatManager()
{
    static juce::AudioFormatManager* const manager = []
    {
        // Never destroyed: readers may still be opened by threads that outlive static teardown.
        // The framework's basic formats, but MPEG audio decoded out of process.
        auto* m = new juce::AudioFormatManager();
        m->registerFormat (new juce::WavAudioFormat(), true);
        m->registerFormat (new juce::AiffAudioFormat(), false);
        m->registerFormat (new juce::FlacAudioFormat(), false);
        m->registerFormat (new juce::OggVorbisAudioFormat(), false);
        m->registerFormat (new MpegAudioFormat(), false);
        return m;
    }();
    return *manager;
}

juce::String CheckAudioFile (const juce::File& file)
{
    if (! IsRegularFile (file))
        return file.exists() ? "not a regular file" : "the file does not exist";

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return "the file cannot be opened";
    char magic[4] {};
    if (in.read (magic, 4) != 4)
        return {}; // too short for any format: no reader opens it
    in.setPosition (0);

    if (std::memcmp (magic, "ID3", 3) == 0)
    {
        juce::uint8 tag[10] {};
        if (in.read (tag, 10) != 10)
            return "the ID3 tag is cut short";
        const auto end = id3TagEnd (tag);
        if (end > file.getSize())
            return "the ID3 tag is larger than the file";
        char after[4] {};
        if (in.setPosition (end) && in.read (after, 4) == 4 && std::memcmp (after, "fLaC", 4) == 0)
            return checkFlac (in, end, file.getSize());
        return file.hasFileExtension (".mp3") ? MpegAudioFormat::Decode (file) : juce::String();
    }
    if (std::memcmp (magic, "fLaC", 4) == 0)
        return checkFlac (in, 0, file.getSize());
    if (std::memcmp (magic, "RIFF", 4) == 0)
        return checkRiff (in, file.getSize());
    if (std::memcmp (magic, "FORM", 4) == 0)
        return checkAiff (in, file.getSize());
    if (std::memcmp (magic, "OggS", 4) == 0)
    {
        if (auto reason = checkOgg (in); reason.isNotEmpty())
            return reason;
        return decodesInChild (file) ? juce::String() : "the Ogg Vorbis stream is damaged (its decoding fails)";
    }
    if (file.hasFileExtension (".mp3")) // the manager opens only those as MPEG audio
        return MpegAudioFormat::Decode (file);
    return {};
}

std::unique_ptr<juce::AudioFormatReader> CreateAudioFileReader (const juce::File& file)
{
    if (CheckAudioFile (file).isNotEmpty())
        return {};
    return std::unique_ptr<juce::AudioFormatReader> (GetAudioFormatManager().createReaderFor (file));
}
