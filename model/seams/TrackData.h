#pragma once

// STAND-IN for TrackData until the track lands. Its children are its timeline patterns; it has
// type flags, clip slots, an output rack and output track, mute and solo flags, the drum sounds
// of its drum sampler, the insertion of a pattern (TrackData::AddPattern), the automation
// recording hook that the server offers values to, and a minimal "track" element (base
// attributes, "type", the routing uids, "frozen" with "frozen_audio_file", and its patterns and
// clips) so that songs can be saved and read.

#include "model/seams/ClipPatternData.h"
#include "model/RackData.h"

class TrackData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TrackData>;

    static constexpr int numClipSlots = 64;

    /** Type bits: 1 instrument, 2 audio, 16 master, 32 and 64 drum kinds, 128 send. */
    explicit TrackData (int typeFlags = 1);
    ~TrackData() override;

    int GetDataType() const override;

    int GetTypeFlags() const noexcept { return typeFlags; }
    void SetType (int bits) noexcept { typeFlags = bits; }
    bool IsAudioTrack() const noexcept { return (typeFlags & 2) != 0; }
    bool IsMasterTrack() const noexcept { return (typeFlags & 16) != 0; }
    bool IsSendTrack() const noexcept { return (typeFlags & 128) != 0; }
    bool IsNormalTrack() const noexcept { return ! IsMasterTrack() && ! IsSendTrack(); }
    bool IsDrumTrack() const noexcept { return (typeFlags & 96) == 96; }
    bool IsInstrumentTrack() const noexcept { return (typeFlags & 1) != 0 && ! IsMasterTrack() && ! IsSendTrack(); }
    bool HasTypeFlag32() const noexcept { return (typeFlags & 32) != 0; }
    /** The kind whose patterns' viewport bounds are their loop. */
    bool HasTypeFlag64() const noexcept { return (typeFlags & 64) != 0; }
    /** The pattern type the track holds: 1 MIDI, 2 audio, 4 drum, 0 none. */
    int GetPatternKind() const noexcept;

    /** Drum sounds in the track's drum sampler; -1 without a drum sampler. */
    int GetDrumSoundCount() const noexcept { return drumSoundCount; }
    void SetDrumSoundCount (int n) noexcept { drumSoundCount = n; }

    PatternData* GetTimelinePattern (int index) const { return dynamic_cast<PatternData*> (GetChild (index)); }

    /** Appends the pattern as the track's child, selects it and returns it; null for null. */
    PatternData* AddPattern (PatternData* pattern);
    void SelectPattern (PatternData* pattern);
    double GetLastPatternEnd() const;

    int GetClipSlotCount() const noexcept { return clips.size(); }
    /** The clip of a scene index, -1 meaning the selected slot; null for an empty slot. */
    ClipPatternData* GetClipPattern (int scene) const { return clips.getObjectPointer (scene < 0 ? selectedClip : scene); }
    /** An index past the end (or negative) appends a slot. */
    void SetClipPattern (int scene, ClipPatternData* clip, bool select);
    int GetSelectedClipIndex() const noexcept { return selectedClip; }
    void SetSelectedClipIndex (int index) noexcept { selectedClip = index; }
    void ClearClips();
    void InsertClipSlot (int index);
    void RemoveClipPattern (int index);
    void DeselectAllClipPatterns();

    RackData* GetOutputRack() const noexcept { return outputRack.get(); }
    void SetOutputRack (RackData* rack) { outputRack = rack; }
    TrackData* GetOutputTrack() const noexcept { return outputTrack.get(); }
    void SetOutputTrack (TrackData* track);
    const juce::String& GetStoredOutputRackUid() const noexcept { return storedOutputRackUid; }
    const juce::String& GetStoredOutputTrackUid() const noexcept { return storedOutputTrackUid; }

    bool GetMute() const noexcept { return mute; }
    void SetMute (bool on) noexcept { mute = on; }
    bool GetSolo() const noexcept { return solo; }
    void SetSolo (bool on) noexcept { solo = on; }
    void SetMuteBySolo (bool on) noexcept { muteBySolo = on; }

    void SetTempo (double bpm) noexcept { tempo = bpm; }
    void SetTrackIndex (int index) noexcept { trackIndex = index; }
    int GetTrackIndex() const noexcept { return trackIndex; }
    void SetPlayStartMarker (double beats) noexcept { playStartMarker = beats; }

    bool IsFrozen() const noexcept { return frozen; }
    /** The frozen file's full path; empty when the track is not frozen. */
    const juce::String& GetFrozenFileName() const noexcept { return frozenFile; }

    /** Reads a "track" element; false for a missing element or an interrupted read. */
    bool ReadXml (const juce::XmlElement* element, const juce::String& songFile, double songTempo);
    /** False when the read or write was interrupted (the element is then incomplete). */
    bool WriteXml (juce::XmlElement* element, const juce::String& songFile, juce::StringArray& saveContext);
    using ChildListData::ReadXml;
    using ChildListData::WriteXml;

    void CopyFrom (const TrackData* other);
    using ChildListData::CopyFrom;

    /** Counts the offers; the real track records a value aimed at itself, its rack or their
        descendants. */
    void RecordAutomationValue (ServerObject*, int, int, int, double) { ++automationRecords; }
    int automationRecords = 0;

    /** Clears the automation targets of the track's patterns and clips and of its rack, which
        may count this track, so that releasing the track deletes it. */
    void PrepareForDeletion();

private:
    int typeFlags;
    int drumSoundCount = -1;
    juce::ReferenceCountedArray<ClipPatternData> clips;
    int selectedClip = 0;
    RackData::Ptr outputRack;
    Ptr outputTrack;
    juce::String storedOutputRackUid, storedOutputTrackUid, frozenFile;
    bool mute = false, solo = false, muteBySolo = false, frozen = false;
    double tempo = 120.0, playStartMarker = 0.0;
    int trackIndex = 0;
};
