#pragma once

#include "instruments/editors/ModSlider.h"

/** The pitch-bend slider: follows the pointer while pressed and springs back to zero after the
    release, halving the bend every 50 ms and snapping to 0 once it is below about 0.011. A new
    press while returning keeps the spring pulling. Message thread. */
class PitchSlider : public ModSlider,
                    public juce::Timer
{
public:
    static constexpr int springPeriodMs = 50;

    PitchSlider (const juce::String& name, ParameterValueObject* parameter);
    ~PitchSlider() override;

    void mouseUp (const juce::MouseEvent& event) override;
    /** One spring-back step. */
    void timerCallback() override;
};
