/*
 * Creates one knob per reverb parameter and a filter strip on the two cut parameters, then lays
 * them out from left to right. The strip and the cut knobs share the same parameter objects, so
 * either control edits the same value. The final window size follows from the layout, not from the
 * constructor's figures.
 */
#include "views/effects/Reverb_Editor.h"

#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

Reverb_Editor::Reverb_Editor (ReverbProcessor& processor) : juce::AudioProcessorEditor (processor)
{
    setName (processor.getName());
    strip = std::make_unique<FilterControlStrip> (processor.GetManagedParameter (ReverbProcessor::highCutIndex),
                                                  processor.GetManagedParameter (ReverbProcessor::lowCutIndex), processor.GetAnalyser());
    addAndMakeVisible (*strip);
    for (int i = 0; i < ReverbProcessor::numParameters; ++i)
    {
        // The pointer is used unchecked, so every index below numParameters must have a managed
        // parameter.
        auto* parameter = processor.GetManagedParameter (i);
        auto knob = std::make_unique<CustomKnob> (parameter->GetName(), parameter);
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob->SetKnobName (parameter->GetName());
        addAndMakeVisible (*knob);
        knobs[(size_t) i] = std::move (knob);
    }
    const float s = EffectEditorSkin::InitialScale();
    // The knobs and the strip must all exist by now, because setSize runs resized(), which
    // dereferences them.
    setSize ((int) (600 * s), (int) (300 * s));
}

Reverb_Editor::~Reverb_Editor()
{
    for (auto k = knobs.rbegin(); k != knobs.rend(); ++k)
        k->reset();
    strip.reset();
}

void Reverb_Editor::paint (juce::Graphics& g)
{
    setColour (CustomLookAndFeel::buttonColourId, EffectEditorSkin::EditorColour (EffectEditorSkin::Editor::reverb));
    PaintEffectEditorBackground (g, *this);
}

void Reverb_Editor::resized()
{
    const auto metrics = EffectEditorSkin::Metrics();
    // y2 leaves half a knob between the rows: with k = 60 and m = 10 the upper row ends at 70 and
    // the lower starts at 100.
    const int m = metrics.marginSize, k = metrics.effectControlWidth, y2 = (int) (1.5 * k + m);
    knobs[ReverbProcessor::sizeIndex]->setBounds (m, m, k, k);
    knobs[ReverbProcessor::dampingIndex]->setBounds (k + 2 * m, m, k, k);
    knobs[ReverbProcessor::widthIndex]->setBounds (m, y2, k, k);
    knobs[ReverbProcessor::preDelayIndex]->setBounds (k + 2 * m, y2, k, k);
    // The strip is placed after the Pre-Delay knob and before the cut knobs, since each step reads
    // the right edge of the one before.
    strip->setBounds (knobs[ReverbProcessor::preDelayIndex]->getRight() + m, m, 4 * k, 3 * k);
    knobs[ReverbProcessor::highCutIndex]->setBounds (strip->getRight() + m, m, k, k);
    knobs[ReverbProcessor::lowCutIndex]->setBounds (strip->getRight() + m, y2, k, k);
    // With k = 60 and m = 10 this gives 470 by 200. The test below lets the nested resized()
    // finish without another setSize.
    const int w = knobs[ReverbProcessor::lowCutIndex]->getRight() + m, h = strip->getBottom() + m;
    if (getWidth() != w || getHeight() != h)
        setSize (w, h);
}
