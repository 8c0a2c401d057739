#pragma once

// STAND-IN, replaced when the container link lands: a plug-in instance hosted in a container
// process. No container program exists yet, so Create opens nothing and a slot that must run
// its plug-in in a container stays missing, with everything it read kept for writing back.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class PluginProcessInstance
{
public:
    /** A new instance opened for the description, or null when it cannot be opened. */
    static std::unique_ptr<juce::AudioPluginInstance> Create (const juce::PluginDescription&) { return nullptr; }
};
