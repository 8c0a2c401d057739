#pragma once

#include "effects/WaveGenerator.h"
#include "plugins/ParameterValueObject.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The history of one generator, scaled by a vertical parameter, with one handle for two
    parameters: x sets the horizontal one (an automator's Speed), y the vertical one (its
    Depth). Either may be absent; without them the graph only draws. A 66 ms timer repaints.
    Message thread. */
class WaveGeneratorGraph : public juce::Component,
                           public juce::Timer
{
public:
    static constexpr int repaintMs = 66;

    explicit WaveGeneratorGraph (WaveGenerator& generator);
    ~WaveGeneratorGraph() override;

    void SetParameters (ParameterValueObject* horizontal, ParameterValueObject* vertical);
    ParameterValueObject* GetHorizontalParameter() const noexcept { return horizontal.get(); }
    ParameterValueObject* GetVerticalParameter() const noexcept { return vertical.get(); }
    const WaveGenerator& GetGenerator() const noexcept { return generator; }

    /** The handle's centre for the parameters' present values (both must be set). */
    juce::Point<float> GetHandleCentre() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override { SetFromMouse (event); }
    void mouseDrag (const juce::MouseEvent& event) override { SetFromMouse (event); }
    void timerCallback() override { repaint(); }

private:
    void SetFromMouse (const juce::MouseEvent& event);

    WaveGenerator& generator;
    ParameterValueObject::Ptr horizontal, vertical;
};
