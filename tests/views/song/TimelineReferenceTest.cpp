// The noise pattern edited on the timeline through the window's peer (left alone, moved, faded
// in, shortened), the song saved and mixed down; mix_reference.py computes the mix from the
// saved song file and the fixture's noise alone and holds the render against it, frame by frame.

#include "tests/views/song/SongViewTestSupport.h"
#include "tests/views/song/MixdownSupport.h"
#include "tests/views/song/TimelineTestSupport.h"

#include "model/PatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <vector>

namespace
{
// 16 beats over 800 pixels: 50 pixels a beat, a one-beat grid, 120 bpm.
constexpr int width = 800, rowHeight = 69, pixelsPerBeat = 50;

juce::File NoiseFile()
{
    return juce::File (TINDERBOLT_MIX_FIXTURE).getChildFile ("Noise/noise.wav");
}

class TimelineReference : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (NoiseFile().existsAsFile()) << "the mix reference's fixture runs first";
        ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
        song = AddSongWithTracks (ui, {}, [this] (SongData& s) {
            s.SetTimeSignature (4, 4);
            s.SetBpm (120.0);
            auto* track = s.AddNewTrack (3, {});   // an audio track
            PatternData::Ptr p (new PatternData (PatternData::audioPattern));
            ASSERT_TRUE (p->AttachAudioFile (NoiseFile().getFullPathName(), 120.0, false, false, 120.0, 1.0, true, {}));
            track->AddPattern (p.get());
            p->SetLoop (false);
            p->MoveTo (4.0, true);
            p->SetEndBeat (6.0);
            pattern = p.get();
            track->DeselectAll();
        });
        ui.Run ([this] { ui.GetServer().GetSet().SetCurrentSong (song); });
        ASSERT_NE (pattern, nullptr);
        ASSERT_TRUE (WaitUntil ([this] { return pattern->GetAudioPlayer()->HasAudio() && pattern->GetAudioPlayer()->IsReady(); }));
        timeline = ShowTimeline (ui, 16.0, rowHeight, { 0, 0, width, rowHeight });
        SettleViews (ui, 2);
    }

    void TearDown() override { CloseTimeline (ui, timeline); }

    void Gesture (juce::Point<int> from, const std::vector<juce::Point<int>>& through)
    {
        TimelineGesture (ui, *timeline, from, through, juce::ModifierKeys::leftButtonModifier, 2);
    }

    /** Saves the song, mixes down beats 0 .. 16 and runs the reference over both; its verdict. */
    void ExpectReferenceMix (const juce::String& what)
    {
        const auto folder = ui.GetServer().GetLibrary().getChildFile ("Reference").getChildFile (what.replaceCharacter (' ', '_'));
        ASSERT_TRUE (folder.createDirectory());
        const auto file = folder.getChildFile ("Noise.song");
        const auto render = RenderSongMixdown (ui, song, what.replaceCharacter (' ', '_'), 16.0);
        ASSERT_GT (render.getNumSamples(), 0) << what;
        bool saved = false;
        ui.Run ([&] { saved = song->Save (file.getFullPathName()); });
        ASSERT_TRUE (saved) << what << ": " << song->GetLastError();
        // The save gathers the noise into the song's folder, and the player loads it from there.
        ASSERT_TRUE (WaitUntil ([this] { return pattern->GetAudioPlayer()->HasAudio() && pattern->GetAudioPlayer()->IsReady(); }));

        juce::ChildProcess script;
        ASSERT_TRUE (script.start (juce::StringArray {
            TINDERBOLT_REFERENCE_PYTHON_PATH, TINDERBOLT_MIX_SCRIPT, juce::File (TINDERBOLT_MIX_FIXTURE).getFullPathName(), "--song",
            file.getFullPathName(), "16", ui.GetServer().GetLibrary().getChildFile (what.replaceCharacter (' ', '_') + ".wav").getFullPathName() }));
        const auto output = script.readAllProcessOutput();
        ASSERT_TRUE (script.waitForProcessToFinish (120000));
        EXPECT_EQ (script.getExitCode(), 0u) << what << ":\n" << output << "\nthe song:\n" << file.loadFileAsString();
    }

    static juce::Point<int> At (double beat, int y) { return { juce::roundToInt (beat * pixelsPerBeat), y }; }

    ScopedWorkerPools pools;
    UiHarness ui;
    SongData* song = nullptr;
    PatternData* pattern = nullptr;
    std::shared_ptr<TimelineControl> timeline;
};
} // namespace

TEST_F (TimelineReference, TheEditedNoisePatternSoundsAsTheReferenceComputesFromTheSavedSong)
{
    struct Case
    {
        const char* what;
        juce::Point<int> from;
        std::vector<juce::Point<int>> through;
        double start, end, fadeIn;
    };
    const Case cases[] = {
        { "as placed", {}, {}, 4.0, 6.0, 0.0 },
        // The body, two beats right.
        { "moved two beats later", At (4.25, 60), { At (5.25, 60), At (6.25, 60) }, 6.0, 8.0, 0.0 },
        // The fade-in handle at the top left, one beat in.
        { "faded in over a beat", At (6.2, 5), { At (7.2, 5) }, 6.0, 8.0, 1.0 },
        // The right edge, a beat in.
        { "shortened by a beat", At (8.4, 45), { At (7.4, 45) }, 6.0, 7.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        if (! c.through.empty())
        {
            // Selected first, as a user clicks a pattern before dragging it.
            Gesture (At (pattern->GetStartBeat() + 0.25, rowHeight - 8), {});
            Gesture (c.from, c.through);
        }
        ui.Run ([&] {
            EXPECT_DOUBLE_EQ (pattern->GetStartBeat(), c.start) << c.what;
            EXPECT_DOUBLE_EQ (pattern->GetEndBeat(), c.end) << c.what;
            EXPECT_DOUBLE_EQ (pattern->GetFadeIn(), c.fadeIn) << c.what;
        });
        ExpectReferenceMix (c.what);
    }
}
