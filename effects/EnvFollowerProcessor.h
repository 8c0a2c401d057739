#pragma once

#include "plugins/InternalPlugin.h"

#include <atomic>

/** The amplitude envelope of a stereo signal: a one-pole follower with separate attack and
    release coefficients on the mean of the two channels' magnitudes, written back into both
    channels. Never offered as an effect (type -1, no editor, no programs): the auto-wah embeds
    it and publishes its parameters Attack, Release and Threshold (the last only read by its
    owner). Coefficients follow Attack and Release once the follower has been prepared.

    Threads: PrepareInternal and ProcessBlockInternal run on the owner's audio thread inside
    the owner's processing lock; ProcessBlockInternal also takes this processor's own lock, so
    ParameterChanged (on the thread that set Attack or Release) never runs inside a block; the
    change message for displays follows on the message thread. The envelope is published once
    per block for displays on any thread. */
class EnvFollowerProcessor : public InternalPlugin,
                             private ParameterValueObject::AsynchronousListener
{
public:
    EnvFollowerProcessor();
    ~EnvFollowerProcessor() override;

    int GetPluginType() const override                     { return -1; }
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    int getNumPrograms() override                          { return 0; }
    int getCurrentProgram() override                       { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override       { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void ParameterChanged (ParameterValueObject* parameter) override;

    /** The envelope after the last block. Any thread. */
    double GetEnvelope() const noexcept                    { return publishedEnvelope.load(); }
    double GetAttackCoefficient() const noexcept           { return attackCoefficient.load(); }
    double GetReleaseCoefficient() const noexcept          { return releaseCoefficient.load(); }

    /** Whether a block steps the automators of the three parameters. An owner that steps them
        itself (they are its parameters too) turns this off, so that each moves once a block. */
    void SetStepsAutomators (bool on) noexcept             { stepsAutomators = on; }

    /** exp(-2 / (rate x ms / 1000)) limited to 0.01..1. */
    static double Coefficient (double sampleRate, double milliseconds) noexcept;

private:
    void AsynchronousValueChanged (ParameterValueObject* parameter) override;
    void UpdateCoefficient (ParameterValueObject* parameter) noexcept;

    double preparedRate = 0.0;                  // 0 until the first PrepareInternal
    double envelope = 0.0;                      // under the processing lock
    std::atomic<double> publishedEnvelope { 0.0 };
    std::atomic<double> attackCoefficient { 0.774 }, releaseCoefficient { 0.999 };
    std::atomic<bool> stepsAutomators { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvFollowerProcessor)
};
