#pragma once

#include "model/ClipPatternData.h"
#include "model/GeneratorPreset.h"
#include "model/RackData.h"
#include "engine/IOBox.h"
#include "engine/JumpList.h"

#include <atomic>
#include <memory>

class SongData;
class MidiParticle;
class AudioParticle;

/** One track of a song: its timeline patterns (the children, sorted by start beat and free of
    overlaps), one clip slot per clip scene, the rack it plays into, its kind, record, mute, solo
    and monitor state, its MIDI and audio input choices, MIDI output channel and routing, its
    frozen state and its stored pattern and instrument presets. It is also an engine object with
    jacks: its block step takes live input and pattern output and sends it to its rack.

    Threads: everything runs under the command server's lock, on the message thread, in a job
    that holds the lock, or on the audio thread while the device callback holds it (ProcessBlock
    and what it calls: those allocate nothing). The audition pattern has its own lock (jobs swap
    it, the audio thread plays it), and so has the jump list. The background jobs ("TrackDataJob"
    on the "WorkerThreadPool") count the track while queued or running; they build their
    patterns without the server lock and insert them under it. */
class TrackData : public ChildListData,
                  public IOBox
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TrackData>;

    /** Kind bits. */
    enum Kind : int
    {
        instrumentKind = 1,
        audioKind = 2,
        masterKind = 16,
        drumKind = 32,
        drumSamplerKind = 64,
        sendKind = 128
    };

    static constexpr int numClipSlots = 64;

    /** Job kinds. */
    enum JobKind : int
    {
        jobNone = 0,
        jobAudition = 1,
        jobLoadToTimeline = 2,
        jobLoadToClip = 3
    };

    explicit TrackData (int type = instrumentKind);
    ~TrackData() override;

    //==============================================================================
    // Model object.

    /** Stores the parent, takes the song's play start marker and gives the tempo to every
        pattern's automation. */
    void SetParent (ServerObject* newParent) override;
    int GetDataType() const override;   // DT_TRACK
    /** Unless named by the user: the name of the instrument (or, on a send track, the first
        processor) of the rack's first chain; else the stored name. */
    juce::String GetName() const override;
    void SetProperty (int function, int index, const ServerValue& value) override;
    ServerValue GetProperty (int function, int index) override;
    void RemoveChild (int index, bool keepSlot) override;
    void DeselectAll() override;
    void SortChildren() override;

    SongData* GetSong() const noexcept;

    //==============================================================================
    // Kind.

    void SetType (int bits);
    int GetType() const noexcept { return type; }
    int GetTypeFlags() const noexcept { return type; }
    bool IsInstrumentTrack() const noexcept { return (type & instrumentKind) != 0; }
    bool IsAudioTrack() const noexcept { return (type & audioKind) != 0; }
    bool IsMasterTrack() const noexcept { return (type & masterKind) != 0; }
    bool IsDrumTrack() const noexcept { return (type & drumKind) != 0; }
    bool UsesDrumSampler() const noexcept { return (type & drumSamplerKind) != 0; }
    bool IsSendTrack() const noexcept { return (type & sendKind) != 0; }
    bool IsPlainInstrumentTrack() const noexcept { return IsInstrumentTrack() && (type & (drumKind | drumSamplerKind)) == 0; }
    bool IsNormalTrack() const noexcept { return ! IsSendTrack() && ! IsMasterTrack(); }
    bool IsEditable() const;
    bool HasTypeFlag32() const noexcept { return IsDrumTrack(); }
    /** The kind whose patterns' viewport bounds are their loop. */
    bool HasTypeFlag64() const noexcept { return UsesDrumSampler(); }
    /** The pattern kind of new patterns: audio 2, plain instrument 1, drum 4, master 3, else 0. */
    int GetPatternKind() const noexcept;

    /** Drum sounds in the track's drum sampler; -1 without a drum sampler. */
    int GetDrumSoundCount() const noexcept { return drumSoundCount; }
    void SetDrumSoundCount (int n) noexcept { drumSoundCount = n; }

    //==============================================================================
    // State.

    void SetArmRecord (bool on);
    bool GetArmRecord() const noexcept { return arm_record; }
    /** Armed, and only while the song shows the timeline view. */
    bool IsArmed() const;
    void SetAutoArmed (bool on) noexcept { autoArmed = on; }
    bool IsAutoArmed() const noexcept { return autoArmed; }
    void SetInputFocus (bool on) noexcept { inputFocus = on; }
    bool HasInputFocus() const noexcept { return inputFocus; }
    void SetMute (bool on);
    bool GetMute() const noexcept { return mute; }
    void SetSolo (bool on);
    bool GetSolo() const noexcept { return solo; }
    void SetMuteBySolo (bool on);
    bool GetMuteBySolo() const noexcept { return mute_by_solo; }
    void SetMonitor (bool on);
    bool GetMonitor() const noexcept { return monitor; }
    void SetTranspose (int semitones) noexcept { transpose = semitones; }
    int GetTranspose() const noexcept { return transpose; }
    void SetInputChannelFlags (int flags);
    int GetInputChannelFlags() const noexcept { return input_channel_flags; }
    void SetOutputChannel (int channel) noexcept { output_channel = channel; }
    int GetOutputChannel() const noexcept { return output_channel; }
    void SetInputDeviceSlot (int slot);
    int GetInputDeviceSlot() const noexcept { return input_device_slot; }
    void SetAudioInputChannelLeft (int channel) noexcept { audio_input_channel_left = channel; }
    void SetAudioInputChannelRight (int channel) noexcept { audio_input_channel_right = channel; }
    int GetAudioInputChannelLeft() const noexcept { return audio_input_channel_left; }
    int GetAudioInputChannelRight() const noexcept { return audio_input_channel_right; }
    bool IsStereoInput() const noexcept { return audio_input_channel_left != audio_input_channel_right; }
    void SetIconIndex (int index) noexcept { track_icon_index = index; }
    int GetTrackIconIndex() const noexcept { return track_icon_index; }
    void SetTrackIndex (int index);
    int GetTrackIndex() const noexcept { return trackIndex; }
    void SetRouteMidiNotesOutChannel (int channel) noexcept { route_midi_notes_out_channel = channel; }
    int GetRouteMidiNotesOutChannel() const noexcept { return route_midi_notes_out_channel; }
    bool GetForceMono() const;
    void SetForceMono (bool on);
    double GetMidiCompressionLow() const noexcept { return midi_compression_low; }
    double GetMidiCompressionHigh() const noexcept { return midi_compression_high; }
    double GetMidiCompressionRatio() const noexcept { return midi_compression_ratio; }
    bool GetMidiCompressionFullOn() const noexcept { return midi_compression_full_on; }

    bool GetShowChannelStrip() const noexcept { return showChannelStrip; }
    void SetShowChannelStrip (bool on) noexcept { showChannelStrip = on; }
    bool GetShowSignalChain() const noexcept { return showSignalChain; }
    void SetShowSignalChain (bool on) noexcept { showSignalChain = on; }
    bool GetShowSendsInspector() const noexcept { return showSendsInspector; }
    void SetShowSendsInspector (bool on) noexcept { showSendsInspector = on; }

    void SetOutputRack (RackData* rack);
    RackData* GetOutputRack() const noexcept { return outputRack.get(); }
    /** The same track again, or one that itself routes, clears the routing. A change releases
        the notes held at the track's input where they sound, so that none hangs there. Under
        the server lock. */
    void SetOutputTrack (TrackData* track);
    /** MIDI another track routes to this one: into this track's rack input, which every track's
        step feeds before the racks run, so it sounds in this block whichever track runs first;
        without a rack it goes where this track's own output goes. Block step or server lock. */
    void PutRoutedMidi (MidiParticle* particle);
    TrackData* GetOutputTrack() const noexcept { return outputTrack.get(); }
    const juce::String& GetOutputRackUid() const noexcept { return output_rack_uid; }
    const juce::String& GetOutputRackName() const noexcept { return output_rack_name; }
    const juce::String& GetOutputTrackUid() const noexcept { return output_track_uid; }

    /** The track's own uid, or an object inside its output rack (not the rack itself). */
    bool OwnsObject (const ServerObject* object) const;

    /** Duplication: settings, the same output rack, copies of every pattern and clip. */
    void CopyFrom (const TrackData* other);

    /** Releases the automation targets of the track's patterns, clips and presets and of its
        rack, which may count this track, so that releasing the track deletes it, and cancels
        its jobs. Message thread, server lock held. */
    void PrepareForDeletion();

    //==============================================================================
    // File format.

    /** Reads a "track" element; false (before any attribute is applied) for a missing element
        or a failing list read, and false when the worker pool cancels the read. */
    bool ReadXml (const juce::XmlElement* element, const juce::String& songFilePath, double songTempo);
    /** False when the worker pool cancelled the write or a pattern write was interrupted: the
        element is then incomplete and must not be saved. */
    bool WriteXml (juce::XmlElement& element, const juce::String& songFilePath, MovedFilesMap& moved);
    /** The ".track" file: root "track_plus_rack" with the track and its rack. */
    bool ExportTrackPlusRack (const juce::File& file);
    /** The "pattern" and "clip_pattern" children; 0 for null. */
    static int CountPatternElements (const juce::XmlElement* element);

    //==============================================================================
    // Timeline patterns.

    PatternData* GetTimelinePattern (int index) const { return dynamic_cast<PatternData*> (GetChild (index)); }
    /** Stops it, adapts it to the track, appends and selects it and resolves its overlaps;
        returns it (null for null). */
    PatternData* AddPattern (PatternData* pattern);
    PatternData* AddNewPattern (double start, double length, bool forRecording);
    /** A new pattern of the track's kind, not yet added; null for a send track. */
    PatternData::Ptr MakeNewPattern (double start, double length, bool forRecording);
    void RemovePatternObject (PatternData* pattern);
    void CommitPatternChanges();
    void SelectPattern (int index, bool select);
    void SelectAllPatterns();
    int IndexOfPatternAt (double beat) const;
    int IndexOfPatternStartingFrom (double beat) const;
    int CountPatternsInRange (double from, double to) const;
    juce::Array<PatternData*> PatternsInRange (double position, double length) const;
    int LastIndexOfChild (const ServerObject* object) const;
    double GetLastPatternEnd() const;
    void DuplicateSelectedPatterns();
    void StopPatterns();
    void SetStartPlayingOnTransport (bool on);
    void ResolveAutomationTargets (SongData* song);
    void RefreshAutomationCurves();
    void RetargetAutomationFrom (const TrackData* source);
    void PrintAllPatternAutomation();
    void PrintPatternAutomation (int curveIndex);
    void ReleaseAutomationTargets();

    //==============================================================================
    // Clip slots.

    int GetClipSlotCount() const noexcept { return clipSlots.size(); }
    /** The clip of a slot, -1 meaning the selected slot; null for an empty slot or outside. */
    ClipPatternData* GetClipPattern (int slot) const;
    int CountClipPatterns() const;
    bool HasClipPatterns() const { return CountClipPatterns() > 0; }
    /** Null changes nothing; a negative slot or one past the end appends a slot. */
    void SetClipPattern (int slot, ClipPatternData* clip, bool select);
    ClipPatternData* AddClipPattern (int slot, double length, int kind);
    void CopyClipIntoSlot (int slot, const PatternData* pattern);
    void InsertClipSlot (int slot, ClipPatternData* clip);
    void RemoveClipPattern (int slot, bool shift);
    /** The clip of one slot moves to another; the slots between shift by one, the selected and
        the playing slot follow their clips, and a playing clip goes on playing. */
    void MoveClipSlot (int from, int to);
    void SetSelectedClipIndex (int slot, bool select);
    int GetSelectedClipIndex() const noexcept { return selectedClip; }
    void DeselectAllClipPatterns();
    void ResetClipSlots();
    /** Empties every slot, keeping the slot count. */
    void ClearClips();
    void StartClipsOnTransport (double position);
    int GetPlayingClipIndex() const noexcept { return playingClip; }

    //==============================================================================
    // Processing (audio thread, server lock held; nothing here allocates).

    void ProcessBlock (SongData* song, double length);
    void AcceptMidiInput (const MidiParticle* chain);
    void PlayTimeline (double position, double length, bool onlyOverdub, double offset);
    void PlayClips (double clipPosition, double length);
    void EndBlock (double length);
    /** Rebuilds the loop (id 0) and pending-jump (id 1) entries from the song. */
    void UpdateJumpList();
    /** The nearest jump whose "from" beat lies in [position, position + length). */
    bool FindJump (double position, double length, JumpList::Jump& jump) const;
    void RouteMidiNotesOut (const MidiParticle* chain);
    void ApplyOutputChannel (MidiParticle* chain);
    void ApplyScaleLock (MidiParticle* chain);
    void FadeAtJumps (juce::AudioBuffer<float>& buffer, int length);
    /** Message thread. */
    void SendControllerMessage (const juce::MidiMessage& message);
    void PlayNote (int channel, int note, float velocity);
    void PutMidiMessage (MidiParticle* events);
    juce::AudioBuffer<float>& GetWorkBuffer() noexcept { return workBuffer; }
    /** The audio buffer of the current block, which audio patterns and the frozen player render
        into (the work buffer). */
    juce::AudioBuffer<float>& GetAudioBuffer() noexcept { return workBuffer; }
    /** A pattern's message, stamped with its sample offset in the block, into MIDI input 0 of
        the output rack as a new particle; nothing without a rack or a free particle. */
    void SendMidiMessage (const juce::MidiMessage& message, int sampleOffset);

    //==============================================================================
    // Recording.

    bool CanRecord (bool force) const;
    void BeginRecording (double beat, bool overdub);
    void ClearRecordRange (double beat, double length);
    void RecordBlock (SongData* song, double length, AudioParticle* left, AudioParticle* right, MidiParticle* midi);
    void RecordMidiIntoPattern (PatternData* pattern, const MidiParticle* chain, double beat, double length);
    void EndRecording();
    void SetRecordingClip (ClipPatternData* clip);
    void InjectHeldNotesIntoSelectedPattern();
    void RecordControllerAutomation (const MidiParticle* chain, double beat);
    /** A value aimed at this track, its rack or something below either becomes a recorded
        point of the rack's curve for that target. */
    void RecordAutomationValue (ServerObject* target, int kind, int function, int parameter, double value);
    PatternData* GetRecordingPattern() const noexcept { return recordingPattern.get(); }
    ClipPatternData* GetRecordingClip() const noexcept { return recordingClip.get(); }
    bool HasRecordingPattern() const noexcept { return recordingPattern != nullptr; }
    /** Message thread: makes the pattern the next take started in the block step will use,
        reserves the lists it grows, and removes what earlier takes emptied. */
    void PrepareRecordingPattern();
    /** Message thread: removes the patterns a take emptied in the block step and releases the
        players its patterns and clips let go of there. */
    void ReleaseDroppedPatterns();
    /** What the message thread has ready for takes started in the block step. */
    int GetNumPreparedSplits() const noexcept { return (int) preparedSplits.size(); }
    int GetNumSpareNotes() const noexcept { return (int) spareNotes.size(); }
    /** Audio thread: a note for a recorded note-on from the stock PrepareRecordingPattern keeps;
        null when it has run out. */
    NoteData::Ptr TakeSpareNote() noexcept;
    /** A stocked note that a take did not keep goes back; false when the stock has no room. */
    bool ReturnSpareNote (const NoteData::Ptr& note) noexcept;
    int GetNumSpareRecordingPlayers() const noexcept { return (int) (spareMemoryPlayers.size() + spareStreamPlayers.size()); }
    /** A take of this track lost something: the server's status texts (which the transport
        shows) and (DT_TRACK, DF_RECORD, track index, the text) tell the user. Message thread. */
    void TellUser (const juce::String& message, const juce::String& detail);

    //==============================================================================
    // Jobs (message thread, server lock held, unless said otherwise).

    void AuditionAudioFile (const juce::File& file);
    void QueueLoadToTimeline (const juce::File& file, double beat);
    void QueueLoadToClip (const juce::File& file);
    /** The work of the jobs, on a worker thread; they insert under the server lock. */
    void LoadAuditionFile (const juce::File& file) { LoadAuditionFile (file, tempo); }
    void LoadFileToTimeline (const juce::File& file, double beat) { LoadFileToTimeline (file, beat, tempo); }
    void LoadFileToClip (const juce::File& file) { LoadFileToClip (file, tempo); }
    void LoadAuditionFile (const juce::File& file, double bpm);
    void LoadFileToTimeline (const juce::File& file, double beat, double bpm);
    void LoadFileToClip (const juce::File& file, double bpm);
    void StopAudition();
    PatternData* GetAuditionPattern() const;
    /** Jobs of the track that are queued or running. */
    int GetNumPendingJobs() const noexcept { return pendingJobs.load(); }
    /** The track's queued and running jobs change nothing any more (until a new one is
        queued). Called when the track leaves its song, under the server lock. */
    void CancelJobs();

    //==============================================================================
    // Presets.

    void SavePatternPreset (const juce::String& presetName);
    void PreviousEmbeddedPatternPreset();
    void NextEmbeddedPatternPreset();
    void ApplyEmbeddedPatternPreset (int index);
    void AddPatternFromPreset (int index);
    void SaveGeneratorPreset (const juce::String& presetName);
    void PreviousEmbeddedPluginPreset();
    void NextEmbeddedPluginPreset();
    /** Only when the slot's plug-in is the one the preset was made with. */
    void ApplyEmbeddedPluginPreset (int index);
    int GetPatternPresetIndex() const noexcept { return patternPresetIndex; }
    int GetGeneratorPresetIndex() const noexcept { return generatorPresetIndex; }
    int GetNumPatternPresets() const noexcept { return patternPresets.size(); }
    PatternData* GetPatternPreset (int index) const { return patternPresets[index].get(); }
    int GetNumGeneratorPresets() const noexcept { return generatorPresets.size(); }
    GeneratorPreset* GetGeneratorPreset (int index) const { return generatorPresets[index]; }
    void AddGeneratorPreset (std::unique_ptr<GeneratorPreset> preset);

    //==============================================================================
    // Freezing.

    void Freeze (const juce::File& file, bool deleteOnUnfreeze);
    void Unfreeze();
    void DeleteFrozenFile();
    bool IsFrozen() const noexcept { return frozen; }
    BaseAudioPlayer* GetFrozenPlayer() const noexcept { return frozenPlayer.get(); }
    void SeekFrozen (double position);
    juce::String GetFrozenFileName() const;
    void SetSilenced (bool on);
    bool IsSilenced() const noexcept { return silenced; }
    /** The track feeds a track that is being rendered: its rack is bypassed meanwhile. */
    void SetRouted (bool on);
    bool IsRouted() const noexcept { return routed; }
    void ReopenAudioPlayers();

    //==============================================================================
    // Tempo, position and controllers.

    void SetTempo (double bpm);
    double GetTempo() const noexcept { return tempo; }
    void SetPlayStartMarker (double beat);
    double GetPlayStartMarker() const noexcept { return playStartMarker; }

    void SetPitchWheel (double value);
    void SetModWheel (double value);
    void SetExpression (double value);
    void SetSustain (double value);
    void SetAftertouch (double value);
    double GetPitchWheel() const noexcept { return pitchWheel / 127.0; }
    double GetModWheel() const noexcept { return modWheel / 127.0; }
    double GetExpression() const noexcept { return expression / 127.0; }
    double GetSustain() const noexcept { return sustain / 127.0; }
    double GetAftertouch() const noexcept { return aftertouch / 127.0; }

private:
    /** The frozen player follows the track's tempo: the file keeps the tempo it was rendered
        at, and plays stretched to any other so that it stays on the song's beats. */
    void passTempoToFrozenPlayer();
    class Job;
    friend class Job;

    struct JobOrder
    {
        int kind = jobNone;
        juce::File file;
        double beat = 0.0;
        double tempo = 0.0;   // taken when queued: the worker reads no track field unlocked
    };

    void queueJob (int kind, const juce::File& file, double beat);
    bool takeJobOrder (JobOrder& order);
    void runJobOrder (const JobOrder& order);
    static PatternData::Ptr loadAudioPattern (const juce::File& file, bool asClip, double bpm);
    void setAuditionPattern (PatternData* pattern);

    void setJacksForKind();
    /** Audio and frozen tracks, and tracks with a frozen clip in the clip view, render audio
        into the work buffer. */
    bool rendersAudio() const noexcept;
    void resolveOverlaps (PatternData* pattern);
    /** AddPattern with names from the index, and without the overlap walk where the caller
        knows the pattern starts after every other. */
    PatternData* addPattern (PatternData* pattern, UniqueChildNames* names, bool resolve);
    void flushHeldNotes();
    void releaseHeldNotesOn (TrackData* destination);
    void adaptClip (ClipPatternData& clip);
    bool setControllerValue (int& stored, double value);
    /** The right-hand part of a split at x, from a prepared copy when one of the pattern as it
        is now exists; null when x is not inside it. */
    PatternData::Ptr splitPattern (PatternData& pattern, double x);
    void prepareSplits();
    /** False when no players are left for the take. */
    bool giveRecordingPlayers (PatternData& target, bool toMemory);
    /** The patterns that may record before the next preparation get room for their notes. */
    void prepareNoteRecording();
    /** Tells the user of note-ons the take lost since it last told (message thread). */
    void tellOfLostNotes (PatternData& take);
    /** Tells the user of audio the take lost since it last told, because its file was
        written too slowly (message thread). */
    void tellOfDroppedFrames (PatternData& take);
    /** A take whose audio file could not be opened or written ends, the track is disarmed
        and the user told the file and the reason (message thread). */
    void endFailedTake (PatternData& take);
    /** The pattern goes silent (no length) and waits for the message thread, which removes it;
        false when the waiting list is full. */
    bool dropPattern (PatternData* pattern);
    void recordMidiSpan (PatternData* pattern, const MidiParticle* chain, double beat, double length,
                         double fromFrameBeat, double toFrameBeat);
    double defaultPatternLength() const;

    int type = instrumentKind;
    int trackIndex = -1;
    int track_icon_index = -1;
    double tempo = 0.0;
    bool silenced = false;
    bool routed = false;
    bool arm_record = false;
    bool autoArmed = false;
    bool mute = false;
    bool solo = false;
    bool mute_by_solo = false;
    bool monitor = false;
    bool inputFocus = false;
    int transpose = 0;
    int pitchWheel = 64, modWheel = 0, expression = 0, sustain = 0, aftertouch = 0;
    int input_channel_flags = 0;
    int output_channel = 0;
    double midi_compression_low = 0.0, midi_compression_high = 1.0, midi_compression_ratio = 1.0;
    bool midi_compression_full_on = false;
    int audio_input_channel_left = 0, audio_input_channel_right = 0;
    int input_device_slot = 0;
    RackData::Ptr outputRack;
    juce::String output_rack_uid, output_rack_name;
    Ptr outputTrack;
    juce::String output_track_uid;
    int route_midi_notes_out_channel = 0;
    double playStartMarker = 0.0;
    PatternData::Ptr recordingPattern;
    ClipPatternData::Ptr recordingClip;
    std::vector<PatternData::Ptr> preparedRecordingPatterns;   // made on the message thread for the next takes
    std::vector<PatternData::Ptr> droppedPatterns;   // emptied by a take in the block step, removed on the message thread
    // Right-hand parts made on the message thread for splits a take may make in the block step,
    // each of its source as that was at the edit count kept here.
    struct PreparedSplit
    {
        PatternData::Ptr source, right;
        int sourceEdits = 0;
    };
    std::vector<PreparedSplit> preparedSplits;
    // Players made on the message thread for the first audio block of a take.
    std::vector<BaseAudioPlayer::Ptr> spareMemoryPlayers, spareStreamPlayers;
    // Notes made on the message thread for the note-ons of the takes in the block step.
    std::vector<NoteData::Ptr> spareNotes;
    int spareNotesTaken = 0;   // since the last preparation (server lock)
    bool inBlockStep = false;   // removals wait for the message thread while set
    juce::ReferenceCountedArray<PatternData> flaggedPatterns;   // CommitPatternChanges' list
    PatternData::Ptr auditionPattern;
    mutable juce::CriticalSection auditionLock;  // guards auditionPattern (jobs and the audio thread)
    double auditionPosition = 0.0;
    juce::ReferenceCountedArray<ClipPatternData> clipSlots;
    int selectedClip = -1;
    juce::ReferenceCountedArray<PatternData> patternPresets;
    int patternPresetIndex = -1;
    juce::OwnedArray<GeneratorPreset> generatorPresets;
    int generatorPresetIndex = -1;
    juce::AudioBuffer<float> workBuffer;
    JumpList jumpList;                           // own lock: the song updates it from the message thread
    int playingClip = -1;
    bool frozen = false;
    bool deleteFrozenFileOnUnfreeze = true;
    BaseAudioPlayer::Ptr frozenPlayer;
    bool frozenTempoPending = false;   // frozen before the track had a tempo: the next one is the file's
    bool showChannelStrip = true, showSignalChain = true, showSendsInspector = true;
    int drumSoundCount = -1;
    bool fadeInDue = false;

    juce::CriticalSection jobLock;               // guards the job order; held only to copy it
    JobOrder jobOrder;
    std::atomic<int> pendingJobs { 0 };
    std::atomic<bool> jobsCancelled { false };
    juce::CriticalSection jobRunLock;            // held while a job of the track runs: one at a time

    JUCE_DECLARE_NON_COPYABLE (TrackData)
};
