#pragma once

/** The musical grid shared by the time-based editors and the model: bar lengths, rounding a
    length to a power-of-two number of bars, and snapping to the grid. Pure functions, any
    thread. The forms that ask the command server for a kind's time signature are built on these. */

/** 4 / denominator x numerator beats; 0 when the denominator is 0 or less. */
double GetBarLengthInBeats (int numerator, int denominator) noexcept;

/** A length as 1, 2, 4, 8 or 16 bars of the given length (0 below half a beat or from 24 bars on). */
double RoundToBarMultiple (double lengthInBeats, double barLengthInBeats) noexcept;

/** Snaps position a to the grid, keeping at least one grid step from the marker on the side the
    previous position came from; a position equal to the previous one, or a grid of 0, stays. */
double SnapToGrid (double position, double previous, double marker, double grid) noexcept;

/** The same without a marker: the nearest grid line, half a grid rounding down. */
double SnapToGrid (double position, double previous, double grid) noexcept;

/** The next multiple of the launch length at or after the position. */
double NextLaunchBeat (double position, double launchLength) noexcept;
