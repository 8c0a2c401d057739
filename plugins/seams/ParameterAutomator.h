#pragma once

// STAND-IN, replaced when the built-in effects land: the parameter automator as the parameter
// and the processor base use it. It keeps the enabled flag, the base value and its "Depth" and
// "Speed" parameters, and saves them; it does not modulate (Advance holds the owner at its base).

#include "plugins/ParameterValueObject.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

class ParameterAutomator : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterAutomator>;

    explicit ParameterAutomator (ParameterValueObject& ownerToUse)
        : owner (ownerToUse), depth (new ParameterValueObject ("Depth")), speed (new ParameterValueObject ("Speed"))
    {
        depth->SetRange (0.0, 100.0);
        depth->SetUnits ("%");
        speed->SetRange (0.1, 30.0);
        speed->SetUnits ("Hz");
        speed->SetValue (1.0, ParameterValueObject::notifyNobody);
        base.store (owner.ApplySkew ((float) owner.GetNormalisedValue()));
    }

    bool IsEnabled() const noexcept { return enabled.load(); }

    void SetEnabled (bool on)
    {
        if (on == enabled.exchange (on))
            return;
        if (on)
            base.store (owner.ApplySkew ((float) owner.GetNormalisedValue()));
        else
            owner.SetNormalisedValueWithNotification (owner.RemoveSkew (base.load()), ParameterValueObject::notifyAll);
    }

    /** The base as a skewed proportion of the owner. */
    float GetBase() const noexcept { return base.load(); }
    void SetBase (double normalised) noexcept { base.store (owner.ApplySkew ((float) normalised)); }

    /** Once per processing block. */
    void Advance (int /*numSamples*/, juce::AudioPlayHead* /*playHead*/)
    {
        if (! enabled.load())
            return;
        const double target = owner.RemoveSkew (juce::jlimit (0.0f, 1.0f, base.load()));
        if (std::abs (target - owner.GetNormalisedValue()) > 1.0e-9)
            owner.SetNormalisedValueWithNotification (target, ParameterValueObject::notifyAll);
    }

    ParameterValueObject* GetDepthParameter() const noexcept { return depth.get(); }
    ParameterValueObject* GetSpeedParameter() const noexcept { return speed.get(); }

    /** Reads and writes the "Automator" tree of the owner's child. */
    void SaveState (juce::ValueTree& automatorTree) const
    {
        automatorTree.setProperty ("enabled", enabled.load(), nullptr);
        depth->SaveToValueTree (automatorTree);
        speed->SaveToValueTree (automatorTree);
    }

    void LoadState (juce::ValueTree& automatorTree)
    {
        depth->LoadFromValueTree (automatorTree);
        speed->LoadFromValueTree (automatorTree);
        SetEnabled ((bool) automatorTree.getProperty ("enabled", false));
    }

private:
    ParameterValueObject& owner;
    const ParameterValueObject::Ptr depth, speed;
    std::atomic<bool> enabled { false };
    std::atomic<float> base { 0.0f };
};
