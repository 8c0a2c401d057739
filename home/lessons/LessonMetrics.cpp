/*
 * Works out the lesson player's sizes, colours and font from the current scheme. The result is a
 * snapshot, so it must be fetched again after the scheme or its scale changes.
 */
#include "home/lessons/LessonMetrics.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"

LessonMetrics LessonMetrics::Current()
{
    const auto& scheme = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();
    const double s = scheme.scale;
    // For numbers given at scale 1: 14 becomes 21 at scale 1.5. Values read from the scheme, and
    // those derived from them, are not multiplied again.
    auto scaled = [s] (double v) { return juce::roundToInt (v * s); };

    LessonMetrics m;
    m.spacing = scheme.borderUnit;
    m.margin = 10 * m.spacing;
    m.inset = 4 * m.spacing;
    m.arrowGap = 2 * m.spacing;
    m.arrowHeadSize = scaled (14);
    m.unitWidth = scheme.baseSize;
    m.buttonHeight = scheme.controlHeight;
    // A button height of 40 gives 64.5, rounded to 65.
    m.arrowLength = juce::roundToInt (m.buttonHeight / 0.62);
    m.wideButtonWidth = juce::roundToInt (m.unitWidth * 1.8);
    m.paragraphGap = scaled (15);
    m.fontHeight = (float) (20.0 * s);
    m.cornerSize = scheme.cornerSize;
    m.edgeKeepOut = scaled (13);
    m.minimumBubbleWidth = scaled (400);
    m.closeButtonSize = scheme.closeButtonSize;

    // The scheme's roles that the bubble's parts take.
    m.bubbleFill = roles.menuBackground;
    m.outline = roles.accent;
    m.text = roles.text;
    m.progressTrack = roles.buttonOff;
    m.progressFill = roles.accent;
    m.nextButton = roles.accent;
    // Derived from the accent colour, so the button's text stays readable on whatever accent the
    // scheme has.
    m.nextButtonText = roles.accent.contrasting (1.0f);
    m.textFont = juce::Font (GetDefaultFontName(), m.fontHeight, juce::Font::plain);
    return m;
}
