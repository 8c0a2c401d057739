// The timeline while the engine plays on its own thread: patterns moved by the peer and moved
// back by undo, paints, marker ticks and the recording repaint on the message thread beside
// the blocks of the pump. Run again under ThreadSanitizer (ctest -L tsan).

#include "tests/views/song/SongViewTestSupport.h"

#include "model/PatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "tests/model/GeneratedSong.h"
#include "views/song/TimelineControl.h"

namespace
{
// 16 beats over 800 pixels, rows of 69 pixels.
constexpr int width = 800, rowHeight = 69, pixelsPerBeat = 50;
} // namespace

TEST (TimelineThreads, MovesUndoesPaintsAndMarkerTicksRunWhileTheEnginePlays)
{
    UiHarness ui;
    PatternData* pattern = nullptr;
    auto* song = AddSongWithTracks (ui, { "Bass", "Pad" }, [&] (SongData& s) {
        s.SetTimeSignature (4, 4);
        pattern = ui.GetServer().AddPattern (s.GetTrack (0), 2.0, 6.0);
        pattern->SetLoop (false);
        for (double start : { 0.0, 1.0, 2.0, 3.0 })
            if (auto note = pattern->AddNote (60, start, start + 0.5))
                note->SetVelocity (100);
        GeneratedSong::AddNoteLevelInstrument (*s.GetTrack (0));
        s.SetLoop (true, 0.0, 8.0);
        s.GetTrack (0)->DeselectAll();
        s.SetSelectedChild (1);
    });
    ui.SetViewport (DT_SONG, { 0.0, 600.0, 0.0, 16.0 });
    auto timeline = ui.Make<TimelineControl>();
    ui.Run ([&] {
        ui.GetServer().GetView().onUpdate = [&timeline] (const ServerNotification& n) {
            if (timeline != nullptr)
                timeline->ServerValueChanged (n);
        };
        timeline->SetRowHeight (rowHeight);
        timeline->SetFirstVisibleRow (0);
    });
    ui.Show (*timeline, { 0, 0, width, 2 * rowHeight });
    const auto settle = [&] {
        ui.GetServer().TakeNotifications();
        ui.Flush();
    };
    const auto start = [&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        return pattern->GetStartBeat();
    };
    settle();

    ui.GetServer().StartPump (1);
    ui.Run ([&] { CallServer (DT_SONG, DF_PLAY, {}, ServerValue::FromBool (true)); });
    const auto left = juce::ModifierKeys::leftButtonModifier;
    for (int round = 0; round < 10; ++round)
    {
        // Selected, then dragged a beat right, then undone.
        const int y = rowHeight - 8;
        ui.Advance (2000);
        ui.Click (*timeline, { juce::roundToInt (2.25 * pixelsPerBeat), y });
        ui.Advance (2000);
        ui.Press (*timeline, { juce::roundToInt (2.25 * pixelsPerBeat), 60 }, left);
        ui.Drag (*timeline, { juce::roundToInt (2.75 * pixelsPerBeat), 60 }, left);
        ui.Drag (*timeline, { juce::roundToInt (3.25 * pixelsPerBeat), 60 }, left);
        ui.Release (*timeline, { juce::roundToInt (3.25 * pixelsPerBeat), 60 }, left);
        settle();
        EXPECT_DOUBLE_EQ (start(), 3.0) << "round " << round;
        ui.Run ([&] {
            double beat = 0.0;
            {
                const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
                beat = song->GetPlayPosition();
            }
            timeline->PlayMarkerChanged (beat);
            timeline->timerCallback (TimelineControl::recordingRepaintTimer);
            UiHarness::Snapshot (*timeline);
            CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true), {});
        });
        settle();
        EXPECT_DOUBLE_EQ (start(), 2.0) << "round " << round;
    }
    double played = 0.0;
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        played = song->GetPlayPosition();
    }
    ui.Run ([&] { CallServer (DT_SONG, DF_STOP, {}, ServerValue::FromBool (true)); });
    ui.GetServer().StopPump();
    EXPECT_GT (played, 0.0) << "the song played on the pump's thread";
    ui.Run ([&] { ui.GetServer().GetView().onUpdate = nullptr; });
    timeline.reset();
}
