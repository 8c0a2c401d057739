#pragma once

// Stand-in for the song model's clip pattern, replaced when the clip model lands: a pattern
// that sits in a track's clip slot, numbered by its scene.

#include "model/seams/PatternData.h"

class ClipPatternData : public PatternData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ClipPatternData>;

    int GetSceneIndex() const noexcept { return sceneIndex; }
    void SetSceneIndex (int index) noexcept { sceneIndex = index; }

private:
    int sceneIndex = 0;
};
