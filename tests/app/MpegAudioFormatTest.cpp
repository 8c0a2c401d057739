// MPEG audio read through the program's guard: decoded whole by the real "Tinderbolt Decoder"
// child, held against the framework's own decode run in this process, and every way the child
// can fail (a crash, a hang, a kill, caps, damaged output) refusing the file with the parent alive.

#include "app/AudioFormats.h"
#include "app/MpegAudioFormat.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>
#include <sox.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <thread>

namespace
{
/** An MP3 encoded by libsox (LAME): a chord with a sweep, so that every frame differs. */
juce::File writeMp3 (const juce::File& file, double seconds, unsigned channels, double rate)
{
    static const bool ready = [] { sox_get_globals()->verbosity = 0; return sox_init() == SOX_SUCCESS; }();
    EXPECT_TRUE (ready);
    sox_signalinfo_t signal { rate, channels, 16, SOX_UNSPEC, nullptr };
    auto* out = sox_open_write (file.getFullPathName().toRawUTF8(), &signal, nullptr, "mp3", nullptr, nullptr);
    EXPECT_NE (out, nullptr);
    if (out == nullptr)
        return file;
    const auto frames = (size_t) (seconds * rate);
    std::vector<sox_sample_t> samples (frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c)
        {
            const double t = (double) i / rate;
            const double v = 0.3 * std::sin (2 * M_PI * (220.0 + 110.0 * c) * t) + 0.2 * std::sin (2 * M_PI * (300.0 + 900.0 * t) * t);
            samples[i * channels + c] = (sox_sample_t) (v * 2147483647.0);
        }
    EXPECT_EQ (sox_write (out, samples.data(), samples.size()), samples.size());
    sox_close (out);
    return file;
}

/** The framework's decode of the whole file in this process, straight through (no seek). */
juce::AudioBuffer<float> decodeInProcess (const juce::File& file, double* rate = nullptr)
{
    juce::MP3AudioFormat mp3;
    std::unique_ptr<juce::AudioFormatReader> reader (mp3.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return {};
    if (rate != nullptr)
        *rate = reader->sampleRate;
    juce::AudioBuffer<float> all ((int) reader->numChannels, (int) reader->lengthInSamples);
    constexpr int block = 8192;
    for (int at = 0; at < all.getNumSamples(); at += block)
        reader->read (&all, at, std::min (block, all.getNumSamples() - at), at, true, true);
    return all;
}

int decodedFileCount()
{
    return MpegAudioFormat::GetTempFolder().getNumberOfChildFiles (juce::File::findFiles);
}

/** The limits for the object's lifetime, the defaults again after it. */
struct ScopedLimits
{
    explicit ScopedLimits (const MpegAudioFormat::Limits& limits) { MpegAudioFormat::SetLimits (limits); }
    ~ScopedLimits() { MpegAudioFormat::SetLimits (MpegAudioFormat::GetDefaultLimits()); }
};

/** Each MPEG-1 layer III frame's start and length (constant bit rate, no ID3 tag). */
std::vector<std::pair<size_t, size_t>> framesOf (const juce::MemoryBlock& m)
{
    static const int kbps[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
    static const int rates[] = { 44100, 48000, 32000, 0 };
    const auto* b = static_cast<const juce::uint8*> (m.getData());
    std::vector<std::pair<size_t, size_t>> frames;
    for (size_t at = 0; at + 4 <= m.getSize();)
    {
        const int rate = rates[(b[at + 2] >> 2) & 3], rateKbps = kbps[b[at + 2] >> 4];
        if (b[at] != 0xff || (b[at + 1] & 0xe0) != 0xe0 || rate == 0 || rateKbps == 0)
        {
            ++at;
            continue;
        }
        const auto length = (size_t) (144 * rateKbps * 1000 / rate + ((b[at + 2] >> 1) & 1));
        frames.emplace_back (at, length);
        at += length;
    }
    return frames;
}

juce::File script (const juce::File& file, const juce::String& body)
{
    file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
    file.setExecutePermission (true);
    return file;
}
} // namespace

TEST (MpegAudioFormat, DecodesEqualToTheFrameworkWithExactSeeksAndOnlyOncePerFile)
{
    TempFolder t;
    MpegAudioFormat::ForgetDecodedFiles();
    ASSERT_TRUE (MpegAudioFormat::GetDefaultLimits().program.existsAsFile()) << MpegAudioFormat::GetDefaultLimits().program.getFullPathName();

    struct Case
    {
        const char* name;
        unsigned channels;
        double rate;
    };
    for (const auto& c : { Case { "stereo.mp3", 2, 44100.0 }, Case { "mono.mp3", 1, 22050.0 }, Case { "stereo48.mp3", 2, 48000.0 } })
    {
        SCOPED_TRACE (c.name);
        const auto file = writeMp3 (t / c.name, 2.5, c.channels, c.rate);
        double rate = 0;
        const auto expected = decodeInProcess (file, &rate);
        ASSERT_GT (expected.getNumSamples(), 0);

        EXPECT_EQ (CheckAudioFile (file), "");
        auto reader = CreateAudioFileReader (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, rate);
        EXPECT_EQ ((int) reader->numChannels, expected.getNumChannels());
        ASSERT_EQ (reader->lengthInSamples, expected.getNumSamples());

        // Whole, and from seeks into frames, across frame edges (1152) and up to the end; backwards too.
        const int length = expected.getNumSamples();
        for (const int at : { 0, length - 700, 1, 1151, 1152, 4000, 40000, length / 2, 17 })
        {
            const int count = std::min (length - at, 3000);
            juce::AudioBuffer<float> got (expected.getNumChannels(), count);
            ASSERT_TRUE (reader->read (&got, 0, count, at, true, true));
            int differing = 0;
            for (int ch = 0; ch < expected.getNumChannels(); ++ch)
                for (int i = 0; i < count; ++i)
                    differing += got.getSample (ch, i) != expected.getSample (ch, at + i);
            EXPECT_EQ (differing, 0) << "read at " << at;
        }
    }

    // MPEG audio behind an ID3 tag.
    {
        juce::MemoryBlock tagged;
        const juce::uint8 tag[10 + 20] = { 'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20, 'T', 'I', 'T', '2', 0, 0, 0, 5, 0, 0, 0, 'S', 'o', 'n', 'g' };
        tagged.append (tag, sizeof (tag));
        juce::MemoryBlock audio;
        ASSERT_TRUE ((t / "stereo.mp3").loadFileAsData (audio));
        tagged.append (audio.getData(), audio.getSize());
        const auto file = t / "tagged.mp3";
        ASSERT_TRUE (file.replaceWithData (tagged.getData(), tagged.getSize()));
        const auto expected = decodeInProcess (file);
        ASSERT_GT (expected.getNumSamples(), 0);
        EXPECT_EQ (CheckAudioFile (file), "");
        auto reader = CreateAudioFileReader (file);
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->lengthInSamples, expected.getNumSamples());
        juce::AudioBuffer<float> got (2, expected.getNumSamples());
        ASSERT_TRUE (reader->read (&got, 0, got.getNumSamples(), 0, true, true));
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (got.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * (size_t) got.getNumSamples()), 0);
    }

    // The same file again decodes no more; the same bytes written anew do (new times).
    const auto file = t / "stereo.mp3";
    const int before = decodedFileCount();
    EXPECT_NE (CreateAudioFileReader (file), nullptr);
    EXPECT_EQ (CheckAudioFile (file), "");
    EXPECT_EQ (decodedFileCount(), before);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    EXPECT_NE (CreateAudioFileReader (file), nullptr);
    EXPECT_EQ (decodedFileCount(), before + 1);

    // Decoded files removed from outside (a cleaner of the temporary folder) are decoded again.
    for (const auto& decoded : MpegAudioFormat::GetTempFolder().findChildFiles (juce::File::findFiles, false))
        ASSERT_TRUE (decoded.deleteFile());
    EXPECT_EQ (CheckAudioFile (file), "");
    EXPECT_NE (CreateAudioFileReader (file), nullptr);
    EXPECT_EQ (decodedFileCount(), 1);

    MpegAudioFormat::ForgetDecodedFiles();
    EXPECT_EQ (decodedFileCount(), 0);
}

TEST (MpegAudioFormat, AChildThatFailsRefusesTheFileAndLeavesNothingBehind)
{
    TempFolder t;
    MpegAudioFormat::ForgetDecodedFiles();
    const auto real = MpegAudioFormat::GetDefaultLimits().program;
    const auto song = writeMp3 (t / "song.mp3", 20.0, 2, 44100.0);
    const auto quote = [] (const juce::File& f) { return "'" + f.getFullPathName() + "'"; };

    struct Case
    {
        const char* name;
        juce::String program; // a script's body, or empty for the real decoder
        juce::int64 maxPcmBytes;
        const char* reason;
    };
    const Case cases[] = {
        { "crash", "kill -SEGV $$", 1 << 30, "(its decoding fails)" },
        { "hang", "exec sleep 60", 1 << 30, "(its decoding does not finish)" },
        { "killed mid-decode", quote (real) + " \"$@\" & while [ ! -s \"$2\" ]; do :; done; kill -9 $! $$", 1 << 30, "(its decoding fails)" },
        { "samples over the cap", {}, 100000, "(it decodes to more than 0 MB of samples)" },
        { "writes over the cap", "head -c 300000 /dev/zero > \"$2\"", 100000, "(it decodes to more than 0 MB of samples)" },
        { "writes no WAV", "echo 'RIFF????WAVEjunk' > \"$2\"", 1 << 30, "(its decoder wrote damaged samples)" },
        { "exits 1", "exit 1", 1 << 30, "(its decoding fails)" },
        { "no program", "", 1 << 30, "(the decoder program \"missing\" is missing)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto limits = MpegAudioFormat::GetDefaultLimits();
        limits.maxPcmBytes = c.maxPcmBytes;
        limits.timeoutMs = 1500;
        limits.timeoutMsPerMegabyte = 0;
        if (juce::String (c.name) == "no program")
            limits.program = t / "missing";
        else if (c.program.isNotEmpty())
            limits.program = script (t / (juce::String (c.name).replaceCharacter (' ', '_') + ".sh"), c.program);
        const ScopedLimits scoped (limits);

        const auto file = t / (juce::String (c.name).replaceCharacter (' ', '_') + ".mp3");
        ASSERT_TRUE (song.copyFileTo (file));
        EXPECT_EQ (CheckAudioFile (file), "the MP3 file cannot be read " + juce::String (c.reason));
        EXPECT_EQ (CreateAudioFileReader (file), nullptr);
        EXPECT_EQ (decodedFileCount(), 0) << "a failed decode leaves its samples";
    }

    // Not MPEG audio at all: the real decoder finds none, and the answer is kept for the file.
    const auto text = t / "notes.mp3";
    text.replaceWithText (juce::String::repeatedString ("not audio ", 2000));
    EXPECT_EQ (CheckAudioFile (text), "the MP3 file cannot be read (it holds no MPEG audio)");
    EXPECT_EQ (CreateAudioFileReader (text), nullptr);

    // The program's environment came back: the song reads.
    EXPECT_EQ (CheckAudioFile (song), "");
    EXPECT_NE (CreateAudioFileReader (song), nullptr);
    MpegAudioFormat::ForgetDecodedFiles();
}

// Joint stereo with intensity switched on in every frame header and side information bytes
// flipped: the framework's decoder then runs its intensity loop one past the 576 values of a
// granule (undefined behaviour, seek or not). Here it runs only in the child: in a sanitizer
// build the child stops on it and the file is refused; otherwise whatever the child wrote is
// all the parent reads, and a seek anywhere reads the same samples as reading through.
TEST (MpegAudioFormat, DamagedSideInformationStaysInTheChild)
{
    TempFolder t;
    MpegAudioFormat::ForgetDecodedFiles();
    juce::MemoryBlock m;
    ASSERT_TRUE (writeMp3 (t / "clean.mp3", 1.0, 2, 44100.0).loadFileAsData (m));
    const auto frames = framesOf (m);
    ASSERT_GT (frames.size(), 30u);
    for (size_t n = 0; n < frames.size(); ++n)
    {
        const auto at = frames[n].first;
        m[at + 3] = (char) ((m[at + 3] & 0x0f) | 0x50); // joint stereo, intensity on
        const size_t side = at + 4 + ((m[at + 1] & 1) != 0 ? 0 : 2);
        if (n % 5 == 0)
            for (const size_t k : { 3, 11, 17, 29 })
                m[side + k] = (char) (m[side + k] ^ 0xff);
    }
    const auto file = t / "damaged.mp3";
    ASSERT_TRUE (file.replaceWithData (m.getData(), m.getSize()));

    const auto reason = CheckAudioFile (file);
    auto reader = CreateAudioFileReader (file);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ (reason, "the MP3 file cannot be read (its decoding fails)");
#endif
    if (reason.isNotEmpty())
    {
        EXPECT_EQ (reason, "the MP3 file cannot be read (its decoding fails)");
        EXPECT_EQ (reader, nullptr);
        return;
    }
    ASSERT_NE (reader, nullptr);
    const auto length = (int) reader->lengthInSamples;
    ASSERT_GT (length, 40000);
    juce::AudioBuffer<float> through (2, length);
    ASSERT_TRUE (reader->read (&through, 0, length, 0, true, true));
    for (const int at : { length - 5000, 1152 * 4 + 1, 7, 1152 * 20, 30001 })
    {
        juce::AudioBuffer<float> got (2, 4000);
        ASSERT_TRUE (reader->read (&got, 0, 4000, at, true, true));
        int differing = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4000; ++i)
                differing += got.getSample (ch, i) != through.getSample (ch, at + i);
        EXPECT_EQ (differing, 0) << "read at " << at;
    }
}

// Threads that open the same new file at once share one decode; a cap on what is kept drops the
// least recently used decoded files, and a reader open on a dropped file reads on.
TEST (MpegAudioFormat, ThreadsShareOneDecodeAndTheKeptFilesStayUnderTheirCap)
{
    TempFolder t;
    MpegAudioFormat::ForgetDecodedFiles();
    const auto first = writeMp3 (t / "first.mp3", 3.0, 2, 44100.0);
    const auto expected = decodeInProcess (first);

    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers (6);
    std::vector<std::thread> threads;
    for (auto& r : readers)
        threads.emplace_back ([&r, &first] { r = CreateAudioFileReader (first); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& r : readers)
        ASSERT_NE (r, nullptr);
    EXPECT_EQ (decodedFileCount(), 1);

    // Room for about one decoded file: the second drops the first.
    auto limits = MpegAudioFormat::GetDefaultLimits();
    limits.maxCachedBytes = (juce::int64) expected.getNumSamples() * 8 + 100000;
    const ScopedLimits scoped (limits);
    const auto second = writeMp3 (t / "second.mp3", 3.0, 2, 44100.0);
    ASSERT_EQ (CheckAudioFile (second), "");
    EXPECT_EQ (decodedFileCount(), 1);

    juce::AudioBuffer<float> got (2, 2000);
    ASSERT_TRUE (readers[3]->read (&got, 0, 2000, 60000, true, true));
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ (got.getSample (1, i), expected.getSample (1, 60000 + i)) << i;
    EXPECT_NE (CreateAudioFileReader (first), nullptr); // decoded again
    MpegAudioFormat::ForgetDecodedFiles();
}

// The decoded files of a process that ended without removing them (a crash, a kill) go at the
// next decode; those of a process that still runs stay.
TEST (MpegAudioFormat, AnEndedProcesssDecodedFilesAreRemoved)
{
    TempFolder t;
    const pid_t ended = ::fork();
    ASSERT_GE (ended, 0);
    if (ended == 0)
        ::_exit (0);
    ASSERT_EQ (::waitpid (ended, nullptr, 0), ended);

    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto stale = temp.getChildFile ("tinderbolt-decoded-" + juce::String ((int) ended));
    const auto running = temp.getChildFile ("tinderbolt-decoded-" + juce::String ((int) ::getppid()));
    for (const auto& folder : { stale, running })
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (folder.getChildFile ("1.wav").replaceWithText ("left behind"));
    }
    // A link of that name, to a folder of someone's files, is never followed.
    const auto theirs = t / "their files";
    ASSERT_TRUE (theirs.getChildFile ("keep.wav").create());
    const auto link = temp.getChildFile ("tinderbolt-decoded-" + juce::String ((int) ended) + "-link");
    ASSERT_TRUE (theirs.createSymbolicLink (link, true));

    EXPECT_EQ (CheckAudioFile (writeMp3 (t / "song.mp3", 0.5, 1, 44100.0)), "");
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (running.getChildFile ("1.wav").existsAsFile());
    EXPECT_TRUE (theirs.getChildFile ("keep.wav").existsAsFile());
    running.deleteRecursively();
    link.deleteFile();
    MpegAudioFormat::ForgetDecodedFiles();
}
