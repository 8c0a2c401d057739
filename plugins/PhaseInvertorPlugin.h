/*
 * Declares a processor without a window that flips the polarity of its audio.
 */
#pragma once

#include "plugins/InternalPlugin.h"

/** "Phase Invertor": negates every sample of every channel. */
class PhaseInvertorPlugin : public InternalPlugin
{
public:
    PhaseInvertorPlugin();

    int GetPluginType() const override { return 28; }
    bool hasEditor() const override { return false; }
    /* Null agrees with hasEditor() returning false; change both together if a window is ever
       added. */
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
};
