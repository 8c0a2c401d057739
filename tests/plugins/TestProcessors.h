/*
 * Gives tests a processor whose block processing and parameter callbacks can be observed from
 * outside. A scoped registration puts it in the plug-in factory, and each instance then applies
 * its first parameter as gain to every block. Counters and flags are atomic so a test can read
 * them while another thread processes. The hooks are plain std::function objects, so set them
 * before blocks or parameter changes can arrive.
 */
#pragma once

#include "plugins/InternalPlugin.h"
#include "plugins/InternalPluginFactory.h"
#include "effects/ParameterAutomator.h"

#include <atomic>
#include <functional>

/** A small built-in processor for tests: stereo, registered under any type index, with managed
    parameters "Gain" (0..1), "Cutoff" named freq (20..20000 Hz) and "Steps" (0..10), the base
    listening to all three. It records what reached ParameterChanged and whether that happened
    inside a block. */
class ProbeProcessor : public InternalPlugin
{
public:
    explicit ProbeProcessor (int typeToReport = 2)
        : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                           .withOutput ("Out", juce::AudioChannelSet::stereo())),
          type (typeToReport)
    {
        auto* g = AddManagedParameter (new ParameterValueObject ("Gain"), true);
        /* Set without notification, so this default is not counted as a change. */
        g->SetValue (0.5, ParameterValueObject::notifyNobody);

        auto* f = AddManagedParameter (new ParameterValueObject ("freq"), true);
        f->SetLabel ("Cutoff");
        f->SetUnits ("Hz");
        f->SetRange (20.0, 20000.0);

        auto* s = AddManagedParameter (new ParameterValueObject ("Steps"), true);
        s->SetRange (0.0, 10.0);
    }

    /* Listening ends here, while the ParameterChanged override and the members it writes still
       exist. */
    ~ProbeProcessor() override { StopListeningToParameters(); }

    int GetPluginType() const override { return type; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    void PrepareInternal (double, int) override { prepared++; }

    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        inBlock = true;
        /* Runs before the gain is read, so a gain set by the hook applies to this same block. */
        if (onBlock)
            onBlock();
        /* Index 0 is the gain, added first; at the default 0.5 a sample of 0.8 becomes 0.4. */
        buffer.applyGain (gainOf (0));
        inBlock = false;
        blocks++;
    }

    void ParameterChanged (ParameterValueObject* p) override
    {
        /* The flag is not tied to a thread: a change from another thread during a block counts
           too. */
        if (inBlock)
            changedMidBlock++;
        changes++;
        lastChangedIndex = p->GetIndex();
        lastChangedOnAudioThread = audioThreadProbe != nullptr && audioThreadProbe();
        if (onChange)
            onChange (p);
    }

    float gainOf (int i) const { return (float) GetManagedParameter (i)->GetValueAsDouble(); }

    const int type;
    std::atomic<bool> inBlock { false };
    /* An index of -1 means no change has arrived yet. */
    std::atomic<int> changedMidBlock { 0 }, changes { 0 }, blocks { 0 }, prepared { 0 }, lastChangedIndex { -1 };
    std::atomic<bool> lastChangedOnAudioThread { false };
    std::function<void()> onBlock;
    std::function<void (ParameterValueObject*)> onChange;
    std::function<bool()> audioThreadProbe;
};

/** Registers ProbeProcessor for a type for the object's lifetime. */
class ScopedProbeRegistration
{
public:
    explicit ScopedProbeRegistration (int typeToRegister) : type (typeToRegister)
    {
        RegisterInternalPluginClass (type, [] (int t) { return std::make_unique<ProbeProcessor> (t); });
    }
    ~ScopedProbeRegistration() { UnregisterInternalPluginClass (type); }

private:
    const int type;
};
