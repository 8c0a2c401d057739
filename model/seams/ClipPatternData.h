#pragma once

// STAND-IN for ClipPatternData until the clip model lands: a pattern that sits in a track's
// clip slot, numbered by its scene.

#include "model/PatternData.h"

class ClipPatternData : public PatternData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ClipPatternData>;

    explicit ClipPatternData (int patternType = PatternData::midiPattern) : PatternData (patternType) {}

    int GetSceneIndex() const noexcept { return sceneIndex; }
    void SetSceneIndex (int index) noexcept { sceneIndex = index; }

private:
    int sceneIndex = 0;
};
