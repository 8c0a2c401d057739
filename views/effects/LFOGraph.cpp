/*
 * Plots the LFO generator's recent output, scaled by the depth, and lets the mouse set speed and
 * depth at one point. The mouse handlers write the parameters and each paint computes the handle
 * back from them, so it also follows changes made elsewhere once the timer repaints.
 */
#include "views/effects/LFOGraph.h"

#include "app/DrawingHelpers.h"
#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

namespace
{
void setFromProportion (ParameterValueObject& parameter, double proportion)
{
    // GetHandleCentre places the handle with ApplySkew, so the mouse position goes through
    // RemoveSkew; the two must stay paired or the handle leaves the pointer. The clamp covers
    // drags outside the graph.
    SetParameterFromDisplay (parameter, parameter.RemoveSkew ((float) juce::jlimit (0.0, 1.0, proportion)));
}
} // namespace

LFOGraph::LFOGraph (LFOProcessor& processor)
    : lfo (processor), speed (processor.GetSpeedParameter()), depth (processor.GetDepthParameter())
{
    startTimer (repaintMs);
}

LFOGraph::~LFOGraph() { stopTimer(); }

juce::Point<float> LFOGraph::GetHandleCentre() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    return { w * speed->ApplySkew ((float) speed->GetNormalisedValue()), h - h * depth->ApplySkew ((float) depth->GetNormalisedValue()) };
}

void LFOGraph::paint (juce::Graphics& g)
{
    DrawPanelAt (g, 0, 0, getWidth(), getHeight(), findColour (CustomLookAndFeel::buttonColourId, false),
                 EffectEditorSkin::Colours().outline);
    const auto history = lfo.GetWaveGenerator().GetHistory();
    const float w = (float) getWidth(), h = (float) getHeight();
    if (! history.empty() && w > 0.0f && h > 0.0f)
    {
        const double scale = depth->GetNormalisedValue();
        const auto count = (double) history.size();
        juce::Path wave;
        for (size_t i = 0; i < history.size(); ++i)
        {
            const double item = history[i] * scale;
            // w = 220 and 100 values put value 50 at x = 110; scaled values of 1, 0 and -1 give y
            // of 0, h / 2 and h.
            const float x = (float) ((int) ((double) i / count * (w - 20.0f)) + 10);
            const float y = (float) (h * (0.5 - 0.5 * item));
            if (i == 0)
                wave.startNewSubPath (x, y);
            else
                wave.lineTo (x, y);
        }
        g.setColour (EffectEditorSkin::WaveStroke());
        // The transform shrinks the plot to leave 2 pixels at the sides and 7 above and below.
        g.strokePath (wave, juce::PathStrokeType (2.0f),
                      juce::AffineTransform::scale ((w - 4.0f) / w, (h - 14.0f) / h).translated (2.0f, 7.0f));
    }
    const auto handle = GetHandleCentre();
    g.setColour (EffectEditorSkin::Handle());
    g.fillEllipse (handle.x - 5.0f, handle.y - 5.0f, 10.0f, 10.0f);
}

void LFOGraph::SetFromMouse (const juce::MouseEvent& event)
{
    setFromProportion (*speed, (double) event.x / juce::jmax (1, getWidth()));
    // Screen y grows downwards, so it is turned round to make the top full depth.
    setFromProportion (*depth, 1.0 - (double) event.y / juce::jmax (1, getHeight()));
    repaint();
}

std::unique_ptr<LFOGraph> CreateLfoGraph (LFOProcessor& processor) { return std::make_unique<LFOGraph> (processor); }
