#pragma once

#include "app/SchemeMetrics.h"

/** The song frame's sizes from the scheme's metrics, already scaled: the control width W and
    height H, the border b, the button and transport heights, the inspector widths and the room
    the editor keeps above the on-screen input. A plain value. */
struct SongViewMetrics
{
    static constexpr int thumbnailWidth = 250;

    explicit SongViewMetrics (const SchemeMetrics& m)
        : W (m.standardControlWidth), H (m.controlHeight), b (m.border), margin (m.marginSize),
          buttonHeight (m.buttonHeight), transportHeight (2 * m.border + m.buttonHeight),
          trackInspectorWidth (6 * b + 2 * W),
          patternInspectorWidth (juce::roundToInt (1.5 * W) + 14 * b
                                 + 2 * juce::jmin (2 * H - 20, juce::roundToInt (0.62 * W)) + b),
          editorReserve (20 + 4 * b + 5 * H + 6 * 15)
    {
    }

    int W, H, b, margin, buttonHeight, transportHeight;
    int trackInspectorWidth, patternInspectorWidth, editorReserve;

    /** The inspector column's width for the inspector inside it. */
    int ColumnWidth (int inspectorWidth) const noexcept { return inspectorWidth + margin - 2 * b; }
};
