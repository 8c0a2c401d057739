#pragma once

#include "effects/FFTProcessor.h"
#include "plugins/ParameterValueObject.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class FFTView;

/** A strip over an analyser with a lower and an upper cut handle on the 20 Hz .. 20 kHz log axis:
    outside the pass band the strip is shaded. A press near a handle drags that cut, a press
    between them drags both; the cuts follow their parameters. Message thread. */
class FilterControlStrip : public juce::Component,
                           public ParameterValueObject::AsynchronousListener
{
public:
    FilterControlStrip (ParameterValueObject* upperCut, ParameterValueObject* lowerCut, FFTProcessor& analyser);
    ~FilterControlStrip() override;

    /** The x of a cut's handle. */
    int HandleX (const ParameterValueObject& cut) const noexcept;
    int GetUpperX() const noexcept { return HandleX (*upper); }
    int GetLowerX() const noexcept { return HandleX (*lower); }

    void AsynchronousValueChanged (ParameterValueObject*) override { repaint(); }
    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

private:
    int Inset() const noexcept;

    ParameterValueObject::Ptr upper, lower;
    std::unique_ptr<FFTView> analyserView;
    int dragOffset = 0;
    bool dragUpper = false, dragLower = false;
};
