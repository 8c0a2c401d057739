/*
 * Plots a recorded bar's loudness, one pixel column at a time, and marks the slice being repeated.
 * Each timer tick repaints from the processor's current summary and slice fractions; no copy is
 * kept between paints. The upper half is built as a path and flipped for the lower half, then the
 * slice goes over both.
 */
#include "views/effects/StutterViewer.h"

#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

#include <cmath>

namespace
{
constexpr int outlineColour = 27, sliceColour = 29;
}

StutterViewer::StutterViewer (GlitchProcessor& processor) : glitch (processor)
{
    setOpaque (true);
    startTimer (repaintMs);
}

float StutterViewer::LevelOver (const GlitchProcessor& processor, double from, double to) noexcept
{
    const int bins = GlitchProcessor::summaryBins;
    // At least one bin is always read, so the division below is never by zero: with 100 bins, 0.25
    // to 0.255 truncates to 25 at both ends, and last is raised to 26.
    const int first = juce::jlimit (0, bins - 1, (int) (from * bins));
    const int last = juce::jlimit (first + 1, bins, (int) (to * bins));
    double sum = 0.0;
    for (int b = first; b < last; ++b)
    {
        const double level = processor.GetBarSummary (b);
        sum += level * level;
    }
    return (float) std::sqrt (sum / (last - first));
}

void StutterViewer::paint (juce::Graphics& g)
{
    DrawGraphBackground (g, *this);
    const int width = getWidth();
    const float w = (float) width, h = (float) getHeight(), middle = h / 2.0f;
    if (width <= 2)
        return;

    juce::Path outline;
    outline.startNewSubPath (w, middle);
    // The path runs from the right end of the centre line back to the left end, which closes the
    // shape along the middle.
    for (int x = width - 2; x >= 1; --x)
    {
        const float level = LevelOver (glitch, (double) x / width, (double) (x + 1) / width);
        // A NaN would spoil the path, so the outline drops to the left end from the last good
        // column.
        if (std::isnan (level))
            break;
        // Levels up to 2^-9 lie on the centre line, 1.0 reaches 0.6 of the half height and 64
        // fills it. Zero skips the logarithm.
        const float t = level > 0.0f ? (std::log2 (level) + 9.0f) / 15.0f : 0.0f;
        outline.lineTo ((float) x, middle - middle * juce::jmax (0.0f, t));
    }
    outline.lineTo (0.0f, middle);
    juce::Path mirrored (outline);
    // The flip maps y to h - y, so 60 becomes 140 in a height of 200.
    mirrored.applyTransform (juce::AffineTransform::verticalFlip (h));

    const auto colour = EffectEditorSkin::SchemeColour (outlineColour);
    g.setColour (colour);
    g.fillPath (outline);
    g.fillPath (mirrored);
    g.drawHorizontalLine ((int) middle, 0.0f, w);

    const float a = (float) glitch.GetRepeatStartFraction() * w, b = (float) glitch.GetRepeatEndFraction() * w;
    const float corner = (float) (int) EffectEditorSkin::Metrics().cornerSize;
    g.setColour (EffectEditorSkin::SchemeColour (sliceColour).withAlpha (0.5f));
    // Equal ends draw nothing. For a width of 400, a start of 0.75 and an end of 0.25 fill 0 to
    // 100 and 300 to 400.
    if (b > a)
    {
        g.fillRoundedRectangle (a, 0.0f, b - a, h, corner);
    }
    else if (b < a)
    {
        // The slice runs past the bar's end and on from its start.
        g.fillRoundedRectangle (0.0f, 0.0f, b, h, corner);
        g.fillRoundedRectangle (a, 0.0f, w - a, h, corner);
    }
}
