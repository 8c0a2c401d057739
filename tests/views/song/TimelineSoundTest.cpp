// Timeline gestures heard: a pattern moved, shortened, copied or faded in through the window's peer, rendered by
// the mixdown, against the render before the gesture shifted, cut or ramped as the gesture says,
// and undo bringing back the render sample for sample.

#include "tests/views/song/SongViewTestSupport.h"
#include "tests/views/song/MixdownSupport.h"
#include "tests/views/song/TimelineTestSupport.h"

#include "model/PatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "tests/model/GeneratedSong.h"
#include "views/song/TimelineControl.h"

#include <cmath>
#include <functional>
#include <vector>

namespace
{
// 16 beats over 800 pixels: 50 pixels a beat, a one-beat grid; 120 bpm at 44.1 kHz makes a
// beat 22050 frames.
constexpr int width = 800, rowHeight = 69, pixelsPerBeat = 50, framesPerBeat = 22050;
constexpr int bass = 0;

class TimelineSound : public ::testing::Test
{
protected:
    void SetUp() override
    {
        song = AddSongWithTracks (ui, { "Bass", "Pad" }, [this] (SongData& s) {
            s.SetTimeSignature (4, 4);
            s.SetBpm (120.0);
            pattern = ui.GetServer().AddPattern (s.GetTrack (bass), 8.0, 14.0);
            pattern->SetLoop (false);
            pattern->SetLoopPlayStart (0.0);
            // Notes at beats 8-9 and 11-12, heard at their velocity's level.
            for (double start : { 0.0, 3.0 })
                if (auto note = pattern->AddNote (60, start, start + 1.0))
                    note->SetVelocity (127);
            GeneratedSong::AddNoteLevelInstrument (*s.GetTrack (bass));
            s.GetTrack (bass)->DeselectAll();
            s.SetSelectedChild (1);
        });
        timeline = ShowTimeline (ui, 16.0, rowHeight, { 0, 0, width, 2 * rowHeight });
        Settle();
    }

    void TearDown() override { CloseTimeline (ui, timeline); }

    // A paste is the song's job on the worker pool: it is waited for before the views settle.
    void Settle()
    {
        ui.GetServer().WaitForJobs();
        SettleViews (ui, 2);
    }

    void Gesture (juce::Point<int> from, const std::vector<juce::Point<int>>& through,
                  juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier)
    {
        TimelineGesture (ui, *timeline, from, through, left, 2);
        Settle();
    }

    juce::String Ranges()
    {
        juce::StringArray ranges;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            auto* track = song->GetTrack (bass);
            for (int i = 0; i < track->GetCount(); ++i)
                if (auto* p = dynamic_cast<PatternData*> (track->GetChild (i)))
                    ranges.add (juce::String (p->GetStartBeat()) + "-" + juce::String (p->GetEndBeat()));
        });
        ranges.sortNatural();
        return ranges.joinIntoString (" ");
    }

    /** The song's first 16 beats through the mixdown, read back. */
    juce::AudioBuffer<float> Render (const juce::String& name) { return RenderSongMixdown (ui, song, name, 16.0); }

    static juce::Point<int> At (double beat, int yInRow) { return { juce::roundToInt (beat * pixelsPerBeat), bass * rowHeight + yInRow }; }

    UiHarness ui;
    SongData* song = nullptr;
    PatternData* pattern = nullptr;
    std::shared_ptr<TimelineControl> timeline;
};

/** Every sample of the render against the expected one; the first difference is reported. */
void ExpectRender (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& before,
                   const std::function<float (int channel, int frame)>& expected, const juce::String& what)
{
    ASSERT_EQ (actual.getNumSamples(), before.getNumSamples()) << what;
    ASSERT_EQ (actual.getNumChannels(), before.getNumChannels()) << what;
    for (int c = 0; c < actual.getNumChannels(); ++c)
        for (int i = 0; i < actual.getNumSamples(); ++i)
        {
            const float want = expected (c, i);
            const bool ok = want == 0.0f ? actual.getSample (c, i) == 0.0f : std::abs (actual.getSample (c, i) - want) <= 1e-6f;
            if (! ok)
            {
                ADD_FAILURE() << what << ": channel " << c << " frame " << i << " is " << actual.getSample (c, i) << ", not "
                              << want;
                return;
            }
        }
}
} // namespace

TEST_F (TimelineSound, AMovedShortenedCopiedOrFadedPatternIsHeardAsTheGestureSaysAndUndoBringsBackTheRender)
{
    const ScopedWorkerPools pools;
    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
    const auto before = Render ("before");
    ASSERT_GT (before.getNumSamples(), 14 * framesPerBeat);
    // The notes sound from beat 8 and beat 11, silence between them and before.
    ASSERT_EQ (before.getSample (0, 8 * framesPerBeat - 1), 0.0f);
    ASSERT_GT (before.getSample (0, 8 * framesPerBeat + 100), 0.25f);
    ASSERT_GT (before.getSample (0, 11 * framesPerBeat + 100), 0.25f);

    using Expected = std::function<float (int, int)>;
    struct Case
    {
        const char* what;
        juce::Point<int> from;
        std::vector<juce::Point<int>> through;
        const char* ranges;
        Expected expected;
        juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier;
    };
    const auto copying = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier
                                             | juce::ModifierKeys::ctrlModifier);
    const Case cases[] = {
        // The body, two beats right: every sample two beats (44100 frames) later.
        { "moved two beats later", At (8.25, 60), { At (9.25, 60), At (10.25, 60) }, "10-16",
          [&] (int c, int i) { return i < 2 * framesPerBeat ? 0.0f : before.getSample (c, i - 2 * framesPerBeat); } },
        // The right edge three beats in, to beat 11: the second note is cut away.
        { "right edge in to beat 11", { 720, bass * rowHeight + 45 }, { { 570, bass * rowHeight + 45 } }, "8-11",
          [&] (int c, int i) { return i < 11 * framesPerBeat ? before.getSample (c, i) : 0.0f; } },
        // Shift+ctrl, six beats left: the copy at beat 2 sounds beside the pattern left in place.
        { "copied six beats earlier", At (8.25, 60), { At (7.25, 60), At (2.25, 60) }, "2-8 8-14",
          [&] (int c, int i) {
              return before.getSample (c, i) + (i + 6 * framesPerBeat < before.getNumSamples() ? before.getSample (c, i + 6 * framesPerBeat) : 0.0f);
          },
          copying },
        // The fade-in handle at the pattern's top left, two beats in: the level rises in a
        // straight line from 0 at beat 8, 272 frames into its block, to full at beat 10.
        { "faded in over two beats", { 410, bass * rowHeight + 5 }, { { 510, bass * rowHeight + 5 } }, "8-14",
          [&] (int c, int i) {
              constexpr int start = 8 * framesPerBeat;
              const double gain = juce::jlimit (0.0, 1.0, (i - (double) start) / (2.0 * framesPerBeat));
              return (float) (before.getSample (c, i) * gain);
          } },
    };
    for (const auto& c : cases)
    {
        // Selected first, as a user clicks a pattern before dragging it.
        Gesture (At (8.25, rowHeight - 8), {});
        Gesture (c.from, c.through, c.mods);
        EXPECT_EQ (Ranges(), c.ranges) << c.what;
        ExpectRender (Render (juce::String ("after ") + c.what), before, c.expected, c.what);

        ui.Run ([&] { CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true), {}); });
        Settle();
        EXPECT_EQ (Ranges(), "8-14") << c.what;
        ExpectRender (Render (juce::String ("undone ") + c.what), before,
                      [&] (int ch, int i) { return before.getSample (ch, i); }, juce::String ("undo of ") + c.what);
    }
}
