/*
 * Plots a generator's history and lets one handle edit two parameters at once. Each paint fetches
 * the history again, so the timer's repaints are what make the wave move. Presses and drags both
 * go through SetFromMouse, which removes the skew that GetHandleCentre applies; the two must stay
 * inverse to each other, or the handle would leave the pointer.
 */
#include "views/effects/WaveGeneratorGraph.h"

#include "app/DrawingHelpers.h"
#include "platform/Threading.h"
#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

WaveGeneratorGraph::WaveGeneratorGraph (WaveGenerator& generatorToShow) : generator (generatorToShow)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    startTimer (repaintMs);
}

WaveGeneratorGraph::~WaveGeneratorGraph() { stopTimer(); }

void WaveGeneratorGraph::SetParameters (ParameterValueObject* newHorizontal, ParameterValueObject* newVertical)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Null is accepted for either. The handle is then neither drawn nor draggable, since both need
    // the pair.
    horizontal = newHorizontal;
    vertical = newVertical;
    repaint();
}

juce::Point<float> WaveGeneratorGraph::GetHandleCentre() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // A missing parameter counts as 0, which is the left edge for x and the bottom for y.
    const float x = horizontal != nullptr ? horizontal->ApplySkew ((float) horizontal->GetNormalisedValue()) : 0.0f;
    const float y = vertical != nullptr ? vertical->ApplySkew ((float) vertical->GetNormalisedValue()) : 0.0f;
    return { w * x, h - h * y };
}

void WaveGeneratorGraph::paint (juce::Graphics& g)
{
    DrawPanelAt (g, 0, 0, getWidth(), getHeight(), findColour (CustomLookAndFeel::buttonColourId, false),
                 EffectEditorSkin::Colours().outline);
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto history = generator.GetHistory();
    // The wave is inset by 5 pixels on each side, so at 10 pixels or less the scale below would be
    // zero or negative.
    if (! history.empty() && w > 10.0f && h > 10.0f)
    {
        // +1 lies at the bottom; the depth scales the wave as it scales the modulation.
        const double scale = vertical != nullptr ? vertical->GetNormalisedValue() : 1.0;
        juce::Path wave;
        for (size_t i = 0; i < history.size(); ++i)
        {
            // A sample of 1 at a depth of 0.5 gives (0.5 + 1) / 2 = 0.75 of the height; 0 lies in
            // the middle.
            const float y = h * (float) ((history[i] * scale + 1.0) * 0.5);
            if (i == 0)
                wave.startNewSubPath ((float) i, y);
            else
                wave.lineTo ((float) i, y);
        }
        g.setColour (findColour (CustomLookAndFeel::blueColourId));
        // The path has one unit per sample and is stretched here: 100 samples in a width of 210
        // are 2 pixels apart. The transform applies to the points, not to the stroke, so the line
        // stays 2 pixels thick.
        g.strokePath (wave, juce::PathStrokeType (2.0f),
                      juce::AffineTransform::scale ((w - 10.0f) / (float) history.size(), (h - 10.0f) / h).translated (5.0f, 5.0f));
    }
    if (horizontal != nullptr && vertical != nullptr)
    {
        const auto handle = GetHandleCentre();
        g.setColour (EffectEditorSkin::Handle());
        g.fillEllipse (handle.x - 5.0f, handle.y - 5.0f, 10.0f, 10.0f);
    }
}

void WaveGeneratorGraph::SetFromMouse (const juce::MouseEvent& event)
{
    // The size test protects the divisions below.
    if (horizontal == nullptr || vertical == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;
    // Clamping pins the handle to the edge while a drag continues outside the graph.
    const float x = juce::jlimit (0.0f, 1.0f, (float) event.x / (float) getWidth());
    const float y = juce::jlimit (0.0f, 1.0f, 1.0f - (float) event.y / (float) getHeight());
    SetParameterFromDisplay (*horizontal, horizontal->RemoveSkew (x));
    SetParameterFromDisplay (*vertical, vertical->RemoveSkew (y));
    repaint();
}
