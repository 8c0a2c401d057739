#pragma once

// Stand-in for the song model's clip scene, replaced when the clip model lands.

#include "model/ChildListData.h"

class ClipSceneData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ClipSceneData>;

    bool GetFollowActive() const noexcept { return followActive; }
    void SetFollowActive (bool on) noexcept { followActive = on; }

private:
    bool followActive = false;
};
