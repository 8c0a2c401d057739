/*
 * Builds and tears down the window, song and server hooks that the inspector tests share. SetUp
 * makes the song on the message thread, mounts the inspector, then starts recording; TearDown goes
 * in reverse. Between them a test shows a track, makes its gestures, delivers the queued
 * notifications and takes the recorded calls or a pixel.
 */
#include "tests/views/song/InspectorFixture.h"

#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/InternalPlugin.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

void InspectorTest::SetUp()
{
    ui.Run ([this] {
        auto& harness = ui.GetServer();
        song = harness.AddSong ("Mix");
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        const char* names[] = { "Low Sine", "Mid Sine", "High Sine", "Empty" };
        // Creation order sets the indices that the header's enum names: these four become 0 to 3,
        // "Keys" 4 and "Reverb Bus" 5, with the master last at 6.
        for (auto* name : names)
            song->AddNewTrack (3, {})->SetName (name, true);
        song->AddNewTrack (1, {})->SetName ("Keys", true);
        song->AddNewTrack (4, {})->SetName ("Reverb Bus", true);
        harness.GetSet().SetCurrentSong (song);
        song->SetSelectedChild (audio1);
        ClearGuiNotifications();
    });
    ASSERT_EQ (song->GetCount(), numTracks);
    ASSERT_TRUE (song->GetTrack (master)->IsMasterTrack());
    ASSERT_TRUE (song->GetTrack (sendTrack)->IsSendTrack());
    mount.Mount (ui, inspectorWidth, inspectorHeight);
    // Installed after mounting, so calls made while the bed is built are not in a test's first
    // TakeCalls.
    SetServerCallObserver (&changes);
}

void InspectorTest::TearDown()
{
    SetServerCallObserver (nullptr);
    mount.Unmount (ui);
}

void InspectorMount::Mount (UiHarness& ui, int width, int height)
{
    // The gain fader registers with the program's meter master when it is made; the test drives
    // the master's passes itself.
    ui.Run ([this] {
        meterMaster = std::make_unique<VUMeterMaster>();
        SetVUMeterMaster (meterMaster.get());
    });
    host = ui.Make<InspectorHost>();
    inspector = ui.Make<TrackInspector>();
    ui.Run ([&] {
        host->addAndMakeVisible (*inspector);
        inspector->setBounds (0, 0, width, height);
    });
    ui.Show (*host, { 0, 0, width, height });
    // Taken before the handler below is set, so notifications queued during construction don't
    // reach the inspector through it.
    ui.GetServer().TakeNotifications();
    auto* shown = inspector.get();
    // The handler holds a plain pointer and keeps nothing alive, so Unmount must clear it before
    // releasing the inspector.
    ui.Run ([&ui, shown] { ui.GetServer().GetView().onUpdate = [shown] (const ServerNotification& n) { shown->ServerValueChanged (n); }; });
}

void InspectorMount::Unmount (UiHarness& ui)
{
    ui.Run ([&ui] { ui.GetServer().GetView().onUpdate = nullptr; });
    inspector.reset();
    host.reset();
    // The meter master goes last because the inspector's fader registered with it; the global
    // pointer is cleared before the object dies.
    ui.Run ([this] {
        SetVUMeterMaster (nullptr);
        meterMaster.reset();
    });
}

void InspectorTest::Deliver()
{
    ui.Flush();
    ui.GetServer().TakeNotifications();
}

void InspectorTest::ShowTrack (int track, bool force)
{
    ui.Run ([&] { inspector->SetTrack (track, force); });
    Deliver();
}

// The slot joins the end of the first chain under the server lock, and its plug-in is created
// after the lock is released. A failed creation is recorded as a test failure, yet the slot is
// still returned.
StreamProcessorData* InspectorTest::AddEffect (int track, int builtInType, int kind)
{
    StreamProcessorData* added = nullptr;
    ui.Run ([&] {
        StreamProcessorData::Ptr slot = new StreamProcessorData (kind);
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            song->GetTrack (track)->GetOutputRack()->GetSignalChain (0)->AddProcessor (slot.get(), -1);
        }
        juce::PluginDescription description;
        // This instance serves just to fill in the description that CreatePlugin takes.
        CreateInternalPlugin (builtInType, nullptr, false)->fillInPluginDescription (description);
        EXPECT_TRUE (slot->CreatePlugin (description, DT_STREAM_PROCESSOR, kind, false, false));
        added = slot.get();
    });
    return added;
}

void InspectorTest::ChangeRecorder::ServerCalled (bool undoable, int target, int function, const ServerValue& a1,
                                                  const ServerValue& a2, const ServerValue& a3)
{
    if (! undoable)
        return;
    // Views call the server on the message thread while a test takes the list on its own, hence
    // the lock.
    const juce::ScopedLock sl (lock);
    calls.add (FormatNotification (ServerNotification (target, function, a1, a2, a3)));
}

juce::StringArray InspectorTest::ChangeRecorder::Take()
{
    // Copying and clearing under one lock keeps a call from slipping in between and being lost.
    const juce::ScopedLock sl (lock);
    auto taken = calls;
    calls.clear();
    return taken;
}

juce::StringArray InspectorTest::TakeCalls()
{
    return changes.Take();
}

::testing::AssertionResult InspectorTest::MatchesGolden (juce::Component& c, const juce::String& name)
{
    // The window harness keeps its goldens beside its own tests; these live beside this suite.
    return UiHarness::MatchesGolden (c, "../../views/song/golden/" + name);
}

juce::Colour InspectorTest::PixelAt (juce::Component& c, juce::Point<int> at)
{
    juce::Colour colour;
    // The point is in the component's own coordinates, and each call draws a new snapshot.
    ui.Run ([&] { colour = UiHarness::Snapshot (c).getPixelAt (at.x, at.y); });
    return colour;
}
