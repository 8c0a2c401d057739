// The scheme's sizes at scale 1 and 1.25 with the default ratio, with another ratio, and the
// font scale of a high-dpi screen. Expected values are worked out by hand from the base values.

#include "app/SchemeMetrics.h"

#include <gtest/gtest.h>

namespace
{
// Builds the metrics from fixed inputs, so a test varies just scale, ratio and dpi. The corner
// size and grid minimum are base values that Build scales: 4 and 40 become 5 and 50 at scale 1.25.
// The default of 96 dpi leaves the fonts at their plain size.
SchemeMetrics Build (double scale, double ratio = SchemeMetrics::optionsDefaultRatio, double dpi = 96.0)
{
    SchemeMetrics::Inputs inputs;
    inputs.cornerSize = 4.0f;
    inputs.timelineGridMinimum = 40;
    inputs.dpi = dpi;
    SchemeMetrics m;
    m.Build (scale, ratio, inputs);
    return m;
}
} // namespace

TEST (SchemeMetrics, AtScaleOneAndOneAndAQuarter)
{
    struct Case
    {
        // The rows below fill these fields by position. Most are neighbouring ints, so a changed
        // order would still compile and compare the wrong sizes.
        double scale;
        int baseUnit, controlHeight, controlWidth, tabHeight, minimumWidth, minimumHeight, knob, wide, extraWide;
        int border, spacing, margin, defaultTrack, baseTrack, track3, wideHeader, normalHeader, narrowHeader;
        int fileRow, dialogHeight, gridMinimum;
        float corner, font1, font5;
        juce::Rectangle<int> pluginWindow;
        int inspector, wideInspector, onScreenKeyboard;
    };
    // Sizes are rounded to whole pixels: 65 x 1.25 = 81.25 gives 81, and a border of 3 x 1.25 =
    // 3.75 gives 4. Scaling the first row does not always give the second: the minimum width is 13
    // x 65 = 845 and 13 x 81 = 1053, while 845 x 1.25 would be 1056. Fonts and the corner stay
    // fractional, as in 13.75.
    const Case cases[] = {
        { 1.0, 65, 40, 65, 40, 845, 473, 40, 98, 117, 3, 20, 15, 69, 109, 189, 256, 191, 102, 58, 192, 40, 4.0f, 11.0f, 24.0f,
          { 1, 107, 1022, 551 }, 148, 223, 322 },
        { 1.25, 81, 50, 81, 50, 1053, 592, 50, 122, 146, 4, 25, 19, 87, 137, 237, 320, 239, 128, 74, 246, 50, 5.0f, 13.75f, 30.0f,
          { 1, 134, 1022, 497 }, 186, 282, 405 },
    };

    for (const auto& c : cases)
    {
        const auto m = Build (c.scale);
        const auto at = "scale " + juce::String (c.scale);
        EXPECT_EQ (m.baseUnit, c.baseUnit) << at;
        EXPECT_EQ (m.controlHeight, c.controlHeight) << at;
        EXPECT_EQ (m.controlWidth, c.controlWidth) << at;
        EXPECT_EQ (m.tabHeight, c.tabHeight) << at;
        EXPECT_EQ (m.minimumWindowWidth, c.minimumWidth) << at;
        EXPECT_EQ (m.minimumWindowHeight, c.minimumHeight) << at;
        EXPECT_EQ (m.knobSize, c.knob) << at;
        EXPECT_EQ (m.wideControlWidth, c.wide) << at;
        EXPECT_EQ (m.extraWideControlWidth, c.extraWide) << at;
        EXPECT_EQ (m.borderUnit, c.border) << at;
        EXPECT_EQ (m.spacingSize, c.spacing) << at;
        EXPECT_EQ (m.marginSize, c.margin) << at;
        // Index 0 is the default height, and the heights from 1 up grow by one control height: at
        // scale 1, 109 + 2 x 40 = 189 for index 3; at 1.25, 137 + 2 x 50 = 237.
        EXPECT_EQ (m.GetTrackHeight (0), c.defaultTrack) << at;
        EXPECT_EQ (m.GetTrackHeight (1), c.baseTrack) << at;
        EXPECT_EQ (m.GetTrackHeight (3), c.track3) << at;
        EXPECT_EQ (m.GetTrackHeight (9), m.GetTrackHeight (6)) << at << ": limited to the six heights";
        // A negative index goes to the first height, not to the default at index 0.
        EXPECT_EQ (m.GetTrackHeight (-2), m.GetTrackHeight (1)) << at;
        EXPECT_EQ (m.wideTrackHeaderWidth, c.wideHeader) << at;
        EXPECT_EQ (m.normalTrackHeaderWidth, c.normalHeader) << at;
        EXPECT_EQ (m.narrowTrackHeaderWidth, c.narrowHeader) << at;
        EXPECT_EQ (m.fileRowHeight, c.fileRow) << at;
        EXPECT_EQ (m.dialogHeight, c.dialogHeight) << at;
        EXPECT_EQ (m.timelineGridMinimum, c.gridMinimum) << at;
        EXPECT_FLOAT_EQ (m.cornerSize, c.corner) << at;
        EXPECT_FLOAT_EQ (m.fontHeights[0], c.font1) << at;
        EXPECT_FLOAT_EQ (m.fontHeights[4], c.font5) << at;
        EXPECT_EQ (m.pluginWindowDefaultRectangle, c.pluginWindow) << at;
        EXPECT_EQ (m.inspectorWidth, c.inspector) << at;
        EXPECT_EQ (m.wideInspectorWidth, c.wideInspector) << at;
        EXPECT_EQ (m.onScreenKeyboardHeight, c.onScreenKeyboard) << at;

        // Fixed values do not follow the scale.
        EXPECT_EQ (m.songGridColumns, 12) << at;
        EXPECT_EQ (m.songGridRows, 9) << at;
        EXPECT_EQ (m.numberOfTrackHeights, 6) << at;
        EXPECT_EQ (m.listBoxRowHeight, 75) << at;
        EXPECT_FLOAT_EQ (m.defaultLineThickness, 1.0f) << at;
        // Not rounded, so scale 1.25 gives 2.5.
        EXPECT_FLOAT_EQ (m.glowStepCount, (float) (2.0 * c.scale)) << at << ": a scaled float";
    }
}

TEST (SchemeMetrics, RatioAndHighDpiFonts)
{
    // 65 / 1.3 = 50 exactly; the control width follows the height.
    const auto tall = Build (1.0, 1.3);
    EXPECT_EQ (tall.controlHeight, 50);
    // The width keeps the 65 to 40 proportion of the default ratio: 50 x 65 / 40 = 81.25, rounded
    // to 81.
    EXPECT_EQ (tall.controlWidth, 81);
    // The two candidates are 68 (from 67.65) and 40 (from 40.3), so the base unit limits the tab
    // here and not the control height.
    EXPECT_EQ (tall.tabHeight, 40) << "min (round (1.353 x 50), round (0.62 x 65))";
    EXPECT_EQ (tall.knobSize, 40);
    // 50 / 3 = 16.67 is cut to 16, not rounded to 17.
    EXPECT_EQ (tall.thirdControlHeight, 16);

    // Above 360 dpi the fonts grow by sqrt (dpi / 360); the other sizes do not.
    const auto dense = Build (1.0, SchemeMetrics::optionsDefaultRatio, 480.0);
    // About 1.155, so the 11 point font becomes about 12.7 and the lock screen's 50 about 57.7.
    const double fontScale = std::sqrt (480.0 / 360.0);
    EXPECT_FLOAT_EQ (dense.fontHeights[0], (float) (11.0 * fontScale));
    EXPECT_FLOAT_EQ (dense.lockScreenFontHeight, (float) (50.0 * fontScale));
    EXPECT_EQ (dense.baseUnit, 65);
    EXPECT_FLOAT_EQ (Build (1.0, SchemeMetrics::optionsDefaultRatio, 360.0).fontHeights[0], 11.0f) << "360 dpi is not above 360";
}
