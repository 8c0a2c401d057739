/*
 * Paints a framed panel divided by vertical lines at the step borders, with the count asked from
 * the gater at each paint; nothing here starts a repaint, so the owner has to after a change.
 */
#include "instruments/editors/GaterStepsSeam.h"

#include "instruments/editors/InstrumentEditorSkin.h"
#include "ui/CustomLookAndFeel.h"

GaterStepsSeam::GaterStepsSeam (GaterProcessor& gaterToShow) : gater (gaterToShow)
{
    const auto& m = InstrumentEditorSkin::Metrics();
    setSize (8 * juce::jmin (m.wideControlWidth / 2, m.controlWidth), 4 * m.controlHeight);
}

void GaterStepsSeam::paint (juce::Graphics& g)
{
    DrawPanelAt (g, 0, 0, getWidth(), getHeight(), InstrumentEditorSkin::PanelBodyColour(),
                 findColour (CustomLookAndFeel::blueColourId));
    // With 16 steps and a width of 320 the lines fall at 20, 40 and so on to 300.
    const int steps = juce::jmax (1, gater.GetNumOfSteps());
    g.setColour (findColour (CustomLookAndFeel::blueColourId).withAlpha (0.5f));
    for (int i = 1; i < steps; ++i)
    {
        const float x = (float) getWidth() * (float) i / (float) steps;
        g.drawVerticalLine ((int) x, 2.0f, (float) getHeight() - 2.0f);
    }
}
