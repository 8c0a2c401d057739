/*
 * Binds a metering slider to parameter 0 and plain knobs to parameters 0 and 1, then derives the
 * window's size from the laid-out controls. Parameter 0 thus has two controls, of which only the
 * slider is visible. Painting reads the output levels through the compressor, so the processor
 * must outlive the editor.
 */
#include "views/effects/LimiterUI.h"

#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

LimiterUI::LimiterUI (LimiterProcessor& processor) : juce::AudioProcessorEditor (processor), limiter (processor)
{
    setName ("Limiter");
    auto& compressor = limiter.GetCompressor();
    gain = std::make_unique<LevelIndicator> ("Gain", limiter.GetManagedParameter (0));
    // Both readers hold the compressor by reference and are called on each paint of the indicator.
    gain->SetLevelReaders ([&compressor] { return compressor.GetOutputLevel (0); },
                           [&compressor] { return compressor.GetOutputLevel (1); });
    gain->setColour (CustomLookAndFeel::buttonColourId,
                     EffectEditorSkin::EditorColour (EffectEditorSkin::Editor::limiter).withMultipliedBrightness (0.7f));
    addAndMakeVisible (*gain);
    for (int i = 0; i < (int) knobs.size(); ++i)
    {
        auto* parameter = limiter.GetManagedParameter (i);
        auto knob = std::make_unique<CustomKnob> (parameter->GetName(), parameter);
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        addAndMakeVisible (*knob);
        knobs[(size_t) i] = std::move (knob);
    }
    // The indicator already shows Gain.
    knobs[0]->setVisible (false);
    const float s = EffectEditorSkin::InitialScale();
    // This comes last because setSize runs resized(), which dereferences gain and knobs[1].
    setSize ((int) (600 * s), (int) (230 * s));
}

LimiterUI::~LimiterUI()
{
    // Destroying the indicator stops its timer, so no reader runs after this.
    gain.reset();
    for (auto k = knobs.rbegin(); k != knobs.rend(); ++k)
        k->reset();
}

void LimiterUI::paint (juce::Graphics& g)
{
    setColour (CustomLookAndFeel::buttonColourId, EffectEditorSkin::EditorColour (EffectEditorSkin::Editor::limiter));
    PaintEffectEditorBackground (g, *this);
}

void LimiterUI::resized()
{
    const auto metrics = EffectEditorSkin::Metrics();
    const int m = metrics.marginSize, c = metrics.effectControlWidth, t = metrics.spacingSize;
    gain->setBounds (m, m, c, 3 * c + t);
    gain->UpdateNameLabel();
    knobs[1]->setBounds (c + 2 * m, c + m, c, c);
    // With m = 10, c = 60 and t = 20 the window becomes 150 by 220. The call re-enters resized()
    // once; the second pass asks for the same size, which JUCE ignores, so it ends there.
    setSize (knobs[1]->getRight() + m, gain->getBottom() + m);
}
