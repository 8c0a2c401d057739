#pragma once

#include "effects/FilteringAudioProcessor.h"

/** "AutoFilter" (type 21): the filter effect under another name and type; its editor shows the
    LFO section. It saves and loads exactly as the filter. */
class AutoFilterProcessor : public FilteringAudioProcessor
{
public:
    const juce::String getName() const override            { return "AutoFilter"; }
    int GetPluginType() const override                     { return 21; }
};
