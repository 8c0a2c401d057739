#pragma once

#include <juce_graphics/juce_graphics.h>

/** The sizes and colours of the timeline and the mini timeline bar, read from the window scheme (its scaled metrics and its
    palette) in one place, so that paint and the hit tests agree. Message thread. */
struct TimelineStyle
{
    // Sizes in pixels, already scaled.
    int spacing = 3, doubleSpacing = 6, controlWidth = 65, controlHeight = 40, selectorWidth = 65;
    int edgeShadowWidth = 6, handleInset = 8, handleBarWidth = 20, minGridPixels = 40, trackRowHeight = 109;
    int fadeHandleSize = 10;
    int labelHeight = 20, wideControlWidth = 98, transportDisplayHeight = 40, dragThreshold = 10;
    int narrowHeaderWidth = 0, wideHeaderWidth = 0, clipHeaderWidth = 0;
    float textHeight = 13.0f, cornerSize = 4.0f;
    float thumbInset = 1.0f;
    double scale = 1.0;

    // Colours and amounts.
    juce::Colour headerBand, panelBody, titleText, meterBase;
    juce::Colour background, timelineRow, edgeShadow, lasso, accentText, selectedRowLine, frozenRow, mutedRow, hoverBase, handle;
    float alternateRowContrast = 0.07f, loopRangeBrightening = 0.075f, patternFillAlpha = 0.5f, fadeLineContrast = 0.3f;
    bool glow = true;

    /** The refused drop box: pure red, filled faintly and outlined opaque. */
    static constexpr float refusedFillAlpha = 0.05f;

    /** The current scheme's values (a dark scheme at scale 1 when none exists). */
    static TimelineStyle Current();

    /** A track row's height for the song's height index. */
    int GetTrackHeight (int heightIndex) const;
};
