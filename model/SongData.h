#pragma once

#include "app/XmlAttributes.h"
#include "model/LassoGesture.h"
#include "model/ClipSceneListData.h"
#include "model/CountingEvent.h"
#include "model/RackBankData.h"
#include "model/LiveControlListData.h"
#include "model/TrackData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ControllerMap;
class LessonData;
class Metronome;
class SongJob;

/** The track exists, is not frozen, not a send or the master track, and takes the pattern's
    kind: audio on an audio track, MIDI on a MIDI track, drum patterns on a drum track. */
bool CanTrackHoldPattern (const TrackData* track, const PatternData* pattern);

/** The unit the user edits, plays, saves and loads: an ordered list of tracks (normal tracks,
    then send tracks, then the master track last), the song's mixer (a rack bank), its clip
    scenes, live controls, swing preset, scale lock, transport state and the view state of the
    song view; with its ".song" file, MIDI import, editing operations and background jobs.

    Threads: changed on the message thread through server calls under the command server's
    lock, and by its own jobs on the "WorkerThreadPool", which build what they add apart and
    insert it under that lock; the audio thread reads it under the server lock. Loading goes
    into a fresh song that the set swaps in only when the load succeeded. */
class SongData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SongData>;

    SongData();
    ~SongData() override;

    int GetDataType() const override;
    void ClearChildren() override;
    /** Remove track: the master track stays. */
    void RemoveChild (int index, bool notify) override;
    /** The last track stays last. */
    bool MoveChildRequest (int from, int to) override;
    void SetSelectedChild (int index) override;

    //==============================================================================================
    // Tracks.

    TrackData* GetTrack (int index) const { return dynamic_cast<TrackData*> (GetChild (index)); }
    TrackData* CreateMasterTrack();
    /** Kind 1 instrument, 2 drum, 3 audio, 4 send; null for any other kind. */
    TrackData* AddNewTrack (int kind, const juce::String& drumKitFile);
    /** -1: the natural place (normal tracks before sends, the master track last). */
    void InsertTrack (TrackData* track, int index);
    TrackData* AppendTrack (const juce::String& trackName, int trackType);
    void DeleteTrack (int index);
    void RenumberTracks();
    int GetNormalTrackEnd() const;
    int CountNormalTracks() const;
    int CountSendTracks() const;
    bool IsRackUsedOnlyByTrack (const TrackData* track) const;
    void RelinkRackSends();
    void RecomputeTrackMuteBySolo();
    /** With the option "use_delay_compensation" on, every track but the master track gives its
        rack the delay that brings it to the bank's largest latency. Runs at the start of every
        block, where it moves a delay line's read position only when a latency changed, within
        the room PrepareDelayCompensation made; elsewhere it makes the room too. Returns the song's
        total latency (GetTotalLatency). */
    int ApplyDelayCompensation();
    /** Makes every track's rack room for the delay it may be given (up to the bank's largest
        latency), so that the block never allocates for it. The message thread, under the
        server lock: whenever a latency may have changed (a plug-in reported one, a slot came or
        went, the option changed). */
    void PrepareDelayCompensation();
    /** The bank's largest latency plus the master rack's, in samples. */
    int GetTotalLatency() const;
    /** The track's solo, then mute by solo across the song. */
    void SetTrackSolo (int trackIndex, bool on);
    juce::ReferenceCountedArray<TrackData> GetTrackList() const;

    RackBankData* GetRackBank() const noexcept { return rackBank.get(); }
    ClipSceneListData* GetClipSceneList() const noexcept { return clipScenes.get(); }
    LiveControlListData* GetLiveControlList() const noexcept { return liveControls.get(); }
    /** The song's learned MIDI controller actions; the song owns the map for its whole life. */
    ControllerMap& GetControllerMap() const noexcept { return *controllerMap; }
    /** Audio thread, under the server lock: a controller message's key (number + 128 x
        (channel - 1)), channel and value / 127 go to the controller map. */
    void HandleControllerMessage (const juce::MidiMessage& message) noexcept;
    ScaleLockSettings* GetScaleLock() const noexcept { return scaleLock.get(); }
    bool IsScaleLockOn() const noexcept { return scaleLock->IsActive(); }
    SwingPreset* GetSwingPreset() const noexcept { return swingPreset.get(); }
    bool IsSwingOn() const noexcept { return swingActive; }
    LessonData* GetLesson() const noexcept { return lesson.get(); }
    /** The song owns its lesson; a new one replaces (and deletes) the old. */
    void SetLesson (std::unique_ptr<LessonData> newLesson);
    /** Replaces the lesson by a new, empty one. */
    LessonData* CreateLesson();

    /** Base copy, mix, values and a copy of every track; nothing for null or itself. */
    void CopyFrom (const SongData* other);
    using ChildListData::CopyFrom;

    //==============================================================================================
    // Searches.

    /** The first object with the uid: the song, its tracks with their patterns and clips, the
        racks of the bank, the clip scenes, the live controls; or null. */
    ServerObject* FindObjectByUid (const juce::String& uidText, bool select = false) const;
    /** A track, a rack of the bank or a live control at an index; null for other kinds. */
    ServerObject* FindObjectOfKind (int dataType, int index) const;
    /** Automation of the racks that targets the object goes. */
    void RemoveReferencesTo (ServerObject* object);
    /** After CopyFrom: the curves and live controls copied from the other song aim at this
        song's tracks, racks, chains and slots at the places of those they aimed at there. */
    void CopyRackLinksFrom (const SongData* other);

    //==============================================================================================
    // Timeline patterns of all tracks.

    PatternData* GetSelectedPattern() const;
    /** Selects, on the tracks first..last that are not frozen, every timeline pattern that starts
        or ends inside [startBeat, endBeat] or spans it, and keeps the range as the drag range. */
    void SelectPatternsInRange (double startBeat, double endBeat, int firstTrack, int lastTrack);
    /** The beat and track range of the last range selection. */
    struct DragRange
    {
        double startBeat = 0.0, endBeat = 0.0;
        int firstTrack = 0, lastTrack = 0;
    };
    DragRange GetDragRange() const noexcept { return dragRange; }
    /** The lasso gesture of the editor showing this object. */
    LassoGesture& GetLassoGesture() noexcept { return lassoGesture; }
    juce::ReferenceCountedArray<PatternData> CollectSelectedPatterns() const;
    /** Moves every selected pattern; an offset or an anchor target never takes a pattern below
        beat 0, and the group keeps its spacing. Returns whether anything moved. */
    bool MoveSelectedPatterns (PatternData* anchor, double x, bool absolute, bool snap);
    void SetSelectedPatternsStart (double x);
    void SetSelectedPatternsEnd (double x);
    void DeselectAllPatterns();
    void DeselectAllClips();
    void RemoveSelectedPatterns();
    void SortTrackPatterns();
    /** For the undo snapshots: every track's timeline empties; while recording the tracks end
        their takes. */
    void ClearAllTimelinePatterns();
    /** For the undo snapshots: every clip slot empties (the slot count stays, so restored clips
        keep their slots); while recording the tracks end their recording clips. */
    void ClearAllClips();
    /** Moves every selected pattern to the nearest grid line; nothing with a grid of 0 or less. */
    void QuantizeSelectedPatterns();
    /** Replaces every selected looping pattern by one pattern per loop pass; patterns whose
        loop length is 0 or less stay as they are. */
    juce::ReferenceCountedArray<PatternData> SplitIntoLoops();
    void ExtendSongLength();
    void FitViewportToPatterns();
    double GetLongestTrackEnd() const;
    int CountClipPatterns() const;

    //==============================================================================================
    // Clip slots and scenes.

    void InsertClipSlot (const juce::String& sceneName, int index);
    void RemoveClipSlot (int index);

    //==============================================================================================
    // Editing operations of the song views (under the server lock; SongDataEditing.cpp).

    /** Splits every selected pattern that spans the play-start marker there; returns the
        right-hand parts. */
    juce::ReferenceCountedArray<PatternData> SplitAtMarker();
    /** On every MIDI track, the selected patterns become one: the first, unrolled, with each
        later one appended. */
    void GlueSelectedPatterns();
    /** Every track opens a gap of length beats at beat: later patterns move by it and one that
        spans the beat is split there, its right-hand part moving. Nothing unless both are
        finite and the length is positive. */
    void InsertSection (double beat, double length);
    /** Every track loses the beats start..end: patterns inside go, patterns across an edge are
        trimmed, and whatever lies after the section (trimmed remainders with their content
        too) moves back by its length, so nothing comes to overlap. Nothing unless both are
        finite and start < end. */
    void RemoveSection (double start, double end);
    /** Every track settles its patterns after an edit: sorted, overlaps resolved. */
    void CommitPatternChanges();
    /** The clip-launch quantum in beats: one beat below a launch length of 1, else that many
        bars of the time signature. */
    double GetLaunchQuantum() const noexcept;
    /** Moves the selected patterns by dx beats and d tracks; a pattern whose target track cannot
        hold it stays. The offset is limited so that no pattern crosses beat 0. */
    void MoveSelectedPatterns (double dx, int trackOffset);
    /** The selected track's selected clip goes to a slot of another track (not a frozen one, nor
        one that cannot hold it), which becomes selected. */
    void MoveSelectedClip (int slot, int trackIndex);
    /** Timeline view only: every track duplicates its selected patterns. */
    void DuplicateSelectedPatterns();
    /** -1: the selected scene. The copy with copies of its clips lands at index + 1, selected. */
    void DuplicateScene (int index);
    /** Every track gets a copy of the scene's clip for its index (or an empty slot) at the index;
        the scene, emptied of its clips, joins the scene list there. */
    void InsertClipSlotCopy (ClipSceneData* scene, int index);
    void MoveClipSlot (int from, int to);
    /** The clip in the selected slot, made and recorded first when the slot is empty, grows by
        whole beats while it records. */
    void TapRecordLength (int beats);

    void MoveLoopRegion (double start);
    double GetVisibleRangeStart() const;
    double GetVisibleRangeEnd() const;
    double GetVisibleRangeLength() const { return GetVisibleRangeEnd() - GetVisibleRangeStart(); }
    void MoveViewport (double start);
    /** Below 1 zooms in, above 1 out, around the paste marker when it is visible. */
    void ZoomViewport (double factor);
    /** Alternates between the selected patterns, all patterns and the earlier viewport. */
    void ZoomToSelectedPatterns();

    /** The master track toggles the bank's solo memory; any other track solos its rack. */
    void SoloTrack (int index, bool solo);
    void UnsoloTrack (int index);
    void UnsoloAll();
    void UnmuteAll();
    bool AnyRackSoloed() const { return rackBank->AnyRackSoloed(); }
    bool AnyRackMuted() const { return rackBank->AnyRackMuted(); }
    void ToggleChannelStrips();
    void ToggleSignalChains();
    void ToggleSendsInspectors();
    bool AnyChannelStripShown() const;
    bool AnySignalChainShown() const;
    bool AnySendsInspectorShown() const;
    void RenameFromInstruments();
    void UnfreezeAll();
    bool AnyTrackFrozen() const;
    bool AnyTimelinePatternRecording() const;
    bool AnyClipRecording() const;
    bool AnyClipPlaying() const;
    bool AnyClipPlayingInSlot (int slot) const;
    void FlushInstrumentRacks();
    /** Every slot of every chain of every track's rack takes the transport's playing flag; a
        slot that stops goes back to position 0. */
    void SetSlotsPlaying (bool on);
    /** The same, keeping the slots' positions; a slot that starts forgets a finished fade-out. */
    void SetSlotsRunning (bool on);
    /** No rack of the bank holds a signal chain. */
    bool HasNoChains() const;
    /** Playback starts: automation forgets the values it last applied, gain ramps restart. */
    void ResetAutomationPlayback();
    void RemoveSelectedClips();
    void MarkSelectedTrack();

    /** The bank's chain settings from the other song's bank, then the tempo again. */
    bool CopyMixFrom (const SongData* other);
    /** Each track takes the automation targets of the other song's track at its index. */
    void CopyTrackStatesFrom (const SongData* other);

    /** A track, a rack of the bank, a chain of the selected rack, a slot of its selected chain
        (DT_STREAM_PROCESSOR or DT_PLUGIN) or a live control; -1 is the selected one. */
    ServerObject* GetObjectAt (int dataType, int index) const;
    /** The track view state again, then the first open panel of the track inspector, the
        pattern inspector and the plug-in editor is opened again. */
    void RefreshViewPanels();
    /** The set made this song current. */
    void OnBecameCurrent();

    void SetPatternEditMode (int mode);
    int GetPatternEditMode() const noexcept { return patternEditMode; }
    bool GetShowTrackInspector() const noexcept { return showTrackInspector; }
    void SetShowTrackInspector (bool on);
    bool GetShowPatternInspector() const noexcept { return showPatternInspector; }
    void SetShowPatternInspector (bool on) noexcept { showPatternInspector = on; }
    bool GetShowPluginEditor() const noexcept { return showPluginEditor; }
    int GetShowPluginTarget() const noexcept { return showPluginTarget; }
    /** The uid text of the slot whose editor is open: the selected slot of the selected chain of
        the selected track's rack, or (DT_DRUM_SOUND_STREAM_PROCESSOR) the selected slot of the
        selected pad's chain of the drum sampler in that slot; empty while no editor is shown. */
    juce::String GetShownPluginUid() const;
    double GetPasteMarker() const noexcept { return pasteMarker; }
    void SetPasteMarker (double beats) noexcept { pasteMarker = beats; }
    void SetOutputProgramChange (int number, int channel) noexcept { outputProgramChange = number; outputProgramChangeChannel = channel; }
    void SetInputProgramChange (int number, int channel) noexcept { inputProgramChange = number; inputProgramChangeChannel = channel; }
    /** The program change sent when the song starts (-1: none) and its channel (shown above 0). */
    int GetOutputProgramChange() const noexcept { return outputProgramChange; }
    int GetOutputProgramChangeChannel() const noexcept { return outputProgramChangeChannel; }

    // Scale lock and swing for every pattern of the song.
    void SetScaleLockMode (int mode);
    void SetScaleLockKey (int key);
    void SetScaleLockActive (bool on);
    int GetScaleLockMode() const noexcept { return scaleLock->GetMode(); }
    int GetScaleLockKey() const noexcept { return scaleLock->GetKey(); }
    bool GetScaleLockActive() const noexcept { return scaleLock->IsActive(); }
    int GetScaleLockDegreeCount() const noexcept { return scaleLock->GetNoteCount(); }
    bool IsNoteInScale (int pitch) const noexcept { return scaleLock->IsInScale (pitch); }
    /** Whether the note may be played: true while the lock is off and outside 0..127. */
    bool ScaleLockTestNote (int pitch) const noexcept { return scaleLock->IsInScale (pitch); }
    /** Every instrument track sends note-offs for the notes held at its input and forgets its
        preview, so no note hangs when the scale changes under it. */
    void FlushInstrumentTrackNotes();
    /** Every note pattern, on the timeline and in the clips of every track but drum tracks,
        takes the song's lock, its notes moved onto the new scale. */
    void ApplyScaleLockToPatterns();
    /** The same patterns take a plain copy of the song's settings (the lock switched off). */
    void CopyScaleLockToPatterns();
    void SetSwingActive (bool on);
    void SetSwingStrength (double strength);
    /** The song's preset copies it; nothing for null. */
    void ApplySwingPreset (const SwingPreset* preset);
    SwingPreset* GetActiveSwingPreset() const noexcept { return swingActive ? swingPreset.get() : nullptr; }

    // View state of the song views.
    bool IsArrangementShown() const;
    /** Opens the pattern editor on the selected track's pattern (its selected clip in the clip
        view), unless it is missing, records open-ended, or is audio without a player. */
    void ShowPatternEditor (bool on);
    void SetReadOnly (bool on) noexcept { readOnly = on; }
    void SetShowCurveEditor (bool on) noexcept { showCurveEditor = on; }
    bool GetShowOnscreenMidiInput() const noexcept { return showOnscreenMidiInput; }
    void SetShowOnscreenMidiInput (bool on) noexcept { showOnscreenMidiInput = on; }
    /** One flag while the track inspector is shown, another otherwise. */
    bool GetShowTrackHeaderWide() const noexcept { return showTrackInspector ? showTrackHeaderWideInspectorOpen : showTrackHeaderWide; }
    void SetShowTrackHeaderWide (bool on) noexcept { (showTrackInspector ? showTrackHeaderWideInspectorOpen : showTrackHeaderWide) = on; }
    bool GetShowExtendedTransport() const noexcept { return showExtendedTransport; }
    void SetShowExtendedTransport (bool on) noexcept { showExtendedTransport = on; }
    bool GetShowBpmWindow() const noexcept { return showBpmWindow; }
    void SetShowBpmWindow (bool on) noexcept { showBpmWindow = on; }
    bool GetShowGridWindow() const noexcept { return showGridWindow; }
    void SetShowGridWindow (bool on) noexcept { showGridWindow = on; }
    bool GetShowMetronomeWindow() const noexcept { return showMetronomeWindow; }
    void SetShowMetronomeWindow (bool on) noexcept { showMetronomeWindow = on; }
    bool GetShowScaleLockWindow() const noexcept { return showScaleLockWindow; }
    void SetShowScaleLockWindow (bool on) noexcept { showScaleLockWindow = on; }
    bool GetShowSwingWindow() const noexcept { return showSwingWindow; }
    void SetShowSwingWindow (bool on) noexcept { showSwingWindow = on; }
    int GetShowFreezeWindow() const noexcept { return showFreezeWindow; }
    void SetShowFreezeWindow (int value) noexcept { showFreezeWindow = value; }
    int GetShowToolboxWindow() const noexcept { return showToolboxWindow; }
    void SetShowToolboxWindow (int value) noexcept { showToolboxWindow = value; }
    int GetShowAddTrackWindow() const noexcept { return showAddTrackWindow; }
    void SetShowAddTrackWindow (int value) noexcept { showAddTrackWindow = value; }
    void SetShowMenu (int menu, bool show) noexcept { shownMenu = show ? menu : 0; }
    bool IsMenuShown (int menu) const noexcept { return shownMenu != 0 && shownMenu == menu; }
    double GetClipGridSize() const noexcept { return clipGridSize; }
    void SetClipGridSize (double beats) noexcept { clipGridSize = beats; }
    void SetShowMasterTrack (bool on) noexcept { showMasterTrack = on; }
    void SetShowSendTracks (bool on) noexcept { showSendTracks = on; }
    void SetTimeSignatureNumerator (int n) noexcept { numerator = n; }

    //==============================================================================================
    // Transport (the parts the model's own operations need).

    float GetBpm() const noexcept { return (float) bpm; }
    double GetTempo() const noexcept { return bpm; }
    void SetBpm (double value);
    /** One tap of the tap-tempo button (message thread, under the server lock): from the second
        tap less than 1500 ms after the one before, the mean of the last four intervals goes to
        the server as (DT_SONG, DF_BPM), so it takes the tempo's undo point and folding. */
    void TapTempo();
    /** The whole-millisecond clock of the taps: the framework's high-resolution counter,
        unless a test put its own in place (null restores it). */
    static void SetTapClockForTesting (juce::uint32 (*clock)() noexcept) noexcept;
    int GetTapIntervalCount() const noexcept { return tapCount; }
    int GetTimeSignatureNumerator() const noexcept { return numerator; }
    int GetTimeSignatureDenominator() const noexcept { return denominator; }
    void SetTimeSignature (int n, int d) noexcept { numerator = n; denominator = d; }
    bool IsPlaying() const noexcept { return playing; }
    bool IsRecording() const noexcept { return recording; }
    void SetPlaying (bool on) noexcept { playing = on; }
    /** Timeline recording on or off (only on a change): on starts the takes of the tracks that
        may record and plays with the pre-roll option; off ends every take and curve recording. */
    void SetRecording (bool on);
    /** Only the flag (tests and views); SetRecording starts and ends the takes. */
    void SetRecordingFlag (bool on) noexcept { recording = on; }
    double GetPlayStartMarker() const noexcept { return playStartMarker; }
    void SetPlayStartMarker (double beats);
    double GetPlayPosition() const noexcept { return playPosition; }
    void SetPlayPosition (double beat) noexcept { playPosition = beat; }
    double GetClipPlayPosition() const noexcept { return clipClock; }
    void SetClipPlayPosition (double beat) noexcept { clipClock = beat; }
    bool IsPaused() const noexcept { return paused; }
    bool IsPreRollRunning() const noexcept { return preRollActive; }
    void SetPreRollRunning (bool on) noexcept { preRollActive = on; }
    /** A jump of the play position due at "from" to "to"; false when none is pending. */
    /** A jump of the play position due at "from" to "to"; false when none is pending. A jump
        point folded onto the loop start is reported at the loop end, where the loop takes the
        position there first. */
    bool GetPendingJump (double& from, double& to) const noexcept;
    bool GetOverdub() const noexcept { return overdub; }
    void SetOverdub (bool on) noexcept { overdub = on; }
    double GetBarLength() const noexcept { return denominator > 0 ? numerator * 4.0 / denominator : 4.0; }
    int GetPlayingScene() const noexcept { return playingScene; }
    /** DF_RECORD: timeline recording in the timeline view; in the clip grid, on records the
        selected slot and off ends the selected track's recording clip at the next boundary. */
    void RecordCommand (bool on);
    /** Message thread: while recording, every track refills what its next takes in the block
        step use; always, the tracks release what their takes let go of there. */
    void PrepareRecordingTakes();

    //==============================================================================================
    // Loop, viewport, grid and view state.

    bool GetLoop() const noexcept { return loop; }
    bool IsLooping() const noexcept { return loop; }
    bool SetLoop (bool on);
    void SetLoop (bool on, double start, double end) noexcept { loop = on; loopStart = start; loopEnd = end; }
    double GetLoopStart() const noexcept { return loopStart; }
    double GetLoopEnd() const noexcept { return loopEnd; }
    void SetLoopStart (double x);
    void SetLoopEnd (double x);
    double GetLoopLength() const noexcept { return loopEnd - loopStart; }

    double GetViewportStart() const noexcept { return viewportStart; }
    double GetViewportEnd() const noexcept { return viewportEnd; }
    double GetViewportLowerBound() const noexcept { return viewportLowerBound; }
    double GetViewportUpperBound() const noexcept { return viewportUpperBound; }
    void SetViewportStart (double beats) noexcept;
    void SetViewportEnd (double beats) noexcept;
    void SetViewportLowerBound (double beats) noexcept { viewportLowerBound = juce::jmax (0.0, beats); }
    void SetViewportUpperBound (double beats) noexcept { viewportUpperBound = juce::jmax (0.0, beats); }
    double GetGridSize() const noexcept { return gridSize; }
    void SetGridSize (double beats) noexcept { gridSize = beats; }
    int GetTrackHeightIndex() const noexcept { return trackHeightIndex; }
    /** 0 (the default height) to the window scheme's number of track heights. */
    void SetTrackHeightIndex (int index);
    double GetFirstVisibleTrack() const noexcept { return firstVisibleTrack; }
    void SetFirstVisibleTrack (double value) noexcept { firstVisibleTrack = juce::jmax (0.0, value); }

    int GetTrackViewState() const noexcept { return trackViewState; }
    void SetTrackViewState (int state);
    void ReapplyTrackViewState() { SetTrackViewState (trackViewState); }
    bool IsTimelineViewShown() const noexcept { return trackViewState == 1; }
    bool IsClipViewShown() const noexcept { return trackViewState == 2; }
    void ShowTimelineView() { SetTrackViewState (1); }
    void ShowClipView() { SetTrackViewState (2); }
    bool IsTrackViewShown() const noexcept { return ! showMixerView; }
    bool GetShowMixerView() const noexcept { return showMixerView; }
    void SetShowMixerView (bool on);
    bool IsPatternEditorShown() const noexcept { return patternEditorShown; }
    void SetShowPatternEditor (bool on) noexcept { patternEditorShown = on; }
    bool GetShowRackCurveEditor() const noexcept { return showCurveEditor; }
    void SetShowRackCurveEditor (bool on) noexcept { showCurveEditor = on; }
    void SetShowPluginEditor (bool on, int target);
    int GetSongEditMode() const noexcept { return songEditMode; }
    void SetSongEditMode (int mode);

    float GetGain() const noexcept { return gain; }
    void SetGain (float value) noexcept { gain = value; }
    int GetX() const noexcept { return cellX; }
    int GetY() const noexcept { return cellY; }
    void SetCell (int column, int row) noexcept { cellX = column; cellY = row; }
    int GetInputProgramChange() const noexcept { return inputProgramChange; }
    int GetPatternLaunchBeat() const noexcept { return patternLaunchBeat; }
    void SetPatternLaunchBeat (int bars) noexcept { patternLaunchBeat = bars; }
    int GetPatternLaunchLength() const noexcept { return patternLaunchBeat; }
    void SetPatternLaunchLength (int bars) noexcept { patternLaunchBeat = bars; }
    int GetDefaultPatternSize() const noexcept { return defaultPatternSize; }
    void SetDefaultPatternSize (int bars) noexcept { defaultPatternSize = bars; }
    bool GetSwingActive() const noexcept { return swingActive; }
    bool GetShowSendTracks() const noexcept { return showSendTracks; }
    bool GetShowMasterTrack() const noexcept { return showMasterTrack; }
    bool IsReadOnly() const noexcept { return readOnly; }

    //==============================================================================================
    // File.

    /** Fills a "song" element; false when the progress watcher or a job cancellation stopped
        it early (the element is then incomplete and must not be saved). The audio files that
        the element names in the song's "Audio Files" folder are only recorded in the map: the
        caller gathers them (MovedFilesMap::CarryOut) before it writes the element, outside the
        server lock, and then points the players at them. */
    bool WriteXml (juce::XmlElement& element, const juce::String& filePath, MovedFilesMap& moved);
    /** Rebuilds the song from a "song" element. False when the element is missing, is not a
        "song", or the read was interrupted. It never removes files: see RunLoadCleanUps. */
    bool Load (const juce::XmlElement* element, const juce::String& filePath,
               juce::ReferenceCountedArray<StreamProcessorData>* loadContext);
    /** Writes the song file through the safe writer; true when the file now holds the song.
        A failed or interrupted save keeps the old file, the auto-save and the song's path and
        name. */
    bool Save (const juce::String& path);
    /** Queues the save as the song's job: the element is built under the server lock, the
        file is written outside it. A non-empty path becomes the song's at once, and the path
        before comes back when the save fails. */
    void SaveAsync (const juce::String& path);
    /** Writes the auto-save file: the element is built under the server lock (which it takes),
        the files are written outside it, so the caller must not hold the lock. */
    bool AutoSave();
    /** Kind 2: a drum track of that kit; an empty file: a new track of the kind; otherwise a
        "track_plus_rack" file. True when a track was added. */
    bool ImportTrackFile (const juce::String& file, int kind);
    void ForgetFile();
    const juce::String& GetFilePath() const noexcept { return filePath; }
    bool HasFilePath() const noexcept { return hasFile && filePath.isNotEmpty(); }
    /** The lesson files beside the song file. */
    void SaveLesson();
    void LoadLesson();

    /** After a complete load: trashes the unused audio files of a song in a folder of its own
        and the "Recorded Audio" files nothing uses. usedElsewhere holds the files other songs
        of the set and the auto-save use; they are never touched. Nothing runs while a slot of
        the song still waits for its instance. */
    void RunLoadCleanUps (const juce::StringArray& usedElsewhere);
    void RemoveUnusedAudioFiles (const juce::String& songFile, const juce::StringArray& usedElsewhere);
    void ClearRecordedAudioFolder (const juce::String& songFile, const juce::StringArray& usedElsewhere);
    /** Full paths of the audio and sample files the song uses. */
    juce::StringArray CollectUsedFiles() const;
    /** Whether every processor slot of the song has its instance. */
    bool AllSlotsHaveInstances() const;

    //==============================================================================================
    // Jobs on the "WorkerThreadPool" (one song's jobs run in the order queued).

    void QueuePasteTrack (TrackData* track, int index, bool withoutRack);
    void QueuePasteScene (ClipSceneData* scene, int index);
    void QueuePastePattern (PatternData* pattern, int trackIndex, int slot);
    void QueuePastePatterns (const juce::ReferenceCountedArray<PatternData>& patterns, int trackOffset, double beat,
                             bool absolute, bool snap);
    /** An absolute path of an existing file only. */
    void LoadMidiFileAsync (const juce::String& path);
    /** The import itself (on the job's thread): reads the file apart and adds its tracks under
        the server lock. False for a file that cannot be read or has a time format that is not
        ticks per quarter note. */
    bool loadMidifile (const juce::File& file);
    /** Drops the jobs not yet run and waits for a running one; later jobs of a removed song
        do nothing. */
    void CancelJobs();
    /** A song put back into the set (an undone removal) takes jobs again. */
    void ResumeJobs() noexcept { jobsCancelled.store (false); }
    bool HasPendingJobs() const;

    void PasteTrack (TrackData* source, int index, bool withoutRack);
    void PasteScene (ClipSceneData* scene, int index);
    /** The track indices of the clip and pattern pastes name the tracks of aimedAt, the song's
        tracks when the paste was queued (empty: the tracks as they are now). When one of the
        tracks a paste goes to has left the song since, the paste changes nothing: the indices
        no longer name what the user pasted onto, and half a paste is no paste. */
    void PasteClip (PatternData* pattern, int trackIndex, int slot, const juce::ReferenceCountedArray<TrackData>& aimedAt = {});
    void PastePatterns (const juce::ReferenceCountedArray<PatternData>& patterns, int trackOffset, double beat,
                        bool absolute, bool snap, const juce::ReferenceCountedArray<TrackData>& aimedAt = {});

    /** Test hook: called on the job's thread before a paste job takes the server lock. */
    static std::function<void()> onPasteJobStart;

    /** The error of the last failed load, save or import, naming the file and the reason. */
    const juce::String& GetLastError() const noexcept { return lastError; }

    /** Test hook: called before each track is written, with its index. */
    static std::function<void (int)> onWriteTrack;
    /** Test hook: called on the saving thread before each audio file of a save is gathered. */
    static MovedFilesMap::CopyObserver onGatherFile;

    //==============================================================================================
    // The block (the audio thread, under the server lock).

    void ProcessBlock() noexcept;
    /** Runs the racks of the bank of one pass (ordinary or send), at once or as chain jobs on
        the "SignalChain Pool" that the audio thread waits for (at most 1000 ms). A rack whose
        job is still running after the wait is silent, and stays out of every pass until the
        job ends. */
    void ProcessRackPass (bool sendPass);

    int autoSaves = 0;

    //==============================================================================================
    // Transport, clock following and clip launching (the block step advances them).

    void Play (bool preRoll);
    /** Ends playback now: a pause while a stop is pending, else a full stop. */
    void Stop();
    void RequestPause();
    void StopCommand();
    bool HasStopAt() const noexcept { return stopAtBeat >= 0.0; }
    double GetStopAtBeat() const noexcept { return stopAtBeat; }
    bool IsStopPending() const noexcept { return stopPending; }
    double GetPreRollCounter() const noexcept { return preRollCounter; }
    void JumpTo (double beat);
    double GetJumpTarget() const noexcept { return jumpTarget; }
    double GetJumpPoint() const noexcept { return jumpPoint; }
    bool IsRecordingAny() const noexcept { return IsClipViewShown() ? clipRecording : recording; }
    bool IsClipRecording() const noexcept { return clipRecording; }
    void ClearClipRecording() noexcept { clipRecording = false; }
    bool IsRecordClipsToTimeline() const noexcept { return recordClipsToTimeline; }
    /** On also switches the loop off; off recomputes the song's extent from its patterns. A
        change notifies (DT_SONG, DF_RECORD_CLIPS_TO_TIMELINE). */
    void SetRecordClipsToTimeline (bool on);
    void SetClipClock (double beat) noexcept { clipClock = beat; }
    void ArmRackRestore();

    void ToggleClip (int trackIndex, int slot);
    void ToggleSelectedClip();
    /** Records into the clip of a slot, making an open-ended clip in an empty slot; a clip
        already recording gets its length fixed at the next launch boundary. */
    void RecordClip (int trackIndex, int slot);
    void RecordSelectedSlot();
    void CreateClipInSelectedSlot();
    void StopClip (int trackIndex, int slot, bool atOnce);
    void StopOtherSlots (int trackIndex, int slot);
    /** Scene -1: the selected scene. */
    void LaunchScene (int scene, bool stopOthers);
    void StopSceneRow (int slot);
    double GetSceneStart() const noexcept { return sceneStart; }
    double GetCurrentSceneLength() const noexcept { return sceneLength; }

    double GetLaunchLength() const noexcept;
    double GetDefaultPatternLength() const noexcept;
    double GetSceneLength (int scene) const;
    int GetNextFollowScene (int index) const;
    void SetFollowForAllScenes (bool on);
    void SetSceneFollowWrap (bool on) noexcept { followWraps = on; }
    bool GetSceneFollowWrap() const noexcept { return followWraps; }
    double UpdateSceneProgress();
    double GetSceneProgress() const noexcept { return sceneProgress; }
    void FollowScenes (double blockBeats);
    double GetFollowPlayLength() const;

    void ResetClockTempo (double time) noexcept;
    void ClockTick (double time);
    void SetSysExTempoFlag (bool on) noexcept { sysExTempo = on; }
    bool GetSysExTempoFlag() const noexcept { return sysExTempo; }

    void AdvancePlayPosition (double beats);
    void AdvanceClipClock (double beats) noexcept { clipClock += beats; }
    void AdvancePreRoll (double beats);
    void CheckStopTime (double beats);
    void AllNotesOff();
    void ContinueNoteOffSweep();
    void UpdateTrackRegions();
    void RouteTracksToMasterRack();
    /** Keeps the players of audio patterns (and a frozen track's player) at the play position
        (the clip clock in the clip view). */
    void CueAudioPatterns();
    /** While playing in the timeline view: every rack's automation at "from", or at the loop
        start with the output ramps starting at the loop end's sample when the window crosses it. */
    void PlayRackAutomation (double from, double to);
    /** Clicks at the beats that fall in the block, then the metronome's block into the outputs. */
    void ProcessMetronome (double beats);
    Metronome* GetMetronome() const noexcept { return metronome.get(); }

    /** The preview phrase 48, 55, 60 (a beat on, a beat off each) to auditioning instruments. */
    void StartInstrumentPreview() noexcept;
    void StopInstrumentPreview() noexcept;
    void PlayInstrumentPreview (double beats);

    /** Held by the block step for the whole block, and by edits that take objects out of the
        song's graph. Lock order: the command server's lock first, then this one. */
    juce::CriticalSection& GetSongLock() noexcept { return songLock; }

    //==============================================================================================
    // Offline rendering (the mixdown renderer, under the server lock).

    /** Before a render to the track (on) and after it (off): the target's routed flag is
        cleared; each other track that outputs into it and has a rack becomes routed (its rack
        bypassed), or, when the target is a send track that the rack sends to, has its rack
        silenced. */
    void RouteRenderTo (int trackIndex, bool on);
    /** Only this track is heard (-1: every track again, as before the first call): every other
        rack but the master rack is silenced, and so is every other track without a rack. Silenced
        racks still feed their sends, so a send track renders what is sent to it. */
    void RenderTrackAlone (int trackIndex);
    /** Ends the tracks' notes and playback state: nothing sounds or waits to play. */
    void ResetTrackState();
    /** Streaming players of the timeline patterns seek to where the beat falls in them (or to
        their start when they begin later), and those of frozen tracks to the beat. */
    void PrepareStreamingPlayers (double beat);
    /** The clip performance of a render: follow wraps off, follow on for every scene when none
        had it, the first follow scene launched and the song playing; or the selected scene
        alone, looping (follow off for every scene).
        EndClipPerformance puts the scenes' follow state back. */
    void BeginClipPerformance (bool useSelectedScene);
    void EndClipPerformance();

    /** MIDI beat clocks of the last block: each is sent at its own sample offset. */
    int GetClocksSentInLastBlock() const noexcept { return clocksInBlock; }
    /** The song's engine inputs and outputs, which the set's block fills and empties. */
    IOBox& GetIOBox() noexcept { return ioBox; }
    int GetInputProgramChangeChannel() const noexcept { return inputProgramChangeChannel; }

private:
    /** InsertTrack; a file's tracks are numbered once after the last is read. */
    void insertTrack (TrackData* track, int index, bool renumber);
    /** The song element's plain attributes, bound to their fields (SongDataFile.cpp). */
    XmlAttributes::Fields GetPlainXmlFields();
    void runLiveControls (int blockSize, bool waiting);
    void routeAudioInputs();
    void sendClocks (double blockBeats);
    void wrapLoop (double startPosition, double blockBeats);
    /** The play position, the clip clock and the MIDI clocks over a block that has played. */
    void advanceTransport (double blockBeats);

    struct RenderSaved
    {
        bool active = false;
        std::vector<std::pair<RackData::Ptr, bool>> racks;
        std::vector<std::pair<TrackData::Ptr, bool>> tracks;
    };
    RenderSaved renderSaved;
    struct SceneFollowSaved
    {
        bool active = false;
        std::vector<std::pair<int, int>> follow;   // flag and loop count of each scene
    };
    SceneFollowSaved sceneFollowSaved;
    bool anyClipActive (int slot) const;
    void cutTakesAtLoopEnd();

    bool stopPending = false, clipRecording = false, recordClipsToTimeline = false, sysExTempo = false;
    bool followWraps = true;
    double stopAtBeat = -1.0, preRollCounter = 0.0, clockDue = 0.0;   // samples from the block start
    double sceneStart = 0.0, sceneLength = 0.0, sceneProgress = 0.0;
    double clockStartTime = 0.0;
    int clockTickCount = 0, clocksInBlock = 0, noteOffSweep = -1;
    bool clockStarted = false;
    double positionOrigin = 0.0, samplesFromOrigin = 0.0, advancedPosition = -1.0, originTempo = 0.0;
    IOBox ioBox;
    juce::CriticalSection songLock;
    std::unique_ptr<Metronome> metronome;
    double previewClock = 0.0;
    int previewNextNote = 0, previewSoundingNote = 0;

public:

private:
    friend class SongJob;
    struct JobOrder
    {
        int kind = 0; // 1 track, 2 scene, 3 clip, 4 patterns, 5 MIDI file, 6 save
        juce::String path;
        juce::String previousPath;   // a save's: the song's path before it was queued
        int targetIndex = -1, targetSlot = -1;
        double pasteBeat = 0.0;
        bool absolute = false, snap = false, withoutRack = false;
        TrackData::Ptr track;
        ClipSceneData::Ptr scene;
        PatternData::Ptr pattern;
        juce::ReferenceCountedArray<PatternData> patterns;
        juce::ReferenceCountedArray<TrackData> tracks;   // a clip or pattern paste's: the song's tracks when queued
    };
    /** The track aimedAt[index], null when there is none or it left the song; without aimedAt
        the song's track at index. */
    TrackData* AimedTrack (const juce::ReferenceCountedArray<TrackData>& aimedAt, int index) const;
    void QueueJob (JobOrder order, const juce::String& progressText);
    void RunJobOrder (JobOrder& order);
    bool SaveFromJob (const juce::String& path, const juce::String& pathBefore);
    bool WriteFile (const juce::XmlElement& element, const juce::String& path);
    void ReportError (const juce::String& text);
    void ApplyBpm (double value);
    static constexpr int kTapTimeoutMs = 1500, kMaxTapIntervals = 4;
    bool hasTapped = false;
    juce::int64 lastTapMs = 0;
    std::array<juce::int64, kMaxTapIntervals> tapIntervals {};
    int tapCount = 0;
    double SnapToGridSize (double x) const;

    RackBankData::Ptr rackBank;
    ClipSceneListData::Ptr clipScenes;
    juce::ReferenceCountedObjectPtr<LiveControlListData> liveControls;
    std::unique_ptr<ScaleLockSettings> scaleLock;
    SwingPreset::Ptr swingPreset;   // counted: patterns hold it too
    std::unique_ptr<LessonData> lesson;
    std::unique_ptr<ControllerMap> controllerMap;
    juce::ReferenceCountedArray<SignalChainData> chainJobs;
    CountingEvent chainCompletion;

    double bpm = 120.0, rewireTempo = 120.0;
    double playStartMarker = 0.0, pasteMarker = 0.0;
    double viewportStart = 0.0, viewportEnd = 24.0, viewportLowerBound = 0.0, viewportUpperBound = 600.0;
    bool loop = true;
    double loopStart = 0.0, loopEnd = 16.0;
    int numerator = 4, denominator = 4;
    bool recording = false, playing = false, paused = false, preRollActive = false, overdub = true;
    double playPosition = 0.0, clipClock = 0.0;
    bool pendingJump = false;
    double jumpTarget = 0.0, jumpPoint = 0.0;
    bool swingActive = false;
    int defaultPatternSize = 1, patternLaunchBeat = 1;
    juce::String filePath;
    float gain = 1.0f;
    bool readOnly = false, hasFile = false;
    int trackViewState = 2;
    bool showMixerView = false, showTrackInspector = false, showTrackInspectorChannelStrip = true,
         showTrackInspectorPluginChain = false, showPatternInspector = false, showCurveEditor = false,
         showOnscreenMidiInput = false, showTrackHeaderWide = false, showTrackHeaderWideInspectorOpen = false,
         showPluginEditor = false, patternEditorShown = false;
    int songEditMode = 404, patternEditMode = 404;
    int showPluginTarget = 0;
    juce::String showPluginUid; // as read; the writer stores GetShownPluginUid
    int cellX = 0, cellY = 0;
    int inputProgramChange = -1, inputProgramChangeChannel = 0, outputProgramChange = -1, outputProgramChangeChannel = 1;
    double gridSize = 1.0;
    int playingScene = -1;
    int trackHeightIndex = 1;
    bool showMasterTrack = false, showSendTracks = false;
    double firstVisibleTrack = 0.0;
    juce::String lastError;
    double savedViewportStart = 0.0, savedViewportEnd = 0.0;   // the view before a zoom to patterns
    bool showExtendedTransport = false, showBpmWindow = false, showGridWindow = false, showMetronomeWindow = false,
         showScaleLockWindow = false, showSwingWindow = false;
    int showFreezeWindow = 0, showToolboxWindow = 0, showAddTrackWindow = 0, shownMenu = 0;
    double clipGridSize = 1.0;
    DragRange dragRange;
    LassoGesture lassoGesture;
    void giveNotePatterns (const std::function<void (PatternData&)>& step, bool withDrumTracks);
    void renumberClipScenes();

    // Jobs: the orders wait here; a job takes its order under the lock when it starts.
    mutable std::mutex jobLock;
    std::vector<JobOrder> pendingOrders;
    std::atomic<int> jobsInFlight { 0 };
    std::atomic<bool> jobsCancelled { false };
};
