/*
 * Draws one bar per band straight from the analyser's current values and keeps no levels itself. A
 * timer tick runs Decay, which repaints only when DecayBands reports true and the view is showing.
 * The gradient is built in resized and sampled in paint, so a new size recolours the bars.
 */
#include "ui/FFTView.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"
#include "effects/FFTProcessor.h"
#include "model/RackData.h"
#include "model/TrackData.h"
#include "server/ServerFacade.h"

#include <cmath>

FFTView::FFTView() : FFTView (nullptr) {}

FFTView::FFTView (FFTProcessor* fixed) : analyser (fixed)
{
    setOpaque (true);
    setWantsKeyboardFocus (false);
    setInterceptsMouseClicks (false, false);
    setSize (300, 300);
    startTimer (updateMs);
}

FFTView::~FFTView()
{
    stopTimer();
}

void FFTView::SetTrackIndex (int index)
{
    // Dropping the fixed analyser makes GetAnalyser go through the track from now on.
    trackIndex = index;
    analyser = nullptr;
}

FFTProcessor* FFTView::GetAnalyser() const
{
    if (analyser != nullptr)
        return analyser;
    TrackData::Ptr track = GetTrack (trackIndex);
    if (track == nullptr)
        return nullptr;
    RackData::Ptr rack = track->GetOutputRack();
    return rack != nullptr ? rack->GetAnalyser() : nullptr;
}

bool FFTView::Decay()
{
    // DecayBands runs before the isShowing test, so the levels keep falling while the view is
    // hidden.
    auto* fft = GetAnalyser();
    if (fft == nullptr || ! fft->DecayBands() || ! isShowing())
        return false;
    repaint();
    return true;
}

void FFTView::resized()
{
    if (getWidth() <= 0)
        return;
    const auto& colours = GetDrawingPalette().GetRoles().spectrum;
    gradient = juce::ColourGradient (colours[0], 0.0f, 0.0f, colours[6], (float) getWidth(), 0.0f, false);
    // The five inner stops take colours 1 to 5; colours 0 and 6 are the ends.
    const double positions[] = { 0.1, 0.4, 0.5, 0.7, 0.85 };
    for (size_t i = 0; i < 5; ++i)
        gradient.addColour (positions[i], colours[i + 1]);
}

void FFTView::paint (juce::Graphics& g)
{
    auto* fft = GetAnalyser();
    const int n = fft != nullptr ? fft->GetNumBands() : 0;
    const auto background = GetDrawingPalette().GetRoles().spectrumBackground;
    if (n <= 0)
    {
        g.fillAll (background);   // opaque: an empty view still covers what is behind it
        return;
    }

    const int h = getHeight();
    const double step = getWidth() / (double) n;
    double left = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // Rounding the left edge and taking the ceiling of the right leaves no gap between bars,
        // as an opaque component needs: 100 pixels and 3 bands give 0 to 34, then 33 to 67.
        const int x0 = juce::roundToInt (left);
        const int x1 = (int) std::ceil (left + step);
        left += step;
        const int bar = juce::roundToInt (h * (double) fft->GetBandValue (i));
        g.setColour (background);
        g.fillRect (x0, 0, x1 - x0, h - bar);
        g.setColour (gradient.getColourAtPosition (i / (double) n).withAlpha (1.0f));
        g.fillRect (x0, h - bar, x1 - x0, bar);
    }
}
