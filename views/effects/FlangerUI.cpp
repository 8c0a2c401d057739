/*
 * Wraps the flanger's LFO editor in a plugin editor of its own: the child fixes its layout and
 * size, and this editor then takes on that size.
 */
#include "views/effects/FlangerUI.h"

#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

FlangerUI::FlangerUI (FlangerProcessor& processor) : juce::AudioProcessorEditor (processor)
{
    setName ("Flanger");
    setOpaque (true);
    lfoEditor = std::make_unique<LFOUI> (processor.GetLFO());
    lfoEditor->setColour (CustomLookAndFeel::buttonColourId, EffectEditorSkin::EditorColour (EffectEditorSkin::Editor::flanger));
    addAndMakeVisible (*lfoEditor);
    const auto metrics = EffectEditorSkin::Metrics();
    const int m = metrics.marginSize, k = metrics.effectControlWidth;
    setSize (3 * m + 4 * k, 3 * k + 2 * m + metrics.controlHeight);
}

FlangerUI::~FlangerUI() { lfoEditor.reset(); }

void FlangerUI::paint (juce::Graphics& g)
{
    setColour (CustomLookAndFeel::buttonColourId, EffectEditorSkin::EditorColour (EffectEditorSkin::Editor::flanger));
    PaintEffectEditorBackground (g, *this);
}

// Ten by ten is only a nudge: the changed bounds make the child run its own resized, which sets
// its real size. The setSize here can re-enter this method, which ends once the size repeats.
void FlangerUI::resized()
{
    // The LFO editor sizes itself from its own layout; this one takes its size.
    lfoEditor->setBounds (0, 0, 10, 10);
    setSize (lfoEditor->getRight(), lfoEditor->getBottom());
}
