#pragma once

#include "ui/BarSlider.h"

/** The synthesiser editors' vertical slider with its name under it ("Mod" on the mod wheel):
    a thumb panel that slides along a framed track, read from the parameter at each paint.
    Presses, drags and the control menu are the bar slider's. Message thread. */
class ModSlider : public BarSlider
{
public:
    ModSlider (const juce::String& name, ParameterValueObject* parameter);
    ~ModSlider() override;

    juce::Label& GetLabel() noexcept { return label; }
    /** The bar slider's own name label stays hidden: this slider draws its name itself. */
    void HideNameLabel();

    /** The thumb's bounds for the parameter's present value. */
    juce::Rectangle<int> GetThumbBounds() const;
    /** The height the track uses: the slider's less the label's. */
    int GetTrackHeight() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Label label;
};
