/*
 * Gathers the scheme's metrics and palette roles into one plain value for the timeline. Current
 * fills a fresh snapshot on each call, so a copy kept across a scheme change holds the old sizes
 * and colours until it is taken again. GetTrackHeight is the exception and asks the live metrics.
 */
#include "views/song/TimelineStyle.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"

#include <juce_core/juce_core.h>

TimelineStyle TimelineStyle::Current()
{
    const auto& m = GetDrawingMetrics();
    const auto& palette = GetDrawingPalette();
    const auto& roles = palette.GetRoles();

    // Fields not assigned below, such as alternateRowContrast and patternFillAlpha, keep their
    // defaults from the header.
    TimelineStyle s;
    s.scale = m.scale;
    const auto scaled = [&m] (int base) { return juce::roundToInt (base * m.scale); };
    s.spacing = m.border;
    s.doubleSpacing = 2 * m.border;
    s.controlWidth = m.controlWidth;
    s.controlHeight = m.controlHeight;
    // The selector is as wide as a control is tall at the skin's ratio (0.62).
    s.selectorWidth = juce::roundToInt (m.controlHeight / 0.62);
    s.edgeShadowWidth = m.smallGap;
    s.handleInset = scaled (8);
    s.handleBarWidth = scaled (20);
    s.minGridPixels = m.timelineGridMinimum;
    s.trackRowHeight = m.baseTrackHeight;
    // The cast cuts off the fraction where the scaled helper rounds: at scale 1.27 this gives 12,
    // not 13.
    s.fadeHandleSize = (int) (10 * m.scale);
    s.thumbInset = 1.0f;
    s.labelHeight = m.labelHeight;
    s.wideControlWidth = m.wideControlWidth;
    // The smaller limit wins. With a control of 65 by 40, the height gives 54 and the width gives
    // 40, so the display is 40 high.
    s.transportDisplayHeight = juce::jmin (juce::roundToInt (1.353 * m.controlHeight), juce::roundToInt (0.62 * m.controlWidth));
    s.dragThreshold = m.dragThreshold;
    s.textHeight = m.buttonFontHeight;
    s.cornerSize = m.cornerSize;
    s.narrowHeaderWidth = m.narrowTrackHeaderWidth;
    s.wideHeaderWidth = m.wideTrackHeaderWidth;
    s.clipHeaderWidth = m.normalTrackHeaderWidth;

    s.headerBand = roles.menuBackground;
    s.panelBody = roles.background;
    s.titleText = roles.text;
    s.meterBase = roles.highlight;
    s.background = roles.background;
    s.timelineRow = roles.buttonOff;
    s.edgeShadow = roles.background.withAlpha (0.8f);
    s.lasso = roles.highlight.withAlpha (0.3f);
    s.accentText = roles.accent;
    s.selectedRowLine = roles.highlight;
    s.frozenRow = roles.icon.withAlpha (0.45f);
    s.mutedRow = roles.background.withAlpha (0.45f);
    s.hoverBase = roles.shade;
    s.handle = roles.text.withAlpha (0.2f);
    s.glow = palette.IsGlowOn();
    return s;
}

int TimelineStyle::GetTrackHeight (int heightIndex) const
{
    return GetDrawingMetrics().GetTrackHeight (heightIndex);
}
