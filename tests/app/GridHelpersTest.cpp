/*
 * Checks beat arithmetic against fixed figures: bar length, rounding to bar multiples, snapping to
 * a grid and the next launch beat.
 */
#include "app/GridHelpers.h"

#include <gtest/gtest.h>

TEST (GridHelpers, BarsAndBarMultiples)
{
    EXPECT_EQ (GetBarLengthInBeats (6, 8), 3.0);
    EXPECT_EQ (GetBarLengthInBeats (4, 4), 4.0);
    EXPECT_EQ (GetBarLengthInBeats (4, 0), 0.0);
    EXPECT_EQ (GetBarLengthInBeats (4, -2), 0.0);

    struct Case { double x, bar, expected; };
    // Halfway goes up to the next doubling: 11.9 beats are 2.975 bars and give 2 bars (8), while
    // 12 beats are 3 bars and give 4 (16). At 96 beats, 24 bars, the result is 0.
    const Case cases[] = { { 5, 4, 4 }, { 6, 4, 8 }, { 100, 4, 0 }, { 0.4, 4, 0 }, { 11.9, 4, 8 }, { 12, 4, 16 },
                           { 95.9, 4, 64 }, { 96, 4, 0 }, { 4, 3, 3 }, { 5, 0, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (RoundToBarMultiple (c.x, c.bar), c.expected) << c.x << " in bars of " << c.bar;
}

TEST (GridHelpers, SnappingWithAndWithoutAMarker)
{
    struct Case { double a, b, c, d, expected; };
    // When a and b lie on opposite sides of c the result is b: 6.5 with 5 and 6 gives 5. A grid of
    // 0 leaves a unchanged.
    const Case cases[] = { { 5.3, 4, 6, 1, 5 }, { 6.5, 5, 6, 1, 5 }, { 3.6, 3, 6, 0.5, 3.5 }, { 5.5, 7, 6, 1, 7 },
                           { 2.0, 2.0, 6, 1, 2.0 }, { 2.3, 1, 6, 0, 2.3 }, { 1.25, 0, 9, 0.5, 1.0 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (SnapToGrid (c.a, c.b, c.c, c.d), c.expected) << c.a << " " << c.b << " " << c.c << " " << c.d;

    EXPECT_DOUBLE_EQ (SnapToGrid (1.25, 0.0, 0.5), 1.0) << "half a grid rounds down";
    EXPECT_DOUBLE_EQ (SnapToGrid (1.3, 0.0, 0.5), 1.5);
    EXPECT_DOUBLE_EQ (SnapToGrid (-0.2, 0.0, 0.5), 0.0);
    EXPECT_DOUBLE_EQ (SnapToGrid (1.3, 1.3, 0.5), 1.3) << "a position equal to the previous one stays";

    EXPECT_DOUBLE_EQ (NextLaunchBeat (5.0, 4.0), 8.0);
    EXPECT_DOUBLE_EQ (NextLaunchBeat (8.0, 4.0), 8.0);
    EXPECT_DOUBLE_EQ (NextLaunchBeat (5.0, 0.0), 5.0);
}
