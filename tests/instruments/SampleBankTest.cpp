// Sample banks built from SFZ files and bank files over real WAV and FLAC files: the opcodes
// field by field, the sample cuts and rate conversion, the rules of groups and paths, hostile
// files, and the bank files' round trip and refusals.

#include "instruments/SampleBankFile.h"
#include "instruments/SampleBankLoader.h"
#include "instruments/SfzNames.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>

namespace
{
/** Writes a 32-bit float WAV (or a 16-bit FLAC) whose sample c, i is value (c, i). */
void WriteAudio (const juce::File& file, double rate, int channels, int frames,
                 const std::function<float (int, int)>& value, bool flac = false)
{
    // Tests pass nested paths such as "Samples/Piano/two.wav", so the folders are made here.
    file.getParentDirectory().createDirectory();
    // A JUCE file stream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, value (c, i));

    // The stream stays owned here until a writer exists, because createWriterFor takes it over
    // only when it succeeds. A failed ASSERT returns from this helper alone, and the calling test
    // carries on.
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (flac)
        writer.reset (juce::FlacAudioFormat().createWriterFor (stream.get(), rate, (unsigned) channels, 16, {}, 0));
    else
        writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), rate, (unsigned) channels, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    // From here the writer owns the stream and deletes it. Its destructor also completes the file,
    // so the audio can be read once this function has returned.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (b, 0, frames));
}

/** The frame index, exact in float. */
float Ramp (int, int i) { return (float) i; }

// One loading setup per test: a temporary folder, the audio formats, a loader for a chosen engine
// rate and limits, and the bank it fills. The order of the members matters: formats must be
// constructed before loader, which receives it, and is destroyed after it.
struct Bank
{
    Bank (double engineRate = 44100.0, SampleBankLimits limits = {})
        : loader (formats, engineRate, limits)
    {
        // This runs after loader is constructed but before a load, which is when the formats are
        // needed.
        formats.registerBasicFormats();
    }

    // Writes the text as an SFZ file in the temporary folder and loads it into bank. A name with a
    // folder, such as "kit/bank.sfz", moves the place from which relative sample paths count. True
    // does not promise sounds: a bank whose samples were all turned down still loads.
    bool LoadText (const juce::String& text, const juce::String& name = "bank.sfz")
    {
        const auto sfz = folder / name;
        sfz.getParentDirectory().createDirectory();
        sfz.replaceWithText (text);
        return loader.LoadSampleBank (sfz, bank);
    }

    // at() throws for a missing index, so a bank with too few sounds fails the test instead of
    // reading past the end.
    const FMSamplerSound& Sound (size_t i) const { return *bank.sounds.at (i); }
    int Reports (const juce::String& reason) const { return loader.GetReport().Count (reason); }
    juce::String Report() const { return loader.GetReport().ToString(); }

    TempFolder folder;
    juce::AudioFormatManager formats;
    SampleBankLoader loader;
    SampleBank bank;
};

// Both key helpers return -1 when no key is set.
int LowKey (const FMSamplerSound& s)  { return s.keys.findNextSetBit (0); }
int HighKey (const FMSamplerSound& s) { return s.keys.getHighestBit(); }
} // namespace

TEST (SampleBank, OpcodesGiveTheRegionsTheirFields)
{
    // Engine and files share 44.1 kHz here, so nothing is resampled and frame counts and sample
    // values can be compared exactly.
    Bank b;
    WriteAudio (b.folder / "Samples/Piano/one shot.wav", 44100.0, 2, 4000, Ramp);
    // The other length and the negative values show which of the two files a region was cut from.
    WriteAudio (b.folder / "Samples/Piano/two.wav", 44100.0, 1, 3000, [] (int, int i) { return (float) -i; });

    // The global sample serves regions 0 and 1, until region 2 names two.wav. The backslashes in
    // default_path must work as folder separators, and the // comment must not become part of a
    // sample name that itself contains a space.
    ASSERT_TRUE (b.LoadText ("<control> default_path=Samples\\Piano\\\n"
                             "<global> sample=one shot.wav // a name with a space\n"
                             "<region> lokey=C4 hikey=62 key=Db4 transpose=-2 volume=-6\n"      // 0
                             "<region> lokey=c4 hikey=F#4 pitch_keycenter=F#2 key=C4\n"         // 1
                             "<region> sample=two.wav lovel=64 volume=-100\n"                   // 2
                             "<region> lovel=0 hivel=63 xfin_lokey=60 xfin_hikey=64\n"          // 3
                             "<region> xfout_lokey=60 xfout_hikey=64 unknown=1 pan=50\n"        // 4
                             "<region> loop_mode=loop_sustain\n"                                // 5
                             "<region> loop_mode=loop_continuous loop_start=100 loopstart=200 loop_end=900 loopend=800\n"  // 6
                             "<region> loop_mode=one_shot loop_start=10 loop_end=20\n"          // 7
                             "<region> loop_start=10 loop_end=20\n"))                           // 8
        << b.Report();
    ASSERT_EQ (b.bank.sounds.size(), 9u) << b.Report();
    EXPECT_EQ (b.bank.name, "bank");

    const auto& s0 = b.Sound (0);
    // C4 is key 60 in this naming, so Db4 is 61 and F#4 is 66.
    EXPECT_EQ (LowKey (s0), 60);
    EXPECT_EQ (HighKey (s0), 62);
    EXPECT_EQ (s0.rootKey, 61) << "key gives the root when there is no pitch_keycenter";
    EXPECT_EQ (s0.transpose, -2);
    // A volume of -6 dB is a gain of 10^(-6/20), about 0.501.
    EXPECT_NEAR (s0.gain, 0.501f, 1.0e-3f);
    EXPECT_EQ (s0.GetNumFrames(), 4000);
    EXPECT_EQ (s0.GetAudio().getSample (1, 3999), 3999.0f);

    const auto& s1 = b.Sound (1);
    EXPECT_EQ (LowKey (s1), 60) << "note names ignore case";
    EXPECT_EQ (HighKey (s1), 66);
    // F#2 is 3 * 12 + 6 = 42, and pitch_keycenter wins over the key=C4 on the same region.
    EXPECT_EQ (s1.rootKey, 42);

    const auto& s2 = b.Sound (2);
    // -100 dB must give exact silence, not the 0.00001 that the formula would yield.
    EXPECT_EQ (s2.gain, 0.0f);
    EXPECT_EQ (s2.rootKey, 0) << "without key or pitch_keycenter the root is lokey";
    EXPECT_EQ (LowKey (s2), 0);
    EXPECT_EQ (HighKey (s2), 127);
    // The lower bound is 64/127, about 0.504, so 0.5 falls just under it while 64/127 itself is
    // included.
    EXPECT_FALSE (s2.AppliesToVelocity (0.5f));
    EXPECT_TRUE (s2.AppliesToVelocity (64.0f / 127.0f));
    EXPECT_TRUE (s2.AppliesToVelocity (1.0f));
    EXPECT_EQ (s2.GetNumFrames(), 3000);
    EXPECT_EQ (s2.GetAudio().getSample (1, 2999), -2999.0f) << "a mono file fills both channels";

    // Region 3 uses two.wav too: the current sample stays until another is named.
    const auto& s3 = b.Sound (3);
    EXPECT_EQ (s3.GetNumFrames(), 3000);
    // hivel is inclusive as well: 63 still plays and 64 belongs to region 2, so the two layers
    // meet without a gap or an overlap.
    EXPECT_TRUE (s3.AppliesToVelocity (63.0f / 127.0f));
    EXPECT_FALSE (s3.AppliesToVelocity (64.0f / 127.0f));
    EXPECT_EQ (s3.GetKeyCrossfadeGain (60), 0.0f);
    // Key 62 is halfway through the fade, yet the gain is 0.01, or -40 dB. The fade is therefore
    // not linear in amplitude, where the middle would be 0.5.
    EXPECT_NEAR (s3.GetKeyCrossfadeGain (62), 0.01f, 1.0e-6f);
    EXPECT_EQ (s3.GetKeyCrossfadeGain (64), 1.0f);
    EXPECT_EQ (s3.GetKeyCrossfadeGain (70), 1.0f);

    const auto& s4 = b.Sound (4);
    // Fading out mirrors fading in: full gain at the low key, silence at the high key, and the
    // same 0.01 in the middle.
    EXPECT_EQ (s4.GetKeyCrossfadeGain (60), 1.0f);
    EXPECT_NEAR (s4.GetKeyCrossfadeGain (62), 0.01f, 1.0e-6f);
    EXPECT_EQ (s4.GetKeyCrossfadeGain (64), 0.0f);

    EXPECT_TRUE (b.Sound (5).loop);
    EXPECT_EQ (b.Sound (5).loopStart, 0);
    EXPECT_EQ (b.Sound (5).loopEnd, 3000) << "without loop points the loop spans the region";
    EXPECT_TRUE (b.Sound (6).loop);
    EXPECT_EQ (b.Sound (6).loopStart, 200) << "loopstart wins over loop_start";
    EXPECT_EQ (b.Sound (6).loopEnd, 800);
    EXPECT_FALSE (b.Sound (7).loop) << "one_shot plays like no_loop";
    EXPECT_FALSE (b.Sound (8).loop) << "loop points without loop_mode do nothing";

    // The sounds keep their merged opcodes as text for the bank writer.
    EXPECT_EQ (s0.GetRegionProperties()["key"].toString(), "Db4");
    // Region 4 carries an unknown opcode and a pan, so this also shows that both are passed over
    // without a report.
    EXPECT_TRUE (b.loader.GetReport().IsEmpty()) << b.Report();
}

TEST (SampleBank, OffsetsAndLoopsAreCutInFramesOfTheConvertedAudio)
{
    // Same rate: the region is exactly the file's frames from offset to end.
    {
        Bank b (44100.0);
        // Each sample holds its own frame number, so the audio itself tells where a cut began.
        WriteAudio (b.folder / "ramp.wav", 44100.0, 2, 10000, Ramp);
        ASSERT_TRUE (b.LoadText ("<region> sample=ramp.wav offset=1000 end=3000 loop_mode=loop_continuous loop_start=1500 loop_end=2500\n"
                                 "<region> end=5000\n"
                                 "<region> offset=9000 end=20000\n"));
        ASSERT_EQ (b.bank.sounds.size(), 3u);
        const auto& s = b.Sound (0);
        // The end is exclusive: frames 1000 to 2999 make 2000.
        ASSERT_EQ (s.GetNumFrames(), 2000);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ (s.GetAudio().getSample (0, i), (float) (1000 + i)) << i;
        // 1500 - 1000 gives 500, and the loop end 2500 - 1000 gives 1500.
        EXPECT_EQ (s.loopStart, 500) << "loop points count from the offset";
        EXPECT_EQ (s.loopEnd, 1500);
        EXPECT_EQ (b.Sound (1).GetNumFrames(), 10000) << "end alone is not honoured";
        // From 9000 to the sample's last frame leaves 1000 of the 10000 frames, although end asks
        // for 20000.
        EXPECT_EQ (b.Sound (2).GetNumFrames(), 1000) << "a region ends with its sample";
        EXPECT_EQ (b.Reports ("outside"), 1) << "the end past the sample is limited";
    }

    // 44.1 kHz file, 48 kHz engine: offset 1000 / end 3000 start at 1088 and last 2177 frames.
    {
        Bank b (48000.0);
        // Adding c shifts the second channel by one radian, so the channels differ and a mix-up
        // between them would show.
        WriteAudio (b.folder / "tone.wav", 44100.0, 2, 44100,
                    [] (int c, int i) { return 0.5f * (float) std::sin (2.0 * 3.141592653589793 * 440.0 * i / 44100.0 + c); });
        // The second region has no cut and exposes the whole converted sample, against which the
        // first is compared.
        ASSERT_TRUE (b.LoadText ("<region> sample=tone.wav offset=1000 end=3000\n<region>\n"));
        ASSERT_EQ (b.bank.sounds.size(), 2u);
        EXPECT_EQ (b.Sound (1).GetNumFrames(), 48000) << "the converted length is frames / ratio";
        // The ratio is file rate over engine rate, about 0.919, so dividing a frame count by it
        // gives engine frames.
        EXPECT_NEAR (b.loader.GetSampleRateRatio(), 44100.0 / 48000.0, 1.0e-12);
        const auto& s = b.Sound (0);
        // 1000 / 0.91875 is 1088.4 and 2000 / 0.91875 is 2176.9, which round to the start and
        // length expected here.
        ASSERT_EQ (s.GetNumFrames(), 2177);
        // Exact equality holds only if the region is a slice of audio that was converted as a
        // whole. Converting the cut separately could differ at its edges.
        for (int i = 0; i < 2177; i += 97)
            ASSERT_EQ (s.GetAudio().getSample (1, i), b.Sound (1).GetAudio().getSample (1, 1088 + i));

        // The converted tone is still a 440 Hz sine of the same level: count its rising zero
        // crossings over 40000 frames and take its RMS.
        const auto& audio = b.Sound (1).GetAudio();
        int crossings = 0;
        double sum = 0.0;
        // The first and last 4000 frames are left out, so the ends of the converted audio do not
        // affect the figures.
        for (int i = 4000; i < 44000; ++i)
        {
            // The comparison adds 1 where the signal passes from negative to zero or above, which
            // a sine does once per cycle. About 366.7 cycles fit into 40000 frames.
            crossings += audio.getSample (1, i - 1) < 0.0f && audio.getSample (1, i) >= 0.0f;
            sum += audio.getSample (0, i) * audio.getSample (0, i);
        }
        EXPECT_NEAR (crossings, 440.0 * 40000.0 / 48000.0, 1.5);
        EXPECT_NEAR (std::sqrt (sum / 40000.0), 0.5 / std::sqrt (2.0), 0.01);
    }
}

TEST (SampleBank, RegionOpcodesWinAndEachGroupReplacesTheLast)
{
    Bank b;
    WriteAudio (b.folder / "a.wav", 44100.0, 1, 100, Ramp);
    // Region 0 overrides one key of its group and inherits the rest, and region 1 inherits
    // everything. The second group sets only hivel, so its region falls back to the default keys
    // and gain, while a.wav remains the current sample.
    ASSERT_TRUE (b.LoadText ("<group> lokey=40 hikey=70 volume=-6\n"
                             "<region> sample=a.wav lokey=50\n"
                             "<region>\n"
                             "<group> hivel=64\n"
                             "<region>\n"));
    ASSERT_EQ (b.bank.sounds.size(), 3u);
    EXPECT_EQ (LowKey (b.Sound (0)), 50);
    EXPECT_EQ (HighKey (b.Sound (0)), 70);
    EXPECT_NEAR (b.Sound (0).gain, 0.501f, 1.0e-3f);
    EXPECT_EQ (LowKey (b.Sound (1)), 40);
    EXPECT_EQ (LowKey (b.Sound (2)), 0) << "the second group does not keep the first one's keys";
    EXPECT_EQ (b.Sound (2).gain, 1.0f);
    // hivel=64 ends the range at about 0.504, below 0.6.
    EXPECT_FALSE (b.Sound (2).AppliesToVelocity (0.6f));
}

TEST (SampleBank, SamplePathsAreFoundReadOnlyAndReported)
{
    // The files are 10, 20 and 30 frames long, so a sound's length identifies the file that was
    // found.
    Bank b;
    WriteAudio (b.folder / "kit/Drums/Kick.wav", 44100.0, 1, 10, Ramp);
    WriteAudio (b.folder / "outside.wav", 44100.0, 1, 20, Ramp);
    WriteAudio (b.folder / "kit/piano.WAV", 44100.0, 1, 30, Ramp);
    (b.folder / "kit/notes.wav").replaceWithText ("not audio at all");
    (b.folder / "kit/folder.wav").createDirectory();
    // Opening a pipe for reading waits for a writer, and here there is none. A loader that tried
    // would hang.
    ASSERT_EQ (::mkfifo ((b.folder / "kit/pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
    // The link points at its own folder, so the sixty "loop/" steps built below lead back to kit
    // each time.
    ASSERT_EQ (::symlink (".", (b.folder / "kit/loop").getFullPathName().toRawUTF8()), 0);

    juce::String loopPath;
    for (int i = 0; i < 60; ++i)
        loopPath << "loop/";

    const auto absolute = (b.folder / "outside.wav").getFullPathName();
    const auto start = std::chrono::steady_clock::now();
    // The order of the regions counts. The last default_path climbs to the root through forty
    // "../" steps and would alter the lookup of any region after it, so it comes last.
    ASSERT_TRUE (b.LoadText ("<region> sample=drums\\KICK.wav\n"           // backslashes, wrong case
                             "<region> sample=..\\outside.wav\n"           // escapes the folder: read, noted
                             "<region> sample=" + absolute + "\n"          // absolute: read, noted
                             "<region> sample=C:\\Library\\Piano.wav\n"    // Windows path: relinked by name
                             "<region> sample=notes.wav\n"                 // not audio
                             "<region> sample=folder.wav\n"                // a folder
                             "<region> sample=pipe.wav\n"                  // a pipe is never opened
                             "<region> sample=" + loopPath + "x.wav\n"     // a symlink loop
                             "<region> sample=gone.wav\n"                  // missing
                             "<control> default_path=" + juce::String::repeatedString ("../", 40) + "\n"
                             "<region> sample=etc/passwd\n",
                             "kit/bank.sfz"))
        << b.Report();
    // The time limit catches a search that keeps following the link or walks far outside the
    // folder.
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5));

    // Kick, outside, outside (absolute), piano. A file that is no audio leaves no current
    // sample, so nothing plays after it; missing files are skipped.
    ASSERT_EQ (b.bank.sounds.size(), 4u) << b.Report();
    EXPECT_EQ (b.Sound (0).GetNumFrames(), 10);
    EXPECT_EQ (b.Sound (1).GetNumFrames(), 20);
    EXPECT_EQ (b.Sound (2).GetNumFrames(), 20);
    EXPECT_EQ (b.Sound (3).GetNumFrames(), 30);

    // These are ..\outside.wav and the climb to etc/passwd; the absolute path has a reason of its
    // own.
    EXPECT_EQ (b.Reports ("outside the SFZ's folder"), 2) << b.Report();
    EXPECT_EQ (b.Reports ("absolute path"), 1);
    EXPECT_EQ (b.Reports ("Windows path"), 1);
    EXPECT_EQ (b.Reports ("not an audio file"), 2) << "notes.wav and /etc/passwd";
    // The folder, the pipe, the looping path and gone.wav all count as missing.
    EXPECT_EQ (b.Reports ("missing sample"), 4) << b.Report();
}

// Unusable numbers have three outcomes: some are limited to the valid range, some are dropped in
// favour of the default, and some cost the whole region. Skipped regions take no index, so Sound
// (2) is the seventh region of the text.
TEST (SampleBank, HostileNumbersAreLimitedOrRefusedAndReported)
{
    Bank b;
    WriteAudio (b.folder / "s.wav", 44100.0, 2, 1000, Ramp);
    ASSERT_TRUE (b.LoadText ("<global> sample=s.wav\n"
                             "<region> lokey=99999999999 hikey=200 transpose=100000 volume=1e400\n"   // 0
                             "<region> lokey=-5 hikey=4C pitch_keycenter=G#9 volume=nan\n"           // 1
                             "<region> offset=1e300\n"                                              // skipped
                             "<region> offset=-50 end=-3\n"                                         // skipped
                             "<region> offset=400 end=100\n"                                        // skipped
                             "<region> lokey=70 hikey=60\n"                                         // skipped
                             "<region> loop_mode=loop_continuous loop_start=900 loop_end=5000\n"    // 2
                             "<region> loop_mode=loop_continuous loop_start=1e30 loop_end=-1e30\n"  // 3
                             "<region> xfin_lokey=64 xfin_hikey=60 xfout_lokey=3\n"                 // 4
                             "<region> lovel=-20 hivel=1e9 volume=90\n"))                           // 5
        << b.Report();
    ASSERT_EQ (b.bank.sounds.size(), 6u) << b.Report();

    const auto& s0 = b.Sound (0);
    // The huge lokey falls back to the default 0 and is not limited to 127, which would have left
    // a single key. hikey=200, in contrast, is limited to 127.
    EXPECT_EQ (LowKey (s0), 0);
    EXPECT_EQ (HighKey (s0), 127);
    EXPECT_EQ (s0.transpose, 127);
    // A volume that overflows leaves the gain at its default of 1, as does nan in the next region.
    EXPECT_EQ (s0.gain, 1.0f);

    const auto& s1 = b.Sound (1);
    EXPECT_EQ (LowKey (s1), 0);
    // "4C" puts the digit before the letter, so it is no note name and hikey keeps its default.
    EXPECT_EQ (HighKey (s1), 127);
    // G#9 works out as 10 * 12 + 8 = 128, one past the highest key, and is limited to 127.
    EXPECT_EQ (s1.rootKey, 127);
    EXPECT_EQ (s1.gain, 1.0f);

    // The sample has 1000 frames, so a loop end of 5000 lies outside it. The loop is dropped but
    // the region stays.
    EXPECT_FALSE (b.Sound (2).loop);
    EXPECT_FALSE (b.Sound (3).loop);
    // -1 marks a crossfade that is not set. The fade in runs backwards from 64 to 60, and the fade
    // out names only its low key.
    EXPECT_EQ (b.Sound (4).crossfadeInLowKey, -1);
    EXPECT_EQ (b.Sound (4).crossfadeOutLowKey, -1);
    EXPECT_EQ (b.Sound (5).velocityLow, 0.0f);
    EXPECT_EQ (b.Sound (5).velocityHigh, 1.0f);
    // A volume of 90 is limited to 24 dB, a gain of about 15.8.
    EXPECT_NEAR (b.Sound (5).gain, std::pow (10.0f, 24.0f / 20.0f), 1.0e-3f);

    for (const auto& s : b.bank.sounds)
        for (int i = 0; i < s->GetNumFrames(); i += 50)
            ASSERT_TRUE (std::isfinite (s->GetAudio().getSample (0, i)));

    EXPECT_EQ (b.Reports ("number too large"), 1) << b.Report();
    EXPECT_EQ (b.Reports ("not a finite number"), 1);
    EXPECT_EQ (b.Reports ("not a number"), 1);
    EXPECT_EQ (b.Reports ("not a note name"), 1);
    EXPECT_EQ (b.Reports ("offset past the end"), 1);
    // One is the pair of negative numbers, the other offset 400 with end 100.
    EXPECT_EQ (b.Reports ("end not after offset"), 2);
    EXPECT_EQ (b.Reports ("empty key range"), 1);
    EXPECT_EQ (b.Reports ("loop outside"), 2);
    EXPECT_EQ (b.Reports ("crossfade keys"), 2);
}

TEST (SampleBank, CountsPastTheLimitsRefuseTheWholeFile)
{
    // The limits are tiny so that small files can cross them. Each block below copies them into
    // its own Bank, and the raised maxRegions of the second block also applies to the third.
    SampleBankLimits limits;
    limits.maxRegions = 20;
    limits.maxBankFrames = 5000;
    limits.maxSampleFrames = 3000;

    auto regions = [] (int n)
    {
        juce::String text = "<global> sample=s.wav\n";
        // The remainder keeps lokey a valid key, so a refusal can come only from the counts.
        for (int i = 0; i < n; ++i)
            text << "<region> lokey=" << (i % 128) << "\n";
        return text;
    };

    {
        Bank b (44100.0, limits);
        WriteAudio (b.folder / "s.wav", 44100.0, 1, 100, Ramp);
        // One region over the limit refuses the whole file; the bank is not cut down to the first
        // 20.
        EXPECT_FALSE (b.LoadText (regions (21)));
        EXPECT_TRUE (b.bank.sounds.empty());
        // Exactly 20 regions are accepted, and by the same loader, so an earlier refusal does not
        // block later loads.
        EXPECT_TRUE (b.LoadText (regions (20)));
        EXPECT_EQ (b.bank.sounds.size(), 20u);
    }
    {
        // 60 regions of 100 frames pass the bank's frame limit before any audio is cut.
        limits.maxRegions = 100;
        Bank b (44100.0, limits);
        WriteAudio (b.folder / "s.wav", 44100.0, 1, 100, Ramp);
        // 60 * 100 is 6000 frames against a limit of 5000, while 60 regions are within the raised
        // limit of 100.
        EXPECT_FALSE (b.LoadText (regions (60)));
        EXPECT_TRUE (b.bank.sounds.empty());
        EXPECT_EQ (b.Reports ("refused: the bank's audio"), 1);
    }
    {
        // One sample longer than the limit once converted (8 kHz to 44.1 kHz).
        Bank b (44100.0, limits);
        // The file has 1000 frames, under the limit of 3000, but becomes about 5512 at 44.1 kHz.
        // The limit is therefore measured after conversion.
        WriteAudio (b.folder / "s.wav", 8000.0, 1, 1000, Ramp);
        // An oversized sample costs only its regions, so the load itself succeeds with no sounds.
        EXPECT_TRUE (b.LoadText (regions (1)));
        EXPECT_TRUE (b.bank.sounds.empty());
        EXPECT_EQ (b.Reports ("sample longer than"), 1);
    }
    {
        // Far more regions than any real library: refused while parsing, quickly.
        Bank b;
        WriteAudio (b.folder / "s.wav", 44100.0, 1, 10, Ramp);
        const auto start = std::chrono::steady_clock::now();
        // This bank has the default limits, which must lie below 200000 regions for the refusal to
        // happen.
        EXPECT_FALSE (b.LoadText (juce::String::repeatedString ("<region>\n", 200000)));
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (10));
    }
}

TEST (SampleBank, BankFilesRoundTripAndKeepTheirOwnAudio)
{
    Bank b;
    WriteAudio (b.folder / "in/a.wav", 44100.0, 2, 3000, [] (int c, int i) { return 0.4f * (float) std::sin (i * 0.01 + c); });
    WriteAudio (b.folder / "in/b.wav", 44100.0, 1, 1500, [] (int, int i) { return (float) ((i % 200) - 100) / 128.0f; });
    // The first region combines an offset, a loop and a gain, the second a velocity range and a
    // crossfade, so the round trip has both kinds of field to carry.
    ASSERT_TRUE (b.LoadText ("<region> sample=a.wav lokey=C3 hikey=B3 pitch_keycenter=A3 volume=-3 offset=500 end=2500 "
                             "loop_mode=loop_continuous loopstart=700 loopend=2000\n"
                             "<region> sample=b.wav lokey=60 hikey=72 lovel=64 xfin_lokey=60 xfin_hikey=64\n",
                             "in/piano.sfz"));
    ASSERT_EQ (b.bank.sounds.size(), 2u);

    const auto bankFile = b.folder / "banks/Piano";
    SampleBankReport report;
    // The bank is stored as two files: the opcodes under the given name, and the audio beside it
    // with "_sample.flac" appended.
    ASSERT_TRUE (SaveSampleBank (b.bank.sounds, 44100.0, bankFile, report)) << report.ToString();
    EXPECT_TRUE ((b.folder / "banks/Piano_sample.flac").existsAsFile());
    // No temporary file may remain after a successful save.
    EXPECT_FALSE ((b.folder / "banks/Piano.tmp").exists());

    // A fresh loader with its own folder reads the bank, so nothing remembered from the first load
    // can help.
    Bank again;
    SampleBank loaded;
    ASSERT_TRUE (again.loader.LoadBankFile (bankFile, loaded)) << again.Report();
    EXPECT_EQ (loaded.name, "Piano");
    ASSERT_EQ (loaded.sounds.size(), 2u);

    for (size_t i = 0; i < 2; ++i)
    {
        const auto& x = *b.bank.sounds[i];
        const auto& y = *loaded.sounds[i];
        // The fields must match exactly, floats included, because they are derived again from the
        // saved opcodes.
        EXPECT_EQ (x.keys, y.keys);
        EXPECT_EQ (x.rootKey, y.rootKey);
        EXPECT_EQ (x.velocityLow, y.velocityLow);
        EXPECT_EQ (x.velocityHigh, y.velocityHigh);
        EXPECT_EQ (x.gain, y.gain);
        EXPECT_EQ (x.crossfadeInLowKey, y.crossfadeInLowKey);
        EXPECT_EQ (x.loop, y.loop);
        EXPECT_EQ (x.loopStart, y.loopStart);
        EXPECT_EQ (x.loopEnd, y.loopEnd);
        ASSERT_EQ (x.GetNumFrames(), y.GetNumFrames());
        // The audio passes through FLAC, which stores integers, so one step of 16 bits is allowed
        // as a difference.
        for (int c = 0; c < 2; ++c)
            for (int f = 0; f < x.GetNumFrames(); ++f)
                ASSERT_NEAR (x.GetAudio().getSample (c, f), y.GetAudio().getSample (c, f), 1.0f / 32768.0f) << i << " " << c << " " << f;
    }
    // 700 - 500 is 200. Had the saved loop points lost their relation to the offset, this fixed
    // figure would show it even if both sides agreed.
    EXPECT_EQ (loaded.sounds[0]->loopStart, 200);

    // Saving nothing writes nothing and leaves the bank whole.
    juce::MemoryBlock before, after;
    ASSERT_TRUE (bankFile.loadFileAsData (before));
    EXPECT_FALSE (SaveSampleBank ({}, 44100.0, bankFile, report));
    ASSERT_TRUE (bankFile.loadFileAsData (after));
    EXPECT_EQ (after, before);

    // A folder that cannot be made fails the save and is reported.
    (b.folder / "blocked").replaceWithText ("a file where the folder should be");
    // "blocked" is a plain file, so no folder of that name can be created for the bank.
    EXPECT_FALSE (SaveSampleBank (b.bank.sounds, 44100.0, b.folder / "blocked/Bank", report));
    EXPECT_GE (report.Count ("not written"), 2);
}

TEST (SampleBank, HostileBankFilesAreRefusedOrKeptToTheirOwnAudio)
{
    Bank b;
    // The name must be the bank's own plus "_sample.flac", since that is where the loader looks.
    // Steps of 1/64 are exact in 16 bits.
    WriteAudio (b.folder / "Bank_sample.flac", 44100.0, 2, 1000, [] (int, int i) { return (float) (i % 64) / 64.0f; }, true);
    WriteAudio (b.folder / "other.wav", 44100.0, 2, 50, Ramp);
    const auto bankFile = b.folder / "Bank";

    // Writes the tree in JUCE's binary form and returns the same bytes, which the truncation loop
    // below cuts up.
    auto writeTree = [&] (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        bankFile.replaceWithData (out.getData(), out.getDataSize());
        return juce::MemoryBlock (out.getData(), out.getDataSize());
    };

    // A global sample pointing elsewhere and a region naming its own sample: the bank's own
    // audio is used, and both are reported.
    juce::ValueTree tree (SfzNames::bankTree);
    juce::ValueTree global (SfzNames::global);
    global.setProperty (SfzNames::sample, "../../other.wav", nullptr);
    tree.appendChild (global, nullptr);
    juce::ValueTree region (SfzNames::region);
    region.setProperty (SfzNames::sample, "/etc/passwd", nullptr);
    // The values are strings, as opcodes are in SFZ text, and the loader has to parse them.
    region.setProperty (SfzNames::offset, "100", nullptr);
    region.setProperty (SfzNames::end, "300", nullptr);
    tree.appendChild (region, nullptr);
    tree.appendChild (juce::ValueTree (SfzNames::control).setProperty (SfzNames::defaultPath, "/", nullptr), nullptr);
    const auto good = writeTree (tree);

    SampleBank loaded;
    ASSERT_TRUE (b.loader.LoadBankFile (bankFile, loaded)) << b.Report();
    ASSERT_EQ (loaded.sounds.size(), 1u);
    // 300 - 100 gives 200 frames. The other file has only 50, so this length can come only from
    // the bank's own audio.
    EXPECT_EQ (loaded.sounds[0]->GetNumFrames(), 200);
    // Frame 100 holds 100 % 64 = 36, and 36/64 is 0.5625.
    EXPECT_NEAR (loaded.sounds[0]->GetAudio().getSample (0, 0), (100 % 64) / 64.0f, 1.0e-4f);
    EXPECT_EQ (b.Reports ("a bank's audio is its own"), 1) << b.Report();
    EXPECT_EQ (b.Reports ("a bank region names no sample"), 1);
    EXPECT_EQ (b.Reports ("a bank's control header"), 1);

    // Broken streams: truncated at every length, huge counts, deep nesting, other kinds.
    int refused = 0;
    // The cuts run from 0 to size - 2 bytes, which makes size - 1 cases, the number checked after
    // the loop.
    for (size_t n = 0; n + 1 < good.getSize(); ++n)
    {
        // With zero bytes JUCE deletes the file, so the first case is a bank that does not exist.
        bankFile.replaceWithData (good.getData(), n);
        SampleBank partial;
        SampleBankReport report;
        if (! ReadSampleBankTree (bankFile, {}, report).isValid())
            ++refused;
        else
            ADD_FAILURE() << "a stream cut at " << n << " of " << good.getSize() << " bytes was read";
    }
    EXPECT_EQ (refused, (int) good.getSize() - 1) << "every truncated stream is refused";

    // Writes a type name followed by raw bytes, so that a stream can claim counts its content does
    // not back up.
    auto writeBytes = [&] (const std::vector<int>& bytes, const juce::String& type)
    {
        juce::MemoryOutputStream out;
        out.writeString (type);
        for (int x : bytes)
            out.writeByte ((char) x);
        bankFile.replaceWithData (out.getData(), out.getDataSize());
    };

    const std::pair<std::vector<int>, const char*> broken[] = {
        { { 0, 4, 0xff, 0xff, 0xff, 0x3f }, "SFZPreset" },    // 2^30 children
        { { 4, 0xff, 0xff, 0xff, 0x7f }, "SFZPreset" },       // 2^31 - 1 properties
        { { 0x84, 0, 0, 0, 1 }, "SFZPreset" },                // a negative count
        { { 0, 1, 1, 'r', 0, 0, 1, 1 }, "SFZPreset" },        // a region with a child
        { { 1, 1, 'a', 0, 1, 2, 7, 0 }, "SFZPreset" },        // an array value
        { { 1, 1, 'a', 0, 1, 4, 5, 'x', 0xe2, 0, 0 }, "SFZPreset" },   // a text cut inside a character
        { { 1, 1, 0xc0, 0xae, 0, 1, 1, 2, 0 }, "SFZPreset" },          // a name in an overlong form
        { { 1, 1, 'a', 0, 1, 3, 5, 0x80, 0, 0 }, "SFZPreset" },        // a lone continuation byte
        { { 0, 0 }, "SomethingElse" },
    };
    // Each case gets a fresh report, so the single refusal counted belongs to it alone. The time
    // limit catches a reader that trusts a claimed count and loops or allocates for it.
    for (const auto& [bytes, type] : broken)
    {
        writeBytes (bytes, type);
        SampleBankReport report;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE (ReadSampleBankTree (bankFile, {}, report).isValid());
        EXPECT_EQ (report.Count ("refused"), 1) << report.ToString();
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (2));
    }

    // A bank without its audio file builds no sounds.
    (b.folder / "Bank_sample.flac").deleteFile();
    // The loop above left a broken stream in the bank file, so the valid tree is written back.
    // Only the audio is absent now.
    writeTree (tree);
    SampleBank silent;
    // Missing audio is not a load failure: the call returns true and the bank is simply empty.
    EXPECT_TRUE (b.loader.LoadBankFile (bankFile, silent));
    EXPECT_TRUE (silent.sounds.empty());
}
