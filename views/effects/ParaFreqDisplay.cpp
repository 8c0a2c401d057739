/*
 * Turns the equalizer's band settings into a response curve and draggable handles, and mouse
 * positions back into settings. Changes from the equalizer or a band only request a repaint; the
 * curve is rebuilt while painting, above the analyser child. A press sets selectedBand, which
 * decides the colours and which band a drag writes to. Curve, labels, handles and mouse handling
 * all convert frequencies through one shared scale, so a change to it reaches them together.
 */
#include "views/effects/ParaFreqDisplay.h"

#include "app/WindowScheme.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/FFTView.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

namespace
{
// Every band design shares this frequency scale; the handles and the curve use it.
const Dsp::ParamInfo& FrequencyScale()
{
    // Built on the first call and kept, since the conversions run for each column of each paint.
    static const auto info = Dsp::ParamInfo::forId (Dsp::idFrequency);
    return info;
}

// The top edge is topDb and the bottom edge topDb - spanDb. floorDb lies far below the bottom, so
// a silent response leaves the visible area.
constexpr double topDb = 20.0, spanDb = 40.0, floorDb = -100.0;
// A press selects a handle within these fractions of the width and height.
constexpr double pickWidth = 0.05, pickHeight = 0.1;
constexpr float handleDiameter = 12.0f, unselectedAlpha = 0.66f;

// Parameter 0 of a band holds its frequency and parameter 1 its gain. The pointers are
// dereferenced unchecked, so each band must have both.
ParameterValueObject& FrequencyOf (EqualizerProcessor& e, int band) { return *e.GetBand (band).GetManagedParameter (0); }
ParameterValueObject& GainOf (EqualizerProcessor& e, int band) { return *e.GetBand (band).GetManagedParameter (1); }
} // namespace

ParaFreqDisplay::ParaFreqDisplay (EqualizerProcessor& processor) : equalizer (processor)
{
    analyser = std::make_unique<FFTView> (&equalizer.GetAnalyser());
    // The analyser covers the whole display and would otherwise take the presses meant for the
    // handles.
    analyser->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*analyser);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setOpaque (true);
    equalizer.addChangeListener (this);
    for (int b = 0; b < EqualizerProcessor::numBands; ++b)
        equalizer.GetBand (b).addChangeListener (this);
}

ParaFreqDisplay::~ParaFreqDisplay()
{
    // The equalizer and its bands hold plain pointers to this listener, so it must be removed from
    // them before it goes.
    for (int b = 0; b < EqualizerProcessor::numBands; ++b)
        equalizer.GetBand (b).removeChangeListener (this);
    equalizer.removeChangeListener (this);
    analyser.reset();
}

void ParaFreqDisplay::SelectBand (int index)
{
    // An index outside the bands, such as -1 or numBands, clears the selection. Unlike a press on
    // a handle, this sends no change message.
    selectedBand = juce::isPositiveAndBelow (index, EqualizerProcessor::numBands) ? index : -1;
    repaint();
}

double ParaFreqDisplay::PositionToFrequency (double position) noexcept { return FrequencyScale().toNativeValue (position); }

double ParaFreqDisplay::FrequencyToPosition (double hz) noexcept { return FrequencyScale().toControlValue (hz); }

juce::Colour ParaFreqDisplay::BandColour (int band)
{
    // These are palette indices, not colours. A band out of range takes the nearest end's entry.
    constexpr int colours[EqualizerProcessor::numBands] = { 32, 33, 6, 13 };
    return GetDrawingPalette().GetColour (colours[juce::jlimit (0, EqualizerProcessor::numBands - 1, band)]);
}

void ParaFreqDisplay::UpdateCurve()
{
    // Cleared before the width test, so a display too narrow for a column ends up with an empty
    // curve and no values.
    curve.clear();
    decibels.clear();
    // All bands are refreshed before the first column, so the whole curve is computed from one set
    // of designs.
    for (int b = 0; b < EqualizerProcessor::numBands; ++b)
        responses[(size_t) b].Refresh (equalizer.GetBand (b));

    const int n = getLocalBounds().reduced (4).getWidth();
    if (n <= 0)
        return;
    decibels.reserve ((size_t) n);
    const double h = getHeight();
    for (int i = 0; i < n; ++i)
    {
        const double f = PositionToFrequency ((double) i / n);
        double m = 1.0;
        // The bands are in series, so their magnitudes multiply: two bands at 2.0 give 4.0, about
        // +12 dB.
        for (const auto& r : responses)
            m *= r.Magnitude (f);
        // Zero, infinite and NaN products become floorDb, which keeps invalid coordinates out of
        // the path.
        const double db = m > 0.0 && std::isfinite (m) ? juce::jmax (floorDb, 20.0 * std::log10 (m)) : floorDb;
        decibels.push_back (db);
        // In a height of 200, +20 dB lands at y = 0, 0 dB at 100 and the -100 dB floor at 600,
        // below the display.
        const float y = (float) ((topDb - db) / spanDb * h);
        if (i == 0)
            curve.startNewSubPath (0.0f, y);
        curve.lineTo ((float) i, y);
    }
}

juce::Point<float> ParaFreqDisplay::GetHandleCentre (int band) const
{
    // x goes from Hz through the logarithmic axis, while y uses the normalised gain directly: 0.75
    // in a height of 200 gives y = 50.
    return { (float) (getWidth() * FrequencyToPosition (FrequencyOf (equalizer, band).GetValueAsDouble())),
             (float) ((1.0 - GainOf (equalizer, band).GetNormalisedValue()) * getHeight()) };
}

void ParaFreqDisplay::resized() { analyser->setBounds (getLocalBounds()); }

void ParaFreqDisplay::paint (juce::Graphics& g) { DrawGraphBackground (g, *this); }

void ParaFreqDisplay::paintOverChildren (juce::Graphics& g)
{
    // Rebuilt here rather than in paint(), which runs before the analyser child draws; the curve
    // and handles must come after it.
    UpdateCurve();
    const auto metrics = EffectEditorSkin::Metrics();
    const float s = (float) metrics.scale;
    const int w = getWidth(), h = getHeight();

    const auto labelColour = GetDrawingPalette().GetColour (43);
    g.setColour (labelColour);
    if (auto* scheme = WindowScheme::GetInstance())
        g.setFont (scheme->GetFont (4));
    const int labelWidth = juce::roundToInt (metrics.controlHeight / 0.62);
    const int labelTop = h - metrics.borderUnit - metrics.spacingSize;
    const struct { const char* text; double hz; } labels[] = { { "100", 100.0 }, { "1k", 1000.0 }, { "10k", 10000.0 } };
    for (auto label : labels)
        g.drawText (label.text, (int) (w * FrequencyToPosition (label.hz)), labelTop, labelWidth, metrics.spacingSize,
                    juce::Justification::centredLeft);
    g.fillRect (0, h / 2, w, 1);

    g.setColour (selectedBand >= 0 ? BandColour (selectedBand) : juce::Colour (0xfff5deb3));
    g.strokePath (curve, juce::PathStrokeType (2.0f * s));

    const float d = handleDiameter * s;
    for (int b = 0; b < EqualizerProcessor::numBands; ++b)
    {
        const auto centre = GetHandleCentre (b);
        g.setColour (BandColour (b).withAlpha (b == selectedBand ? 1.0f : unselectedAlpha));
        g.fillEllipse (centre.x - d * 0.5f, centre.y - d * 0.5f, d, d);
    }

    g.setColour (findColour (CustomLookAndFeel::buttonOutlineOffColourId));
    g.drawRoundedRectangle (getLocalBounds().toFloat(), 1.0f, metrics.cornerSize);
}

void ParaFreqDisplay::mouseDown (const juce::MouseEvent& event)
{
    // The lower bound of 1 avoids a division by zero in an empty component. py is measured from
    // the bottom, to match the normalised gain.
    const double px = juce::jlimit (0.0, 1.0, (double) event.x / juce::jmax (1, getWidth()));
    const double py = juce::jlimit (0.0, 1.0, (double) (getHeight() - event.y) / juce::jmax (1, getHeight()));
    // The pick is tested against the handles where they are drawn, on the display's own axis.
    int picked = -1;
    // The search stops at the first match, so the lowest band wins where handles overlap. In a
    // display of 400 by 200 a handle is hit less than 20 pixels away in both directions.
    for (int b = 0; b < EqualizerProcessor::numBands && picked < 0; ++b)
        if (std::abs (FrequencyToPosition (FrequencyOf (equalizer, b).GetValueAsDouble()) - px) < pickWidth
            && std::abs (GainOf (equalizer, b).GetNormalisedValue() - py) < pickHeight)
            picked = b;
    // Set before the message goes out, because listeners run inside that call and may ask for the
    // selected band. A miss stores -1, which makes the following drag do nothing.
    selectedBand = picked;
    if (picked >= 0)
        sendSynchronousChangeMessage();
    repaint();
}

void ParaFreqDisplay::mouseDrag (const juce::MouseEvent& event)
{
    if (selectedBand < 0)
        return;
    const double px = juce::jlimit (0.0, 1.0, (double) event.x / juce::jmax (1, getWidth()));
    const double py = juce::jlimit (0.0, 1.0, (double) (getHeight() - event.y) / juce::jmax (1, getHeight()));
    auto& frequency = FrequencyOf (equalizer, selectedBand);
    const double lo = frequency.GetMinimumAsDouble(), hi = frequency.GetMaximumAsDouble();
    // The axis is logarithmic but the normalised value is linear in Hz, so the position passes
    // through Hz first. In a range of 20 to 20020, a pointer at 1020 Hz gives 1000 / 20000 = 0.05.
    // An empty range yields 0 instead of dividing by zero.
    SetParameterFromDisplay (frequency, hi > lo ? (PositionToFrequency (px) - lo) / (hi - lo) : 0.0);
    SetParameterFromDisplay (GainOf (equalizer, selectedBand), py);
    repaint();
}
