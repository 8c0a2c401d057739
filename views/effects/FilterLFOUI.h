#pragma once

#include "effects/LFOProcessor.h"
#include "ui/ButtonControl.h"
#include "ui/CustomKnob.h"
#include "ui/WaveformComboBox.h"
#include "views/effects/LFOGraph.h"

#include <memory>

/** The LFO section of the auto-filter's editor: the LFO's graph, its rate and depth knobs, a
    waveform box (the index is the wave type) and the "BPM Sync" toggle. Message thread. */
class FilterLFOUI : public juce::Component,
                    public juce::Button::Listener,
                    public juce::ChangeListener
{
public:
    explicit FilterLFOUI (LFOProcessor& lfo);
    ~FilterLFOUI() override;

    WaveformComboBox& GetWaveBox() noexcept      { return *waveBox; }
    ButtonControl& GetSyncButton() noexcept      { return *sync; }
    CustomKnob& GetKnob (int index) noexcept     { return index == 0 ? *rate : *depth; }
    LFOGraph& GetGraph() noexcept                { return *graph; }

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void colourChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    LFOProcessor& lfo;
    std::unique_ptr<LFOGraph> graph;
    std::unique_ptr<CustomKnob> rate, depth;
    std::unique_ptr<WaveformComboBox> waveBox;
    std::unique_ptr<ButtonControl> sync;
};
