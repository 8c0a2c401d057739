/*
 * Ties an LFO's controls to its processor and wave generator. Clicks write tempo sync or the wave
 * shape, and the shape buttons are then set from what the generator reports; change messages from
 * the processor refresh the buttons too. The editor works out its own size from its layout, so an
 * owner such as FlangerUI sets rough bounds and reads the result.
 */
#include "views/effects/LFOUI.h"

#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

namespace
{
constexpr int waveGroup = 11;
constexpr int cornerShape = 3;   // the triangle with corners

juce::Path waveIcon (int type)
{
    juce::Path p;
    const auto polyline = [&p] (std::initializer_list<juce::Point<float>> points) {
        bool first = true;
        for (auto point : points)
        {
            if (first)
                p.startNewSubPath (point);
            else
                p.lineTo (point);
            first = false;
        }
    };
    switch (type)
    {
        case 0:
            p.startNewSubPath (0.0f, 5.0f);
            // Angles run clockwise from the top: the first arc goes from the left over the top to
            // the right, the second backwards from 4.71 to 1.57 through the bottom, giving a hump
            // and then a dip.
            p.addCentredArc (5.0f, 5.0f, 5.0f, 5.0f, 0.0f, -1.57f, 1.57f);
            p.addCentredArc (15.0f, 5.0f, 5.0f, 5.0f, 0.0f, 4.71f, 1.57f);
            break;
        case 1: polyline ({ { 0, 10 }, { 5, 0 }, { 5, 10 }, { 10, 0 } }); break;
        case 2: polyline ({ { 0, 0 }, { 5, 10 }, { 5, 0 }, { 10, 10 } }); break;
        case 3: polyline ({ { 0, 10 }, { 5, 0 }, { 10, 10 }, { 15, 0 } }); break;
        default: polyline ({ { 0, 10 }, { 0, 0 }, { 5, 0 }, { 5, 10 }, { 10, 10 }, { 10, 0 }, { 15, 0 } }); break;
    }
    return p;
}
} // namespace

LFOUI::LFOUI (LFOProcessor& processor) : juce::AudioProcessorEditor (processor), lfo (processor)
{
    for (int i = 0; i < (int) knobs.size(); ++i)
    {
        auto* parameter = lfo.GetManagedParameter (i);
        auto knob = std::make_unique<CustomKnob> (parameter->GetName(), parameter);
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->SetMidiLearn (true, false);
        addAndMakeVisible (*knob);
        knobs[(size_t) i] = std::move (knob);
    }
    graph = CreateLfoGraph (lfo);
    graph->setColour (CustomLookAndFeel::buttonColourId, findColour (CustomLookAndFeel::buttonColourId, false));
    addAndMakeVisible (*graph);
    for (int type = 0; type < numWaveShapes; ++type)
    {
        auto button = std::make_unique<ButtonControl> (juce::String());
        button->setRadioGroupId (waveGroup);
        button->setClickingTogglesState (true);
        button->SetIconPath (waveIcon (type));
        button->addListener (this);
        addChildComponent (*button);
        waves[(size_t) type] = std::move (button);
    }
    sync = std::make_unique<ButtonControl> ("BPM Sync");
    sync->setClickingTogglesState (true);
    sync->setTooltip ("Quantization\nQuantize frequency time to master bpm");
    sync->setToggleState (lfo.GetTempoSync(), juce::dontSendNotification);
    sync->setColour (CustomLookAndFeel::buttonBorderOffColourId, EffectEditorSkin::Colours().buttonOff);
    sync->setColour (CustomLookAndFeel::buttonBorderOnColourId, EffectEditorSkin::Colours().button);
    sync->addListener (this);
    addAndMakeVisible (*sync);
    lfo.SetTempoSync (lfo.GetTempoSync());
    lfo.addChangeListener (this);
    UpdateWaveButtons();
    // The children must exist here, because resized lays them out and then replaces this size.
    setSize (600, 400);
}

LFOUI::~LFOUI()
{
    // Stops change messages before the buttons they update are destroyed.
    lfo.removeChangeListener (this);
    sync.reset();
    for (auto w = waves.rbegin(); w != waves.rend(); ++w)
        w->reset();
    graph.reset();
    for (auto k = knobs.rbegin(); k != knobs.rend(); ++k)
        k->reset();
}

void LFOUI::UpdateWaveButtons()
{
    const int type = lfo.GetWaveGenerator().GetWaveType();
    // Silent, so the refresh doesn't come back through buttonClicked. A type outside the five
    // leaves every button off.
    for (int t = 0; t < numWaveShapes; ++t)
        waves[(size_t) t]->setToggleState (t == type, juce::dontSendNotification);
}

void LFOUI::buttonClicked (juce::Button* button)
{
    for (int type = 0; type < numWaveShapes; ++type)
        if (button == waves[(size_t) type].get())
        {
            lfo.GetWaveGenerator().SetWaveType (type);
            // Corner mode goes with the shape: type 3 turns it on and the other types turn it off
            // again.
            lfo.GetWaveGenerator().SetCornerMode (type == cornerShape);
        }
    if (button == sync.get())
        lfo.SetTempoSync (sync->getToggleState());
    UpdateWaveButtons();
}

void LFOUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // This one does notify: when the state differs, buttonClicked hands the same value back to the
    // processor. An unchanged state sends nothing, which ends the exchange.
    sync->setToggleState (lfo.GetTempoSync(), juce::sendNotificationSync);
    UpdateWaveButtons();
}

void LFOUI::colourChanged()
{
    // Passes on a colour set after construction, as FlangerUI does; the graph would otherwise keep
    // the one copied in the constructor.
    if (graph != nullptr)
        graph->setColour (CustomLookAndFeel::buttonColourId, findColour (CustomLookAndFeel::buttonColourId, false));
    repaint();
}

void LFOUI::paint (juce::Graphics& g) { PaintEffectEditorBackground (g, *this); }

// The graph's width follows the current width, but the final width doesn't: with m = 10, k = 50
// and a wide control of 100, sync ends at 230 and the editor becomes 240 wide. setSize then runs
// this again, the graph gets 220, and the repeated size ends the recursion.
void LFOUI::resized()
{
    const auto metrics = EffectEditorSkin::Metrics();
    const int m = metrics.marginSize, k = metrics.effectControlWidth;
    graph->setBounds (m, m, juce::jmax (0, getWidth() - 2 * m), 2 * k);
    const int x = graph->getX(), y = graph->getBottom() + m;
    knobs[0]->setBounds (x, y, k, k);
    knobs[1]->setBounds (x + k + m, y, k, k);
    sync->setBounds (x + 2 * m + 2 * k, y, metrics.wideControlWidth, metrics.controlHeight);
    for (auto& wave : waves)
        wave->setVisible (false);
    setSize (sync->getRight() + m, knobs[1]->getBottom() + m);
}
