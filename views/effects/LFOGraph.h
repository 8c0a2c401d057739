#pragma once

#include "effects/LFOProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The wave history of an LFO's generator, Depth-scaled, with a handle whose x is Speed and
    whose y is Depth; dragging anywhere moves both. A 66 ms timer repaints. Message thread. */
class LFOGraph : public juce::Component,
                 public juce::Timer
{
public:
    static constexpr int repaintMs = 66;

    explicit LFOGraph (LFOProcessor& processor);
    ~LFOGraph() override;

    /** The handle's centre for the parameters' current values. */
    juce::Point<float> GetHandleCentre() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override { SetFromMouse (event); }
    void mouseDrag (const juce::MouseEvent& event) override { SetFromMouse (event); }
    void timerCallback() override { repaint(); }

private:
    void SetFromMouse (const juce::MouseEvent& event);

    LFOProcessor& lfo;
    ParameterValueObject::Ptr speed, depth;
};

/** A graph of the processor's wave, for the editors that embed an LFO. */
std::unique_ptr<LFOGraph> CreateLfoGraph (LFOProcessor& processor);
