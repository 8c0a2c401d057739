#pragma once

// Stand-in for the song model's clip scene list, replaced when the clip model lands.

#include "model/seams/ClipSceneData.h"

class ClipSceneListData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ClipSceneListData>;

    ClipSceneData* GetScene (int index) const { return dynamic_cast<ClipSceneData*> (GetChild (index)); }

    /** Inserts the scene at the index (-1 appends) without changing the selection. */
    void AddScene (ClipSceneData* scene, int index)
    {
        if (scene == nullptr)
            return;
        children.insert (index < 0 ? children.size() : index, scene);
        scene->SetParent (this);
    }

    /** The first visible scene index of the clip view. */
    int GetViewStart() const noexcept { return viewStart; }
    void SetViewStart (int index) noexcept { viewStart = index; }

private:
    int viewStart = 0;
};
