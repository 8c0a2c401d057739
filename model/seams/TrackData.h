#pragma once

// STAND-IN for TrackData until the track lands. Its children are its timeline patterns; it has
// type flags, clip slots, an output rack, a mute flag, the drum sounds of its drum sampler, the
// insertion of a pattern (TrackData::AddPattern), the automation recording hook that the
// server offers values to, and the two block outputs its patterns play into: the MIDI sent to
// the output rack and the audio buffer of the block.

#include "model/seams/ClipPatternData.h"
#include "model/RackData.h"

class TrackData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TrackData>;

    static constexpr int numClipSlots = 8;

    /** Type bits: 1 instrument, 2 audio, 16 master, 32 and 64 drum kinds, 128 send. */
    explicit TrackData (int typeFlags = 1);
    ~TrackData() override;

    int GetDataType() const override;

    int GetTypeFlags() const noexcept { return typeFlags; }
    bool IsAudioTrack() const noexcept { return (typeFlags & 2) != 0; }
    bool HasTypeFlag32() const noexcept { return (typeFlags & 32) != 0; }
    /** The kind whose patterns' viewport bounds are their loop. */
    bool HasTypeFlag64() const noexcept { return (typeFlags & 64) != 0; }

    /** Drum sounds in the track's drum sampler; -1 without a drum sampler. */
    int GetDrumSoundCount() const noexcept { return drumSoundCount; }
    void SetDrumSoundCount (int n) noexcept { drumSoundCount = n; }

    PatternData* GetTimelinePattern (int index) const { return dynamic_cast<PatternData*> (GetChild (index)); }

    /** Appends the pattern as the track's child, selects it and returns it; null for null. */
    PatternData* AddPattern (PatternData* pattern);

    int GetClipSlotCount() const noexcept { return clips.size(); }
    /** The clip of a scene index, -1 meaning the selected slot; null for an empty slot. */
    ClipPatternData* GetClipPattern (int scene) const { return clips.getObjectPointer (scene < 0 ? selectedClip : scene); }
    void SetClipPattern (int scene, ClipPatternData* clip, bool select);
    int GetSelectedClipIndex() const noexcept { return selectedClip; }
    void ClearClips();

    RackData* GetOutputRack() const noexcept { return outputRack.get(); }
    void SetOutputRack (RackData* rack) { outputRack = rack; }

    /** Puts the message, stamped with its sample offset in the block, into MIDI input 0 of the
        output rack as a new particle; nothing without a rack or a free particle. */
    void SendMidiMessage (const juce::MidiMessage& message, int sampleOffset);
    /** The audio buffer of the current block, which audio patterns render into. */
    juce::AudioBuffer<float>& GetAudioBuffer() noexcept { return workBuffer; }

    bool GetMute() const noexcept { return mute; }
    void SetMute (bool on) noexcept { mute = on; }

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
    bool mute = false;
    juce::AudioBuffer<float> workBuffer;
};
