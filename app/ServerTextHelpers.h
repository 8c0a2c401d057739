#pragma once

#include <juce_core/juce_core.h>

/** The display texts that ask the command server. Message thread. */

/** "Song", "Track", "Pattern", "Rack", "Signal Chain", "Live Control"; a stream processor is
    "Instrument", "Effect" or "Plugin" by its plug-in type (an index other than the chain's
    generator is an effect); every other kind is "Plugin". */
juce::String GetDataTypeDisplayName (int kind, int index);

/** The plug-in type rule of GetDataTypeDisplayName for the chain's generator. */
juce::String GetProcessorDisplayName (int internalPluginType);

/** The current song's name, or "Song" when it has none. */
juce::String GetSongName();
