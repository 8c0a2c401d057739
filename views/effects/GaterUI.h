#pragma once

#include "effects/GaterProcessor.h"
#include "ui/ButtonControl.h"

#include <memory>

/** The gater's pattern grid: 8 columns, one row per 8 steps (the right pattern in the lower half
    in stereo with at most 16 steps); a press toggles the step under it. Message thread. */
class GaterGraph : public juce::Component
{
public:
    explicit GaterGraph (GaterProcessor& processor);

    /** The step and the pattern (false left, true right) a press at the point toggles. */
    int StepAt (juce::Point<int> at) const noexcept;
    bool RightPatternAt (juce::Point<int> at) const noexcept;
    /** The slot of a step in a pattern. */
    int SlotOf (const ChanceSequence& pattern, int step) const noexcept;
    /** Whether stereo shows both patterns (at most 16 steps). */
    bool ShowsBoth() const noexcept;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    GaterProcessor& gater;
};

/** The gater's editor: the "steps" (8, 16, 32) and "stereo" / "mono" buttons and the grid.
    Stereo and 32 steps exclude each other. Message thread. */
class GaterUI : public juce::AudioProcessorEditor,
                public juce::SettableTooltipClient,
                public juce::Button::Listener,
                public juce::ChangeListener
{
public:
    explicit GaterUI (GaterProcessor& processor);
    ~GaterUI() override;

    GaterGraph& GetGraph() noexcept              { return *graph; }
    ButtonControl& GetStepsButton() noexcept     { return *steps; }
    ButtonControl& GetStereoButton() noexcept    { return *stereo; }

    /** The buttons after the processor's steps and Stereo. */
    void Update();

    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { Update(); }
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void SetStereo (bool on);

    GaterProcessor& gater;
    std::unique_ptr<GaterGraph> graph;
    std::unique_ptr<ButtonControl> steps, stereo;
};

/** The gater's grid, for every editor that shows one. */
std::unique_ptr<GaterGraph> CreateGaterGraph (GaterProcessor& processor);
