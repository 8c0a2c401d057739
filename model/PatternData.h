#pragma once

#include "app/XmlAttributes.h"
#include "model/LassoGesture.h"
#include "model/AutomationSetData.h"
#include "model/PeakInquisitor.h"
#include "model/ScaleLockSettings.h"
#include "model/SemitoneArray.h"
#include "model/SwingPreset.h"
#include "engine/BaseAudioPlayer.h"
#include "engine/TrackAnalyzer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

class AudioParticle;
class SongData;
class TrackData;

/** One pattern of a track: MIDI notes, drum notes or one audio file, placed on the track's
    timeline between a start beat and an end beat. Its content has its own beat axis with an
    optional loop, fades, a tempo, a palette colour, a scale lock, an automation set (and one
    per drum sound), the view state of its editors and, for audio patterns, an audio player.

    Threads: every operation runs under the command server's lock, on the message thread or in a
    model job that holds the lock; playback reads the pattern on the audio thread under the same
    lock. The beat list has its own lock. A paste runs as a "PatternDataJob" on the worker pool:
    the request is handed over under a small lock of its own and applied under the server lock. */
class PatternData : public ServerObject,
                    public PeakInquisitor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PatternData>;

    enum Type
    {
        noType = 0,
        midiPattern = 1,
        audioPattern = 2,
        drumPattern = 4
    };

    explicit PatternData (int patternType);
    ~PatternData() override;

    int GetDataType() const override;
    /** The palette entry of the colour index, else the palette's default colour. */
    juce::Colour GetColour() const override;

    //==============================================================================
    // Pattern and pattern file.

    /** Nothing for null or itself. Full copies notes, automation and a new audio player; without
        full they are shared with the source. */
    void Copy (const PatternData* source, bool full);

    /** False when the element is missing or its common attributes cannot be read. */
    bool ReadXml (const juce::XmlElement* element, const juce::String& songFilePath, double songTempo);
    /** False when the progress watcher interrupted the automation, which the save then reports. */
    bool WriteXml (juce::XmlElement& element, const juce::String& songFilePath, MovedFilesMap& moved);
    /** The single-pattern export; false when nothing was written. */
    bool SaveToFile (const juce::File& file);

    /** Finds the file (absolute path, the song's "Audio Files", then the library's collection),
        makes a player for it and returns whether one was made. */
    bool AttachAudioFile (const juce::String& path, double tempo, bool timeStretch, bool preservePitch,
                          double originalTempo, double pitchRatio, bool adoptLength, const juce::String& songFilePath);

    int GetPatternType() const noexcept { return patternType; }
    bool HasNotes() const noexcept { return patternType == midiPattern || patternType == drumPattern; }
    bool IsDrumPattern() const noexcept { return patternType == drumPattern; }
    bool IsAudioPatternWithPlayer() const noexcept { return patternType == audioPattern && player != nullptr; }
    bool IsEmpty() const noexcept;

    BaseAudioPlayer* GetAudioPlayer() const noexcept { return player.get(); }
    juce::String GetAudioFile() const;
    /** The "audio_file" a load read but could not find (an unmounted drive, a special file):
        it is kept with the pattern's other audio attributes, so the next save writes them back
        and the pattern's audio is not lost. Empty when the pattern has its player. */
    juce::String GetMissingAudioFile() const;
    /** The length of the player's peak data; 0 without a player. */
    int GetPeakLength() const noexcept;

    bool ReadPeaks (int channel, double beat, float& minimumLeft, float& maximumLeft, float& minimumRight,
                    float& maximumRight, int count) override;
    bool ArePeaksReady() const override;
    /** The active flag; with a player also the player's answer for the range. */
    bool MayPlayRange (double from, double to) const override;
    SemitoneArray* GetNotes() const noexcept { return notes.get(); }
    AutomationSetData* GetAutomationSet() const noexcept { return automation.get(); }
    int GetNumDrumSoundAutomationSets() const noexcept { return drumSoundAutomation.size(); }
    AutomationSetData* GetDrumSoundAutomationSetAt (int i) const noexcept { return drumSoundAutomation[i].get(); }
    ScaleLockSettings& GetScaleLock() const noexcept { return *scaleLock; }
    TrackData* GetParentTrack() const noexcept;

    int GetTrackIndex() const noexcept { return trackIndex; }
    void SetTrackIndex (int index) noexcept { trackIndex = index; }
    int GetEditCounter() const noexcept { return editCounter; }
    double GetTempo() const noexcept { return tempo; }
    bool GetDrumKitLink() const noexcept { return drumKitLink; }
    int GetDrumBaseNote() const noexcept { return drumBaseNote; }
    int GetColourIndex() const noexcept { return colourIndex; }
    void SetColourIndex (int index) noexcept { colourIndex = index; }

    /** (last index + 1) modulo the palette size, from one counter of the whole program; -1 for an
        empty palette. Any thread. */
    static int NextColourIndex() noexcept;
    static int FindColourIndex (juce::Colour colour);

    //==============================================================================
    // Timing. The setters keep the pattern's invariants and count as an edit.

    double GetStartBeat() const noexcept { return startBeat; }
    double GetEndBeat() const noexcept { return endBeat; }
    double GetLength() const noexcept { return endBeat - startBeat; }
    bool GetLoop() const noexcept { return loop; }
    double GetLoopStartBeat() const noexcept { return loopStart; }
    double GetLoopEndBeat() const noexcept { return loopEnd; }
    double GetLoopLength() const noexcept { return loopEnd - loopStart; }
    double GetLoopPlayStart() const noexcept { return loopPlayStart; }
    double GetFadeIn() const noexcept { return fadeIn; }
    double GetFadeOut() const noexcept { return fadeOut; }

    void SetStartBeat (double x);
    void SetEndBeat (double x);
    void MoveTo (double x, bool absolute);
    void SetFadeIn (double x);
    void SetFadeOut (double x);
    void SetLoop (bool on);
    void SetLoopStart (double x);
    void SetLoopEnd (double x);
    void SetLoopLength (double x);
    void MoveLoopTo (double x);
    void ShiftLoopBackward();
    void ShiftLoopForward();
    void SetLoopPlayStart (double x);
    /** The content beat that plays at a song beat; the loop end for the loop start when asked. */
    double GetContentPosition (double songBeat, bool endForLoopStart) const noexcept;
    virtual void SetTempo (double bpm);
    void SetTimeStretch (bool on);
    void SetPreservePitch (bool on);
    void SetAudioGain (double gain);
    void ScaleOriginalTempo (double factor);
    void FitLoopToBars (double loopLength);
    /** Multiplies the automation times, the loop and the viewport start, end and upper bound. */
    void ScaleContentPositions (double factor);

    int GetTimeSignatureNumerator() const noexcept { return timeSignatureNumerator; }
    int GetTimeSignatureDenominator() const noexcept { return timeSignatureDenominator; }
    void SetTimeSignature (int numerator, int denominator) noexcept;

    bool GetStartPlayingOnTransport() const noexcept { return startPlayingOnTransport; }
    void SetStartPlayingOnTransport (bool on) noexcept { startPlayingOnTransport = on; }
    bool IsActive() const noexcept { return active; }
    bool GetPlayMutualExclusive() const noexcept { return playMutualExclusive; }
    void SetPlayMutualExclusive (bool on) noexcept { playMutualExclusive = on; }

    //==============================================================================
    // Note editing.

    void AddNoteObject (NoteData* note);
    NoteData::Ptr AddNote (int pitch, double start, double end);
    void RemoveNoteAt (int pitch, int i);
    void DeleteSelectedNotes();
    void ClearAllNotes();
    void RemoveNoteRow (int row);
    void SwapNoteRows (int a, int b);
    /** The notes of row from go to row to; the rows between shift by one, as drum pads do when
        one moves. */
    void MoveNoteRow (int from, int to);
    void DuplicateNoteRow (int row);
    void FillRow (int row, double from, double step);
    void RemoveRange (int row, double from, double to);
    void RepeatLoopUntil (double beat);
    void MoveAllNotes (double delta, double wrap);

    bool MoveSelectedNotes (NoteData* grabbed, double x, bool absolute, bool snap);
    bool ResizeSelectedNotesStart (double x);
    bool ResizeSelectedNotesEnd (double x);
    void SetSelectedNotesLength (double x);
    void SetSelectedNotesVelocity (NoteData* note, int v, bool absolute);
    void QuantizeSelectedNotes (double strength);
    void JoinSelectedNotes();
    void TransposeNotes (int semitones, bool allNotes);
    void TransposeNotesChromatic (int semitones);
    void TransposeToNote (int target, int reference);
    int GetAudioTranspose() const noexcept;
    void UpdateNoteArrays (bool reorder);
    void TrimNoteOverlaps();

    void DeselectAllNotes();
    void SelectAllNotes();
    void SelectNote (int row, int i, bool select);
    void LassoSelect (double from, double to, int lowRow, int highRow);
    NoteData* GetCurrentNote() const noexcept { return notes->GetCurrentNote(); }
    int GetNoteCountAtPitch (int row) const noexcept { return notes->GetRowCount (row); }
    NoteData* GetNoteAtPitch (int row, int i) const noexcept { return notes->GetNote (row, i); }
    NoteArray* GetNotesAtPitch (int row) const noexcept { return notes->GetRow (row); }
    int FindNoteAtPitch (int row, double beat, int hint) const noexcept;
    /** Audio thread: the notes of a row sounding within from..to, from the caller's hint. */
    void CollectNotesInRange (int row, double from, double to, int& hint, NoteList& list) const noexcept;
    void CollectAllNotes (NoteList& list) const { notes->CollectAll (list); }
    void CollectSelectedNotes (NoteList& list) const { notes->CollectSelected (list); }
    SemitoneArray::NoteBounds GetNoteBounds() const noexcept { return notes->GetNoteBounds(); }

    bool GetSwingActive() const noexcept { return swingActive; }
    void SetSwingActive (bool on);
    void SetSwingPreset (SwingPreset* preset);
    SwingPreset* GetSwingPreset() const noexcept { return swingPreset.get(); }
    void SaveGrooveToSwingPreset (SwingPreset* preset);

    /** Queues the notes (copied; the list is emptied) for the pattern's background job, which
        applies them under the server lock. A later request before the job runs replaces it. */
    void PasteNotes (NoteList& notesToPaste, double beat, int pitch);
    /** Places copies of the notes from the beat, the lowest earliest note (the highest in drum
        patterns) at the pitch; the pasted notes end up selected. */
    void PasteNow (const NoteList& notesToPaste, double beat, int pitch);
    /** The pitch the notes are pasted from: the lowest of the earliest notes (the highest in a
        drum pattern), so pasting at it keeps the notes' own pitches; -1 for no notes. */
    int GetPasteReferencePitch (const NoteList& notesToPaste) const;
    /** True while a paste is waiting or running. */
    bool IsPasteQueued() const;
    /** True while a request waits for the job to take it. */
    bool HasPendingPasteRequest() const;

    //==============================================================================
    // Scale lock.

    void SetScaleLockActive (bool on);
    bool IsScaleLockActive() const noexcept { return scaleLock->IsActive(); }
    bool IsRowEnabled (int pitch) const noexcept { return scaleLock->IsInScale (pitch); }
    int GetScaleNoteCount() const noexcept { return scaleLock->IsActive() ? scaleLock->GetNoteCount() : 12; }
    void SetScaleLock (const ScaleLockSettings& lock);
    void RemapNotesToScale (const ScaleLockSettings& newLock);

    //==============================================================================
    // View state.

    double GetViewportStart() const noexcept;
    double GetViewportEnd() const noexcept;
    double GetViewportLength() const noexcept { return viewportEnd - viewportStart; }
    double GetViewportLowerBound() const noexcept { return viewportLowerBound; }
    double GetViewportUpperBound() const noexcept { return viewportUpperBound; }
    void SetViewportStart (double x);
    void SetViewportEnd (double x);
    void SetViewportLowerBound (double x);
    void SetViewportUpperBound (double x);
    void ViewportMove (double x);
    void UpdateViewportBounds();
    double GetStepSequencerViewportStart() const noexcept { return stepViewportStart; }
    double GetStepSequencerViewportEnd() const noexcept { return stepViewportEnd; }
    void SetStepSequencerViewportStart (double x);
    void SetStepSequencerViewportEnd (double x);
    double GetFocusBeat() const noexcept { return focusBeat; }
    void SetFocusBeat (double x) noexcept { focusBeat = x; }

    /** Returns the window's length, or the limit when the window is already at it. */
    double ZoomHorizontal (double factor);
    double ZoomInHorizontal() { return ZoomHorizontal (0.5); }
    double ZoomOutHorizontal() { return ZoomHorizontal (2.0); }
    void SetEditorWidth (int pixels);
    int GetEditorWidth() const noexcept { return editorWidth; }

    int GetLowNote() const noexcept { return lowNote; }
    int GetHighNote() const noexcept { return highNote; }
    int GetLowNoteBound() const noexcept { return lowNoteBound; }
    int GetHighNoteBound() const noexcept { return highNoteBound; }
    /** Steps from n away from the old value to a row the lock allows, within the bounds; keeps
        the old value when there is none. */
    void SetLowNote (int n);
    void SetHighNote (int n);
    void SetLowNoteBound (int n);
    void SetHighNoteBound (int n);
    /** At least 1. */
    int CountVisibleRows();
    int GetVisibleRowCount() const noexcept { return visibleRows; }
    int CountEnabledRows (int a, int b) const noexcept;
    int OffsetByEnabledRows (int row, int n) const noexcept;
    int FindNearestEnabledRow (int row, bool upward) const noexcept;
    void MoveNoteWindow (int top);
    void SetDrumKitLink (bool on);

    void SetEditorHeight (int pixels);
    int GetEditorHeight() const noexcept { return editorHeight; }
    void ZoomInVertical();
    void ZoomOutVertical();
    void ZoomVertical (double factor);
    void ZoomToFitNotes (bool withTime);

    double GetDefaultNoteSize() const noexcept { return defaultNoteSize; }
    void SetDefaultNoteSize (double x) noexcept;
    double GetGridSize() const noexcept { return gridSize; }
    void SetGridSize (double x) noexcept;
    bool GetSnapToGrid() const noexcept { return snapToGrid; }
    void SetSnapToGrid (bool on) noexcept { snapToGrid = on; }
    bool GetUseAdaptiveGrid() const noexcept { return useAdaptiveGrid; }
    void SetUseAdaptiveGrid (bool on) noexcept { useAdaptiveGrid = on; }
    bool GetUseTriplets() const noexcept { return useTriplets; }
    void SetUseTriplets (bool on) noexcept { useTriplets = on; }
    /** 0 when the denominator is 0 or less. */
    double GetBarLength() const noexcept;

    bool GetShowCurveEditor() const noexcept { return showCurveEditor; }
    void SetShowCurveEditor (bool on);
    bool GetShowStepSequencer() const noexcept { return showStepSequencer; }
    void SetShowStepSequencer (bool on) noexcept { showStepSequencer = on; }
    bool GetShowDrumSoundCurveEditor() const noexcept { return showDrumSoundCurveEditor; }
    void SetShowDrumSoundCurveEditor (bool on) noexcept { showDrumSoundCurveEditor = on; }
    bool GetShowNoteVelocityEditor() const noexcept { return showNoteVelocityEditor; }
    void SetShowNoteVelocityEditor (bool on) noexcept { showNoteVelocityEditor = on; }
    bool GetShowNotePanEditor() const noexcept { return showNotePanEditor; }
    void SetShowNotePanEditor (bool on) noexcept { showNotePanEditor = on; }
    bool GetShowBeatDetectEditor() const noexcept { return showBeatDetectEditor; }
    void SetShowBeatDetectEditor (bool on) noexcept { showBeatDetectEditor = on; }

    struct LassoValues
    {
        double beat = 0.0;
        int row = 0;
        double secondBeat = 0.0;
        int state = 0;
    };
    const LassoValues& GetLasso() const noexcept { return lasso; }
    void SetLasso (const LassoValues& values) noexcept { lasso = values; }
    /** The lasso gesture of the editor showing this object. */
    LassoGesture& GetLassoGesture() noexcept { return lassoGesture; }

    //==============================================================================
    // Whole-pattern operations.

    /** Only when start < x < end: this pattern ends at x and the returned one begins there. */
    Ptr SplitAt (double x);
    /** The right-hand part SplitAt would make, before the split beat is known: a full copy
        with its player loaded and chosen. Message thread. */
    Ptr MakeSplitCopy() const;
    /** SplitAt with a right-hand part from MakeSplitCopy of this pattern, on the audio thread
        too: nothing is allocated. False, changing nothing, unless start < x < end. */
    bool SplitInto (double x, PatternData& right);
    Ptr SplitAndInsert (double x);
    Ptr CopyUnrolled() const;
    void AppendPattern (const PatternData* next);
    void UpdateAllAutomationFromTrack();
    void UpdateAutomationFromTrack (int index);
    void ResetAutomationValues();
    void ResolveAutomationTargets (SongData* song);
    void ValidateAutomationTargets (SongData* song);
    void RemoveAutomationOf (const ServerObject* object);
    /** Releases every automation target: teardown breaks the counted cycles this way. */
    void ClearAutomationTargets();
    AutomationSetData* FindDrumSoundAutomationSet (const ServerObject* drumSound) const;
    AutomationSetData* GetDrumSoundAutomationSet (const ServerObject* drumSound) const { return FindDrumSoundAutomationSet (drumSound); }
    AutomationSetData* AddDrumSoundAutomationSet (const ServerObject* drumSound);
    ServerObject* FindObjectByUid (const juce::String& uidText, bool select);
    void SetActive (bool on);

    /** Imports the notes of one MIDI track; refuses (false, nothing imported) a ticks-per-beat of
        0 or less, which SMPTE timing gives. A file's delta times can place notes years into the
        song in a few bytes, so notes starting at or after maxMidiImportBeats are left out (counted
        in leftOut when given) and longer notes end there. */
    bool LoadMidi (const juce::MidiMessageSequence& sequence, double ticksPerBeat, int* leftOut = nullptr);

    /** 4096 bars of 4/4: far beyond any song, short enough that a mixdown of it stays bounded. */
    static constexpr double maxMidiImportBeats = 16384.0;

    void DetectBeats();
    int GetBeatCount() const;
    double GetBeatPosition (int i) const;
    double GetBeatStrength (int i) const;

    void SetAudioRegion (int kind, double endBeatOfRegion, double startBeatOfRegion);
    void ClearAudioRegion (int kind);
    void SeekAudio (double songBeat);

    //==============================================================================
    // Playback and recording. Audio thread under the command server's lock, unless noted;
    // beats are content beats unless they say song beat.

    /** Plays the part of [blockBeat, blockBeat + length) (song beats) that lies between the
        start and end beats; blockOffset is where that span begins in the audio block, in beats
        (0, or the beats before a song-loop wrap). Note messages go to the track's MIDI output
        (TrackData::SendMidiMessage) at their sample offsets, audio renders into the track's
        audio buffer. Returns true when the end beat fell inside the span (the pattern stopped).
        At a song-loop wrap the track calls it for the span up to the wrap (even an empty one),
        then StopNotesAt (the content position of the wrap beat), then for the span after it
        with blockOffset = the beats before the wrap. */
    virtual bool ProcessBlock (TrackData* track, double blockBeat, double length, double blockOffset);
    /** One contiguous piece of content [contentBeat, contentBeat + length) at blockOffset beats
        into the audio block. */
    virtual void RenderSegment (double contentBeat, double length, double blockOffset);
    /** Returns the beat at which the pattern will start. */
    virtual double Launch (double beat, double quantum);
    virtual void Stop();
    /** The note-offs of every sounding note at that beat; while recording the held notes end
        there too. */
    void StopNotesAt (double contentBeat);
    /** A note-off for every sounding note at that beat (at each note's own end for a beat of 0
        or less, clamped into the last segment); the list is emptied. Also called by edits on
        the message thread, which the server lock keeps apart from the block. */
    void StopSoundingNotes (double contentBeat = 0.0);
    /** Puts a message at a content beat of the current segment into the track's MIDI output;
        the beat is clamped into the segment and the offset into the block. */
    void SendMidiAt (const juce::MidiMessage& message, double contentBeat);

    /** While recording: a note-on starts a held note, a note-off (or a note-on of velocity 0)
        finishes it, controllers, pitch wheel and pressure go to the automation set. */
    virtual void RecordMidiEvent (const juce::MidiMessage& message, double songBeat);
    void FinishHeldNotes (int pitch, double contentBeat, bool allPitches);
    /** Lengthens the held notes up to the content position of the song beat. */
    void ExtendHeldNotes (double songBeat);
    void CancelHeldNote (int pitch);
    /** Appends a recorded block (one or two particle chains) to the player, making one first:
        a memory player with a stream player beside it when toMemory, else a stream player. */
    void RecordAudio (AudioParticle* left, AudioParticle* right, int sampleCount, bool toMemory);
    /** Players made on the message thread for the take's first recorded block (the memory
        player and the stream beside it, or the stream alone); only while there is no player. */
    void GiveRecordingPlayers (BaseAudioPlayer* first, BaseAudioPlayer* second);
    /** Message thread: releases the players a take let go of on the audio thread, each once
        its recording has been written. */
    void ReleaseDroppedPlayers();
    /** Message thread: room in every note row for at least rowRoom more recorded notes (twice
        as many as the busiest interval since the last preparation asked for), for what the
        take's finished notes replace, and for parkedRoom finished notes that find their row
        full; the notes a take let go of are released and the parked ones added first. */
    void PrepareNoteRecording (int rowRoom, int parkedRoom);
    /** Message thread: releases the notes a take let go of on the audio thread. */
    void ReleaseDroppedNotes();
    /** Message thread: adds the finished notes that found their row full in the block step
        (they wait beside the rows, none is lost) as an edit would add them. */
    void AddParkedNotes();
    int GetNumParkedNotes() const noexcept { return (int) parkedNotes.size(); }
    /** Note-ons a take of this pattern could not store because the track's stock of notes had
        run out: the take is marked, and the track tells the user (TrackData). */
    int GetLostRecordedNotes() const noexcept { return lostRecordedNotes; }
    /** How many of them the user has been told of. */
    int GetReportedLostNotes() const noexcept { return reportedLostNotes; }
    void SetReportedLostNotes (int count) noexcept { reportedLostNotes = count; }
    /** The take's audio file could not be opened or written (its player's or the stream's
        beside it): the file and the reason, once; false after that. Message thread, server
        lock held. */
    bool TakeRecordingFailure (juce::File& file, juce::String& reason);
    /** Frames the take's audio lost because its file was written too slowly (its players'
        and those it let go of that are still writing), held as silence in the file. Message
        thread, server lock held. */
    int GetDroppedRecordedFrames() const;
    /** How many of them the user has been told of. */
    int GetReportedDroppedFrames() const noexcept { return reportedDroppedFrames; }
    void SetReportedDroppedFrames (int frames) noexcept { reportedDroppedFrames = frames; }
    bool HasDroppedPlayers() const noexcept { return droppedPlayers[0] != nullptr || droppedPlayers[1] != nullptr || droppedPeaks != nullptr; }
    /** Turning recording off finishes the take at the beat; turning it on only sets the flag. */
    void SetRecording (bool on, double beat);
    virtual void SetOpenEndedRecording (bool on);
    bool IsOpenEndedRecording() const noexcept { return openEndedRecording; }

    /** Chooses between the streaming player and a memory copy of a loop of a minute or less.
        Message thread (the loop and tempo setters). */
    void RefreshAudioPlayer();

    bool IsRecording() const noexcept { return recordingFlag; }
    /** A clip recording tapped to whole beats: the tapped length, the end beat and the loop end
        become n, and the views learn it (DT_SONG, DF_TAP_BEAT_RECORD). */
    void SetTapRecordLength (int beats);
    int GetTapRecordLength() const noexcept { return tapRecordLength; }
    /** Sets only the flag (views and tests); SetRecording ends a take. */
    void SetRecordingFlag (bool on) noexcept { recordingFlag = on; }
    bool IsPlaying() const noexcept { return playing; }
    void SetPlayingFlag (bool on) noexcept { playing = on; }
    bool IsStartQueued() const noexcept { return startQueued; }
    bool IsStopQueued() const noexcept { return stopQueued; }

    /** A live value of a property: only while the pattern records and plays, and only for its
        track, its track's rack or an object inside either. The curve of that target, kind,
        function and parameter is found or made (given the pattern's tempo, added without
        changing which curve is selected), and the value, limited to 0..1, is recorded into it
        at the play position. Under the server lock. */
    void RecordAutomation (ServerObject* object, int dataType, int function, int parameter, double value);
    int GetNumSoundingNotes() const noexcept { return (int) soundingNotes.size(); }
    int GetNumHeldNotes() const noexcept { return (int) heldNotes.size(); }
    NoteData* GetHeldNote (int i) const noexcept { return juce::isPositiveAndBelow (i, (int) heldNotes.size()) ? heldNotes[(size_t) i].get() : nullptr; }

    // The take's flags that the track's recording reads and sets (Part of the pattern's record
    // state): the pattern captures now (record-active), and new material merges (overdub).
    bool IsRecordActive() const noexcept { return recordActive; }
    void SetRecordActive (bool on) noexcept { recordActive = on; }
    bool GetOverdub() const noexcept { return overdub; }
    void SetOverdub (bool on) noexcept { overdub = on; }
    /** A clip recorded with a fixed length keeps its viewport when its record end is set. */
    bool IsFixedLengthRecording() const noexcept { return fixedLengthRecording; }
    void SetFixedLengthRecording (bool on) noexcept { fixedLengthRecording = on; }
    /** An audio pattern whose player has no audio reloads its file; false when nothing happened. */
    bool ReopenPlayer();
    /** Loads the file as the pattern's audio at the tempo (a streaming player past a minute);
        false when it is not an audio pattern or the file cannot be read. */
    bool LoadAudioFile (const juce::File& file, double tempo);
    double GetPlayPosition() const noexcept { return playPosition; }
    /** Where the pattern editor pastes, in content beats. */
    double GetPasteMarker() const noexcept { return pasteMarker; }
    void SetPasteMarker (double beat) noexcept { pasteMarker = beat; }
    BaseAudioPlayer* GetKeptStreamPlayer() const noexcept { return keptStreamPlayer.get(); }

protected:
    /** A launch places the pattern on song beats without the edits that moving it would make. */
    void SetLaunchBeats (double start, double end) noexcept { startBeat = start; endBeat = end; }
    void ClearStopQueued() noexcept { stopQueued = false; }
    /** A new take starts its taps from nothing. */
    void ResetTapRecordLength() noexcept { tapRecordLength = 0; }
    /** The play-state steps of a segment: playing, no start queued, the segment remembered. */
    void BeginSegment (double contentBeat, double length, double blockOffset) noexcept;
    void SetSegmentPlayPosition (double contentBeat) noexcept { playPosition = contentBeat; }
    /** A player renders the segment into the track's audio buffer at the pattern's tempo;
        nothing when the buffer is too short. */
    void RenderPlayerSegment (BaseAudioPlayer& source, double contentBeat, double length, double blockOffset);

private:
    friend class PatternDataJob;

    struct PasteRequest
    {
        int kind = 0;
        NoteList notes;
        double beat = 0.0;
        int pitch = -1;
    };

    void countEdit() noexcept { editCounter = (editCounter + 1) & 0xffff; }
    bool takePasteRequest (PasteRequest& request);
    /** The job went without running (its pool cancelled it): the request is dropped. */
    void abandonPasteJob();
    bool resizeSelectedNotes (double x, bool ends);
    void transposeNotes (int semitones, bool allNotes, const ScaleLockSettings* lock);
    void applySwing();
    int drumSoundCount() const noexcept;
    int stepToEnabledRow (int row, int direction, int lowest, int highest) const noexcept;
    juce::File findAudioFile (const juce::String& path, const juce::String& songFilePath) const;
    /** The pattern element's plain attributes, bound to their fields (PatternDataXml.cpp). */
    XmlAttributes::Fields GetPlainXmlFields();
    void readNoteChildren (const juce::XmlElement& element);
    void emitNotes (double from, double length);
    void renderAudio (double from, double length, double blockOffset);
    void applyAudioFades (double songBeat, double length, double blockOffset, double contentBeat);
    int sampleOffsetOf (double offsetBeats) const noexcept;
    void sendNoteOff (NoteData& note, double contentBeat);
    /** The finished note joins its row and replaces what it overlaps there, allocating only
        where RecordingStock allows it; false when it could not join. */
    bool addRecordedNote (NoteData& note);
    /** A held note that will not join the pattern goes back to the track's stock. */
    void giveBackNote (NoteData::Ptr note);

    int patternType;
    int trackIndex = -1;
    bool playing = false, startQueued = false, stopQueued = false, firstSegmentPending = false;
    bool recordingFlag = false, openEndedRecording = false;
    int tapRecordLength = 0;
    bool drumKitLink = false;
    double startBeat = 0.0, endBeat = 16.0;
    bool loop;
    double loopStart = 0.0, loopEnd = 16.0, loopPlayStart = 0.0;
    double viewportStart = 0.0, viewportEnd = 16.0, viewportLowerBound = 0.0, viewportUpperBound = 16.0;
    double stepViewportStart = 0.0, stepViewportEnd = 4.0;
    int lowNote = 48, highNote = 61, lowNoteBound = 0, highNoteBound = 127;
    int timeSignatureNumerator = 4, timeSignatureDenominator = 4;
    SemitoneArray::Ptr notes;
    BaseAudioPlayer::Ptr player, keptStreamPlayer;
    std::shared_ptr<const juce::XmlElement> missingAudio; // the audio attributes as read
    AutomationSetData::Ptr automation;
    juce::ReferenceCountedArray<AutomationSetData> drumSoundAutomation;
    std::unique_ptr<ScaleLockSettings> scaleLock;
    SwingPreset::Ptr swingPreset;
    bool swingActive = true;
    bool recordAutomation = false, recordAutomationTouched = false;
    int editCounter = 0;
    double tempo = 0.0;
    bool fixedLengthRecording = false;
    bool startPlayingOnTransport = false, playMutualExclusive = true;
    double fadeIn = 0.0, fadeOut = 0.0;
    double focusBeat = 0.0;
    bool useTriplets = false, active = true;
    double defaultNoteSize = 1.0;
    double playPosition = 0.0;
    double pasteMarker = 0.0;
    bool useAdaptiveGrid = false;
    double gridSize = 0.25;
    bool snapToGrid = true;
    // Vectors with room reserved for every pitch: removing never gives storage back, so the
    // audio thread does not allocate.
    std::vector<NoteData::Ptr> soundingNotes, heldNotes;
    // Notes a take let go of on the audio thread, released on the message thread, and the
    // room a row's kept notes pass through when a finished note replaces others.
    std::vector<NoteData::Ptr> droppedNotes, noteScratch;
    // Finished notes whose row was full in the block step, added on the message thread.
    std::vector<NoteData::Ptr> parkedNotes;
    int notesSincePreparation = 0;   // recorded between two preparations (server lock)
    int lostRecordedNotes = 0, reportedLostNotes = 0;
    int reportedDroppedFrames = 0;   // of the take's audio, told to the user
    bool recordingFailureTaken = false;   // the failed take's file has been reported
    std::vector<const NoteData*> endedNotes;   // ended in the segment being rendered
    NoteList collectedNotes;
    // The segment being rendered: where its content begins, its length and its offset in the
    // block, all in beats; messages are placed relative to it.
    double segmentStart = 0.0, segmentLength = 0.0, segmentOffset = 0.0;
    bool recordActive = false, overdub = false;
    LassoValues lasso;
    LassoGesture lassoGesture;
    int playbackHints[128];
    bool showStepSequencer = true, showNoteVelocityEditor = false, showNotePanEditor = false,
         showBeatDetectEditor = false, showCurveEditor = false, showSecondCurveEditor = false,
         showDrumSoundCurveEditor = false;
    int drumBaseNote = 36;

    mutable juce::CriticalSection beatLock;
    juce::Array<TrackAnalyzer::Beat> beats;

    mutable juce::CriticalSection pasteLock;
    PasteRequest pasteRequest;
    bool pasteJobQueued = false;

    bool loopCrossfadePending = false;
    double copiedLoopStart = 0.0, copiedLoopEnd = 0.0;   // the loop a memory copy was made of
    BaseAudioPlayer::Ptr secondRecordPlayer;
    bool recordingPlayersGiven = false;          // given players start their take in RecordAudio
    // Let go of by a take (a full memory take, the stream beside a finished one, replaced
    // peaks), kept for the message thread to release.
    BaseAudioPlayer::Ptr droppedPlayers[2];
    PeakData::Ptr droppedPeaks;
    int colourIndex = -1;
    int visibleRows = 1;
    int editorWidth = 0, editorHeight = 0, smallestRowHeight = 8, largestRowHeight = 50;

    void dropPlayer (BaseAudioPlayer::Ptr dropped);

    JUCE_DECLARE_NON_COPYABLE (PatternData)
};
