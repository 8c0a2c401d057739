#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The strip above the step grid: one cell per step of the page, the step that is playing lit.
    Its 25 ms tick repaints only the column that was lit and the one that is. Message thread. */
class StepSequencerPlayMarker : public juce::Component,
                                public juce::Timer
{
public:
    static constexpr int tickMs = 25;

    StepSequencerPlayMarker();

    void SetPage (int firstStep, int steps, double stepLength);
    /** The page's column of the beat, -1 without a step length. */
    int GetColumn (double beat) const;

    int GetFirstStep() const noexcept { return firstStep; }
    int GetSteps() const noexcept { return steps; }
    double GetReachedStep() const noexcept { return reachedStep; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    void BuildImages();
    void RepaintColumn (double beat);

    int firstStep = 0, steps = 16;
    double stepLength = 0.25, reachedStep = 0.0;
    bool playing = false;
    juce::Image cellImage, litImage;
};
