#pragma once

#include "model/ServerObject.h"

class NoteData;
class ClipPatternData;
class ClipSceneData;
class PatternData;
class TrackData;
class SongData;
class LiveControlData;
class RackData;
class SignalChainData;
class StreamProcessorData;
class SoundGroupData;

/** The objects of the last copy or cut, held as independent copies made at copy time, all of
    one kind (a DT_ id; 0 when empty), to be pasted any number of times.

    Threads: the command server calls it under its lock; the list has its own lock, taken by
    the fills, the clear and the sort, so a paste job reading it never sees a half-made list. */
class CopyBuffer
{
public:
    CopyBuffer();
    ~CopyBuffer();

    void CopyNote (const NoteData* note, int kind, bool append);
    void CopyClipPattern (const ClipPatternData* clip, int kind, bool full);
    void CopyClipScene (const ClipSceneData* scene, int kind);
    /** Kind 4; the list is then sorted by start beat, equal starts by track index. */
    void CopyPattern (const PatternData* pattern, bool full, bool append);
    void CopyTrack (const TrackData* track, int kind);
    void CopySong (const SongData* song, int kind);
    void CopyLiveControl (const LiveControlData* control, int kind, bool append);
    /** A group of the sound library's sounds: the copy lists the same sounds. */
    void CopySoundGroup (const SoundGroupData* group, int kind);
    void CopyRack (const RackData* rack, int kind);
    void CopySignalChain (const SignalChainData* chain, int kind);
    void CopyStreamProcessor (const StreamProcessorData* slot, int kind);

    void Add (ServerObject* object, bool append);
    void Clear();
    bool IsEmpty() const;
    int GetNumObjects() const;
    int GetType() const noexcept { return kind; }
    void SetType (int newKind) noexcept { kind = newKind; }
    /** The kind itself, and pattern 4 / clip pattern 78 and slot 10 / drum-sound slot 71 either
        way; false when empty. */
    bool CanPasteAs (int dataType) const;

    NoteData* GetNote (int index) const;
    void GetNotes (juce::ReferenceCountedArray<NoteData>& notes) const;
    PatternData* GetPattern (int index) const;
    void GetPatterns (juce::ReferenceCountedArray<PatternData>& patterns) const;
    ClipPatternData* GetClipPattern() const;
    ClipSceneData* GetClipScene() const;
    TrackData* GetTrack (int dataType) const;
    SongData* GetSong (int dataType) const;
    LiveControlData* GetLiveControl (int dataType, int index) const;
    SoundGroupData* GetSoundGroup (int dataType) const;
    ServerObject* GetFirstObject (int dataType) const;
    StreamProcessorData* GetStreamProcessor() const;
    int CountUsesOf (const RackData* rack) const;

private:
    ServerObject* At (int index) const;

    int kind = 0;
    juce::ReferenceCountedArray<ServerObject, juce::CriticalSection> objects;
};
