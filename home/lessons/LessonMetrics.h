#pragma once

#include <juce_graphics/juce_graphics.h>

/** The sizes and colours the lesson player draws with, from the window scheme at its current
    scale (a dark scheme at scale 1 when none exists). A plain value. Message thread. */
struct LessonMetrics
{
    int spacing = 3, margin = 30, inset = 12, arrowGap = 6, arrowHeadSize = 14;
    int buttonHeight = 40, arrowLength = 65, unitWidth = 65, wideButtonWidth = 117, paragraphGap = 15;
    float fontHeight = 20.0f, cornerSize = 4.0f;
    int edgeKeepOut = 13, minimumBubbleWidth = 400, closeButtonSize = 26;

    juce::Colour bubbleFill, outline, text, progressTrack, progressFill, nextButton, nextButtonText;
    juce::Font textFont;

    static LessonMetrics Current();
};
