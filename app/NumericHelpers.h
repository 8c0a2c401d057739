#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <utility>

/** Tolerant comparisons, gain and pan laws of every gain control, a floating modulo for grids
    and loops, beat/sample conversion and small 2-D helpers. Pure functions, any thread. */

bool IsNearlyEqual (double a, double b) noexcept;             // |a − b| < 1e-16
bool IsNearlyEqualFloat (float a, float b) noexcept;          // |a − b| < 1e-6
bool IsLessOrNearlyEqual (double a, double b) noexcept;

double GainToDecibels (double gain) noexcept;                 // −144 for gain ≤ 0
double DecibelsToGain (double decibels) noexcept;

/** Fader position 0..1 to gain: u is the position of unity gain, minimumDb (negative) the level
    at position 0; the top of the fader is +10 dB. Position 0.8 with u = 0.8 is unity. */
double PositionToGain (double position, double unityPosition, double minimumDb) noexcept;
double GainToPosition (double gain, double unityPosition, double minimumDb) noexcept;

/** Pan control position −1..1 to pan value and back. */
double PositionToPan (double position) noexcept;
double PanToPosition (double pan) noexcept;

double LogBase (double base, double x) noexcept;

/** a modulo b in [0, b); a unchanged when b ≤ 0. */
double PositiveModulo (double a, double b) noexcept;

/** 0 at phase 0, 1 at phase 0.5. */
double RaisedCosine (double phase) noexcept;

/** Sample rates ≤ 0 mean the engine's current rate; a tempo ≤ 0 gives 0 samples. */
juce::int64 BeatsToSamples (double beats, double tempo, double sampleRate = 0.0) noexcept;
double SamplesToBeats (double samples, double tempo, double sampleRate = 0.0) noexcept;

using PointD = juce::Point<double>;

double LineSlope (PointD p, PointD q) noexcept;               // |Δx| < 0.001 uses 0.001
double PointDistance (PointD p, PointD q) noexcept;
double DotProduct (PointD p, PointD q) noexcept;

/** Both roots; not-a-number for a negative discriminant or a = 0. */
std::pair<double, double> QuadraticRoots (double a, double b, double c) noexcept;

/** The two strips to repaint when rectangle a becomes b. */
std::pair<juce::Rectangle<int>, juce::Rectangle<int>> RectangleChangeStrips (juce::Rectangle<int> a, juce::Rectangle<int> b) noexcept;

/** Scales width and height in place, keeping their ratio, to the limits times the interface scale. */
void FitSizeKeepingAspect (int& width, int& height, int minHeight, int maxWidth, int maxHeight) noexcept;
