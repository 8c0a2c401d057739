#pragma once

// Stand-in for the plug-in layer's sound-library entry, replaced when the sound library lands.

#include "model/ServerObject.h"

class SoundData : public ServerObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SoundData>;
};

/** Stand-in for the description of a playable sound or plug-in. */
class SoundDescription
{
};
