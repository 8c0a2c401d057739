#pragma once

#include "model/ClipSceneData.h"

/** The song's clip scenes in row order, with the names and colours new scenes get and the
    range of rows the clip view shows (not saved).

    Threads: changed under the command server's lock. */
class ClipSceneListData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ClipSceneListData>;

    ClipSceneListData();
    ~ClipSceneListData() override;

    int GetDataType() const override;

    /** Only a "clip_scene_list" element; its scenes replace the list. An interrupted read
        (progress watcher or cancelled job) returns false. */
    bool ReadXml (const juce::XmlElement* element) override;
    void WriteXml (juce::XmlElement* element) const override;
    /** Whether the last WriteXml wrote every scene. */
    bool WasLastWriteComplete() const noexcept { return lastWriteComplete; }
    void RemoveChild (int index, bool keepSlot) override;

    ClipSceneData* GetScene (int index) const { return dynamic_cast<ClipSceneData*> (GetChild (index)); }

    void AddScene (ClipSceneData* scene, int index);
    /** A scene named "A".."Z" in turn (not by the user) with the next colour index. */
    ClipSceneData* AddNewScene (const juce::String& name, int index);

    int GetViewStart() const noexcept { return viewStart; }
    void SetViewStart (int index) noexcept { viewStart = index; }
    void SetViewStartFromValue (double value) noexcept { viewStart = juce::roundToInt (value); }
    int GetViewEnd() const noexcept { return viewEnd; }
    void SetViewEnd (int index);
    void SetViewEndFromValue (double value) { SetViewEnd (juce::roundToInt (value)); }
    void ScrollViewTo (double x);

private:
    int nextColourIndex = 0;
    int letterCounter = 0;
    int viewStart = 0;
    int viewEnd = 0;
    mutable bool lastWriteComplete = true;
};
