// Time stretching: the pitch-preserving stretcher, the memory player's renders (pitch-preserving
// and varispeed) against plain formulas, the render cache beside the audio file, and streams
// read through the stretcher.

#include "engine/AudioMemoryPlayer.h"
#include "engine/AudioTimeStretchRenderJob.h"
#include "engine/TimeStretcher.h"
#include "tests/engine/support/PlayerFixture.h"
#include "tests/engine/support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 44100.0;
constexpr double twoPi = 2.0 * M_PI;

juce::AudioBuffer<float> Sine (int channels, int frames, double hz, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, amplitude * (float) std::sin (twoPi * hz * i / rate));
    return b;
}

/** The frequency of x between the two frames, by its zero crossings. */
double FrequencyOf (const juce::AudioBuffer<float>& x, int channel, int from, int to)
{
    return SignalAnalysis::ZeroCrossingFrequency (x.getReadPointer (channel, from), to - from, rate);
}

class TimeStretchTest : public PlayerFixture
{
protected:
    /** A memory player of the file at 120 bpm, stretched from the original tempo, ready. */
    AudioMemoryPlayer::Ptr LoadStretched (const juce::File& file, double originalTempo, bool preservePitch,
                                          double pitch = 1.0)
    {
        // The settings go in before Load, so that one load renders for all of them. IsReady is
        // checked with no message pumping in between, so Load has to finish the render itself.
        // SetTimeStretching is not called: the stretched lengths the callers expect rest on the
        // player's starting state.
        AudioMemoryPlayer::Ptr player = new AudioMemoryPlayer();
        player->SetSongTempo (120.0);
        player->SetOriginalTempo (originalTempo);
        player->SetPreservePitch (preservePitch);
        player->SetPitchRatio (pitch);
        player->Load (file, 120.0, nullptr);
        EXPECT_TRUE (player->IsReady());
        return player;
    }

    bool WaitForRenders (AudioMemoryPlayer& player)
    {
        return PumpMessagesUntil ([&] { return player.IsReady() && ! GetWorkerThreadPool()->IsBusy(); }, 30000);
    }
};
} // namespace

// Runs the stretcher bare, without a player: each case feeds it the input it asks for, gathers the
// output in steps of at most 1024 frames and then measures onset, frequency, level and
// completeness.
TEST (TimeStretcher, KeepsThePitchAtEveryStretchShiftsItByThePitchFactorAndKeepsTime)
{
    struct Case
    {
        float stretch, pitch;
    };
    // The first five cases change the length alone, out to the 0.2 and 5.0 passed as limits below;
    // the last two shift the pitch, once at the original length and once shortened to 0.8.
    const Case cases[] = { { 2.0f, 1.0f }, { 0.5f, 1.0f }, { 1.5f, 1.0f }, { 5.0f, 1.0f }, { 0.2f, 1.0f },
                           { 1.0f, 2.0f }, { 0.8f, 0.5f } };

    // Half a second of silence, then the tone: its onset must come out at the stretched time.
    const int frames = 44100 * 2, onset = 22050;
    auto source = Sine (2, frames, 440.0);
    source.clear (0, onset);

    for (const auto& c : cases)
    {
        auto stretcher = TimeStretcher::Create (1024, 2, rate, 0);
        ASSERT_NE (stretcher, nullptr);
        // Asked once for the whole range of stretches, so that one input buffer, sized before the
        // loop, can hold what the steps ask for.
        const auto maxInput = stretcher->GetMaxInputFramesNeeded (0.2f, 5.0f);
        stretcher->SetStretchPitchFactor (c.stretch, c.pitch);

        // At stretch 1.5 the 88200 source frames become 132300: 129 full steps of 1024 and a last
        // one of 204.
        const auto total = (int) std::lround (frames * c.stretch);
        juce::AudioBuffer<float> out (2, total), in (2, maxInput);
        int read = 0, shortSteps = 0;
        for (int written = 0; written < total; written += 1024)
        {
            const auto n = juce::jmin (1024, total - written);
            // The need is asked anew for each step, and the same count is then handed to
            // ProcessData. The input buffer holds maxInput frames, so a larger need has to end the
            // test here.
            const auto needed = stretcher->GetInputFramesNeeded (n);
            ASSERT_LE (needed, maxInput);
            // Cleared first, so that frames past the source's end go in as silence and not as
            // leftovers of the step before.
            in.clear();
            // read counts the frames asked for and can run past the source; frames - read is then
            // negative and the limit turns it into 0, which skips the copy.
            const auto available = juce::jlimit (0, needed, frames - read);
            for (int ch = 0; ch < 2; ++ch)
                if (available > 0)
                    in.copyFrom (ch, 0, source, ch, read, available);
            const float* inputs[2] = { in.getReadPointer (0), in.getReadPointer (1) };
            float* outputs[2] = { out.getWritePointer (0, written), out.getWritePointer (1, written) };
            stretcher->ProcessData (inputs, needed, outputs, n);
            read += needed;
            // A step that ends in two samples of exactly 0 counts as short. One zero could be a
            // crossing of the sine; two in a row could hardly be, with 50 frames or more to a
            // period. The 4096 frames after the onset and before the end are left out, since the
            // tone may still be rising or already falling there.
            if (written > onset * c.stretch + 4096 && written + n < total - 4096 && out.getSample (0, written + n - 1) == 0.0f
                && out.getSample (0, written + n - 2) == 0.0f)
                ++shortSteps;
        }

        const auto name = juce::String (c.stretch) + " " + juce::String (c.pitch);
        int firstLoud = -1;
        for (int i = 0; i < total && firstLoud < 0; ++i)
            if (std::abs (out.getSample (0, i)) > 0.1f)
                firstLoud = i;
        // The allowance grows with the stretch: 320 frames around 4410 at 0.2, 2000 around 110250
        // at 5.0.
        EXPECT_NEAR (firstLoud, onset * c.stretch, 250.0 + 350.0 * c.stretch) << name << ": the onset keeps its time";

        // Past the onset the tone is steady, at the source's frequency times the pitch factor.
        const auto margin = 2048 + (int) (2048 * c.stretch);
        // At stretch 0.2 the margin is 2048 + 409 = 2457, which leaves frames 6867 to 15183 of
        // 17640, some 80 periods of the tone.
        const auto from = (int) (onset * c.stretch) + margin, to = total - margin;
        const auto measured = FrequencyOf (out, 0, from, to);
        EXPECT_NEAR (measured, 440.0 * c.pitch, 440.0 * c.pitch * 0.003) << name;
        // The frequency was measured on the left channel and the sine is fitted on the right, so a
        // right channel that was lost or altered shows here.
        const auto fit = SignalAnalysis::FitSine (out.getReadPointer (1, from), to - from, measured, rate);
        EXPECT_NEAR (fit.amplitude, 0.5, 0.1) << name;
        EXPECT_LT (fit.residualDb, -20.0) << name;
        EXPECT_EQ (shortSteps, 0) << name << ": no step in the middle falls short";
    }

    EXPECT_EQ (TimeStretcher::Create (1024, 3, rate, 0), nullptr) << "more than two channels";
    EXPECT_EQ (TimeStretcher::Create (1024, 0, rate, 0), nullptr);
}

TEST_F (TimeStretchTest, APitchPreservingRenderKeepsTheToneAndTakesTheStretchedLength)
{
    const auto file = temp / "tone.wav";
    const int frames = 44100 * 2;
    WriteWav (file, Sine (2, frames, 440.0));

    struct Case
    {
        double originalTempo, pitch, expectedHz;
    };
    // Original tempo over song tempo (120) is the stretch ratio.
    const Case cases[] = { { 60.0, 1.0, 440.0 }, { 240.0, 1.0, 440.0 }, { 120.0, 2.0, 880.0 } };
    for (const auto& c : cases)
    {
        auto player = LoadStretched (file, c.originalTempo, true, c.pitch);
        const auto ratio = c.originalTempo / 120.0;
        const auto played = player->GetRenderedBuffer();
        ASSERT_NE (played, nullptr);
        // Even the third case, at ratio 1, has to get a buffer of its own, as its pitch factor of
        // 2 changes the samples.
        ASSERT_NE (played.get(), player->GetSourceBuffer().get());
        const auto total = (int) std::lround (frames * ratio);
        ASSERT_EQ (played->getNumSamples(), total) << c.originalTempo;
        ASSERT_EQ (played->getNumChannels(), 2);
        EXPECT_EQ (player->GetPlayLength(), total);

        EXPECT_NEAR (FrequencyOf (*played, 0, 4096, total - 4096), c.expectedHz, c.expectedHz * 0.003) << c.originalTempo;
        EXPECT_NEAR (FrequencyOf (*played, 1, 4096, total - 4096), c.expectedHz, c.expectedHz * 0.003) << c.originalTempo;

        // Soft edges of 32 frames.
        EXPECT_EQ (played->getSample (0, 0), 0.0f);
        // The last sample of a 32-frame fade may still have 1/32 of the gain: 0.5 / 32 = 0.015625
        // for a peak of 0.5, plus a little for rounding.
        EXPECT_LE (std::abs (played->getSample (0, total - 1)), 0.5f / 32.0f + 1e-6f);
    }
}

// Varispeed follows a plain formula, so the frames away from the ends can be compared by value,
// where the pitch-preserving renders are judged by frequency and length.
TEST_F (TimeStretchTest, VarispeedRendersMatchTheStretchedToneComputedDirectly)
{
    // Two tones well below the band limit: played r times as long, each is at 1/r of its
    // frequency, y[n] = x(n / r).
    const int frames = 44100;
    juce::AudioBuffer<float> source (1, frames);
    auto tone = [] (double t) { return 0.4 * std::sin (twoPi * 300.0 * t / rate) + 0.2 * std::sin (twoPi * 1250.0 * t / rate + 0.3); };
    for (int i = 0; i < frames; ++i)
        source.setSample (0, i, (float) tone (i));
    const auto file = temp / "two-tones.wav";
    WriteWav (file, source);

    for (double originalTempo : { 240.0, 60.0, 96.0, 120.0 })
    {
        auto player = LoadStretched (file, originalTempo, false);
        // 96 / 120 = 0.8 has no exact float, so the formula takes the rounded value too, to stay
        // in step with a render made at a float ratio.
        const auto r = (double) (float) (originalTempo / 120.0);
        const auto played = player->GetRenderedBuffer();
        const auto total = (int) std::lround (frames * r);
        ASSERT_EQ (played->getNumSamples(), total) << originalTempo;

        // Away from the load fades at both ends of the source.
        double worst = 0.0;
        // The cut is given in source frames and scaled: 4000 output frames at ratio 2, 1000 at
        // 0.5.
        for (int n = (int) (2000 * r); n < total - (int) (2000 * r); ++n)
            worst = juce::jmax (worst, std::abs (played->getSample (0, n) - tone (n / r)));
        EXPECT_LT (worst, 2e-3) << originalTempo;
    }
}

TEST_F (TimeStretchTest, ARatioOfOneAndStretchingOffPlayTheSourceItself)
{
    const auto file = temp / "signal.wav";
    WriteWav (file, MakeSignal (2, 30000), rate, 16);
    const auto onFile = ReadWhole (file);

    struct Case
    {
        const char* name;
        bool stretching, preserve;
        double originalTempo, pitch;
    };
    // With stretching off, neither the original tempo of 60 nor the pitch factor of 2 may have an
    // effect, though either calls for a render when it is on.
    const Case cases[] = {
        { "stretching at ratio 1, pitch preserved", true, true, 120.0, 1.0 },
        { "stretching off, pitch preserved", false, true, 60.0, 1.0 },
        { "stretching off, pitch preserved and shifted", false, true, 120.0, 2.0 },
    };
    for (const auto& c : cases)
    {
        AudioMemoryPlayer::Ptr player = new AudioMemoryPlayer();
        player->SetSongTempo (120.0);
        player->SetOriginalTempo (c.originalTempo);
        player->SetTimeStretching (c.stretching);
        player->SetPreservePitch (c.preserve);
        player->SetPitchRatio (c.pitch);
        player->Load (file, 120.0, nullptr);
        ASSERT_TRUE (player->IsReady()) << c.name;
        // Compares pointers: the source buffer itself is played, with no copy made.
        EXPECT_EQ (player->GetRenderedBuffer().get(), player->GetSourceBuffer().get()) << c.name;

        juce::AudioBuffer<float> out;
        // At 120 bpm a beat is 22050 frames, so this is frame 2000, past the fade at the start of
        // the loaded source.
        player->SetPosition (2000.0 / 22050.0);
        Render (*player, out, 512);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (out.getSample (1, i), onFile.getSample (1, 2000 + i)) << c.name << " " << i;
    }
}

//==============================================================================
namespace
{
// Lays out a song folder with one file of 30000 frames, and the paths where its cache has to
// appear: a WAV of the same name in "QuickLoad" beside it and a ".quickload" record with the same
// base name.
class RenderCacheTest : public TimeStretchTest
{
protected:
    void SetUp() override
    {
        TimeStretchTest::SetUp();
        file = (temp / "Songs").getChildFile ("song").getChildFile ("Audio Files").getChildFile ("loop.wav");
        WriteWav (file, Sine (2, 30000, 440.0));
        cacheWav = file.getParentDirectory().getChildFile ("QuickLoad").getChildFile ("loop.wav");
        record = cacheWav.withFileExtension (".quickload");
    }

    /** A player at ratio 0.5 with the pitch preserved, its cache saved. */
    AudioMemoryPlayer::Ptr SaveOne()
    {
        auto player = LoadStretched (file, 60.0, true);
        // One render shows that the load found no usable cache. A test that calls this again has
        // to delete the cache files first, or the count would be 0.
        EXPECT_EQ (player->GetStretchJob().GetRenderCount(), 1);
        player->SaveRenderCache (file);
        return player;
    }

    juce::File file, cacheWav, record;
};
} // namespace

TEST_F (RenderCacheTest, ASavedCacheHoldsTheRenderAndItsParametersAndIsUsedByTheNextLoad)
{
    auto first = SaveOne();
    ASSERT_TRUE (cacheWav.existsAsFile());
    ASSERT_TRUE (record.existsAsFile());

    const auto xml = juce::XmlDocument::parse (record);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "quick_load");
    const juce::StringArray names { "timestretch_ratio", "pitch_ratio", "preserve_pitch", "samplerate",
                                    "source_name", "source_size", "source_time" };
    // Count, names and order are all pinned, so adding or moving an attribute fails here.
    ASSERT_EQ (xml->getNumAttributes(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), names[i]);
    EXPECT_EQ (xml->getStringAttribute ("source_name"), "loop.wav");
    EXPECT_EQ (xml->getStringAttribute ("source_size").getLargeIntValue(), file.getSize());
    EXPECT_EQ (xml->getStringAttribute ("source_time").getLargeIntValue(), file.getLastModificationTime().toMilliseconds());
    EXPECT_FALSE (cacheWav.getSiblingFile ("loop.wav.part").exists()) << "written aside, then renamed";
    EXPECT_EQ (xml->getDoubleAttribute ("timestretch_ratio"), 0.5);
    EXPECT_EQ (xml->getDoubleAttribute ("pitch_ratio"), 1.0);
    EXPECT_EQ (xml->getStringAttribute ("preserve_pitch"), "1");
    EXPECT_EQ (xml->getDoubleAttribute ("samplerate"), 44100.0);

    // The ".wav" is the render as 24-bit PCM at the engine rate.
    auto reader = CreateAudioFileReader (cacheWav);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_FALSE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->lengthInSamples, 15000);
    EXPECT_EQ (reader->numChannels, 2u);

    EXPECT_TRUE (AudioTimeStretchRenderJob::IsRenderCacheValid (*first, file, 0.5, 1.0, true, 44100.0));

    // The next load with the same parameters takes the cache instead of rendering, and plays
    // the render at every frame, its ends too (the cache is not faded again).
    auto second = LoadStretched (file, 60.0, true);
    // A count of 0 is what tells a cache hit from a new render, as both give the same audio.
    EXPECT_EQ (second->GetStretchJob().GetRenderCount(), 0);
    const auto cached = second->GetRenderedBuffer();
    ASSERT_EQ (cached->getNumSamples(), 15000);
    const auto rendered = first->GetRenderedBuffer();
    // A 24-bit step is 2^-23, about 1.2e-7, so 1e-6 covers the rounding to the file, while a
    // second fade over the ends would exceed it.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 15000; ++i)
            ASSERT_NEAR (cached->getSample (c, i), rendered->getSample (c, i), 1e-6) << c << " " << i;

    // Saving again with a valid cache in place leaves it alone.
    const auto written = cacheWav.getLastModificationTime();
    // False means that nothing was written. The time alone could miss a rewrite that falls within
    // one tick of the file system's clock.
    EXPECT_FALSE (AudioTimeStretchRenderJob::SaveRenderCache (*second, file));
    EXPECT_EQ (cacheWav.getLastModificationTime(), written);
}

// Each case saves a good cache, spoils something or asks for other settings, and loads again: the
// load has to fall back to a render, and the next save has to put a valid cache in place.
TEST_F (RenderCacheTest, StaleOrDamagedCachesAreNotUsed)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& wav, const juce::File& record)> spoil;
        // The defaults are the settings SaveOne renders with, so a case that keeps them would hit
        // the cache if spoil did nothing.
        double originalTempo = 60.0;
        bool preserve = true;
    };
    auto writeRecord = [] (const juce::File& f, const juce::String& text) { ASSERT_TRUE (f.replaceWithText (text)); };
    const Case cases[] = {
        { "another tempo", [] (auto&, auto&) {}, 90.0 },
        { "pitch not preserved", [] (auto&, auto&) {}, 60.0, false },
        { "another sample rate", [&] (auto&, auto& r) {
              writeRecord (r, "<quick_load timestretch_ratio=\"0.5\" pitch_ratio=\"1\" preserve_pitch=\"1\" samplerate=\"48000\"/>"); } },
        { "no preserve_pitch", [&] (auto&, auto& r) {
              writeRecord (r, "<quick_load timestretch_ratio=\"0.5\" pitch_ratio=\"1\" samplerate=\"44100\"/>"); } },
        { "a ratio off by a little", [&] (auto&, auto& r) {
              writeRecord (r, "<quick_load timestretch_ratio=\"0.5000001\" pitch_ratio=\"1\" preserve_pitch=\"1\" samplerate=\"44100\"/>"); } },
        { "a ratio that is not a number", [&] (auto&, auto& r) {
              writeRecord (r, "<quick_load timestretch_ratio=\"nan\" pitch_ratio=\"1\" preserve_pitch=\"1\" samplerate=\"44100\"/>"); } },
        { "a record that is not XML", [&] (auto&, auto& r) { writeRecord (r, "\x01\x02<quick_load"); } },
        { "a record that does not name its source", [&] (auto&, auto& r) {
              // The four render values are right here, so the absent source name, size and time
              // alone have to rule the cache out.
              writeRecord (r, "<quick_load timestretch_ratio=\"0.5\" pitch_ratio=\"1\" preserve_pitch=\"1\" samplerate=\"44100\"/>"); } },
        { "the source changed since (same name and size, later time)", [this] (auto&, auto&) {
              // The record keeps the time in milliseconds; five seconds still show where a file
              // system rounds its times to a second or two.
              ASSERT_TRUE (file.setLastModificationTime (file.getLastModificationTime() + juce::RelativeTime::seconds (5))); } },
        { "the source changed since (other size)", [this] (auto&, auto&) { WriteWav (file, Sine (2, 30000, 440.0), rate, 24); } },
        { "an empty record", [&] (auto&, auto& r) { writeRecord (r, ""); } },
        { "no record", [] (auto&, auto& r) { r.deleteFile(); } },
        { "no audio", [] (auto& w, auto&) { w.deleteFile(); } },
        { "audio cut short", [] (auto& w, auto&) {
              // Leaves 60 bytes of a file whose samples alone take 15000 frames x 2 channels x 3
              // bytes = 90000.
              juce::MemoryBlock bytes;
              w.loadFileAsData (bytes);
              w.replaceWithData (bytes.getData(), 60); } },
        { "audio that is not a WAV", [] (auto& w, auto&) { w.replaceWithText (juce::String::repeatedString ("RIFF", 5000)); } },
        { "audio of another length", [] (auto& w, auto&) { WriteWav (w, Sine (2, 9000, 440.0), rate, 24); } },
        { "audio with three channels", [] (auto& w, auto&) { WriteWav (w, Sine (3, 15000, 440.0), rate, 24); } },
        { "mono audio for a stereo file", [] (auto& w, auto&) { WriteWav (w, Sine (1, 15000, 440.0), rate, 24); } },
    };

    for (const auto& c : cases)
    {
        SaveOne();
        c.spoil (cacheWav, record);

        auto player = LoadStretched (file, c.originalTempo, c.preserve);
        EXPECT_EQ (player->GetStretchJob().GetRenderCount(), 1) << c.name << ": rendered again";
        const auto expected = (int) std::lround (30000 * c.originalTempo / 120.0);
        ASSERT_NE (player->GetRenderedBuffer(), nullptr) << c.name;
        EXPECT_EQ (player->GetRenderedBuffer()->getNumSamples(), expected) << c.name;

        // Saving replaces what was there with a cache that is valid again.
        player->SaveRenderCache (file);
        EXPECT_TRUE (AudioTimeStretchRenderJob::IsRenderCacheValid (*player, file, c.originalTempo / 120.0, 1.0, c.preserve, 44100.0))
            << c.name;
        const auto reader = CreateAudioFileReader (cacheWav);
        ASSERT_NE (reader, nullptr) << c.name;
        EXPECT_EQ (reader->lengthInSamples, expected) << c.name;

        // Both files go, so that SaveOne in the next round finds no cache and renders once, as it
        // expects.
        cacheWav.deleteFile();
        record.deleteFile();
        WavMemoryLoader::ReleaseSharedBuffers();
    }
}

TEST_F (RenderCacheTest, TwoSourcesOfOneNameEachGetTheirOwnRender)
{
    // loop.aif beside loop.wav, an octave higher: both would cache under "QuickLoad/loop.wav".
    const auto aif = file.withFileExtension (".aif");
    {
        // The inner block ends the writer's life before the file is loaded: its destructor
        // completes the header and closes the stream.
        juce::AiffAudioFormat format;
        const auto tone = Sine (2, 30000, 880.0);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (aif.createOutputStream().release(), rate, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
    const auto wavPlayer = SaveOne();
    // Each crossing is half a period, so half the crossings over 10000 frames give the frequency.
    // One crossing weighs 2.205 Hz: 440 Hz makes about 200 of them, and the allowance of 10 Hz
    // covers an odd one at the window's ends.
    const auto heard = [] (const AudioMemoryPlayer& p) {
        // Zero crossings over the middle of the render: 440 Hz and 880 Hz kept by the stretch.
        const auto r = p.GetRenderedBuffer();
        int crossings = 0;
        for (int i = 2001; i < 12001; ++i)
            crossings += (r->getSample (0, i - 1) < 0.0f) != (r->getSample (0, i) < 0.0f) ? 1 : 0;
        return crossings * rate / 2.0 / 10000.0;
    };
    EXPECT_NEAR (heard (*wavPlayer), 440.0, 10.0);

    // Loads while the WAV's cache still lies at the shared path, with the same ratio, pitch, rate
    // and length: the source alone tells them apart.
    auto aifPlayer = LoadStretched (aif, 60.0, true);
    EXPECT_EQ (aifPlayer->GetStretchJob().GetRenderCount(), 1) << "the WAV's cache is not the AIFF's";
    EXPECT_NEAR (heard (*aifPlayer), 880.0, 10.0);
    // This save replaces the WAV's cache. The two sources share one place and the last one saved
    // holds it, as the next two checks show.
    aifPlayer->SaveRenderCache (aif);
    EXPECT_TRUE (AudioTimeStretchRenderJob::IsRenderCacheValid (*aifPlayer, aif, 0.5, 1.0, true, 44100.0));
    EXPECT_FALSE (AudioTimeStretchRenderJob::IsRenderCacheValid (*wavPlayer, file, 0.5, 1.0, true, 44100.0));

    WavMemoryLoader::ReleaseSharedBuffers();
    // The path now holds the AIFF's render, so playing it by mistake would show in the count and
    // in the pitch, 880 Hz for 440.
    auto again = LoadStretched (file, 60.0, true);
    EXPECT_EQ (again->GetStretchJob().GetRenderCount(), 1) << "the AIFF's cache is not the WAV's";
    EXPECT_NEAR (heard (*again), 440.0, 10.0);
}

TEST_F (RenderCacheTest, FilesOfTheAudioSamplesFolderAreNeverCached)
{
    const auto samples = juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::AudioSamples)).getChildFile ("Kit").getChildFile ("hit.wav");
    WriteWav (samples, Sine (1, 8000, 300.0));
    // An empty File stands for "no cache", and the save and the validity check below have to
    // respect it.
    EXPECT_EQ (AudioTimeStretchRenderJob::RenderCacheFileFor (samples), juce::File());
    EXPECT_EQ (AudioTimeStretchRenderJob::RenderCacheFileFor (file), cacheWav);

    // Stretching still works for such a file; just the saving is left out.
    auto player = LoadStretched (samples, 60.0, true);
    player->SaveRenderCache (samples);
    EXPECT_FALSE (samples.getParentDirectory().getChildFile ("QuickLoad").exists());
    EXPECT_FALSE (AudioTimeStretchRenderJob::IsRenderCacheValid (*player, samples, 0.5, 1.0, true, 44100.0));

    // A file that does not exist gets no cache either.
    EXPECT_FALSE (AudioTimeStretchRenderJob::SaveRenderCache (*player, (temp / "gone").getChildFile ("gone.wav")));
    EXPECT_FALSE ((temp / "gone").exists());
}

//==============================================================================
TEST_F (TimeStretchTest, APitchPreservingStreamKeepsTheToneFillsBothSidesAndFadesInAfterASeek)
{
    const auto file = temp / "stream-tone.wav";
    WriteWav (file, Sine (1, 44100 * 6, 440.0));

    AudioStreamPlayer::Ptr player = new AudioStreamPlayer();
    player->SetSongTempo (120.0);
    player->SetOriginalTempo (60.0);   // ratio 0.5
    player->SetTimeStretching (true);
    player->SetPreservePitch (true);
    player->Load (file, 120.0, nullptr);
    ASSERT_TRUE (WaitUntilFilled (*player));

    // 80 blocks of 512 are 40960 output frames, about 81920 source frames at ratio 0.5, well
    // inside the file's 264600.
    juce::AudioBuffer<float> out, played (2, 512 * 80);
    for (int b = 0; b < 80; ++b)
    {
        // The loop does not run at playback speed, so it waits for the streaming thread before
        // each block; without that, a block could ask for audio that is not yet read.
        ASSERT_TRUE (WaitUntilFilled (*player));
        Render (*player, out, 512);
        for (int c = 0; c < 2; ++c)
            played.copyFrom (c, b * 512, out, c, 0, 512);
    }

    EXPECT_NEAR (FrequencyOf (played, 0, 4096, played.getNumSamples()), 440.0, 440.0 * 0.003);
    for (int i = 0; i < played.getNumSamples(); ++i)
        ASSERT_EQ (played.getSample (0, i), played.getSample (1, i)) << "a mono file on both sides, frame " << i;
    // Two silent sides would be equal as well, so the level is checked too.
    EXPECT_GT (played.getMagnitude (0, 4096, 8192), 0.3f);

    // A seek restarts the stretcher: the first frames of the new fill rise from 0 over 86 frames.
    player->SetPosition (1.0);
    ASSERT_TRUE (WaitUntilFilled (*player));
    Render (*player, out, 512);
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
    for (int i = 1; i < 86; ++i)
        EXPECT_LE (std::abs (out.getSample (0, i)), 0.5f * (float) i / 86.0f + 0.02f) << i;
    EXPECT_GT (out.getMagnitude (0, 86, 512 - 86), 0.2f);

    // A stereo file loaded into the same player gets a stretcher of two channels: the silent
    // right channel stays silent.
    auto stereo = Sine (2, 44100 * 6, 440.0);
    stereo.clear (1, 0, stereo.getNumSamples());
    WriteWav (temp / "stream-left.wav", stereo);
    // The player keeps its tempo and pitch settings; the file changes under it, from one channel
    // to two.
    player->Load (temp / "stream-left.wav", 120.0, nullptr);
    // out is overwritten by each block, so the checks below see the last of the 20, well after the
    // start.
    for (int b = 0; b < 20; ++b)
    {
        ASSERT_TRUE (WaitUntilFilled (*player));
        Render (*player, out, 512);
    }
    EXPECT_GT (out.getMagnitude (0, 0, 512), 0.3f);
    EXPECT_LT (out.getMagnitude (1, 0, 512), 1e-3f);
}

// A stretcher at work would alter the samples, so exact equality from frame 0 also shows that it
// is passed by at this ratio and that no fade-in is applied, although stretching and pitch
// preserving are both on.
TEST_F (TimeStretchTest, AStreamStretchedAtRatioOneWithThePitchPreservedPlaysTheFileAsItIs)
{
    const auto file = temp / "stream-signal.wav";
    WriteWav (file, MakeSignal (2, 44100 * 3), rate, 16);
    const auto direct = ReadWhole (file);

    AudioStreamPlayer::Ptr player = new AudioStreamPlayer();
    player->SetSongTempo (120.0);
    player->SetOriginalTempo (120.0);
    player->SetTimeStretching (true);
    player->SetPreservePitch (true);
    player->Load (file, 120.0, nullptr);
    ASSERT_TRUE (WaitUntilFilled (*player));

    juce::AudioBuffer<float> out;
    // The blocks follow each other with no seek or jump, so frame i of block b is file frame b *
    // 512 + i.
    for (int b = 0; b < 40; ++b)
    {
        ASSERT_TRUE (WaitUntilFilled (*player));
        Render (*player, out, 512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (out.getSample (c, i), direct.getSample (c, b * 512 + i)) << c << " " << b * 512 + i;
    }
}
