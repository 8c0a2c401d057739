// The fixture song through the real mixdown renderer (the server's MixdownRenderer on its
// worker pool, the engine driven block by block), the files it writes read back by the fixture
// script and held against the mix it computes from the fixture alone: the whole song and each
// stem, with delay compensation off and on. Then the files are the same bytes with the racks on
// one core and on the "SignalChain Pool", over repeated renders, for the fixture and for a
// generated 16-track song.

#include "app/OptionsData.h"
#include "instruments/InstrumentRegistration.h"
#include "model/ClipSceneData.h"
#include "model/ClipSceneListData.h"
#include "model/RackBankData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/MixdownRenderer.h"
#include "server/Server.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "tests/model/GeneratedSong.h"
#include "tests/common/TestSupport.h"
#include "tests/model/mix/SongRenderHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <utility>
#include <vector>
#include <iostream>

namespace
{
constexpr double songBeats = 32.0;
constexpr int rangeFrames = 705600;   // 32 beats at 120 bpm and 44.1 kHz
const char* const trackNames[] { "Mem", "Loop", "Stream", "Keys", "Drums", "Send" };

juce::File fixtureFolder()
{
    return juce::File (TINDERBOLT_MIX_FIXTURE);
}

juce::File freshFolder (const juce::String& name)
{
    auto folder = fixtureFolder().getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

/** The options a render runs with: set once the server has read its options, before the song
    loads (the load applies compensation). */
void setOptions (bool compensate, bool multiCore)
{
    GetOptions().use_delay_compensation = compensate;
    GetOptions().maximize_thread_use = multiCore;
}

::testing::AssertionResult isMixdownFile (const juce::File& file, juce::int64 frames)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return ::testing::AssertionFailure() << file.getFullPathName() << " is no WAV file";
    if (reader->numChannels != 2 || reader->bitsPerSample != 24 || reader->sampleRate != 44100.0
        || reader->usesFloatingPointData || reader->lengthInSamples != frames)
        return ::testing::AssertionFailure() << file.getFileName() << ": " << reader->numChannels << " channels, "
                                             << reader->bitsPerSample << " bits, " << reader->sampleRate << " Hz, "
                                             << reader->lengthInSamples << " frames instead of " << frames;
    return ::testing::AssertionSuccess();
}

/** The fixture script's comparison of files with the mixdown it computes ("--mixdown", then per
    file the flags that name it); its exit code 0 and its report. */
void expectScriptAgrees (const juce::StringArray& arguments)
{
    juce::StringArray command { TINDERBOLT_REFERENCE_PYTHON_PATH, TINDERBOLT_MIX_SCRIPT, fixtureFolder().getFullPathName(),
                                "--mixdown" };
    command.addArray (arguments);
    const auto script = SongRenderHarness::RunScript (command, 240000);
    EXPECT_EQ (script.exitCode, 0) << script.output;
    std::cout << script.output;
}

bool loadFixture (SongRenderHarness& render)
{
    if (! fixtureFolder().getChildFile ("Mix/Mix.song").existsAsFile())
    {
        ADD_FAILURE() << "the fixture script runs first";
        return false;
    }
    if (! render.Load (fixtureFolder().getChildFile ("Mix"), "Mix.song"))
    {
        ADD_FAILURE() << render.GetError();
        return false;
    }
    return true;
}

int totalLatency (SongRenderHarness& render)
{
    const ScopedServerLock sl;
    return render.GetSong()->GetTotalLatency();
}

/** A DF_MIXDOWN call as the export dialog makes it, waiting for the render's end. A refusal or
    a failed render names the options and the target with the renderer's text. */
ServerValue mixdownThroughServer (SongRenderHarness& render, int options, const ServerValue& a2)
{
    auto* renderer = render.GetServer().GetServer().GetMixdownRenderer();
    ServerValue result;
    render.GetServer().RunOnMessageThread ([&] { result = CallServer (DT_SONG, DF_MIXDOWN, ServerValue::FromInt (options), a2); });
    const auto what = "options 0x" + juce::String::toHexString (options) + " to " + a2.ToText().trim() + ": ";
    EXPECT_TRUE (renderer->WaitForEnd (600000)) << what << "the render did not end";
    EXPECT_TRUE (renderer->GetLastError().isEmpty()) << what << renderer->GetLastError();
    EXPECT_TRUE (result.IsEmpty()) << what << "refused: " << result.ToText().trim();
    return result;
}

ServerValue pathValue (const juce::File& f)
{
    return ServerValue::FromString (f.getFullPathName());
}
} // namespace

TEST (MixdownReference, TheMixFileMatchesTheComputedMixWithCompensationOffAndOn)
{
    const auto folder = freshFolder ("mixdown");
    juce::StringArray files;
    for (bool compensate : { false, true })
    {
        SCOPED_TRACE (compensate ? "compensation on" : "compensation off");
        SongRenderHarness render;
        setOptions (compensate, false);
        ASSERT_TRUE (loadFixture (render));
        // The delaying rack's latency is the song's only one; without compensation no chain
        // reports it and nothing is skipped.
        EXPECT_EQ (totalLatency (render), compensate ? SongRenderHarness::latency : 0);

        const auto file = folder.getChildFile (compensate ? "mix-compensated.wav" : "mix.wav");
        ASSERT_EQ (render.Mixdown (1, file, 0.0, songBeats), juce::String());
        EXPECT_EQ (render.GetServer().GetServer().GetMixdownRenderer()->GetWrittenFiles(), juce::StringArray (file.getFullPathName()));
        EXPECT_TRUE (isMixdownFile (file, rangeFrames));
        if (compensate)
            files.add ("--compensate");
        files.add (file.getFullPathName());
    }
    expectScriptAgrees (files);
}

TEST (MixdownReference, EachStemMatchesItsTrackAloneWithCompensationOffAndOn)
{
    juce::StringArray arguments;
    for (bool compensate : { false, true })
    {
        SCOPED_TRACE (compensate ? "compensation on" : "compensation off");
        SongRenderHarness render;
        setOptions (compensate, false);
        ASSERT_TRUE (loadFixture (render));
        const auto folder = freshFolder (compensate ? "stems-compensated" : "stems");
        ASSERT_EQ (render.Mixdown (2, folder, 0.0, songBeats), juce::String());

        // Every track but the master track: each has patterns or is the send track.
        juce::StringArray expected;
        for (int i = 0; i < 6; ++i)
            expected.add (folder.getChildFile (juce::String (i + 1) + " Mix " + trackNames[i] + ".wav").getFullPathName());
        EXPECT_EQ (render.GetServer().GetServer().GetMixdownRenderer()->GetWrittenFiles(), expected);
        for (int i = 0; i < expected.size(); ++i)
        {
            EXPECT_TRUE (isMixdownFile (juce::File (expected[i]), rangeFrames));
            if (compensate)
                arguments.add ("--compensate");
            arguments.addArray ({ "--stem", trackNames[i], expected[i] });
        }
        // The master rack's gain is back after the stems.
        const ScopedServerLock sl;
        EXPECT_DOUBLE_EQ (render.GetSong()->GetRackBank()->GetMasterRack()->GetGain(), 0.9);
    }
    expectScriptAgrees (arguments);
}

// The export dialog's options through DF_MIXDOWN, each the range the server's handler picks:
// the whole song with its tail, the loop without one, a stem per track, and the verified
// mixdown beside the saved song whatever a2 names; options that name no file or no render
// write nothing. The files against the script's mix of the same range.
TEST (MixdownReference, TheServersOptionsRenderTheRangesTheyNameAsTheScriptComputesThem)
{
    SongRenderHarness render;
    setOptions (true, false);
    ASSERT_TRUE (loadFixture (render));
    auto* renderer = render.GetServer().GetServer().GetMixdownRenderer();
    auto mixdown = [&] (int options, const ServerValue& a2) { return mixdownThroughServer (render, options, a2); };
    const auto path = pathValue;
    const auto folder = freshFolder ("options");

    // Nothing: no range bit with no render mode, no bits, no path, a path that is no string.
    const auto nothing = folder.getChildFile ("nothing.wav");
    for (const auto& [options, a2] : std::vector<std::pair<int, ServerValue>> {
             { 0x01, path (nothing) }, { 0x00, path (nothing) }, { 0x05, {} }, { 0x05, ServerValue::FromInt (3) } })
    {
        EXPECT_TRUE (mixdown (options, a2).IsEmpty()) << options;
        EXPECT_FALSE (renderer->IsRendering());
    }
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "nothing was written";

    const auto whole = folder.getChildFile ("whole.wav"), loop = folder.getChildFile ("loop.wav");
    const auto stems = folder.getChildFile ("stems");
    ASSERT_TRUE (stems.createDirectory());
    EXPECT_TRUE (mixdown (0x05, path (whole)).IsEmpty());
    EXPECT_TRUE (mixdown (0x06, path (loop)).IsEmpty());
    EXPECT_TRUE (mixdown (0x09, path (stems)).IsEmpty());
    const auto elsewhere = folder.getChildFile ("elsewhere.wav");
    EXPECT_TRUE (mixdown (0x10, path (elsewhere)).IsEmpty());
    EXPECT_FALSE (elsewhere.exists());
    juce::File reference;
    {
        const ScopedServerLock sl;
        ASSERT_TRUE (render.GetSong()->HasFilePath());
        reference = juce::File (render.GetSong()->GetFilePath()).getSiblingFile ("VerifiedMixdown").getChildFile ("verified_mixdown.wav");
    }
    ASSERT_TRUE (reference.existsAsFile());

    // The loop is the fixture's beats 0 to 4, rendered without a tail.
    EXPECT_TRUE (isMixdownFile (loop, 4 * 22050));
    juce::StringArray arguments { "--compensate", "--tail", whole.getFullPathName(), "--compensate", "--range", "0", "4",
                                  loop.getFullPathName(), "--compensate", "--tail", reference.getFullPathName() };
    for (int i = 0; i < 6; ++i)
        arguments.addArray ({ "--compensate", "--tail", "--stem", trackNames[i],
                              stems.getChildFile (juce::String (i + 1) + " Mix " + trackNames[i] + ".wav").getFullPathName() });
    expectScriptAgrees (arguments);
}

// The clip view's options: the fixture's clip grid played as a performance, the following scenes
// one after the other from the first, to the performance's end (with 0x05 four beats more and
// the tail, with 0x06 without a tail), whatever the timeline holds. The files against the
// script's mix of the same performance.
TEST (MixdownReference, TheClipViewsOptionsRenderItsPerformanceAsTheScriptComputesIt)
{
    SongRenderHarness render;
    setOptions (true, false);
    ASSERT_TRUE (loadFixture (render));
    ServerValue view;
    render.GetServer().RunOnMessageThread ([&] { view = CallServer (DT_SONG, DF_INTERFACE_VIEW, ServerValue::FromInt (2)); });
    ASSERT_EQ (view.GetInt(), 2) << "the clip view is shown";

    const auto folder = freshFolder ("clip-options");
    const auto whole = folder.getChildFile ("whole.wav"), loop = folder.getChildFile ("loop.wav");
    mixdownThroughServer (render, 0x05, pathValue (whole));
    mixdownThroughServer (render, 0x06, pathValue (loop));
    EXPECT_TRUE (loop.existsAsFile() && whole.existsAsFile());

    // The scenes are as they were: the performance switched nothing for good.
    {
        const ScopedServerLock sl;
        auto* scenes = render.GetSong()->GetClipSceneList();
        ASSERT_EQ (scenes->GetCount(), 3);
        for (const auto& [index, follows, loops] : { std::tuple { 0, 1, 1 }, std::tuple { 1, 0, 1 }, std::tuple { 2, 1, 2 } })
        {
            EXPECT_EQ (scenes->GetScene (index)->GetFollowActive(), follows) << "scene " << index;
            EXPECT_EQ (scenes->GetScene (index)->GetFollowLoopCount(), loops) << "scene " << index;
        }
        EXPECT_TRUE (render.GetSong()->GetSceneFollowWrap());
        EXPECT_TRUE (render.GetSong()->IsClipViewShown());
    }
    expectScriptAgrees ({ "--clip", "--compensate", "--tail", whole.getFullPathName(), "--clip", "--compensate",
                          loop.getFullPathName() });
}

namespace
{
/** Renders the harness's song to numbered files with the racks on one core or on the pool, in
    the order given, and checks every file has the bytes of the first; before each render the
    caller may put a fresh copy of its song in place. Afterwards the blocks of the scaling
    processor (when the song has one) ran on the renderer's job on one core and on
    "SignalChain Pool" threads otherwise. */
void expectSameBytesOnOneCoreAndThePool (SongRenderHarness& render, const juce::File& folder, bool checkThreads,
                                         const std::function<void()>& beforeRender = {})
{
    auto* renderer = render.GetServer().GetServer().GetMixdownRenderer();
    juce::MemoryBlock first;
    int index = 0;
    for (bool multiCore : { false, true, false, true, true })
    {
        SCOPED_TRACE ("render " + juce::String (index) + (multiCore ? " on the pool" : " on one core"));
        if (beforeRender)
            beforeRender();
        GetOptions().maximize_thread_use = multiCore;
        const auto file = folder.getChildFile ("render-" + juce::String (index++) + ".wav");
        ASSERT_EQ (render.Mixdown (1, file, 0.0, songBeats), juce::String());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        if (first.isEmpty())
            first = bytes;
        else
            EXPECT_TRUE (bytes == first) << file.getFileName() << " differs from the first render";

        if (! checkThreads)
            continue;
        const auto blocks = render.TakeGainBlockThreads();
        ASSERT_GT (blocks.size(), (size_t) rangeFrames / 512);
        int elsewhere = 0;
        for (const auto& b : blocks)
        {
            // The JUCE pool under the "WorkerThreadPool" names its threads "Pool": the job
            // running on the thread shows whose it is.
            const bool onRenderJob = b.thread != nullptr && b.job == renderer && b.job->getJobName() == MixdownRenderer::jobName;
            const bool onChainPool = b.thread != nullptr && b.job == nullptr && b.thread->getThreadName() == "SignalChain Pool";
            elsewhere += (multiCore ? onChainPool : onRenderJob) ? 0 : 1;
        }
        EXPECT_EQ (elsewhere, 0) << "of " << blocks.size() << " blocks ran elsewhere";
    }
}
} // namespace

TEST (MixdownReference, OneCoreAndThePoolWriteTheSameBytesForTheFixtureEveryTime)
{
    SongRenderHarness render;
    setOptions (true, false);
    ASSERT_TRUE (loadFixture (render));
    expectSameBytesOnOneCoreAndThePool (render, freshFolder ("multicore"), true);
}

TEST (MixdownReference, OneCoreAndThePoolWriteTheSameBytesForAGeneratedSongEveryTime)
{
    SongRenderHarness render;
    setOptions (true, false);
    const auto folder = freshFolder ("generated");
    // The engine's block runs only with a device playing: the offline one that Load opens.
    ASSERT_TRUE (render.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));

    // 16 tracks: 4 audio tracks from memory, 2 streamed from files over a minute long, 8 MIDI
    // tracks (half on a note-level instrument, half on the built-in synthesiser) and 2 send tracks
    // fed by every other rack, before or after the fader; short effect chains.
    GeneratedSong::Layout layout;
    layout.memoryTracks = 4;
    layout.streamedTracks = 2;
    layout.midiTracks = 8;
    layout.sendTracks = 2;
    layout.beats = songBeats;
    layout.instrument = [] (StreamProcessorData& slot, int i) {
        if (i % 2 == 0)
            GeneratedSong::AttachNoteLevel (slot);
        else
            GeneratedSong::AttachBuiltIn (slot, InternalPluginType::typeElectroSynth);
    };
    layout.effects = [] (int i) {
        switch (i % 3)
        {
            case 0:  return std::vector<int> { InternalPluginType::typeCompressor, InternalPluginType::typeDrive };
            case 1:  return std::vector<int> { InternalPluginType::typeChorus };
            default: return std::vector<int> {};
        }
    };

    // The built-in synthesiser and effects run free (oscillator and modulation phases): each
    // render gets a song as it was built, as the program's would be freshly loaded.
    SongData::Ptr song;
    auto freshSong = [&] {
        std::vector<PatternData*> patterns;
        {
            const ScopedServerLock sl;
            auto& set = render.GetServer().GetSet();
            song = GeneratedSong::Build (layout, folder.getChildFile ("files"));
            ASSERT_NE (song, nullptr);
            ASSERT_GE (song->GetCount(), 16);
            set.InsertSong (song.get(), -1);
            set.SetCurrentSong (song.get());
            for (int t = 0; t < song->GetCount(); ++t)
                for (int p = 0; p < song->GetTrack (t)->GetCount(); ++p)
                    if (auto* pattern = song->GetTrack (t)->GetTimelinePattern (p); pattern->GetAudioPlayer() != nullptr)
                        patterns.push_back (pattern);
        }
        for (auto* pattern : patterns)
            ASSERT_TRUE (WaitUntil ([pattern] { return pattern->GetAudioPlayer()->IsReady(); }));
        render.UseSong (song.get());
    };
    expectSameBytesOnOneCoreAndThePool (render, folder, false, freshSong);

    // Something was heard: the files hold more than silence.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (folder.getChildFile ("render-0.wav").createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    float lowLeft = 0.0f, highLeft = 0.0f, lowRight = 0.0f, highRight = 0.0f;
    reader->readMaxLevels (0, reader->lengthInSamples, lowLeft, highLeft, lowRight, highRight);
    EXPECT_GT (highLeft - lowLeft, 0.1f);
    EXPECT_GT (highRight - lowRight, 0.1f);
}
