/*
 * Lays out an LFO's graph, knobs, wave box and tempo sync button, and keeps box and button in
 * agreement with the processor. A choice by the user is written to the processor, and change
 * messages bring the box and the button back in line with it. The section's width follows from its
 * contents, while its height is left to the owner.
 */
#include "views/effects/FilterLFOUI.h"

#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorSkin.h"

namespace
{
// The wave type whose corners the oscillator corrects.
constexpr int correctedShape = WaveformComboBox::triangle;
} // namespace

FilterLFOUI::FilterLFOUI (LFOProcessor& processor) : lfo (processor)
{
    graph = CreateLfoGraph (lfo);
    addAndMakeVisible (*graph);
    // The knob becomes a child here, but the member that receives the returned pointer owns it.
    const auto knobFor = [this] (int index) {
        auto* parameter = lfo.GetManagedParameter (index);
        auto knob = std::make_unique<CustomKnob> (parameter->GetName(), parameter);
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        addAndMakeVisible (*knob);
        return knob;
    };
    rate = knobFor (0);
    depth = knobFor (1);
    waveBox = std::make_unique<WaveformComboBox> ("LFO wave");
    waveBox->addChangeListener (this);
    addAndMakeVisible (*waveBox);
    sync = std::make_unique<ButtonControl> ("BPM Sync");
    sync->setClickingTogglesState (true);
    sync->setTooltip ("Quantization\nQuantize frequency time to master bpm");
    sync->setColour (CustomLookAndFeel::buttonBorderOnColourId, GetDrawingPalette().GetColour (6));
    sync->setToggleState (lfo.GetTempoSync(), juce::dontSendNotification);
    sync->addListener (this);
    addAndMakeVisible (*sync);
    lfo.addChangeListener (this);
    setOpaque (true);
    lfo.SetTempoSync (sync->getToggleState());
    // The box already has its listener, so it is given the generator's own type: a message sent
    // for it would write back the same value.
    waveBox->SetSelectedItemIndex (lfo.GetWaveGenerator().GetWaveType());
}

FilterLFOUI::~FilterLFOUI()
{
    lfo.removeChangeListener (this);
    waveBox->removeChangeListener (this);
    sync.reset();
    waveBox.reset();
    depth.reset();
    rate.reset();
    graph.reset();
}

void FilterLFOUI::buttonClicked (juce::Button*) { lfo.SetTempoSync (sync->getToggleState()); }

void FilterLFOUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == waveBox.get())
    {
        const int type = waveBox->GetSelectedItemIndex();
        lfo.GetWaveGenerator().SetWaveType (type);
        // The corner mode is set along with the type: on for the triangle, off for the others.
        lfo.GetWaveGenerator().SetCornerMode (type == correctedShape);
    }
    sync->setToggleState (lfo.GetTempoSync(), juce::dontSendNotification);
    if (lfo.GetTempoSync() != sync->getToggleState())
        lfo.SetTempoSync (sync->getToggleState());
    // After a choice in the box both sides agree and the box is left alone; after a change
    // elsewhere the processor's type wins.
    if (waveBox->GetSelectedItemIndex() != lfo.GetWaveGenerator().GetWaveType())
        waveBox->SetSelectedItemIndex (lfo.GetWaveGenerator().GetWaveType());
}

void FilterLFOUI::colourChanged()
{
    // A colour set on the section does not become the graph's own, so it is copied on. The test
    // covers a call while no graph exists.
    if (graph != nullptr)
        graph->setColour (CustomLookAndFeel::buttonColourId, findColour (CustomLookAndFeel::buttonColourId, false));
    repaint();
}

void FilterLFOUI::paint (juce::Graphics& g) { g.fillAll (findColour (CustomLookAndFeel::buttonColourId, false)); }

void FilterLFOUI::resized()
{
    const auto metrics = EffectEditorSkin::Metrics();
    const int m = metrics.marginSize, w = metrics.wideControlWidth, r = metrics.controlHeight, i = metrics.innerMargin;
    const int k = metrics.effectControlWidth, t = metrics.spacingSize;
    // Graph, gap and bottom row add up to 2w: with w = 80, r = 20 and i = 5 the graph is 135 high
    // and the row fills 140 to 160.
    graph->setBounds (0, 0, m + 2 * w, 2 * w - r - i);
    rate->setBounds (graph->getRight() + m, graph->getY(), k, k);
    depth->setBounds (graph->getRight() + m, rate->getBottom() + t, k, k);
    waveBox->setBounds (graph->getX(), graph->getBottom() + i, w, r);
    sync->setBounds (waveBox->getRight() + m, graph->getBottom() + i, w, r);
    // The width comes to 2w + 3m + k, the same that FilterControls::resized hands in, so no
    // further layout pass follows there.
    setSize (depth->getRight() + m, getHeight());
}
