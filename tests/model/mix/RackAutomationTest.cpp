// A drum rack's automated post gain heard in the mix: songs written from the file format by
// rack_automation_reference.py, loaded by the set, played through the offline device's blocks
// (the heap counter armed on the block thread) and mixed down through the server's renderer;
// the script holds every capture and file against the mix it computes from the songs alone.
// The curve as the file writes it three ways, the loop crossing, the clip view, and a curve
// recorded from a controller knob while the song plays.

#include "app/OptionsData.h"
#include "engine/Particles.h"
#include "model/AutomationCurveData.h"
#include "model/AutomationPointData.h"
#include "model/ControllerAction.h"
#include "model/ControllerMap.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerLock.h"
#include "tests/common/AllocationCounter.h"
#include "tests/model/ModelTestHelpers.h"
#include "tests/model/mix/SongRenderHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>

namespace
{
constexpr int blockSize = 512;
constexpr double rangeBeats = 12.0;
constexpr int rangeFrames = 317520;                                   // 12 beats at 100 bpm
constexpr int rangeBlocks = (rangeFrames + blockSize - 1) / blockSize;
constexpr double storedGain = 0.5;                                    // the drum rack's gain in the files

juce::File songsFolder()
{
    return juce::File (TINDERBOLT_RACK_AUTOMATION_SONGS);
}

juce::File outputFile (const juce::String& name)
{
    auto folder = songsFolder().getChildFile ("out");
    folder.createDirectory();
    return folder.getChildFile (name);
}

bool load (SongRenderHarness& render, const juce::String& song)
{
    // The program's start-up makes the particle pools before any block runs.
    GetAudioParticlePool();
    GetMidiParticlePool();
    const auto folder = songsFolder().getChildFile (song);
    if (! folder.getChildFile (song + ".song").existsAsFile())
    {
        ADD_FAILURE() << "the song script runs first";
        return false;
    }
    if (! render.Load (folder, song + ".song"))
    {
        ADD_FAILURE() << render.GetError();
        return false;
    }
    return true;
}

RackData* drumRack (SongRenderHarness& render)
{
    return render.GetSong()->GetRackBank()->GetRack (0);
}

/** Runs the blocks on this thread, the heap counter armed around each one; beforeBlock runs
    first with the block's index. The allocations and frees made in them. */
int runCounting (SongRenderHarness& render, int blocks, const std::function<void (int)>& beforeBlock = {})
{
    int heap = 0;
    for (int b = 0; b < blocks; ++b)
    {
        if (beforeBlock)
            beforeBlock (b);
        const ScopedAllocationCounter counter;
        if (render.GetServer().RunBlocks (1) != 1)
        {
            ADD_FAILURE() << "block " << b << " did not run";
            break;
        }
        heap += counter.GetTotal();
    }
    return heap;
}

/** The script's comparison of the files with the mix of the song (after the moves file for the
    knob's song); its exit code 0 and its report. */
void expectScriptAgrees (const juce::String& song, const juce::StringArray& files)
{
    juce::StringArray command { TINDERBOLT_REFERENCE_PYTHON_PATH, TINDERBOLT_RACK_AUTOMATION_SCRIPT,
                                songsFolder().getFullPathName(), song };
    command.addArray (files);
    const auto script = SongRenderHarness::RunScript (command, 120000);
    EXPECT_EQ (script.exitCode, 0) << script.output;
    std::cout << script.output;
}

/** The capture's first frames and the 24-bit mixdown differ by no more than the file's step. */
void expectCaptureMatchesMixdown (SongRenderHarness& render, const juce::File& mixdown)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (mixdown.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, rangeFrames);
    ASSERT_GE (render.GetNumCapturedFrames(), rangeFrames);
    juce::AudioBuffer<float> file (2, rangeFrames);
    ASSERT_TRUE (reader->read (&file, 0, rangeFrames, 0, true, true));
    constexpr float step = 1.0f / 8388608.0f;
    for (int c = 0; c < 2; ++c)
    {
        const float* captured = render.GetCapturedOutput (c);
        int differing = 0, first = -1;
        for (int i = 0; i < rangeFrames; ++i)
            if (std::abs (captured[i] - file.getSample (c, i)) > 1.5f * step)
            {
                first = first < 0 ? i : first;
                ++differing;
            }
        EXPECT_EQ (differing, 0) << "channel " << c << ", first at frame " << first << ": "
                                 << (first >= 0 ? captured[first] : 0.0f) << " played, "
                                 << (first >= 0 ? file.getSample (c, first) : 0.0f) << " in the mixdown";
    }
}

void startPlaying (SongRenderHarness& render)
{
    const ScopedServerLock sl;
    render.GetSong()->Play (false);
}

void stop (SongRenderHarness& render)
{
    const ScopedServerLock sl;
    render.GetSong()->Stop();
}
} // namespace

TEST (RackAutomation, TheCurvePlaysInTheBlocksAndTheMixdownAlikeHoweverTheFileNamesItsTarget)
{
    // By DT_/DF_ names and the rack's uid, by numbers, by an unknown uid and the rack's index.
    for (const char* song : { "Names", "Numbers", "Index" })
    {
        SCOPED_TRACE (song);
        SongRenderHarness render;
        ASSERT_TRUE (load (render, song));
        {
            const ScopedServerLock sl;
            auto* curve = drumRack (render)->GetAutomationSet()->GetCurve (0);
            ASSERT_NE (curve, nullptr);
            EXPECT_EQ (curve->GetTargetObject(), drumRack (render)) << "the curve found its rack";
            EXPECT_EQ (curve->GetFunction(), DF_POST_GAIN);
            EXPECT_DOUBLE_EQ (drumRack (render)->GetGain(), storedGain);
        }

        startPlaying (render);
        EXPECT_EQ (runCounting (render, rangeBlocks), 0) << "allocations in the blocks";
        const auto capture = outputFile (juce::String (song) + "-blocks.wav");
        ASSERT_TRUE (render.WriteCapture (capture));
        stop (render);
        {
            // Stopped, the rack stands at the curve's value at the start marker, beat 0: the
            // first node's 0.55, (0.8 - 0.55) / 0.8 x -50 dB.
            const ScopedServerLock sl;
            EXPECT_NEAR (drumRack (render)->GetGain(), std::pow (10.0, (0.25 / 0.8 * -50.0) / 20.0), 1e-12);
        }

        // After a stop the song mixes down what it played.
        const auto mixdown = outputFile (juce::String (song) + "-mixdown.wav");
        ASSERT_EQ (render.Mixdown (1, mixdown, 0.0, rangeBeats), juce::String());
        expectCaptureMatchesMixdown (render, mixdown);
        expectScriptAgrees (song, { capture.getFullPathName(), mixdown.getFullPathName() });
    }
}

TEST (RackAutomation, AWindowAcrossTheLoopEndTakesTheCurveAtTheLoopStart)
{
    SongRenderHarness render;
    ASSERT_TRUE (load (render, "Loop"));
    startPlaying (render);
    // Past the loop end twice: 7.3 beats, then 5.3 more, at 0.01935 beats a block.
    EXPECT_EQ (runCounting (render, 900), 0) << "allocations in the blocks";
    {
        const ScopedServerLock sl;
        EXPECT_LT (render.GetSong()->GetPlayPosition(), 7.3) << "the loop wrapped";
    }
    const auto capture = outputFile ("Loop-blocks.wav");
    ASSERT_TRUE (render.WriteCapture (capture));
    expectScriptAgrees ("Loop", { capture.getFullPathName() });
}

TEST (RackAutomation, TheClipViewLeavesTheRackAtItsStoredGain)
{
    SongRenderHarness render;
    ASSERT_TRUE (load (render, "Clip"));
    {
        const ScopedServerLock sl;
        ASSERT_TRUE (render.GetSong()->IsClipViewShown());
        render.GetSong()->LaunchScene (0, true);
        ASSERT_TRUE (render.GetSong()->IsPlaying());
    }
    EXPECT_EQ (runCounting (render, rangeBlocks), 0) << "allocations in the blocks";
    const auto capture = outputFile ("Clip-blocks.wav");
    ASSERT_TRUE (render.WriteCapture (capture));
    stop (render);

    const auto mixdown = outputFile ("Clip-mixdown.wav");
    ASSERT_EQ (render.Mixdown (1, mixdown, 0.0, rangeBeats), juce::String());
    {
        const ScopedServerLock sl;
        EXPECT_DOUBLE_EQ (drumRack (render)->GetGain(), storedGain);
    }
    expectCaptureMatchesMixdown (render, mixdown);
    expectScriptAgrees ("Clip", { capture.getFullPathName(), mixdown.getFullPathName() });
}

TEST (RackAutomation, AKnobMovedWhileRecordingPlaysBackInTheNextMixdown)
{
    SongRenderHarness render;
    ASSERT_TRUE (load (render, "Knob"));
    const bool preRoll = GetOptions().pre_roll.load();
    GetOptions().pre_roll = false;

    // Controller 7 learned for the selected rack's gain, taken over at once.
    constexpr int knob = 7;
    auto controller = [&render] (int value) {
        const ScopedServerLock sl;
        auto& box = render.GetServer().GetSet().GetIOBox();
        if (box.GetNumMidiInputs() == 0)
            box.SetNumMidiInputs (1);
        box.PutMidiInput (ModelTest::MidiChain ({ juce::MidiMessage::controllerEvent (1, knob, value) }), 0);
    };
    auto& map = render.GetSong()->GetControllerMap();
    map.StartLearn (DT_RACK, DF_POST_GAIN, -1, false);
    controller (99);
    ASSERT_EQ (render.GetServer().RunBlocks (1), 1);
    {
        const ScopedServerLock sl;
        auto* action = map.GetAction (map.FindActionForControl (knob, 1));
        ASSERT_NE (action, nullptr);
        EXPECT_EQ (action->GetTargetObject(), drumRack (render));
        action->SetSoftTakeover (false);
        ASSERT_EQ (drumRack (render)->GetAutomationSet()->GetNumCurves(), 0);
        render.GetSong()->SetRecording (true);
        ASSERT_TRUE (render.GetSong()->IsPlaying());
    }

    // Moves a block long, farther apart than a sixth of a second, below and above unity.
    const std::vector<std::pair<int, int>> moves { { 40, 90 }, { 130, 110 }, { 250, 40 }, { 370, 100 } };
    juce::StringArray lines;
    std::vector<std::pair<double, double>> expected;   // the nodes the recording rule gives
    const int heap = runCounting (render, 460, [&] (int block) {
        for (const auto& [at, value] : moves)
            if (at == block)
            {
                double beat = 0.0;
                {
                    const ScopedServerLock sl;
                    beat = render.GetSong()->GetPlayPosition();
                }
                const double v = (double) ((float) value / 127.0f);
                if (! expected.empty())
                    expected.emplace_back (beat, expected.back().second);
                expected.emplace_back (beat, v);
                lines.add (juce::String (beat, 17) + " " + juce::String (value));
                controller (value);
            }
    });
    EXPECT_EQ (heap, 0) << "allocations in the blocks";
    stop (render);
    GetOptions().pre_roll = preRoll;

    {
        const ScopedServerLock sl;
        // The knob's curve; the controller itself also reached the track, which records it
        // into a curve of its own.
        auto* set = drumRack (render)->GetAutomationSet();
        auto* curve = set->GetCurve (set->FindCurve (drumRack (render), DT_TRACK, DF_POST_GAIN, -1));
        ASSERT_NE (curve, nullptr);
        ASSERT_EQ (curve->GetCount(), (int) expected.size());
        for (int i = 0; i < curve->GetCount(); ++i)
        {
            auto* point = curve->GetPoint (i);
            EXPECT_TRUE (point->IsNode()) << "point " << i;
            EXPECT_DOUBLE_EQ (point->GetPosition(), expected[(size_t) i].first) << "point " << i;
            EXPECT_DOUBLE_EQ (point->GetValue(), expected[(size_t) i].second) << "point " << i;
        }
    }

    const auto movesFile = outputFile ("Knob-moves.txt");
    ASSERT_TRUE (movesFile.replaceWithText (lines.joinIntoString ("\n") + "\n"));
    const auto mixdown = outputFile ("Knob-mixdown.wav");
    ASSERT_EQ (render.Mixdown (1, mixdown, 0.0, rangeBeats), juce::String());
    expectScriptAgrees ("Knob", { movesFile.getFullPathName(), mixdown.getFullPathName() });
}
