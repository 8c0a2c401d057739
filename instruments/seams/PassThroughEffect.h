#pragma once

// STAND-IN, replaced when the rest of the built-in effects land: the base of the pass-through
// effects that the instruments embed and that are not built yet (delay, flanger, reverb, chorus
// and gater). Each keeps the exact parameter list of its effect, in index order, so that the
// instruments republish them by index; the audio passes through unchanged. Delete seams/ and
// include the effects' own headers then.

#include "instruments/InstrumentParameters.h"
#include "plugins/InternalPlugin.h"

class PassThroughEffect : public InternalPlugin
{
public:
    explicit PassThroughEffect (int typeIndex);
    ~PassThroughEffect() override;

    int GetPluginType() const override { return type; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    double GetPreparedSampleRate() const noexcept { return preparedRate; }

protected:
    ParameterValueObject* Add (const juce::String& name, const juce::String& units, double minimum, double maximum,
                               double skew, double value, bool wholeNumbers = false);

private:
    const int type;
    double preparedRate = 0.0;
};
