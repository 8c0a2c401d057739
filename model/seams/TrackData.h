#pragma once

// Stand-in for the song model's track, replaced when the track lands. Its children are its
// timeline patterns; it has clip slots, an output rack, a mute flag and the automation
// recording hook that the server offers values to.

#include "model/seams/ClipPatternData.h"
#include "model/seams/RackData.h"

class TrackData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TrackData>;

    explicit TrackData (int slots = 8)
    {
        ownerKind = 3;
        for (int i = 0; i < slots; ++i)
            clips.add (nullptr);
    }
    int GetDataType() const override { return 3; }

    PatternData* GetTimelinePattern (int index) const { return dynamic_cast<PatternData*> (GetChild (index)); }

    /** Appends a timeline pattern without changing the selection. */
    void AddPattern (PatternData* pattern)
    {
        if (pattern == nullptr)
            return;
        children.add (pattern);
        pattern->SetParent (this);
    }

    int GetClipSlotCount() const noexcept { return clips.size(); }

    /** The clip of a scene index, -1 meaning the selected slot; null for an empty slot. */
    ClipPatternData* GetClipPattern (int scene) const { return clips.getObjectPointer (scene < 0 ? selectedClip : scene); }

    void SetClipPattern (int scene, ClipPatternData* clip, bool select)
    {
        if (scene < 0 || scene >= clips.size())
            return;
        clips.set (scene, clip);
        if (clip != nullptr)
        {
            clip->SetSceneIndex (scene);
            clip->SetParent (this);
        }
        if (select)
            selectedClip = scene;
    }

    int GetSelectedClipIndex() const noexcept { return selectedClip; }

    void ClearClips()
    {
        for (int i = 0; i < clips.size(); ++i)
            clips.set (i, nullptr);
    }

    RackData* GetRack() const noexcept { return rack.get(); }
    void SetOutputRack (RackData* newRack) { rack = newRack; }

    bool GetMute() const noexcept { return mute; }
    void SetMute (bool on) noexcept { mute = on; }

    /** Counts the offers; the real track records a value aimed at itself, its rack or their
        descendants. */
    void RecordAutomationValue (ServerObject*, int, int, int, double) { ++automationRecords; }
    int automationRecords = 0;

private:
    juce::ReferenceCountedArray<ClipPatternData> clips;
    int selectedClip = 0;
    RackData::Ptr rack;
    bool mute = false;
};
