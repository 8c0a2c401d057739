/*
 * Lays out the LFO graph above a row of knobs and a toggle button, and keeps the button and the
 * Stereo parameter in agreement. A click writes the parameter; a change message from the processor
 * or an asynchronous value change leads back to FollowStereo, which reads the parameter again. The
 * knobs are bound to their parameters directly.
 */
#include "views/effects/ChorusUI.h"

#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

ChorusUI::ChorusUI (ChorusProcessor& processor) : juce::AudioProcessorEditor (processor), chorus (processor)
{
    setName ("Chorus");
    setOpaque (true);
    for (int i = 0; i < numKnobs; ++i)
    {
        auto* parameter = chorus.GetManagedParameter (i);
        auto knob = std::make_unique<CustomKnob> (parameter->GetName(), parameter);
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        addAndMakeVisible (*knob);
        knobs[(size_t) i] = std::move (knob);
    }
    // The button stands for Stereo.
    knobs[stereo]->setVisible (false);
    stereoButton = std::make_unique<ButtonControl> ("Stereo");
    stereoButton->setClickingTogglesState (true);
    stereoButton->addListener (this);
    addAndMakeVisible (*stereoButton);
    chorus.GetManagedParameter (stereo)->AddAsynchronousListener (this);
    // Sets the button's first state, as the listener just added reports later changes.
    FollowStereo();
    graph = CreateLfoGraph (chorus.GetLFO());
    graph->setColour (CustomLookAndFeel::buttonColourId, EffectEditorSkin::Colours().deepBackground);
    addAndMakeVisible (*graph);
    chorus.addChangeListener (this);
    const float s = EffectEditorSkin::InitialScale();
    // Needs the graph, button and knobs in place, since setSize runs resized, which uses them all.
    setSize ((int) (700 * s), (int) (300 * s));
}

ChorusUI::~ChorusUI()
{
    // Listeners go first: a callback after the resets below would reach FollowStereo with no
    // button.
    chorus.removeChangeListener (this);
    chorus.GetManagedParameter (stereo)->RemoveAsynchronousListener (this);
    ClearAsynchronousListenerReferences();
    graph.reset();
    stereoButton.reset();
    for (auto k = knobs.rbegin(); k != knobs.rend(); ++k)
        k->reset();
}

void ChorusUI::FollowStereo()
{
    // Without dontSendNotification, following the parameter would trigger buttonClicked and write
    // the value back.
    stereoButton->setToggleState (chorus.GetManagedParameter (stereo)->GetValueAsDouble() > 0.5, juce::dontSendNotification);
}

void ChorusUI::buttonClicked (juce::Button*)
{
    // The button toggles itself before this callback, so its state is already the new one.
    chorus.GetManagedParameter (stereo)
        ->SetNormalisedValueWithNotification (stereoButton->getToggleState() ? 1.0 : 0.0, ParameterValueObject::notifyAll);
}

void ChorusUI::changeListenerCallback (juce::ChangeBroadcaster*) { FollowStereo(); }

void ChorusUI::AsynchronousValueChanged (ParameterValueObject*) { FollowStereo(); }

void ChorusUI::paint (juce::Graphics& g)
{
    setColour (CustomLookAndFeel::buttonColourId, EffectEditorSkin::EditorColour (EffectEditorSkin::Editor::chorus));
    PaintEffectEditorBackground (g, *this);
}

void ChorusUI::resized()
{
    const auto metrics = EffectEditorSkin::Metrics();
    const int m = metrics.marginSize, ks = metrics.knobSize;
    graph->setBounds (m, m, juce::jmax (0, getWidth() - 2 * m), 2 * ks);
    const int y = graph->getBottom() + m;
    for (int i = 0; i < stereo; ++i)
        knobs[(size_t) i]->setBounds (m + i * (ks + m), y, ks, ks);
    // The fourth column of the knob row, where the hidden knob would have been.
    stereoButton->setBounds (3 * ks + 4 * m, y, metrics.wideControlWidth, metrics.controlHeight);
    stereoButton->setColour (CustomLookAndFeel::buttonBorderOffColourId, EffectEditorSkin::Colours().buttonOff);
    stereoButton->setColour (CustomLookAndFeel::buttonBorderOnColourId, EffectEditorSkin::Colours().button);
    // Neither dimension depends on the current width, so the nested resized asks for the same size
    // and the recursion ends. That pass also stretches the graph to the final width.
    setSize (stereoButton->getRight() + m, knobs[speed]->getBottom() + m);
}
