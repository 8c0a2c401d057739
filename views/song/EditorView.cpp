/*
 * Chooses which large view is on screen and routes server notifications to it. resized does more
 * than layout: it reads the view flags again and ends in ShowTrackList or ShowPatternEditor, so
 * UpdateGui calls it to switch views as well. While the plugin editor flag is on, resized leaves
 * that choice alone. Separately, the timer polls the play position and asks the server to move the
 * viewport; the new start is sent as a command and not applied here.
 */
#include "views/song/EditorView.h"

#include "app/DrawingHelpers.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "views/song/ServerFlag.h"
#include "views/song/SongViewMetrics.h"

namespace
{
// UpdateGui applies this list only to song and track notifications. A new function that changes
// the layout for those targets has to be added here to bring about a resized call.
bool IsLayoutFunction (int function)
{
    switch (function)
    {
        case DF_LOAD: case DF_ADD: case DF_REMOVE: case DF_CUT: case DF_PASTE: case DF_SELECT: case DF_FREEZE:
        case DF_SHOW_TRACKS: case DF_SHOW_SONG: case DF_SHOW_TRACK_HEADER_WIDE: case DF_SHOW_MIXER_VIEW:
            return true;
        default:
            return false;
    }
}
} // namespace

EditorView::EditorView()
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("EditorView");
    trackListView.setName ("TrackListView");
    addAndMakeVisible (trackListView);
    // These views are added hidden, so the track list is the only one visible until the flags are
    // read.
    addChildComponent (stepSequencerView);
    addChildComponent (midiEditorView);
    addChildComponent (audioEditorView);
    addChildComponent (pluginView);
    startTimer (followPeriodMs);
}

EditorView::~EditorView()
{
    TB_ASSERT_MESSAGE_THREAD;
    // The callback uses the child views, so the timer stops before they are destroyed.
    stopTimer();
}

void EditorView::resized()
{
    const SongViewMetrics sm (GetDrawingMetrics());
    const int w = getWidth(), h = getHeight(), b = sm.b, b2 = 2 * sm.b;
    const bool patternEditorShown = ReadServerFlag (DT_PATTERN, DF_SHOW_PATTERN_EDITOR);
    const bool pluginEditorShown = ReadServerFlag (DT_GLOBAL, DF_SHOW_PLUGIN_EDITOR);

    // The editors get their bounds even while hidden, so they already fit when one of them is
    // shown.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &midiEditorView, &audioEditorView, &stepSequencerView })
        c->setBounds (0, b2, w - b, h - b - b2);
    trackListView.setBounds (0, 0, w, h);
    if (pluginView.isVisible())
    {
        // Room for the song view's on-screen input button while the input is off.
        const int less = ReadServerFlag (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT) ? 0 : sm.H;
        // With h at 600, b2 at 8 and sm.H at 24, the panel is 568 high while the input is off and
        // 592 while it is on.
        pluginView.setBounds (0, b2, w, h - b2 - less);
    }

    // Without this return any resize would go on to a function that hides the plugin panel.
    if (pluginEditorShown)
        return;
    if (patternEditorShown)
        ShowPatternEditor();
    else
        ShowTrackList();
}

void EditorView::ShowTrackList()
{
    // The grid or timeline is chosen before the list becomes visible, so the list does not appear
    // in the wrong form.
    if (ReadServerFlag (DT_SONG, DF_SHOW_CLIP_VIEW))
        trackListView.ShowClipGrid();
    else
        trackListView.ShowTimeline();
    trackListView.setVisible (true);
    pluginView.Hide();
    audioEditorView.setVisible (false);
    midiEditorView.setVisible (false);
    stepSequencerView.setVisible (false);
}

void EditorView::ShowPatternEditor()
{
    pluginView.Hide();
    const int kind = GetCurrentPatternKind();
    const int patternIndex = CallServerDirect (kind == DT_CLIP_PATTERN ? DT_CLIP_PATTERN : DT_PATTERN, DF_SELECT).GetInt();
    const int type = CallServerDirect (DT_TRACK, DF_TYPE).GetInt();
    // The type is a set of bits and the order of the tests matters: 33 holds both 32 and 1 and
    // opens the step sequencer, not the MIDI editor. A type with none of the three bits changes
    // none of these views.
    if ((type & 32) != 0)
    {
        stepSequencerView.ShowView();
        trackListView.setVisible (false);
        midiEditorView.setVisible (false);
        audioEditorView.setVisible (false);
    }
    else if ((type & 1) != 0)
    {
        midiEditorView.ShowPattern (patternIndex);
        trackListView.setVisible (false);
        audioEditorView.setVisible (false);
        stepSequencerView.setVisible (false);
    }
    else if ((type & 2) != 0)
    {
        audioEditorView.SetPatternIndex (patternIndex);
        trackListView.setVisible (false);
        midiEditorView.setVisible (false);
        stepSequencerView.setVisible (false);
    }
}

void EditorView::ShowPluginView (int dataType)
{
    juce::PopupMenu::dismissAllActiveMenus();
    const SongViewMetrics sm (GetDrawingMetrics());
    // Bounds are set here because resized places this panel only while it is visible.
    pluginView.setBounds (0, 2 * sm.b, getWidth(), getHeight() - 2 * sm.b);
    pluginView.ShowProcessor (dataType);
    trackListView.setVisible (false);
}

void EditorView::HidePluginView()
{
    pluginView.Hide();
}

void EditorView::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (IsTrackListUp())
    {
        if (n.function == DF_SHOW_TRACKS)
            ShowTrackList();
        trackListView.UpdateGui (n);
    }
    else
    {
        // A hidden track list still has to hear of added stream processors; other notifications
        // pass it by in this branch.
        if (n.target == DT_STREAM_PROCESSOR && n.function == DF_ADD)
            trackListView.UpdateGui (n);
        if (n.function == DF_SHOW_PATTERN_EDITOR)
        {
            // The notification is not checked for on or off. resized reads the flag afterwards, so
            // a pattern editor flag that is off leads back to the track list.
            ShowPatternEditor();
            resized();
        }
        if (stepSequencerView.isVisible())
            stepSequencerView.UpdateGui (n);
        if (midiEditorView.isVisible())
            midiEditorView.UpdateGui (n);
        if (audioEditorView.isVisible())
            audioEditorView.UpdateGui (n);
        if (pluginView.isVisible())
            pluginView.UpdateGui (n);
    }

    if (n.function == DF_SHOW_PLUGIN_EDITOR)
        ShowPluginView (n.target);
    else if (n.function == DF_HIDE_PLUGIN_EDITOR)
    {
        HidePluginView();
        // Hiding the panel leaves its area without a chosen view; resized picks one from the
        // flags.
        resized();
    }

    if (((n.target == DT_SONG || n.target == DT_TRACK) && IsLayoutFunction (n.function))
        || (n.target == DT_PATTERN && n.function == DF_SHOW_INSPECTOR)
        || (n.target == DT_ONSCREEN_MIDI_INPUT && n.function == DF_MINIMIZE))
        resized();
}

bool EditorView::ComputeFollowStart (double s, double e, double p, double& newStart) noexcept
{
    // Both cases aim to put p in the middle. For a viewport of 0 to 16, p at 6 changes nothing, p
    // at 10 gives a start of 2, and p at 40 lies outside and gives 32. For 16 to 32, p at 3 would
    // give -5 and is held at 0.
    const double half = (e - s) * 0.5, mid = s + half;
    if (s <= p && p < e)
    {
        if (p <= mid)
            return false;
        newStart = s + (p - mid);
        return true;
    }
    newStart = juce::jmax (0.0, p - half);
    return true;
}

void EditorView::FollowPlayCursor()
{
    // Not on screen: no lookups at all.
    if (! isShowing() || ! ReadServerFlag (DT_GLOBAL, DF_FOLLOW_PLAY_CURSOR) || ! ReadServerFlag (DT_SONG, DF_PLAY)
        || ! IsTrackListUp())
        return;
    const double s = CallServerDirect (DT_SONG, DF_VIEWPORT_START).GetDouble();
    const double e = CallServerDirect (DT_SONG, DF_VIEWPORT_END).GetDouble();
    const double p = CallServerDirect (DT_SONG, DF_PLAY_MARKER).GetDouble();
    double newStart = 0.0;
    // Nothing is sent while the marker is in the left half of the viewport, so those ticks cost
    // only the lookups.
    if (ComputeFollowStart (s, e, p, newStart))
        CallServer (DT_SONG, DF_VIEWPORT_MOVE, {}, ServerValue::FromDouble (newStart));
}
