/*
 * Declares an editor that joins knobs, a toggle and an LFO graph to one processor, using a single
 * index for a knob and its parameter. It listens to the button, the processor and the Stereo
 * parameter.
 */
#pragma once

#include "effects/ChorusProcessor.h"
#include "ui/ButtonControl.h"
#include "ui/CustomKnob.h"
#include "views/effects/LFOGraph.h"

#include <array>
#include <memory>

/** The chorus's editor: the LFO's graph, the Delay, Speed and Depth knobs and the "Stereo"
    toggle, which follows the Stereo parameter. Message thread. */
class ChorusUI : public juce::AudioProcessorEditor,
                 public juce::Button::Listener,
                 public juce::ChangeListener,
                 public ParameterValueObject::AsynchronousListener
{
public:
    /* Also the processor's parameter indexes, so the order must match there. Layout treats stereo
       as the number of visible knobs, so a new knob belongs before it. */
    enum Knob { delay, speed, depth, stereo, numKnobs };

    explicit ChorusUI (ChorusProcessor& processor);
    ~ChorusUI() override;

    LFOGraph& GetGraph() noexcept { return *graph; }
    CustomKnob& GetKnob (int index) noexcept { return *knobs[(size_t) index]; }
    ButtonControl& GetStereoButton() noexcept { return *stereoButton; }

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void AsynchronousValueChanged (ParameterValueObject*) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void FollowStereo();

    /* Must outlive the editor, whose destructor unregisters from it. */
    ChorusProcessor& chorus;
    std::array<std::unique_ptr<CustomKnob>, numKnobs> knobs;
    std::unique_ptr<ButtonControl> stereoButton;
    std::unique_ptr<LFOGraph> graph;
};
