// The sample-bank instrument: regions read frame by frame as offset, key ratio and loop say,
// its 32 voices and their stealing, overlapping regions and velocity layers, and its banks
// written beside the song (only when missing or changed, never during an import).

#include "app/OptionsData.h"
#include "instruments/ElectroSamplerAP.h"
#include "instruments/FMSamplerSound.h"
#include "instruments/FMSamplerVoice.h"
#include "instruments/InstrumentGain.h"
#include "tests/common/TestSupport.h"
#include "tests/instruments/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace InstrumentTests;

namespace
{
// Test files are mostly written at this same rate, so a note at the root key reads one source
// frame per output frame and only the key changes the ratio.
constexpr double rate = 44100.0;
constexpr int block = 256;

struct Sampler
{
    // The cast is to a reference, so a type number that does not create an ElectroSamplerAP throws
    // std::bad_cast here instead of leaving a null pointer for later.
    explicit Sampler (int type = 11) : plugin (Create (type, rate, block)), sampler (dynamic_cast<ElectroSamplerAP&> (*plugin)) {}

    // Each call overwrites the same bank.sfz, so a second Load in one test is a re-import under
    // the name "bank". The samples a text names must already have been written to the folder.
    bool Load (const juce::String& text)
    {
        (folder / "bank.sfz").replaceWithText (text);
        return sampler.LoadSampleBank (folder / "bank.sfz");
    }

    // Counts voices, not notes: one note that falls in two overlapping regions adds two.
    int Sounding() const
    {
        int n = 0;
        for (int i = 0; i < sampler.GetSynthesiser().getNumVoices(); ++i)
            n += sampler.GetSynthesiser().getVoice (i)->isVoiceActive() ? 1 : 0;
        return n;
    }

    // Declared first so that it is destroyed last: the plugin is gone before the folder its
    // samples came from.
    TempFolder folder;
    std::unique_ptr<InternalPlugin> plugin;
    // Refers into the object plugin owns, so it must stay declared after plugin, which has to
    // exist when this is bound.
    ElectroSamplerAP& sampler;
};

/** The voices' output (before the filter and effects) for a region of a ramp file (value =
    frame index): the frames the region must play. */
juce::AudioBuffer<float> RenderRamp (Sampler& s, const juce::String& opcodes, int note, int frames)
{
    // With sample values equal to their index, an output value directly names the source frame it
    // was read from. Indices up to 19999 are exact in a float, which lets ExpectFrames compare
    // without a tolerance.
    WriteAudioFile (s.folder / "ramp.wav", MakeBuffer (1, 20000, [] (int, int i) { return (float) i; }), rate);
    EXPECT_TRUE (s.Load ("<region> sample=ramp.wav pitch_keycenter=60 " + opcodes + "\n")) << s.sampler.GetLoadReport();
    // A short attack brings the envelope to 1 within the first 8 frames, the ones ExpectFrames
    // skips. It is set after the load and before the note starts.
    s.plugin->GetManagedParameter (ElectroSamplerAP::attack)->SetValue (0.1, ParameterValueObject::notifyAll);

    auto& synth = s.sampler.GetSynthesiser();
    juce::AudioBuffer<float> out (2, frames), buffer (2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < frames; start += block)
    {
        // The last block may be short: 4000 frames are 15 blocks of 256 and one of 160.
        const int n = juce::jmin (block, frames - start);
        buffer.setSize (2, n, false, false, true);
        // The synthesiser adds its voices to what the buffer holds, so without this each block
        // would also contain the previous one.
        buffer.clear();
        midi.clear();
        // Velocity 127 gives a gain of exactly 1 on the velocity curve, so the ramp's values come
        // through unscaled.
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
        synth.renderNextBlock (buffer, midi, 0, n);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, buffer, c, 0, n);
    }
    return out;
}

/** Frames after the attack (the envelope is exactly 1 from there) must be these. */
void ExpectFrames (const juce::AudioBuffer<float>& out, const std::function<double (int)>& frameAt)
{
    // The assertion ends the check at the first wrong frame, since one slip in position would make
    // all later frames differ as well. Both channels are compared although the ramp is mono, so it
    // must reach left and right equally.
    for (int k = 8; k < out.getNumSamples(); ++k)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (out.getSample (c, k), (float) frameAt (k)) << "output " << k << " channel " << c;
}
} // namespace

TEST (Sampler, RegionsReadTheFramesTheOpcodesPredict)
{
    {
        SCOPED_TRACE ("offset, at the root");
        Sampler s;
        auto out = RenderRamp (s, "offset=1000", 60, 4000);
        ExpectFrames (out, [] (int k) { return 1000 + k; });
        // The envelope's first value is 0.005, so frame 1000 gives 5.0. Starting one frame late
        // would give 5.005, well outside the tolerance.
        EXPECT_NEAR (out.getSample (0, 0), 1000.0f * 0.005f, 1.0e-3f) << "the first output reads the region's frame 0";
    }
    {
        SCOPED_TRACE ("an octave up reads every second frame");
        Sampler s;
        // Key 72 is 12 semitones above the root, a ratio of 2. The last output reads frame 500 + 2
        // * 3999 = 8498, so the region's end at 9000 is not reached.
        auto out = RenderRamp (s, "offset=500 end=9000", 72, 4000);
        ExpectFrames (out, [] (int k) { return 500 + 2 * k; });
    }
    {
        SCOPED_TRACE ("the loop wraps");
        Sampler s;
        auto out = RenderRamp (s, "offset=100 loop_mode=loop_continuous loop_start=1100 loop_end=1600", 60, 6000);
        // Output 1499 reads frame 1599 and output 1500 is back at 1100: loop_end itself is not
        // played, and a pass lasts 500 frames. The 6000 outputs cover nine full passes.
        ExpectFrames (out, [] (int k) { return 100 + (k < 1500 ? k : 1000 + (k - 1500) % 500); });
    }
    {
        SCOPED_TRACE ("a loop shorter than a block's travel still wraps");
        Sampler s;
        auto out = RenderRamp (s, "loop_mode=loop_continuous loop_start=1000 loop_end=1040", 72, 3000);
        // At ratio 2 a pass of 40 frames lasts 20 outputs, while a 256-frame block travels 512
        // frames. The position must therefore wrap about a dozen times within one block; wrapping
        // once per block would run past the loop.
        ExpectFrames (out, [] (int k) { const int p = 2 * k; return p < 1040 ? p : 1000 + (p - 1040) % 40; });
    }
}

TEST (Sampler, ThirtyTwoVoicesAndTheThirtyThirdSteals)
{
    Sampler s;
    // Two seconds of sound, far longer than the two blocks rendered, so that no voice is freed by
    // its sample running out.
    WriteAudioFile (s.folder / "tone.wav", MakeBuffer (1, 88200, [] (int, int i) { return 0.1f * std::sin (0.05f * i); }), rate);
    ASSERT_TRUE (s.Load ("<region> sample=tone.wav\n"));

    std::vector<TimedMessage> m;
    // Notes 40 to 71 are all different and leave out 100, the note used below to recognise the
    // stolen voice.
    for (int i = 0; i < 32; ++i)
        AddNote (m, i, 40 + i, 100, -1);
    Render (*s.plugin, block, block, m);
    EXPECT_EQ (s.Sounding(), 32);

    std::vector<TimedMessage> more;
    AddNote (more, 0, 100, 100, -1);
    Render (*s.plugin, block, block, more);
    EXPECT_EQ (s.Sounding(), 32);
    bool found = false;
    // All voices are searched because the test does not fix which one is stolen, only that the new
    // note gets one.
    for (int i = 0; i < 32; ++i)
        found = found || s.sampler.GetSynthesiser().getVoice (i)->getCurrentlyPlayingNote() == 100;
    EXPECT_TRUE (found) << "the 33rd note took a voice";
}

TEST (Sampler, OverlappingRegionsSoundTogetherAndVelocityPicksTheLayer)
{
    Sampler s;
    // The samples are constant, so the level does not depend on the playing position, and 0.25,
    // 0.5 and 0.125 give a different sum for every combination of regions.
    WriteAudioFile (s.folder / "soft.wav", MakeBuffer (1, 20000, [] (int, int) { return 0.25f; }), rate);
    WriteAudioFile (s.folder / "loud.wav", MakeBuffer (1, 20000, [] (int, int) { return 0.5f; }), rate);
    WriteAudioFile (s.folder / "air.wav", MakeBuffer (1, 20000, [] (int, int) { return 0.125f; }), rate);
    ASSERT_TRUE (s.Load ("<region> sample=soft.wav lovel=0 hivel=63\n"
                         "<region> sample=loud.wav lovel=64 hivel=127\n"
                         "<region> sample=air.wav lokey=70 hikey=80\n"));
    Render (*s.plugin, block, block, {});

    // Plays one note and returns the last frame of its second block, by which time the attack is
    // over. The notes are then released and 24 blocks rendered before returning, so that no tail
    // adds to the next measurement.
    auto level = [&] (int note, int velocity) {
        std::vector<TimedMessage> m { { 0, juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity) } };
        auto out = Render (*s.plugin, 2 * block, block, m);
        const float v = out.getSample (0, 2 * block - 1);
        Render (*s.plugin, 8 * block, block, { { 0, juce::MidiMessage::allNotesOff (1) } });
        Render (*s.plugin, 16 * block, block, {});
        return v;
    };

    EXPECT_NEAR (level (60, 63), 0.25f * VelocityToGain (63.0f / 127.0f), 1.0e-5f) << "velocity 63: the soft layer only";
    EXPECT_NEAR (level (60, 64), 0.5f * VelocityToGain (64.0f / 127.0f), 1.0e-5f) << "velocity 64: the loud layer only";
    // Key 75 lies in the third region, which has no velocity limits, so it joins the loud layer:
    // 0.625 times the velocity gain. Key 60 above is outside its range of 70 to 80.
    EXPECT_NEAR (level (75, 64), (0.5f + 0.125f) * VelocityToGain (64.0f / 127.0f), 1.0e-5f) << "two regions, two voices";
}

// The expected gain is worked out here on its own, not with VelocityToGain as in the layer test,
// so a wrong curve in that function cannot hide by being on both sides.
TEST (Sampler, EveryBuiltInSamplerScalesANoteByTheVelocityCurve)
{
    // 10^((80 v^0.2 - 80) / 20) for v = MIDI velocity / 127, in double precision here.
    const auto curve = [] (int velocity) { return std::pow (10.0, (80.0 * std::pow (velocity / 127.0, 0.2) - 80.0) / 20.0); };
    for (int type : { 11, 12, 13, 14, 25 })
    {
        SCOPED_TRACE ("type " + juce::String (type));
        Sampler s (type);
        WriteAudioFile (s.folder / "level.wav", MakeBuffer (1, 20000, [] (int, int) { return 0.5f; }), rate);
        ASSERT_TRUE (s.Load ("<region> sample=level.wav pitch_keycenter=60\n")) << s.sampler.GetLoadReport();
        s.plugin->GetManagedParameter (ElectroSamplerAP::attack)->SetValue (0.1, ParameterValueObject::notifyAll);

        // The voices' output, before the instrument's filter and effects.
        auto& synth = s.sampler.GetSynthesiser();
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int velocity : { 1, 64, 110, 127 })
        {
            SCOPED_TRACE ("velocity " + juce::String (velocity));
            // Only the last frame of the fourth block is compared, 1024 frames after the note-on,
            // when the attack has long ended.
            for (int b = 0; b < 4; ++b)
            {
                buffer.clear();
                midi.clear();
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) velocity), 0);
                synth.renderNextBlock (buffer, midi, 0, block);
            }
            // Velocity 127 gives 0 dB and an output of 0.5. Velocity 64 gives about -10.2 dB, a
            // gain of 0.307 and an output near 0.154.
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR (buffer.getSample (c, block - 1), 0.5 * curve (velocity), 2.0e-6) << "channel " << c;
            // Channel 0 means all channels, and false stops the voices without a release, so the
            // next velocity starts from silence.
            synth.allNotesOff (0, false);
        }
    }
}

TEST (Sampler, BanksAreWrittenBesideTheSongOnlyWhenMissingOrChanged)
{
    Sampler s;
    GetOptions().CreateLibraryFolders ((s.folder / "Library").getFullPathName());
    const auto song = s.folder / "Songs/Tune/Tune.song";
    song.create();
    // The bank's place is derived from the song's path, so this has to be set before
    // CreateStateXml, the call that writes the bank.
    s.plugin->SetStateFileName (song.getFullPathName());

    // Every value is a whole multiple of 1/32768, which a 16-bit file can hold exactly, and the
    // channels differ, so swapped channels would show up in the comparison below.
    WriteAudioFile (s.folder / "a.wav", MakeBuffer (2, 5000, [] (int c, int i) { return ((i * 7 + c * 13) % 2000 - 1000) / 32768.0f; }), rate, 16);
    ASSERT_TRUE (s.Load ("<region> sample=a.wav lokey=40 hikey=50 pitch_keycenter=45 loop_mode=loop_sustain loop_start=100 loop_end=4000\n"
                         "<region> sample=a.wav lokey=51 hikey=60 offset=2000 volume=-6\n"));

    const auto bank = song.getSiblingFile ("Vararuv Irodeva Files").getChildFile ("bank");
    const auto audio = bank.getSiblingFile ("bank_sample.flac");
    auto state = s.plugin->CreateStateXml();
    ASSERT_TRUE (bank.existsAsFile()) << s.sampler.GetLoadReport();
    ASSERT_TRUE (audio.existsAsFile());
    EXPECT_EQ (state->getStringAttribute ("SampleBankName"), "bank");

    // An unchanged bank is left alone.
    const auto written = bank.getLastModificationTime();
    // Backdating the file makes a rewrite visible by its year alone, with no need to wait for the
    // clock to move past the file system's time resolution.
    bank.setLastModificationTime (juce::Time (2001, 1, 1, 0, 0));
    s.plugin->CreateStateXml();
    EXPECT_EQ (bank.getLastModificationTime().getYear(), 2001);

    // The bank reads back with its regions and loops, its audio within one 16-bit step.
    Sampler t;
    // The state carries just the name "bank", without a folder, so the second instrument is told
    // the song's path before it loads the state.
    t.plugin->SetStateFileName (song.getFullPathName());
    t.plugin->LoadStateXml (*state);
    ASSERT_EQ (t.sampler.GetNumSounds(), 2) << t.sampler.GetLoadReport();
    auto original = s.sampler.GetSynthesiser().GetSoundsSnapshot(), loaded = t.sampler.GetSynthesiser().GetSoundsSnapshot();
    // Regions are compared by index, so their order must survive the round trip too.
    for (int i = 0; i < 2; ++i)
    {
        auto* a = dynamic_cast<FMSamplerSound*> (original[i].get());
        auto* b = dynamic_cast<FMSamplerSound*> (loaded[i].get());
        EXPECT_EQ (a->keys, b->keys);
        EXPECT_EQ (a->rootKey, b->rootKey);
        EXPECT_EQ (a->loop, b->loop);
        EXPECT_EQ (a->loopStart, b->loopStart);
        EXPECT_EQ (a->loopEnd, b->loopEnd);
        EXPECT_FLOAT_EQ (a->gain, b->gain);
        // An assertion, because the loops below use the first sound's length to index both.
        ASSERT_EQ (a->GetNumFrames(), b->GetNumFrames());
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < a->GetNumFrames(); ++k)
                ASSERT_NEAR (a->GetAudio().getSample (c, k), b->GetAudio().getSample (c, k), 1.0f / 32768.0f);
    }

    // A re-import under the same name replaces the bank file.
    ASSERT_TRUE (s.Load ("<region> sample=a.wav lokey=30 hikey=31\n"));
    s.plugin->CreateStateXml();
    // Any rewrite stamps the present time over the year 2001 set above.
    EXPECT_GT (bank.getLastModificationTime().getYear(), 2001);
    juce::ignoreUnused (written);
}

TEST (Sampler, ASaveDuringAnImportWritesNoBank)
{
    Sampler s;
    GetOptions().CreateLibraryFolders ((s.folder / "Library").getFullPathName());
    const auto song = s.folder / "Songs/Tune/Tune.song";
    song.create();
    s.plugin->SetStateFileName (song.getFullPathName());

    // A long sample makes the import take a while; saves run meanwhile.
    WriteAudioFile (s.folder / "long.wav", MakeBuffer (2, 44100 * 30, [] (int, int i) { return (i % 100) / 200.0f; }), 48000.0);
    (s.folder / "big.sfz").replaceWithText ("<region> sample=long.wav\n");

    // Set by the importer once the load has returned and polled by this thread, hence atomic.
    std::atomic<bool> done { false };
    // The lambda captures locals by reference, so the thread must be joined before the test
    // returns.
    std::thread importer ([&] { s.sampler.LoadSampleBank (s.folder / "big.sfz"); done = true; });
    bool sawImport = false;
    while (! done)
    {
        if (s.sampler.IsImporting())
        {
            auto state = s.plugin->CreateStateXml();
            // Only a save that the import spanned from start to end must have written nothing.
            if (s.sampler.IsImporting())
            {
                // Without this flag the test would pass unnoticed when the import ended before a
                // single save fell inside it.
                sawImport = true;
                // Must stay an EXPECT: a failing ASSERT would return with the thread still
                // joinable, and its destructor would then terminate the program.
                EXPECT_FALSE (song.getSiblingFile ("Vararuv Irodeva Files").getChildFile ("big").exists());
            }
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    importer.join();
    EXPECT_TRUE (sawImport);

    // The skipped write is only postponed: once the import is over, an ordinary save must produce
    // the bank.
    s.plugin->CreateStateXml();
    EXPECT_TRUE (song.getSiblingFile ("Vararuv Irodeva Files").getChildFile ("big").existsAsFile()) << "the next save writes it";
}
