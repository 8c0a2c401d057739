/*
 * Writes a short tone in four formats with JUCE's own writers, damages copies of the bytes at
 * offsets taken from each format's layout, and puts them through CheckAudioFile and
 * CreateAudioFileReader. A sound file must get an empty reason, a damaged one a fitting reason and
 * no reader. The good bytes are read once and each case changes its own copy, so no case depends
 * on another. Damage that must reach the Vorbis decoder needs the page's check sum renewed before
 * the file is written.
 */
#include "app/AudioFormats.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace
{
// The file is whole only once this returns: the writer owns the stream, and its destructor
// completes the header. A failed ASSERT leaves this function only, and the caller goes on.
void writeTone (juce::AudioFormat& format, const juce::File& file)
{
    juce::AudioBuffer<float> tone (2, 44100);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (c, i, 0.3f * std::sin (0.01f * (float) i));
    // FileOutputStream appends to a file already there, so an old one has to go first.
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock m;
    file.loadFileAsData (m);
    return m;
}

void putLe32 (juce::MemoryBlock& m, size_t at, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        m[at + (size_t) i] = (char) ((value >> (8 * i)) & 0xff);
}

/** The file's bytes with bytes changed at offsets from the start of its first chunk of that id. */
juce::MemoryBlock withChunkBytes (const juce::MemoryBlock& bytes, const char* id, std::initializer_list<std::pair<size_t, char>> changes)
{
    auto m = bytes;
    const auto* begin = static_cast<const char*> (m.getData());
    // The id takes bytes 0 to 3 from here and the chunk's size 4 to 7, so offset 8 is the first of
    // its body. The id must be present: a failed search gives the block's size, and the offsets
    // would point past its end.
    const auto at = (size_t) (std::search (begin, begin + m.getSize(), id, id + 4) - begin);
    for (const auto& [offset, value] : changes)
        m[at + offset] = value;
    return m;
}
/** The Ogg page's check sum (CRC-32, polynomial 0x04c11db7, unreflected) made right again. */
void fixOggPage (juce::MemoryBlock& m, size_t inside)
{
    auto* bytes = static_cast<juce::uint8*> (m.getData());
    const auto* begin = static_cast<const char*> (m.getData());
    size_t page = inside;
    while (page > 0 && std::memcmp (begin + page, "OggS", 4) != 0)
        --page;
    // Byte 26 counts the segments, and a length byte for each follows the 27 fixed bytes. Two
    // segments of 255 and 10 make a page of 27 + 2 + 265 = 294 bytes.
    const size_t segments = bytes[page + 26];
    size_t length = 27 + segments;
    for (size_t i = 0; i < segments; ++i)
        length += bytes[page + 27 + i];
    // The sum is taken with its own field as zeros, so the old value is cleared first.
    std::memset (bytes + page + 22, 0, 4);
    juce::uint32 crc = 0;
    for (size_t i = page; i < page + length; ++i)
    {
        crc ^= (juce::uint32) bytes[i] << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    putLe32 (m, page + 22, crc);
}

/** Where the first codebook of the setup header starts (its "BCV" sync). */
size_t firstCodebook (const juce::MemoryBlock& m)
{
    const auto* begin = static_cast<const char*> (m.getData());
    const auto* end = begin + m.getSize();
    const char setup[] = "\x05vorbis";
    const auto* at = std::search (begin, end, setup, setup + 7);
    const char sync[] = "BCV";
    // Searching from the setup header on skips a chance match in the headers before it. With no
    // match the result is the block's size, which the caller's bound check catches.
    return (size_t) (std::search (at, end, sync, sync + 3) - begin);
}
} // namespace

TEST (AudioFormats, DamagedHeadersAreRefusedBeforeAReaderSeesThem)
{
    TempFolder t;
    juce::WavAudioFormat wav;
    juce::OggVorbisAudioFormat ogg;
    const auto goodWav = t / "good.wav", goodOgg = t / "good.ogg";
    writeTone (wav, goodWav);
    writeTone (ogg, goodOgg);
    EXPECT_EQ (CheckAudioFile (goodWav), "");
    EXPECT_EQ (CheckAudioFile (goodOgg), "");
    EXPECT_NE (CreateAudioFileReader (goodOgg), nullptr);

    juce::AiffAudioFormat aiff;
    const auto goodAiff = t / "good.aiff";
    writeTone (aiff, goodAiff);
    EXPECT_EQ (CheckAudioFile (goodAiff), "");
    const auto aiffBytes = bytesOf (goodAiff);
    const auto wavBytes = bytesOf (goodWav);
    const auto oggBytes = bytesOf (goodOgg);
    // The first page starts at byte 0: 27 fixed bytes, the segment table, then 7 bytes of type and
    // name, which makes 35 with one segment. Counted from here, the channels are at 4, the rate at
    // 5 to 8 and the block sizes at 21.
    const auto vorbisId = (size_t) (27 + (unsigned char) oggBytes[26] + 7); // after "\x01vorbis"

    juce::FlacAudioFormat flac;
    const auto goodFlac = t / "good.flac";
    writeTone (flac, goodFlac);
    EXPECT_EQ (CheckAudioFile (goodFlac), "");
    const auto flacBytes = bytesOf (goodFlac);
    ASSERT_EQ (juce::String (static_cast<const char*> (flacBytes.getData()), 4), "fLaC");
    // Counted from here, bytes 0 and 1 hold the smallest block size, and bytes 10 to 17 pack the
    // rate (20 bits), channels (3), sample size (5) and sample count (36), highest bit first.
    constexpr size_t streamInfo = 8; // after "fLaC" and the first block's header
    const auto tagged = [] (const juce::MemoryBlock& audio, juce::uint8 sizeByte) {
        // The last four bytes are the tag's size without these ten, with seven bits used in each.
        const juce::uint8 tag[10] = { 'I', 'D', '3', 3, 0, 0, 0, 0, 0, sizeByte };
        juce::MemoryBlock m (tag, sizeof (tag));
        m.append (audio.getData(), audio.getSize());
        return m;
    };
    {
        const auto file = t / "tagged.flac";
        const auto m = tagged (flacBytes, 0);
        file.replaceWithData (m.getData(), m.getSize());
        EXPECT_EQ (CheckAudioFile (file), "") << "an empty ID3 tag before FLAC";
    }

    struct Case
    {
        const char* name;
        std::function<juce::MemoryBlock()> bytes;
        // A part of the expected message, which shows that the file is refused for this damage and
        // not for another.
        const char* reason;
    };
    // AIFF numbers are high byte first: COMM bytes 8 and 9 give 0x6675 = 26229 channels, and 0x7f
    // in byte 4 a size of about 2 GiB. Ogg block sizes of 0x8b mean a short block of 2^11 samples
    // and a long one of 2^8, and the short one may not be the larger.
    const Case cases[] = {
        { "inst chunk of 4 GiB", [&] {
              auto m = wavBytes;
              juce::MemoryBlock chunk ("inst\xff\xff\xff\xff", 8);
              m.insert (chunk.getData(), chunk.getSize(), 12);
              return m; }, "larger than the file" },
        { "cue chunk after the data, larger than the file", [&] {
              auto m = wavBytes;
              const juce::uint8 cue[12] = { 'c', 'u', 'e', ' ', 0x06, 0x00, 0x18, 0x00, 0xff, 0xff, 0, 0 };
              m.append (cue, sizeof (cue));
              return m; }, "larger than the file" },
        { "cue list of two megabytes", [&] {
              auto m = wavBytes;
              // The size, 0x00200000 = 2097152, matches the bytes that follow, so the chunk fits
              // the file and only a limit on the list itself can refuse it.
              juce::MemoryBlock cue (8 + (2 << 20), true);
              std::memcpy (cue.getData(), "cue \x00\x00\x20\x00", 8);
              m.append (cue.getData(), cue.getSize());
              return m; }, "too long" },
        { "no channels", [&] {
              auto m = wavBytes;
              const auto* begin = static_cast<const char*> (m.getData());
              const auto fmt = (size_t) (std::search (begin, begin + m.getSize(), "fmt ", "fmt " + 4) - begin);
              EXPECT_LT (fmt + 12, m.getSize());
              m[fmt + 10] = 0;
              m[fmt + 11] = 0;
              return m; }, "channels" },
        { "format chunk after the data, of frames too large to read", [&] {
              auto m = wavBytes;
              // 0x6968 = 26984 channels of 24 bits make a frame of 80952 bytes. The good format
              // chunk stands earlier, so a check that stopped at the first one would miss this.
              const juce::uint8 fmt[24] = { 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 0x68, 0x69, 0x44, 0xac, 0, 0, 0, 0, 0, 0, 0, 0, 24, 0 };
              m.append (fmt, sizeof (fmt));
              return m; }, "channels" },
        { "format chunk after the data that runs past the file, of 27033 channels", [&] {
              auto m = wavBytes;
              // The size is 0xff000010 and the channels 0x6999 = 27033. The reason expected is the
              // channels, so the fields are judged although the chunk runs past the end.
              const juce::uint8 fmt[24] = { 'f', 'm', 't', ' ', 0x10, 0, 0, 0xff, 0xfe, 0xff, 0x99, 0x69, 0x44, 0xac, 0, 0, 0, 0, 0, 0, 0, 0, 24, 0 };
              m.append (fmt, sizeof (fmt));
              return m; }, "channels" },
        { "no bits per sample", [&] { return withChunkBytes (wavBytes, "fmt ", { { 22, 0 }, { 23, 0 } }); }, "bits per sample" },
        { "AIFF of frames too large to read", [&] { return withChunkBytes (aiffBytes, "COMM", { { 8, 0x66 }, { 9, 0x75 } }); }, "channels" },
        { "AIFF chunk larger than the file", [&] { return withChunkBytes (aiffBytes, "COMM", { { 4, 0x7f } }); }, "larger than the file" },
        { "cut WAV header", [&] { return juce::MemoryBlock (wavBytes.getData(), 10); }, "header" },
        { "Ogg of 0 channels", [&] { auto m = oggBytes; m[vorbisId + 4] = 0; return m; }, "identification header" },
        { "Ogg of rate 0", [&] { auto m = oggBytes; putLe32 (m, vorbisId + 5, 0); return m; }, "identification header" },
        { "Ogg block sizes swapped", [&] { auto m = oggBytes; m[vorbisId + 21] = (char) 0x8b; return m; }, "identification header" },
        { "FLAC declaring 2^36 samples", [&] {
              auto m = flacBytes;
              // The sample count is the low half of this byte and the next four; all ones give
              // 68719476735. The high half belongs to the sample size and is kept.
              m[streamInfo + 13] = (char) ((m[streamInfo + 13] & 0xf0) | 0x0f);
              for (size_t i = 14; i < 18; ++i)
                  m[streamInfo + i] = (char) 0xff;
              return m; }, "more samples than it can hold" },
        { "FLAC of rate 0", [&] {
              auto m = flacBytes;
              m[streamInfo + 10] = 0;
              m[streamInfo + 11] = 0;
              m[streamInfo + 12] = (char) (m[streamInfo + 12] & 0x0f);
              return m; }, "0 Hz" },
        { "FLAC blocks of 0 samples", [&] { auto m = flacBytes; m[streamInfo] = 0; m[streamInfo + 1] = 0; return m; }, "blocks of 0" },
        { "FLAC stream info of the wrong size", [&] { auto m = flacBytes; m[7] = 35; return m; }, "stream info" },
        { "FLAC block larger than the file", [&] { auto m = flacBytes; m[5] = 0x7f; return m; }, "larger than the file" },
        { "FLAC cut in its metadata", [&] { return juce::MemoryBlock (flacBytes.getData(), 30); }, "larger than the file" },
        { "ID3 tag larger than the file", [&] {
              auto m = tagged (flacBytes, 0);
              m[6] = 0x7f; // 256 MiB
              return m; }, "ID3 tag is larger than the file" },
        { "Ogg without Vorbis", [&] { auto m = oggBytes; m[27 + (unsigned char) oggBytes[26] + 1] = 'x'; return m; }, "no Vorbis" },
    };
    for (const auto& c : cases)
    {
        // The extension names no audio format, so the answer has to come from the bytes.
        const auto file = t / (juce::String (c.name).replaceCharacter (' ', '_') + ".bin");
        const auto bytes = c.bytes();
        file.replaceWithData (bytes.getData(), bytes.getSize());
        const auto reason = CheckAudioFile (file);
        EXPECT_TRUE (reason.contains (c.reason)) << c.name << ": " << reason;
        EXPECT_EQ (CreateAudioFileReader (file), nullptr) << c.name;
    }

    // A FIFO would block the reader for good.
    const auto fifo = t / "fifo.wav";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (CheckAudioFile (fifo), "not a regular file");
    EXPECT_EQ (CreateAudioFileReader (fifo), nullptr);
}

// Damage to the setup header that no check of the identification header sees: the child that
// decodes the stream crashes on it or refuses it, and the parent reports the file and goes on.
TEST (AudioFormats, AnOggStreamTheChildCannotDecodeIsRefusedAndTheParentGoesOn)
{
    TempFolder t;
    juce::OggVorbisAudioFormat ogg;
    const auto good = t / "good.ogg";
    writeTone (ogg, good);
    const auto bytes = bytesOf (good);
    const auto book = firstCodebook (bytes);
    // Byte 8 is the furthest one damaged below; this also stops a failed search.
    ASSERT_LT (book + 8, bytes.getSize());

    struct Case
    {
        const char* name;
        std::function<void (juce::MemoryBlock&)> damage;
    };
    // From the sync on, bytes 3 and 4 hold the dimensions and 5 to 7 the number of entries. Byte 8
    // starts with the two flags in its lowest bits, so 0x04 is the first bit after them.
    const Case cases[] = {
        // Its first entry's length (the bits after the ordered and sparse flags): the decoder
        // divides by zero on the tree it then builds.
        { "a codeword length changed", [&] (juce::MemoryBlock& m) { m[book + 8] = (char) (m[book + 8] ^ 0x04); } },
        { "a codebook without its sync", [&] (juce::MemoryBlock& m) { m[book] = 'X'; } },
        { "a codebook of no entries", [&] (juce::MemoryBlock& m) { m[book + 5] = 0; m[book + 6] = 0; m[book + 7] = 0; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto m = bytes;
        c.damage (m);
        // Without this the page would be dropped for its wrong sum, and the decoder would not meet
        // the damage itself.
        fixOggPage (m, book);
        const auto file = t / (juce::String (c.name).replaceCharacter (' ', '_') + ".ogg");
        file.replaceWithData (m.getData(), m.getSize());
        EXPECT_EQ (CheckAudioFile (file), "the Ogg Vorbis stream is damaged (its decoding fails)");
        EXPECT_EQ (CreateAudioFileReader (file), nullptr);
    }
    // A good file still passes afterwards, so the failed children do not spoil a later check.
    EXPECT_EQ (CheckAudioFile (good), "");
    EXPECT_NE (CreateAudioFileReader (good), nullptr);
}
