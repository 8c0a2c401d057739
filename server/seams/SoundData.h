#pragma once

// Stand-in for the plug-in layer's sound-library entry, replaced when the sound library lands.
// It carries the description a signal chain creates a processor slot from.

#include "model/ServerObject.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Stand-in for the description of a playable sound or plug-in. */
class SoundDescription
{
public:
    juce::String name;
    juce::PluginDescription pluginDescription;
};

class SoundData : public ServerObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SoundData>;

    SoundDescription* GetSoundDescription() noexcept { return &soundDescription; }

    SoundDescription soundDescription;
};
