/*
 * Chooses which inspector fills the column beside the song view and how wide that column wants to
 * be. Notifications enter through UpdateGui, which passes them to the inspectors, reselects the
 * track when needed and calls UpdateLayout when a show flag changed. UpdateLayout reads the
 * server's flags anew each time and caches only the resulting width, so the server remains the one
 * source of what is shown.
 */
#include "views/song/InspectorView.h"

#include "app/DrawingHelpers.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "views/song/ServerFlag.h"
#include "views/song/SongViewMetrics.h"

InspectorView::InspectorView (MidiEditorControl& pianoRollGrid) : noteInspector (pianoRollGrid)
{
    setName ("InspectorView");
    addChildComponent (trackInspector);
    addChildComponent (audioInspector);
    addChildComponent (noteInspector);
    addChildComponent (drumSoundInspector);

    // The callbacks capture this and use the inspectors. fanOut is declared after them, so it is
    // destroyed first and holds no callback to a dead inspector.
    fanOut.Add (trackInspector, [this] (const ServerNotification& n) { trackInspector.ServerValueChanged (n); });
    fanOut.Add (audioInspector, [this] (const ServerNotification& n) { audioInspector.UpdateGui (n); });
    fanOut.Add (noteInspector, [this] (const ServerNotification& n) { noteInspector.UpdateGui (n); });
    fanOut.Add (drumSoundInspector, [this] (const ServerNotification& n) { drumSoundInspector.UpdateGui (n); });
}

void InspectorView::UpdateLayout()
{
    TB_ASSERT_MESSAGE_THREAD;
    const SongViewMetrics sm (GetDrawingMetrics());
    const bool tracksShown = IsTrackListUp();
    const bool trackInspectorWanted = ReadServerFlag (DT_TRACK, DF_SHOW_INSPECTOR);
    const bool pluginEditorShown = ReadServerFlag (DT_GLOBAL, DF_SHOW_PLUGIN_EDITOR);
    const bool patternEditorShown = ReadServerFlag (DT_PATTERN, DF_SHOW_PATTERN_EDITOR);
    const bool patternInspectorWanted = ReadServerFlag (DT_PATTERN, DF_SHOW_INSPECTOR);
    const bool drumSoundInspectorWanted = ReadServerFlag (DT_DRUM_SOUND, DF_SHOW_INSPECTOR);

    // The pattern editor takes precedence: the track inspector is considered only when this test
    // fails, even if its own flag is set.
    if (patternEditorShown && (patternInspectorWanted || drumSoundInspectorWanted))
    {
        const int type = CallServerDirect (DT_TRACK, DF_TYPE).GetInt();
        const bool stepSequencer = ReadServerFlag (DT_PATTERN, DF_SHOW_STEP_SEQUENCER);
        // The type is a bit set. With type 65 (64 + 1) and the step sequencer shown, the drum
        // sound inspector replaces the note inspector; with the sequencer hidden, the note
        // inspector appears in drum mode instead.
        const bool drumEditing = (type & 64) != 0 && stepSequencer;
        noteInspector.setVisible ((type & 1) != 0 && ! drumEditing);
        if (noteInspector.isVisible())
        {
            noteInspector.SetDrumMode ((type & 64) != 0);
            noteInspector.UpdateEnabledState();
        }
        audioInspector.setVisible ((type & 2) != 0);
        if (audioInspector.isVisible())
            audioInspector.Update();
        drumSoundInspector.setVisible (drumEditing);
        if (drumSoundInspector.isVisible())
            drumSoundInspector.Refresh();
        trackInspector.setVisible (false);
        desiredWidth = sm.ColumnWidth (sm.patternInspectorWidth);
    }
    else if ((tracksShown || pluginEditorShown) && trackInspectorWanted)
    {
        trackInspector.setVisible (true);
        trackInspector.SetTrack (CallServerDirect (DT_TRACK, DF_SELECT).GetInt(), false);
        audioInspector.setVisible (false);
        noteInspector.setVisible (false);
        drumSoundInspector.setVisible (false);
        desiredWidth = sm.ColumnWidth (sm.trackInspectorWidth);
    }
    else
    {
        // Only the width changes here; the children's visible flags keep their last values.
        desiredWidth = 0;
    }
}

void InspectorView::resized()
{
    // The inspectors share one origin and take their widths from the metrics, not from this
    // component's own width, so their layout does not depend on which one is showing.
    const SongViewMetrics sm (GetDrawingMetrics());
    const int h = getHeight();
    trackInspector.setBounds (0, 0, sm.trackInspectorWidth, h);
    audioInspector.setBounds (0, 0, sm.patternInspectorWidth, h);
    noteInspector.setBounds (0, 0, sm.patternInspectorWidth, h);
    drumSoundInspector.setBounds (0, 0, sm.patternInspectorWidth, h);
}

void InspectorView::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    fanOut.Pass (n);
    if ((n.target == DT_TRACK && n.function == DF_SELECT) || (n.target == DT_SONG && n.function == DF_LOAD))
        trackInspector.SetTrack (CallServerDirect (DT_TRACK, DF_SELECT).GetInt(), false);
    // The target is left unchecked because the show flags exist under several targets:
    // UpdateLayout reads DF_SHOW_INSPECTOR for track, pattern and drum sound alike.
    if (n.function == DF_SHOW_PATTERN_EDITOR || n.function == DF_SHOW_INSPECTOR || n.function == DF_SHOW_TRACKS)
        UpdateLayout();
}
