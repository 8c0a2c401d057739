#pragma once

#include "ui/KnobControl.h"

#include "tests/ui/UiHarness.h"

#include "model/PatternData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/GuiCallback.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "tests/common/TestSupport.h"
#include "views/song/PlayMarkerBroadcaster.h"
#include "views/song/SongView.h"

/** Hands every notification to the song view, as the main window's content does. */
class SongViewForwarder : public GuiCallback
{
public:
    explicit SongViewForwarder (SongView& v) : view (v) {}
    void UpdateGui (const ServerNotification& n) override { view.UpdateGui (n); }

private:
    SongView& view;
};

/** The song screen on the window harness: a song of an instrument track, an audio track and a
    drum track (and the master) made current with the first track selected, the real song view
    at the window's size hearing every notification, and the program's play-position
    broadcaster, ticked by hand. */
class SongFrameTest : public ::testing::Test
{
protected:
    static constexpr int midiTrack = 0, audioTrack = 1, drumTrack = 2;

    void SetUp() override
    {
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            song = new SongData();
            song->ShowTimelineView();
            song->SetBpm (120.0);
            song->AddNewTrack (1, {});
            song->AddNewTrack (3, {});
            song->AddNewTrack (2, {});
            // A looped pattern at beat 8, loop 0..4, selected.
            auto* track = song->GetTrack (midiTrack);
            PatternData::Ptr made (new PatternData (track->GetPatternKind()));
            made->MoveTo (8.0, true);
            made->SetEndBeat (24.0);
            track->AddPattern (made.get());
            track->SetSelectedChild (0);
            pattern = made.get();
            ui.GetServer().GetSet().InsertSong (song.get(), -1);
            ui.GetServer().GetSet().SetCurrentSong (song.get());
            song->SetSelectedChild (midiTrack);
        }
        ui.Run ([this] {
            // Ticked by hand, so that no tick lands among a test's calls.
            broadcaster = std::make_unique<PlayMarkerBroadcaster> (false);
            view = std::make_unique<SongView>();
            forwarder = std::make_unique<SongViewForwarder> (*view);
        });
        ui.Show (*view, { 0, 0, UiHarness::windowWidth, UiHarness::windowHeight });
        Deliver();
    }

    void TearDown() override
    {
        ui.Run ([this] {
            forwarder.reset();
            view.reset();
            broadcaster.reset();
        });
    }

    /** Every queued notification reaches the view, its slides end and what they posted runs. */
    void Deliver()
    {
        for (int round = 0; round < 3; ++round)
        {
            ui.GetServer().TakeNotifications();
            ui.Run ([this] {
                if (view == nullptr)
                    return;
                for (auto* a : { &view->inspectorAnimator, &view->mixerAnimator, &view->onscreenInputAnimator,
                                 &view->transportView.animator })
                    a->cancelAllAnimations (true);
            });
            ui.Flush();
        }
        // The knobs and faders poll the server on their own timers: each reads it once more, so
        // a snapshot does not depend on whether a poll landed.
        ui.Run ([this] {
            if (view == nullptr)
                return;
            std::function<void (juce::Component&)> poll = [&poll] (juce::Component& c) {
                if (auto* knob = dynamic_cast<KnobControl*> (&c))
                    static_cast<juce::Timer&> (*knob).timerCallback();
                for (auto* child : c.getChildren())
                    poll (*child);
            };
            poll (*view);
        });
        ui.Flush();
    }

    ServerValue Call (int target, int function, const ServerValue& value)
    {
        ServerValue result;
        ui.Run ([&] { result = CallServer (target, function, {}, value); });
        return result;
    }
    void Set (int target, int function, bool value) { Call (target, function, ServerValue::FromBool (value)); }
    void Select (int track)
    {
        ui.Run ([&] { CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (track), ServerValue::FromBool (true)); });
    }
    void SetHeight (int h)
    {
        ui.Run ([&] { view->setBounds (0, 0, UiHarness::windowWidth, h); });
        Deliver();
    }

    UiHarness ui;
    SongData::Ptr song;
    PatternData* pattern = nullptr;
    std::unique_ptr<PlayMarkerBroadcaster> broadcaster;
    std::unique_ptr<SongView> view;
    std::unique_ptr<SongViewForwarder> forwarder;
};

/** The names of the component's visible children, in child order. */
inline juce::StringArray VisibleChildren (const juce::Component& parent)
{
    juce::StringArray names;
    for (auto* child : parent.getChildren())
        if (child->isVisible())
            names.add (child->getName());
    return names;
}

/** Every button below the component reads its server address now, as its 100 ms poll would,
    so that a picture does not depend on when the poll last ran. Message thread. */
inline void PollButtons (juce::Component& c)
{
    if (auto* button = dynamic_cast<ButtonControl*> (&c))
        button->timerCallback();
    for (auto* child : c.getChildren())
        PollButtons (*child);
}

/** The component against tests/views/song/golden/<name>.png. */
inline ::testing::AssertionResult MatchesSongGolden (juce::Component& c, const juce::String& name)
{
    // The harness keeps goldens beside the toolkit's tests; these live beside the song view's.
    GetBinaryDirectory().getChildFile ("views/song/golden").createDirectory();
    PollButtons (c);
    return UiHarness::MatchesGolden (c, "../../views/song/golden/" + name);
}
