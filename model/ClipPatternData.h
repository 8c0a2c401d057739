#pragma once

#include "model/PatternData.h"

/** The pattern of one cell of the clip grid: a track's clip for one clip scene. Its start and
    end are the song beats of its current launch (0 and 0 while stopped). It can record with a
    length fixed only when recording ends, and can be frozen: it then plays a rendered audio
    file instead of its content.

    Threads: as PatternData (server lock). The frozen player loads in the background. */
class ClipPatternData : public PatternData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ClipPatternData>;

    explicit ClipPatternData (int patternType = PatternData::midiPattern);
    ~ClipPatternData() override;

    /** DF_RECORD and DF_PLAY act through the song; every function then notifies the views. */
    void SetProperty (int function, int index, const ServerValue& value) override;
    ServerValue GetProperty (int function, int index) override;

    int GetSceneIndex() const noexcept { return sceneIndex; }
    void SetSceneIndex (int index) noexcept { sceneIndex = index; }

    /** PatternData::Copy, the scene index, a looping clip ends at start + loop length, and the
        colour of the song's scene at the clip's scene index. */
    void CopyFrom (const ClipPatternData* source, bool full);
    /** A full copy of a pattern, its loop normalised so that the loop starts the clip. */
    void CopyFromPattern (const PatternData* source);

    /** The pattern's element, start and end forced to 0, then "scene_index" and the frozen
        file; the frozen file is taken by its name alone from "Audio Files" beside the song. */
    bool ReadXml (const juce::XmlElement* element, const juce::String& songFilePath, double songTempo);
    bool WriteXml (juce::XmlElement& element, const juce::String& songFilePath, MovedFilesMap& moved);

    /** The file a stored "frozen_audio_file" names: its file-name part alone, in "Audio Files"
        beside the song file; an empty file for an empty or dot name. */
    static juce::File FrozenFileBesideSong (const juce::String& storedName, const juce::String& songFilePath);

    /** Nothing when frozen already or the file is missing. */
    void Freeze (const juce::File& file, bool owns);
    void Unfreeze();
    bool IsFrozen() const noexcept { return frozen; }
    /** A frozen clip's file follows the tempo by varispeed, as a frozen track's does; the first
        tempo it gets is the one it was rendered at. */
    void SetTempo (double bpm) override;
    bool OwnsFrozenFile() const noexcept { return ownsFrozenFile; }
    juce::File GetFrozenFile() const;
    BaseAudioPlayer* GetFrozenPlayer() const noexcept { return frozenPlayer.get(); }
    double GetUnfrozenPlayStart() const noexcept { return unfrozenPlayStart; }
    double GetUnfrozenLoopStart() const noexcept { return unfrozenLoopStart; }
    double GetUnfrozenLoopEnd() const noexcept { return unfrozenLoopEnd; }

    double GetRecordEnd() const noexcept { return recordEnd; }
    bool HasRecordedLength() const noexcept { return recordedLength; }
    /** The song's preparation of a clip for recording at a clip-clock beat: an open-ended clip
        starts from nothing and grows with the take; a stopped clip is launched at the next
        boundary of the quantum. */
    void PrepareRecording (double songBeat, double quantum);
    /** Record pressed again: while recording, the take ends at the song beat rounded up to a
        multiple of the quantum (at least one quantum after the clip's start). An open-ended
        clip then takes that length as its loop. */
    void SetRecordedLength (double songBeat, double quantum);
    /** Only the record end and its flag (tests and the tap of a length). */
    void SetRecordedLength (double endBeat) noexcept { recordEnd = endBeat; recordedLength = true; }
    /** Ends a recording at the song beat: the clip goes back to idle. */
    void StopRecording (double beat);
    double Launch (double beat, double quantum) override;
    void Stop() override;

    /** A recording with a known end finishes when a block reaches it (audio clips later by the
        recording latency); then the block as a pattern's; a clip that reaches its end beat stops
        unless it records open-ended. */
    bool ProcessBlock (TrackData* track, double blockBeat, double length, double blockOffset) override;
    /** Tells the views when a queued clip starts; a frozen clip plays its frozen file instead of
        its content. */
    void RenderSegment (double contentBeat, double length, double blockOffset) override;
    /** While recording, MIDI is taken only when the clip plays or waits to start, or while the
        server waits for the first input of a recording. */
    void RecordMidiEvent (const juce::MidiMessage& message, double songBeat) override;
    /** Ending it fixes the clip's loop to the recorded length, and the clip plays on. */
    void SetOpenEndedRecording (bool on) override;
    /** Samples still to record: the loop end in samples less what the player recorded; -1 when
        the clip does not record or its end is not known. */
    int GetRemainingRecordSamples() const noexcept;
    /** The take ends at a known end: open-ended recording ends, the record end is cleared. */
    void FinishRecording (double songBeat);
    bool IsLaunched() const noexcept { return launched; }
    /** A launched clip told to stop: it plays on to the end beat its stop set (a launch boundary). */
    bool IsStopScheduled() const noexcept;
    void SetLaunched (bool on) noexcept { launched = on; }

private:
    void releaseFrozenFile();

    int sceneIndex = 0;
    double recordEnd = 0.0;
    bool recordedLength = false;
    bool launched = false;
    bool frozen = false;
    bool ownsFrozenFile = true;
    bool frozenTempoPending = false;   // the frozen file's tempo is the next one the clip gets
    double unfrozenPlayStart = 0.0, unfrozenLoopStart = 0.0, unfrozenLoopEnd = 0.0;
    BaseAudioPlayer::Ptr frozenPlayer;
};
