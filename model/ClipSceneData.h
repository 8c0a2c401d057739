#pragma once

#include "model/ChildListData.h"

class ClipPatternData;
class TrackData;

/** One row of the clip view: a name, a colour index into the clip palette, the follow settings
    that scene launching uses, and the clips that belong to it (one per track, collected from
    the tracks when needed and never saved). Keeps no children of its own.

    Threads: changed under the command server's lock. */
class ClipSceneData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ClipSceneData>;

    ClipSceneData();
    ~ClipSceneData() override;

    int GetDataType() const override;
    /** The palette colour of the colour index, or the fixed default outside the palette. */
    juce::Colour GetColour() const override;
    /** DF_PLAY launches this scene, or stops its row while it is the playing scene. */
    void SetProperty (int function, int index, const ServerValue& value) override;
    ServerValue GetProperty (int function, int index) override;
    bool ReadXml (const juce::XmlElement* element) override;
    void WriteXml (juce::XmlElement* element) const override;

    void SetFollowActive (int on) noexcept { followActive = on; }
    int GetFollowActive() const noexcept { return followActive; }
    /** Stores max (1, n) and returns it. */
    int SetFollowLoopCount (int n) noexcept;
    int GetFollowLoopCount() const noexcept { return followLoopCount; }
    void SetColourIndex (int index) noexcept { colourIndex = index; }
    int GetColourIndex() const noexcept { return colourIndex; }

    /** Each track's clip of the scene index, in track order (null for an empty slot). */
    void CollectClips (const juce::ReferenceCountedArray<TrackData>& tracks, int sceneIndex);
    ClipPatternData* GetClip (int index) const;
    void ClearClips();
    int GetNumClips() const noexcept { return clips.size(); }

    /** Base attributes, follow settings, and the other scene's clips shared (not copied). */
    void CopyFrom (const ClipSceneData* other);
    using ChildListData::CopyFrom;

private:
    juce::ReferenceCountedArray<ClipPatternData> clips;
    int followActive = 0;
    int followLoopCount = 1;
    int colourIndex = 0;
};
