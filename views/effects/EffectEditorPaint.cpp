/*
 * Paints the backgrounds that the effect editors and their graphs share, builds the filter button
 * icons and hands a drag on a display to its parameter. No state is kept between calls: sizes come
 * from the skin, and the background colours are looked up on the component itself, not its
 * parents, so a caller sets them first.
 */
#include "views/effects/EffectEditorPaint.h"

#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorSkin.h"

void PaintEffectEditorBackground (juce::Graphics& g, juce::Component& editor)
{
    g.setColour (editor.findColour (CustomLookAndFeel::buttonColourId, false));
    g.fillRoundedRectangle (editor.getLocalBounds().toFloat(), EffectEditorSkin::Metrics().cornerSize);
}

void DrawGraphBackground (juce::Graphics& g, juce::Component& graph)
{
    const auto corner = EffectEditorSkin::Metrics().cornerSize;
    // With the panel one pixel in, the 2 px outline centred on its edge covers 0 to 2 and is not
    // clipped.
    const auto panel = juce::Rectangle<float> (1.0f, 1.0f, (float) graph.getWidth() - 2.0f, (float) graph.getHeight() - 2.0f);
    g.fillAll (graph.findColour (CustomLookAndFeel::buttonColourId, false));
    g.setColour (EffectEditorSkin::GraphFill());
    g.fillRoundedRectangle (panel, corner);
    g.setColour (graph.findColour (CustomLookAndFeel::buttonOutlineOffColourId, false));
    g.drawRoundedRectangle (panel, corner, 2.0f);
}

juce::Path FilterShapeIcon (int shape)
{
    juce::Path p;
    switch (shape)
    {
        case 0: p.startNewSubPath (0, 3); p.lineTo (12, 3); p.quadraticTo (16, 3, 20, 10); break;
        case 1: p.startNewSubPath (0, 10); p.quadraticTo (4, 3, 8, 3); p.lineTo (20, 3); break;
        // The curve does not reach its control point: halfway it is at 0.25 * 10 + 0.5 * -6 + 0.25
        // * 10 = 2, inside the box.
        case 2: p.startNewSubPath (0, 10); p.quadraticTo (10, -6, 20, 10); break;
        default: p.startNewSubPath (0, 3); p.lineTo (7, 3); p.quadraticTo (10, 22, 13, 3); p.lineTo (20, 3); break;
    }
    return p;
}

void SetParameterFromDisplay (ParameterValueObject& parameter, double normalised)
{
    normalised = juce::jlimit (0.0, 1.0, normalised);
    if (parameter.GetAutomatorState())
        parameter.SetAutomatorValue (normalised);
    else
        parameter.SetNormalisedValueWithNotification (normalised, ParameterValueObject::notifyAll);
}
