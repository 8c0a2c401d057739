#include "instruments/editors/PitchSlider.h"

namespace
{
constexpr double springSnapBelow = 0.01;
} // namespace

PitchSlider::PitchSlider (const juce::String& name, ParameterValueObject* parameter) : ModSlider (name, parameter) {}

PitchSlider::~PitchSlider() { stopTimer(); }

void PitchSlider::mouseUp (const juce::MouseEvent&)
{
    // The framework's own release handling would snap the slider to its value, not spring back.
    startTimer (springPeriodMs);
}

void PitchSlider::timerCallback()
{
    auto* parameter = GetParameter();
    if (parameter == nullptr)
    {
        stopTimer();
        return;
    }
    const double v = parameter->GetValueAsDouble();
    parameter->SetValue (v * 0.5, ParameterValueObject::notifyAll);
    if (std::abs (v * 0.9) < springSnapBelow)
    {
        parameter->SetValue (0, ParameterValueObject::notifyAll);
        stopTimer();
    }
    repaint();
}
