// A render cache write killed at any point (SIGKILL to a real child that writes it over and
// over) leaves no record that passes for audio that is not whole: the cache that passes is one
// of the two complete renders, byte for byte, and a load that finds none renders again.

#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "engine/AudioMemoryPlayer.h"
#include "engine/AudioTimeStretchRenderJob.h"
#include "engine/WavMemoryLoader.h"
#include "app/AudioFormats.h"
#include "tests/common/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
// A file that is missing or cannot be read gives an empty block, which equals neither reference,
// as both of those are checked to be over 2,000,000 bytes.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

juce::AudioBuffer<float> readWhole (const juce::File& file)
{
    auto reader = CreateAudioFileReader (file);
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

/** Twenty seconds of stereo, each channel a sine of its own. */
bool writeSource (const juce::File& file)
{
    constexpr int frames = 20 * 44100;
    juce::AudioBuffer<float> samples (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            samples.setSample (c, i, 0.5f * (float) std::sin (2.0 * M_PI * (220.0 + 110.0 * c) * i / 44100.0));
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 44100.0, 2, 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (samples, 0, frames);
}

// The order matters, as the test casts round % 3 to this type: rounds 0, 3, 6 and so on wait for
// wavWrite, rounds 1, 4, 7 and so on for recordWrite, and the rest for anyTime.
enum class KillAt { wavWrite, recordWrite, anyTime };
} // namespace

// Each round starts a child on an emptied cache folder, keeps the bytes of its two reference
// files, kills it at a chosen state and then tries both sets of parameters on what is left on
// disk. The counters gather over all 18 rounds, since the moment of a single kill cannot be fixed
// exactly.
TEST (RenderCacheWriteKill, AKilledWriteLeavesNoRecordThatPassesForACutRenderAndTheNextLoadRendersAgain)
{
    TempFolder temp;
    const ScopedSettingsStore store;
    const auto library = temp / "Library";
    GetOptions().SetDefaults();
    // The child gets this same folder as its second argument and sets the same rate and block
    // size, so that both processes work on one cache with equal parameters.
    GetOptions().CreateLibraryFolders (library.getFullPathName());
    SetEngineSampleRate (44100.0);
    SetEngineBlockSize (512);

    const auto audio = temp / "Loops/loop.wav";
    ASSERT_TRUE (writeSource (audio));
    const auto cache = AudioTimeStretchRenderJob::RenderCacheFileFor (audio);
    const auto record = cache.withFileExtension (AudioTimeStretchRenderJob::recordExtension);
    const auto partial = cache.getSiblingFile (cache.getFileName() + ".part");
    const auto child = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("tb_render_cache_write_child");
    ASSERT_TRUE (child.existsAsFile()) << child.getFullPathName();
    const double originalTempi[2] = { 120.0, 60.0 };   // at 120 bpm: the ratios 1 and 0.5

    juce::Random random (20261220);
    int midWavWrite = 0, beforeRecord = 0, passed = 0, renderedAgain = 0;
    for (int round = 0; round < 18; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        cache.getParentDirectory().deleteRecursively();
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { child.getFullPathName(), audio.getFullPathName(), library.getFullPathName() },
                                    juce::ChildProcess::wantStdOut));
        // The child prints this only after both reference files are copied, and its loop does not
        // write them again, so they can be read while it runs.
        const auto output = ReadChildOutputUntil (process, "ready");
        ASSERT_TRUE (output.contains ("ready")) << output << "\nexit " << (int) process.getExitCode();

        const juce::File wholeFiles[2] { audio.getSiblingFile ("render-0.wav"), audio.getSiblingFile ("render-1.wav") };
        const juce::MemoryBlock whole[2] { bytesOf (wholeFiles[0]), bytesOf (wholeFiles[1]) };
        ASSERT_GT (juce::jmin (whole[0].getSize(), whole[1].getSize()), 2000000u) << "caches large enough to be caught mid-write";

        // A third of the rounds kill while the audio is being written, a third once it is in
        // place and its record is not yet, the rest after a random while.
        const auto at = (KillAt) (round % 3);
        // Used only by anyTime, which counts it down once per look: a draw of 2 goes to 1, 0 and
        // -1, so the third look ends the wait.
        int looks = random.nextInt (20000);
        // A round that does not meet its state within ten seconds kills all the same; the totals
        // after the loop show whether any round did.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        const auto reached = [&]
        {
            switch (at)
            {
                case KillAt::wavWrite:    return partial.existsAsFile();
                case KillAt::recordWrite: return cache.existsAsFile() && ! record.existsAsFile();
                case KillAt::anyTime:     return --looks < 0;
            }
            return true;
        };
        while (! reached() && std::chrono::steady_clock::now() < deadline)
        {
            ASSERT_TRUE (process.isRunning()) << "the child stopped on its own: exit " << (int) process.getExitCode();
            std::this_thread::yield();
        }
        ASSERT_TRUE (process.kill());
        // The child must be gone before the files are looked at, or they could still change
        // between the counts and the checks below.
        process.waitForProcessToFinish (10000);
        // Counted from what is on disk, because the child ran on between the last look and the
        // kill and may have left another state than the one waited for.
        midWavWrite += partial.existsAsFile() ? 1 : 0;
        beforeRecord += cache.existsAsFile() && ! record.existsAsFile() ? 1 : 0;

        // A record that passes vouches for one whole render; a load with either render's
        // parameters takes that cache or renders anew, and plays the whole render either way.
        for (int v = 0; v < 2; ++v)
        {
            SCOPED_TRACE ("render " + juce::String (v));
            AudioMemoryPlayer::Ptr player = new AudioMemoryPlayer();
            player->SetSongTempo (120.0);
            player->SetOriginalTempo (originalTempi[v]);
            player->SetTimeStretching (true);
            player->SetPreservePitch (false);
            // Asked before Load, since the answer predicts the render count there: 0 when the
            // cache passes, 1 when it does not. For v = 1 the ratio is 60 / 120 = 0.5.
            const bool valid = AudioTimeStretchRenderJob::IsRenderCacheValid (*player, audio, originalTempi[v] / 120.0, 1.0, false, 44100.0);
            if (valid)
            {
                ++passed;
                // It must be render v itself: the other complete render was made at another ratio
                // and must not pass for these parameters.
                ASSERT_TRUE (bytesOf (cache) == whole[v]) << "a cache of " << cache.getSize() << " bytes passes";
            }

            player->Load (audio, 120.0, nullptr);
            ASSERT_TRUE (player->IsReady());
            EXPECT_EQ (player->GetStretchJob().GetRenderCount(), valid ? 0 : 1);
            renderedAgain += valid ? 0 : 1;
            const auto played = player->GetRenderedBuffer();
            const auto expected = readWhole (wholeFiles[v]);
            ASSERT_NE (played, nullptr);
            ASSERT_EQ (played->getNumChannels(), expected.getNumChannels());
            ASSERT_EQ (played->getNumSamples(), expected.getNumSamples());
            int mismatches = 0;
            // The count rises only for samples that differ, and the first three are reported one
            // by one: 500 differing samples give three messages and the total.
            for (int ch = 0; ch < expected.getNumChannels(); ++ch)
                for (int i = 0; i < expected.getNumSamples(); ++i)
                    if (std::abs (played->getSample (ch, i) - expected.getSample (ch, i)) > 1e-6f && ++mismatches <= 3)
                        ADD_FAILURE() << (valid ? "the cache" : "the render") << ", frame " << i << " channel " << ch << ": "
                                      << played->getSample (ch, i) << ", not " << expected.getSample (ch, i);
            EXPECT_EQ (mismatches, 0) << "within one 24-bit step of the whole render";
            WavMemoryLoader::ReleaseSharedBuffers();
        }

        for (const auto& f : wholeFiles)
            f.deleteFile();
    }
    // Without these totals the test could pass with no kill ever landing where it matters.
    EXPECT_GT (midWavWrite, 0) << "some kills landed while the audio was written";
    EXPECT_GT (renderedAgain, 0) << "some loads found no cache and rendered";
    EXPECT_GT (beforeRecord, 0) << "some kills landed between the audio and its record";
    // Recorded but not required, as it is chance whether a kill leaves a complete cache with its
    // record.
    RecordProperty ("passingRecords", passed);
    GetOptions().SetDefaults();
}
