/*
 * Draws a filter's response over a live spectrum and lets the mouse move two of its parameters.
 * The timer rebuilds the curve and repaints: paint fills the background, the analyser child draws
 * on that, and paintOverChildren adds curve and handle on top. Mouse positions go to the
 * parameters, and the handle is read back from them. Until SetParameters has supplied both, there
 * is no handle and the mouse does nothing.
 */
#include "views/effects/BrickWallChart.h"

#include "ui/CustomLookAndFeel.h"
#include "ui/FFTView.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

#include <cstring>

namespace
{
constexpr double lowestHz = 20.0, frequencySpan = 19980.0;
} // namespace

BrickWallChart::BrickWallChart (FilteringAudioProcessor& processor) : filter (processor)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    analyser = std::make_unique<FFTView> (&filter.GetAnalyser());
    // The analyser covers the whole chart, so without this it would take the presses and drags
    // meant for the handle.
    analyser->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*analyser);
    setOpaque (true);
    startTimer (rebuildMs);
}

BrickWallChart::~BrickWallChart() { stopTimer(); }

void BrickWallChart::SetParameters (ParameterValueObject* newFrequency, ParameterValueObject* newResonance)
{
    frequency = newFrequency;
    resonance = newResonance;
    repaint();
}

// Three decades over the width: position 0.5 gives 20 * 10^1.5, about 632 Hz, and position 1 gives
// 20 kHz.
double BrickWallChart::PositionToFrequency (double position) noexcept { return lowestHz * std::pow (10.0, 3.0 * position); }

double BrickWallChart::FrequencyToPosition (double hz) noexcept { return std::log10 (juce::jmax (lowestHz, hz) / lowestHz) / 3.0; }

void BrickWallChart::RebuildResponse()
{
    response.clear();
    magnitudes.clear();
    verticalScale = 50.0f;

    Dsp::Params params;
    bool installed = false;
    const int type = filter.GetFilterType();
    if (type != shownType)
    {
        shown = FilteringAudioProcessor::CreateDesign (type, 1);
        shownType = type;
    }
    {
        const juce::ScopedLock sl (filter.GetProcessingLock());
        // The type can change before the processor has installed the new design. Matching names
        // ensure the copied parameters fit the display-side design; otherwise the curve stays
        // empty until a later rebuild.
        if (auto* design = filter.GetDesign(); design != nullptr && shown != nullptr
                                               && std::strcmp (design->getName(), shown->getName()) == 0)
        {
            params = design->getParams();
            installed = true;
        }
    }
    if (! installed)
        return;
    shown->setParamsWithoutGlide (params);
    const int rateIndex = shown->findParamId (Dsp::idSampleRate);
    const double rate = rateIndex >= 0 ? shown->getParam (rateIndex) : 0.0;
    const int n = InnerArea().getWidth();
    if (rate <= 0.0 || n <= 0)
        return;

    magnitudes.reserve ((size_t) n);
    for (int j = 0; j < n; ++j)
    {
        const double x = (double) j / n;
        const double y = std::abs (shown->response (juce::jmin (0.5, PositionToFrequency (x) / rate)));
        // One NaN discards the whole curve, so the path never holds an invalid coordinate.
        if (std::isnan (y))
        {
            response.clear();
            magnitudes.clear();
            return;
        }
        magnitudes.push_back (y);
        if (j == 0)
            response.startNewSubPath ((float) x, (float) y);
        else
            response.lineTo ((float) x, (float) y);
    }
    // Adds the zero line to the path's bounds, so their height is the peak itself and not just the
    // spread of the curve. Magnitudes from 0.5 to 2 give height 2 and scale 0.5, which puts the
    // peak at the top.
    response.startNewSubPath (0.0f, 0.0f);
    const float height = response.getBounds().getHeight();
    // The scale stops at 50, so a nearly silent response is not blown up to full height.
    verticalScale = height > 0.02f ? 1.0f / height : 50.0f;
}

juce::Point<float> BrickWallChart::GetHandleCentre() const
{
    if (frequency == nullptr || resonance == nullptr)
        return {};
    // The parameter is linear in Hz but the axis is logarithmic: a value of 0.5 is 10010 Hz and
    // lies at about 0.9 of the width.
    const double hz = lowestHz + frequencySpan * frequency->GetNormalisedValue();
    return { (float) (getWidth() * FrequencyToPosition (hz)), (float) (getHeight() * (1.0 - resonance->GetNormalisedValue())) };
}

void BrickWallChart::timerCallback()
{
    RebuildResponse();
    repaint();
}

void BrickWallChart::resized() { analyser->setBounds (getLocalBounds()); }

void BrickWallChart::paint (juce::Graphics& g) { g.fillAll (EffectEditorSkin::GraphFill()); }

void BrickWallChart::paintOverChildren (juce::Graphics& g)
{
    const float s = (float) EffectEditorSkin::Metrics().scale;
    const auto inner = InnerArea().toFloat();
    // Works on a copy so that the stored path keeps its 0..1 x range and raw magnitudes. The
    // negative y scale turns the curve upright, with zero on the inner area's bottom edge.
    auto curve = response;
    curve.applyTransform (juce::AffineTransform::scale (inner.getWidth(), -verticalScale * inner.getHeight())
                              .translated (inner.getX(), inner.getBottom()));
    g.setColour (findColour (CustomLookAndFeel::blueColourId));
    g.strokePath (curve, juce::PathStrokeType (2.0f * s));
    if (frequency != nullptr && resonance != nullptr)
    {
        const float d = 5.0f * s;
        const auto centre = GetHandleCentre();
        g.setColour (EffectEditorSkin::Handle());
        g.fillEllipse (centre.x - d, centre.y - d, 2.0f * d, 2.0f * d);
    }
}

void BrickWallChart::SetFromMouse (const juce::MouseEvent& event)
{
    if (frequency == nullptr || resonance == nullptr)
        return;
    const double u = juce::jlimit (0.0, 1.0, (double) event.x / juce::jmax (1, getWidth()));
    // The inverse of GetHandleCentre: the middle of the chart is about 632 Hz, which is a
    // normalised value of about 0.031.
    SetParameterFromDisplay (*frequency, (PositionToFrequency (u) - lowestHz) / frequencySpan);
    SetParameterFromDisplay (*resonance, 1.0 - (double) event.y / juce::jmax (1, getHeight()));
    repaint();
}

std::unique_ptr<BrickWallChart> CreateFilterChart (FilteringAudioProcessor& processor)
{
    auto chart = std::make_unique<BrickWallChart> (processor);
    chart->SetParameters (processor.GetManagedParameter (0), processor.GetManagedParameter (1));
    return chart;
}
