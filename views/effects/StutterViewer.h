#pragma once

#include "effects/GlitchProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The glitch machine's recorded bar as a mirrored level outline on a log scale, with the slice
    being repeated highlighted (in two parts when it wraps past the bar's end). It draws from
    the processor's published bar summary and slice fractions, never from the bar itself.
    Message thread. */
class StutterViewer : public juce::Component,
                      public juce::Timer
{
public:
    static constexpr int repaintMs = 100;

    explicit StutterViewer (GlitchProcessor& processor);

    /** The bar's level over the fraction [from, to) of it: the RMS of the summary bins there. */
    static float LevelOver (const GlitchProcessor& processor, double from, double to) noexcept;

    void timerCallback() override                  { repaint(); }
    void paint (juce::Graphics& g) override;

private:
    GlitchProcessor& glitch;
};
