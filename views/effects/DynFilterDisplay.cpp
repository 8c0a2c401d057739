/*
 * Samples the band's magnitude response on a timer and draws it over the analyser, with a handle
 * that edits two parameters. RebuildCurve stores the curve with x from 0 to 1 and y as plain
 * magnitude, together with a vertical scale; painting maps it to pixels, so a resize needs no new
 * samples. Mouse and handle share one mapping over the full component, while the curve uses the
 * inner area.
 */
#include "views/effects/DynFilterDisplay.h"

#include "ui/FFTView.h"
#include "views/effects/EffectEditorPaint.h"

namespace
{
const juce::Colour unityLine (0xff006400), curveColour (0xffdaa520), outline (0xff808080), handleColour (0xffff4500);
constexpr float lowestTop = 0.9f, handleDiameter = 10.0f;
} // namespace

DynFilterDisplay::DynFilterDisplay (DynFilterProcessor& processor) : band (processor)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    analyser = std::make_unique<FFTView> (&band.GetAnalyser());
    // Lets presses through to this component, which the analyser covers completely.
    analyser->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*analyser);
    startTimer (rebuildMs);
}

DynFilterDisplay::~DynFilterDisplay()
{
    stopTimer();
    analyser.reset();
}

void DynFilterDisplay::SetParameters (ParameterValueObject* x, ParameterValueObject* y)
{
    xParameter = x;
    yParameter = y;
    repaint();
}

void DynFilterDisplay::RebuildCurve()
{
    curve.clear();
    magnitudes.clear();
    // The curve is already cleared, so a failed refresh shows none; verticalScale keeps its last
    // value.
    if (! response.Refresh (band))
        return;
    const int n = InnerArea().getWidth();
    if (n <= 0)
        return;
    magnitudes.reserve ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        // One sample per inner pixel: with n = 300, i = 100 gives u = 1/3 and so 100 Hz.
        const double u = (double) i / n;
        const double m = response.Magnitude (PositionToFrequency (u));
        // A single NaN drops the whole curve, so that none reaches the path or its bounds.
        if (std::isnan (m))
        {
            curve.clear();
            magnitudes.clear();
            return;
        }
        magnitudes.push_back (m);
        if (i == 0)
            curve.startNewSubPath ((float) u, (float) m);
        else
            curve.lineTo ((float) u, (float) m);
    }
    // Down to 0, so that the bounds' height is the top.
    curve.startNewSubPath (0.0f, 0.0f);
    const float top = curve.getBounds().getHeight();
    // A top of 2 gives scale 0.5 and fills the height; a top of 0.5 gives 1 / 0.9 and reaches
    // about 56 percent of it.
    verticalScale = top > lowestTop ? 1.0f / top : 1.0f / lowestTop;
}

float DynFilterDisplay::MagnitudeToY (double magnitude) const noexcept
{
    const auto inner = InnerArea().toFloat();
    return inner.getBottom() - (float) magnitude * verticalScale * inner.getHeight();
}

void DynFilterDisplay::timerCallback()
{
    RebuildCurve();
    repaint();
}

void DynFilterDisplay::resized() { analyser->setBounds (getLocalBounds()); }

void DynFilterDisplay::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void DynFilterDisplay::paintOverChildren (juce::Graphics& g)
{
    const auto inner = InnerArea().toFloat();
    g.setColour (unityLine);
    g.fillRect (1.0f, std::floor (MagnitudeToY (1.0)), (float) getWidth() - 2.0f, 1.0f);

    auto shown = curve;
    // The negative factor turns the curve upright, since y grows downwards on screen.
    shown.applyTransform (juce::AffineTransform::scale (inner.getWidth(), -verticalScale * inner.getHeight())
                              .translated (inner.getX(), inner.getBottom()));
    g.setColour (curveColour);
    g.strokePath (shown, juce::PathStrokeType (1.0f));

    g.setColour (outline);
    g.drawRect (getLocalBounds(), 1);

    if (xParameter != nullptr && yParameter != nullptr)
    {
        g.setColour (handleColour);
        g.drawEllipse ((float) (xParameter->GetNormalisedValue() * getWidth()) - handleDiameter * 0.5f,
                       (float) ((1.0 - yParameter->GetNormalisedValue()) * getHeight()) - handleDiameter * 0.5f,
                       handleDiameter, handleDiameter, 1.0f);
    }
}

void DynFilterDisplay::SetFromMouse (const juce::MouseEvent& event)
{
    if (xParameter == nullptr || yParameter == nullptr)
        return;
    // In a display 400 by 200, a press at (100, 50) gives 0.25 and 0.75; y is flipped so that up
    // means more. jmax avoids a division by zero while the size is empty.
    SetParameterFromDisplay (*xParameter, (double) event.x / juce::jmax (1, getWidth()));
    SetParameterFromDisplay (*yParameter, (double) (getHeight() - event.y) / juce::jmax (1, getHeight()));
    repaint();
}
