/*
 * Shapes a curve through three points, either with an ALGLIB interpolant or with a coefficient
 * table worked out by hand in the same layout. Both builders write the x values first and set the
 * kind to 3 only once the coefficients are in place, so a refused input leaves kind 0. The slope
 * search reads the coefficients from the table, while the value itself comes from the interpolant.
 * Callers of the table evaluator must check the kind themselves, because it has no fallback to
 * straight lines.
 */
#include "app/CurveSpline.h"

#include <juce_graphics/juce_graphics.h>

#include <libalglib/interpolation.h>

#include <cmath>

struct CurveSpline::Impl
{
    alglib::spline1dinterpolant interpolant;
};

CurveSpline::CurveSpline() = default;
CurveSpline::~CurveSpline() = default;

// The interpolant is cloned, so two splines never share one; a spline without an interpolant
// copies as such.
CurveSpline::CurveSpline (const CurveSpline& other)
    : table (other.table),
      impl (other.impl != nullptr ? std::make_unique<Impl> (*other.impl) : nullptr)
{
    std::copy (std::begin (other.points), std::end (other.points), std::begin (points));
}

CurveSpline& CurveSpline::operator= (const CurveSpline& other)
{
    if (this != &other)
    {
        table = other.table;
        std::copy (std::begin (other.points), std::end (other.points), std::begin (points));
        impl = other.impl != nullptr ? std::make_unique<Impl> (*other.impl) : nullptr;
    }
    return *this;
}

// With x values 0, 10 and 20, x = 10 gives segment 0, since 10 >= 10 moves r down to 1, and x =
// 10.5 gives segment 1. Values outside the points fall into the nearest end segment.
int CurveSpline::FindSegment (double x) const noexcept
{
    // Bisection as the library evaluates: segment l with x_l < x, among the first n − 1 points.
    int l = 0, r = 2;
    while (l != r - 1)
    {
        const int m = (l + r) / 2;
        if (table[3 + m] >= x)
            r = m;
        else
            l = m;
    }
    return l;
}

// The cubic needs both the kind and the interpolant. An ALGLIB error is swallowed here because the
// method is noexcept, and control goes on to the straight lines.
double CurveSpline::Evaluate (double x) const noexcept
{
    if (IsCubic() && impl != nullptr)
    {
        try
        {
            return alglib::spline1dcalc (impl->interpolant, x);
        }
        catch (const alglib::ap_error&)
        {
        }
    }

    // Straight lines between the points; a vertical step takes the later point.
    const auto& a = x < points[1].x ? points[0] : points[1];
    const auto& b = x < points[1].x ? points[1] : points[2];
    const double dx = b.x - a.x;
    // Dividing by a near-zero width would blow up. If the last two points share an x, that x
    // selects them and the result is the last point's y.
    if (std::abs (dx) < 1e-12)
        return b.y;

    return a.y + (b.y - a.y) * (x - a.x) / dx;
}

CurveSpline BuildHermiteSpline (PointD p0, PointD p1, PointD p2)
{
    CurveSpline s;
    s.points[0] = p0;
    s.points[1] = p1;
    s.points[2] = p2;
    s.table[0] = 14.0;
    s.table[1] = 0.0;
    s.table[2] = 3.0;
    s.table[3] = p0.x;
    s.table[4] = p1.x;
    s.table[5] = p2.x;

    const bool finite = std::isfinite (p0.x) && std::isfinite (p1.x) && std::isfinite (p2.x)
                        && std::isfinite (p0.y) && std::isfinite (p1.y) && std::isfinite (p2.y);

    if (! finite || ! (p0.x < p1.x && p1.x < p2.x))
        return s;

    const double xs[] = { p0.x, p1.x, p2.x };
    const double ys[] = { p0.y, p1.y, p2.y };
    // Each end takes the slope of its own chord and the middle point that of the whole span. For
    // (0,0), (10,10), (20,0) the slopes are 1, 0 and -1.
    const double ds[] = { LineSlope (p0, p1), LineSlope (p0, p2), LineSlope (p1, p2) };

    try
    {
        alglib::real_1d_array x, y, d;
        x.setcontent (3, xs);
        y.setcontent (3, ys);
        d.setcontent (3, ds);

        // The interpolant stays local until unpacking has succeeded, so an early return leaves the
        // spline without one and with kind 0.
        auto impl = std::make_unique<CurveSpline::Impl>();
        alglib::spline1dbuildhermite (x, y, d, 3, impl->interpolant);

        alglib::ae_int_t n = 0;
        alglib::real_2d_array coefficients;
        alglib::spline1dunpack (impl->interpolant, n, coefficients);

        if (n != 3 || coefficients.rows() != 2)
            return s;

        // Unpacked rows hold x_k, x_k+1, then c0..c3.
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 4; ++j)
                s.table[(size_t) (6 + 4 * k + j)] = coefficients[k][2 + j];

        s.table[1] = 3.0;
        s.impl = std::move (impl);
    }
    catch (const alglib::ap_error&)
    {
        s.table[1] = 0.0;
    }

    return s;
}

HermiteTable BuildHermiteTable (PointD p0, PointD p1, PointD p2) noexcept
{
    HermiteTable t {};
    t[0] = 14.0;
    t[1] = 0.0;
    t[2] = 3.0;
    t[3] = p0.x;
    t[4] = p1.x;
    t[5] = p2.x;

    const double xs[] = { p0.x, p1.x, p2.x };
    const double ys[] = { p0.y, p1.y, p2.y };
    for (int i = 0; i < 3; ++i)
        if (! std::isfinite (xs[i]) || ! std::isfinite (ys[i]))
            return t;

    if (! (xs[0] < xs[1] && xs[1] < xs[2]))
        return t;

    // The library's distinctness test: neighbours must differ once scaled to the span.
    const double a = xs[0], span = xs[2] - xs[0];
    // Adding 1.0 discards differences too small to register beside 1. For x values 0, 1e-17 and 1
    // the first two both become 1.0, and the table is refused although they strictly increase.
    for (int i = 1; i < 3; ++i)
        if ((xs[i] - a) / span + 1.0 == (xs[i - 1] - a) / span + 1.0)
            return t;

    const double ds[] = { LineSlope (p0, p1), LineSlope (p0, p2), LineSlope (p1, p2) };
    for (int k = 0; k < 2; ++k)
    {
        const double delta = xs[k + 1] - xs[k];
        const double delta2 = delta * delta;
        const double delta3 = delta * delta2;
        auto* c = &t[(size_t) (6 + 4 * k)];
        c[0] = ys[k];
        c[1] = ds[k];
        // For (0,0), (10,10), (20,0), segment 0 has delta 10 and slopes 1 and 0, so c2 = (30 - 20
        // - 0) / 100 = 0.1 and c3 = (-20 + 10 + 0) / 1000 = -0.01. At t = 10 this gives 10 with
        // slope 0, as wanted.
        c[2] = (3.0 * (ys[k + 1] - ys[k]) - 2.0 * ds[k] * delta - ds[k + 1] * delta) / delta2;
        c[3] = (2.0 * (ys[k] - ys[k + 1]) + ds[k] * delta + ds[k + 1] * delta) / delta3;
    }

    t[1] = 3.0;
    return t;
}

double EvaluateHermiteTable (const HermiteTable& table, double x) noexcept
{
    const int k = (x > table[4]) ? 1 : 0; // the library's bisection over two segments
    const double t = x - table[(size_t) (3 + k)];
    const auto* c = &table[(size_t) (6 + 4 * k)];
    return c[0] + t * (c[1] + t * (c[2] + t * c[3]));
}

double FindSplineSlopePoint (const CurveSpline& spline, double lo, double hi, double slope, double& x)
{
    if (spline.IsCubic())
    {
        const int k = spline.FindSegment (x);
        const auto& t = spline.GetTable();
        const double xk = t[(size_t) (3 + k)];
        const double c1 = t[(size_t) (6 + 4 * k + 1)], c2 = t[(size_t) (6 + 4 * k + 2)], c3 = t[(size_t) (6 + 4 * k + 3)];

        // The derivative c1 + 2·c2·t + 3·c3·t² is set equal to the slope. The roots are offsets
        // from the segment's start, hence the addition of xk.
        const auto roots = QuadraticRoots (3.0 * c3, 2.0 * c2, c1 - slope);
        const double first = xk + roots.first, second = xk + roots.second;
        const auto inside = [lo, hi] (double v) { return std::isfinite (v) && v >= lo && v <= hi; };
        const double middle = (lo + hi) / 2.0;

        // If both roots lie in the range, the one nearer its middle wins, and a tie goes to the
        // second. If neither does, x stays as it came.
        if (inside (first))
            x = (inside (second) && std::abs (second - middle) <= std::abs (first - middle)) ? second : first;
        else if (inside (second))
            x = second;
    }

    return spline.Evaluate (x);
}

// Searches for the point where the curve runs parallel to the chord of x's half. When x equals
// p1.x neither side test holds, so the middle point keeps its own x.
void InterpolateSplineSegment (PointD p0, PointD p1, PointD p2, double& x, double& y)
{
    const auto spline = BuildHermiteSpline (p0, p1, p2);
    const bool firstHalf = x < p1.x;
    const auto a = firstHalf ? p0 : p1;
    const auto b = firstHalf ? p1 : p2;

    double t = x;
    FindSplineSlopePoint (spline, a.x, b.x, LineSlope (a, b), t);

    const bool bothBelow = t < p1.x && x < p1.x;
    const bool bothAbove = t > p1.x && x > p1.x;

    if (bothBelow || bothAbove)
    {
        x = t;
        y = spline.Evaluate (t);
    }
    else
    {
        y = spline.Evaluate (x);
    }
}

void DrawSplineCurve (juce::Graphics& g, int x0, int y0, int x1, const CurveSpline& spline, float thickness)
{
    int lastX = x0, lastY = y0;

    for (int e = x0 + 1; e <= x1; ++e)
    {
        const double value = spline.Evaluate ((double) e);
        if (! std::isfinite (value))
            continue;

        const int v = (int) std::lround (value);
        // Steps of at most one pixel both ways are held back and joined to the next, so a flat
        // stretch is drawn in segments two pixels long.
        if (std::abs (v - lastY) > 1 || e - lastX > 1)
        {
            g.drawLine ((float) lastX, (float) lastY, (float) e, (float) v, thickness);
            lastX = e;
            lastY = v;
        }
    }
}
