#pragma once

#include "app/NumericHelpers.h"

#include <array>
#include <memory>

namespace juce { class Graphics; }

/** The three-point cubic Hermite spline that shapes an automation curve segment, built and
    evaluated with ALGLIB. The table keeps ALGLIB's layout: [0] length 14, [1] kind (3 = cubic),
    [2] 3 points, [3..5] the x of each point, then c0..c3 of segments 0 and 1, where the value at
    x in segment k is c0 + t(c1 + t(c2 + t·c3)), t = x − x_k.

    Nothing here throws: points whose x do not strictly increase (which the library rejects)
    give a table of kind 0, which evaluates as straight lines between the points. */
class CurveSpline
{
public:
    CurveSpline();
    ~CurveSpline();
    CurveSpline (const CurveSpline&);
    CurveSpline& operator= (const CurveSpline&);

    const std::array<double, 14>& GetTable() const noexcept { return table; }
    bool IsCubic() const noexcept { return table[1] == 3.0; }

    double Evaluate (double x) const noexcept;

    /** The segment evaluation uses for x: the last of the first n − 1 points lying below x. */
    int FindSegment (double x) const noexcept;

private:
    friend CurveSpline BuildHermiteSpline (PointD, PointD, PointD);

    std::array<double, 14> table {};
    PointD points[3];
    struct Impl;
    std::unique_ptr<Impl> impl;
};

/** The spline through three points ordered by x, with the slopes P0→P1, P0→P2 and P1→P2. */
CurveSpline BuildHermiteSpline (PointD p0, PointD p1, PointD p2);

/** The point of [lo, hi] where the spline has the given slope, searched in x's segment; x moves
    there when such a point exists. Returns the spline's value at x. */
double FindSplineSlopePoint (const CurveSpline& spline, double lo, double hi, double slope, double& x);

/** The automation spline's value, where x moves to the curve's extreme between two points when
    x lies on the same side of the middle point as that extreme. */
void InterpolateSplineSegment (PointD p0, PointD p1, PointD p2, double& x, double& y);

/** The same spline's table computed directly from the Hermite formulas, for the audio thread:
    nothing is allocated and nothing thrown. Its kind (entry 1) is 3 when the library would
    build the spline, 0 when it would refuse (x not strictly increasing or too close together,
    or a value that is not finite). */
using HermiteTable = std::array<double, 14>;
HermiteTable BuildHermiteTable (PointD p0, PointD p1, PointD p2) noexcept;
inline bool IsCubicTable (const HermiteTable& table) noexcept { return table[1] == 3.0; }
/** The cubic of x's segment, found as the library finds it; only meaningful for a cubic table. */
double EvaluateHermiteTable (const HermiteTable& table, double x) noexcept;

/** Draws the spline from (x0, y0) to x1 as a polyline with the given thickness. */
void DrawSplineCurve (juce::Graphics& g, int x0, int y0, int x1, const CurveSpline& spline, float thickness);
