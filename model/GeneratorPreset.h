#pragma once

#include <juce_core/juce_core.h>

/** One stored state of a track's instrument: the plug-in it was made with, a name and the
    plug-in's current-program state. Kept in the track's "generator_preset" children. */
class GeneratorPreset
{
public:
    juce::String plugin_name;
    juce::String preset_name;
    juce::MemoryBlock state;

    /** Adds "plugin_name", "preset_name" and "plugin_block_data" (base-64) to the element. */
    void WriteXml (juce::XmlElement& element) const;
    /** A missing child leaves its field; a missing or undecodable state leaves it empty. */
    void ReadXml (const juce::XmlElement& element);
};
