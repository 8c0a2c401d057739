// The timeline while the engine plays on its own thread: patterns moved by the peer and moved
// back by undo, paints, marker ticks and the recording repaint on the message thread beside
// the blocks of the pump; and a take recorded into memory, painted close up from its samples
// while the recording pool shrinks it on its own thread. Run again under ThreadSanitizer
// (ctest -L tsan).

#include "tests/views/song/SongViewTestSupport.h"

#include "engine/AudioMemoryRecordingPool.h"
#include "engine/BaseAudioPlayer.h"
#include "engine/OfflineDeviceSettings.h"
#include "engine/RefAudioSampleBuffer.h"
#include "model/ClipPatternData.h"
#include "tests/common/RecordingServices.h"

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

TEST (TimelineThreads, ATakeShrunkByTheRecordingPoolIsPaintedFromItsSamplesMeanwhile)
{
    const ScopedRecordingServices services;
    UiHarness ui;
    auto settings = ServerHarness::SteppedDevice();
    settings.input = OfflineDeviceSettings::Input::sine;
    settings.inputFrequency = 997.0;
    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (settings));

    // A clip take into memory on an armed audio track, a few beats long.
    TrackData* track = nullptr;
    ClipPatternData* take = nullptr;
    auto* song = AddSongWithTracks (ui, {}, [&] (SongData& s) {
        s.SetBpm (120.0);
        track = s.AddNewTrack (3, {});
        track->SetArmRecord (true);
        s.SetSelectedChild (s.IndexOfChildObject (track));
        s.ShowClipView();
    });
    const auto locked = [&] (const std::function<void()>& f) {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        f();
    };
    ASSERT_TRUE (WaitUntil ([] { return GetAudioMemoryRecordingPool()->IsFullyStocked(); }));
    locked ([&] {
        track->AddClipPattern (0, 4.0, PatternData::audioPattern);
        song->SetClipPlayPosition (1.0);
        song->RecordClip (song->IndexOfChildObject (track), 0);
        take = track->GetClipPattern (0);
    });
    ASSERT_NE (take, nullptr);
    bool recording = true;
    for (int b = 0; b < 1000 && recording; ++b)
    {
        ASSERT_EQ (ui.GetServer().RunBlocks (1), 1);
        locked ([&] {
            if (take->GetAudioPlayer() != nullptr && song->GetClipPlayPosition() > take->GetStartBeat() + 2.0)
                song->RecordCommand (false);
            recording = take->GetAudioPlayer() == nullptr || take->IsRecording();
        });
    }
    ASSERT_FALSE (recording) << "the take ended";

    // On the timeline, a pattern sharing the take's player, zoomed in so far that the waveform
    // is read from the samples rather than the peaks.
    RefAudioSampleBuffer::Ptr samples;
    locked ([&] {
        song->Stop();
        PatternData::Ptr shown (new PatternData (PatternData::audioPattern));
        shown->Copy (take, false);
        shown->SetLoop (false);
        shown->MoveTo (0.0, true);
        shown->SetEndBeat (2.0);
        track->AddPattern (shown.get());
        song->ShowTimelineView();
        samples = take->GetAudioPlayer()->GetSourceBuffer();
    });
    ASSERT_NE (samples, nullptr);
    const int trimFrames = samples->GetTrimFrames();
    ASSERT_GT (trimFrames, 0);

    ui.SetViewport (DT_SONG, { 0.0, 600.0, 0.0, 0.25 });
    auto timeline = ui.Make<TimelineControl>();
    ui.Run ([&] {
        timeline->SetRowHeight (rowHeight);
        timeline->SetFirstVisibleRow (0);
    });
    ui.Show (*timeline, { 0, 0, width, rowHeight });

    // The song is stopped: the pool's thread shrinks the take while the timeline paints it.
    // Bounded by time, not rounds: the pool's thread runs at low priority and a loaded machine
    // may give it its turn late.
    bool shrunk = false;
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (! shrunk && juce::Time::getMillisecondCounter() < deadline)
    {
        ui.Run ([&] { UiHarness::Snapshot (*timeline); });
        const juce::ScopedReadLock sl (samples->GetSampleLock());
        shrunk = samples->getNumSamples() == trimFrames;
    }
    EXPECT_TRUE (shrunk) << "the pool shrank the take to its " << trimFrames << " frames";
    ui.Run ([&] { UiHarness::Snapshot (*timeline); });
    timeline.reset();
}
