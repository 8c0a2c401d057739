#pragma once

#include "views/song/TrackListView.h"
#include "views/editors/AudioEditorView.h"
#include "views/editors/MidiEditorView.h"
#include "views/song/PluginView.h"
#include "views/editors/StepSequencerView.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The song view's large area: the track list with its timeline or clip grid, one of the three
    pattern editors, or the instrument and effect panel, as the server's view flags say. Its
    50 ms timer scrolls the timeline along with playback while follow-play-cursor is on.
    Message thread. */
class EditorView : public juce::Component,
                   private juce::Timer
{
public:
    MidiEditorView& GetMidiEditorView() noexcept { return midiEditorView; }
    static constexpr int followPeriodMs = 50;

    EditorView();
    ~EditorView() override;

    void UpdateGui (const ServerNotification& notification);
    void resized() override;

    void ShowTrackList();
    void ShowPatternEditor();
    void ShowPluginView (int dataType);
    void HidePluginView();

    /** Where the follow-play-cursor timer moves the viewport [s, e) for play position p, or
        false to leave it. */
    static bool ComputeFollowStart (double s, double e, double p, double& newStart) noexcept;
    /** One follow-play-cursor step. */
    void FollowPlayCursor();

    TrackListView trackListView;
    StepSequencerView stepSequencerView;
    MidiEditorView midiEditorView;
    AudioEditorView audioEditorView;
    PluginView pluginView;

private:
    void timerCallback() override { FollowPlayCursor(); }
};
