#pragma once

#include "tests/ui/UiHarness.h"

#include "server/GuiCallback.h"
#include "views/song/TrackListView.h"

#include <memory>

/** A song on the real server, shown by a track list hosted directly on the harness window; the
    server's notifications reach the list as the song view passes them on. */
class TrackListFixture : public ::testing::Test
{
protected:
    enum TrackKind { midiTrack = 1, drumTrack = 2, audioTrack = 3, sendTrack = 4 };

    void SetUp() override;
    void TearDown() override;

    /** Appends tracks through the server, in order. */
    void AddTracks (std::initializer_list<int> kinds);
    /** The list at (0, 0, w, h) of the window in the timeline view (or the clip view). */
    void ShowList (int width, int height, bool clip = false);
    /** Delivers the notifications queued so far to the list, as often as they bring more. */
    void Deliver();

    ServerValue Get (int target, int function, int index = -1) const;
    void Set (int target, int function, const ServerValue& value, int index = -1);

    /** The header of a track among the visible ones, or null. */
    TrackHeaderControl* HeaderOf (int track) const;
    /** The calls of these functions that went through the server since the last take, in
        order; a call whose three arguments are all empty (a plain read) is left out. */
    juce::StringArray TakeCallsOf (std::initializer_list<int> functions);

    /** Compares the component with tests/views/song/golden/<name>.png. */
    ::testing::AssertionResult Golden (juce::Component& c, const juce::String& name);

    UiHarness ui;
    SongData* song = nullptr;
    std::shared_ptr<TrackListView> list;

private:
    class Forwarder;
    std::shared_ptr<Forwarder> forwarder;
};
