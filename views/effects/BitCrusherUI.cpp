/*
 * Builds a row of three knobs bound to the processor's first three managed parameters and sizes
 * the editor to fit them. The size asked for in the constructor is provisional, as resized
 * replaces it with one worked out from the skin's metrics.
 */
#include "views/effects/BitCrusherUI.h"

#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

BitCrusherUI::BitCrusherUI (BitCrusherProcessor& processor) : juce::AudioProcessorEditor (processor)
{
    setName (processor.getName());
    for (int i = 0; i < (int) knobs.size(); ++i)
    {
        auto* parameter = processor.GetManagedParameter (i);
        knobs[(size_t) i] = std::make_unique<CustomKnob> (parameter->GetName(), parameter);
        addAndMakeVisible (*knobs[(size_t) i]);
    }
    // Unlike the other editors, the scale is not raised to at least 1 here.
    const auto s = EffectEditorSkin::Metrics().scale;
    // Comes after the knobs are made, because setSize runs resized, which dereferences them.
    setSize ((int) (300 * s), (int) (200 * s));
}

BitCrusherUI::~BitCrusherUI()
{
    for (auto k = knobs.rbegin(); k != knobs.rend(); ++k)
        k->reset();
}

void BitCrusherUI::paint (juce::Graphics& g)
{
    setColour (CustomLookAndFeel::buttonColourId, EffectEditorSkin::EditorColour (EffectEditorSkin::Editor::bitCrusher));
    PaintEffectEditorBackground (g, *this);
}

void BitCrusherUI::resized()
{
    const auto metrics = EffectEditorSkin::Metrics();
    const int m = metrics.marginSize, c = metrics.effectControlWidth;
    for (int i = 0; i < (int) knobs.size(); ++i)
        knobs[(size_t) i]->setBounds (i * c + (i + 1) * m, m, c, c);
    const int w = 3 * c + 4 * m, h = (int) (2 * m + 1.5 * c);
    // setSize runs resized again; the nested pass computes the same size and stops here.
    if (getWidth() != w || getHeight() != h)
        setSize (w, h);
}
