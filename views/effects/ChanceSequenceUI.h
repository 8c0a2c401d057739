#pragma once

#include "effects/ChanceSequence.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One of the glitch machine's step sequences as bars: a press or drag sets the step under the
    pointer to its height, a double click clears it. A pitch sequence (mode 1) draws from the
    middle line, up above 0.5 and down below. The step fired last is in colour 10003, the others
    in colour 10007. Message thread. */
class ChanceSequenceUI : public juce::Component,
                         public juce::Timer
{
public:
    static constexpr int repaintMs = 100;

    explicit ChanceSequenceUI (ChanceSequence& sequence);

    void SetSequence (ChanceSequence& sequence);
    ChanceSequence& GetSequence() const noexcept   { return *sequence; }

    void timerCallback() override                  { repaint(); }
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

private:
    void SetFromMouse (const juce::MouseEvent& event);

    ChanceSequence* sequence;
};
