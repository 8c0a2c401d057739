#pragma once

#include "effects/LFOProcessor.h"
#include "ui/ButtonControl.h"
#include "ui/CustomKnob.h"
#include "views/effects/LFOGraph.h"

#include <array>
#include <memory>

/** The LFO's editor: the wave graph, Speed and Depth knobs and "BPM Sync". The wave-shape
    buttons exist (they set the generator's shape) but the layout keeps them hidden. Also the
    flanger's whole editor. Message thread. */
class LFOUI : public juce::AudioProcessorEditor,
              public juce::Button::Listener,
              public juce::ChangeListener
{
public:
    static constexpr int numWaveShapes = 5;

    explicit LFOUI (LFOProcessor& processor);
    ~LFOUI() override;

    LFOGraph& GetGraph() noexcept { return *graph; }
    CustomKnob& GetKnob (int index) noexcept { return *knobs[(size_t) index]; }
    ButtonControl& GetSyncButton() noexcept { return *sync; }
    ButtonControl& GetWaveButton (int type) noexcept { return *waves[(size_t) type]; }

    void UpdateWaveButtons();

    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void colourChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    LFOProcessor& lfo;
    std::array<std::unique_ptr<CustomKnob>, 2> knobs;
    std::unique_ptr<LFOGraph> graph;
    std::array<std::unique_ptr<ButtonControl>, numWaveShapes> waves;
    std::unique_ptr<ButtonControl> sync;
};
