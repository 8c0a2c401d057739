#pragma once

// STAND-IN for the plug-in list's entry until the plug-in list lands: the record's fields only,
// without its XML, kind bits or list. Sounds of the catalogue point to one (not owned) and a
// signal chain creates a processor slot from its description.

#include <juce_audio_processors/juce_audio_processors.h>

struct PluginInfo
{
    juce::String name;
    int format = 0;
    juce::String filename, full_filename;
    bool quarantined = false, excluded = false, block_ccs = true, plugin_64_bit = false;
    bool hcpl_plugin = false, built_in = false, drum_instrument = false;
    juce::PluginDescription description;
};
