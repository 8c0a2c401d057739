#pragma once

#include "tests/ui/UiHarness.h"

#include "engine/VUMeterMaster.h"
#include "server/ServerFacade.h"
#include "views/song/TrackInspector.h"

class SongData;
class StreamProcessorData;

/** The window the inspector lives in, as the song view's column or a mixer strip would hold
    it: the drag-and-drop container of its slots. */
class InspectorHost : public juce::Component,
                      public juce::DragAndDropContainer
{
};

/** A TrackInspector in its host window, as the song view's column holds it, with the meter
    master its fader registers with and the server's notifications passed to it as its owner
    would; Unmount undoes it. Test thread. */
struct InspectorMount
{
    void Mount (UiHarness& ui, int width, int height);
    void Unmount (UiHarness& ui);

    std::unique_ptr<VUMeterMaster> meterMaster;
    std::shared_ptr<InspectorHost> host;
    std::shared_ptr<TrackInspector> inspector;
};

/** The inspector's test bed: the window harness with a song of three audio tracks, an empty
    audio track, an instrument track, a send track and the master track (indices below), a
    TrackInspector in a host at the size of the song view's column, and the server's
    notifications passed to the inspector as its owner would. */
class InspectorTest : public ::testing::Test
{
protected:
    enum Tracks { audio1, audio2, audio3, emptyAudio, instrument, sendTrack, master, numTracks };
    static constexpr int inspectorWidth = 160, inspectorHeight = 590;   // within the harness window

    void SetUp() override;
    void TearDown() override;

    /** Delivers the queued notifications to the inspector (message thread not needed). */
    void Deliver();
    /** SetTrack on the message thread, then the notifications. */
    void ShowTrack (int track, bool force = true);

    /** A built-in processor of the kind (3 audio effect, 4 instrument, 2 MIDI effect) placed in
        the track's chain, as the browser's load would. */
    StreamProcessorData* AddEffect (int track, int builtInType, int kind = 3);

    /** The changes the views asked of the server (CallServer, not the reads) since the last
        time, in order, as "DT_x DF_y a1 a2 a3". */
    juce::StringArray TakeCalls();

    /** Lines built from texts, some of them computed. */
    static juce::StringArray Lines (std::initializer_list<juce::String> lines)
    {
        juce::StringArray result;
        for (const auto& line : lines)
            result.add (line);
        return result;
    }

    /** The golden under tests/views/song/golden. */
    ::testing::AssertionResult MatchesGolden (juce::Component& c, const juce::String& name);

    /** The pixel of the component at the point, drawn as the window would. */
    juce::Colour PixelAt (juce::Component& c, juce::Point<int> at);

    class ChangeRecorder : public ServerCallObserver
    {
    public:
        void ServerCalled (bool undoable, int target, int function, const ServerValue& a1, const ServerValue& a2,
                           const ServerValue& a3) override;
        juce::StringArray Take();

    private:
        juce::CriticalSection lock;
        juce::StringArray calls;
    };

    UiHarness ui;
    ChangeRecorder changes;
    InspectorMount mount;
    std::unique_ptr<VUMeterMaster>& meterMaster = mount.meterMaster;
    SongData* song = nullptr;
    std::shared_ptr<InspectorHost>& host = mount.host;
    std::shared_ptr<TrackInspector>& inspector = mount.inspector;
};
