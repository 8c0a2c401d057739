/*
 * Computes the sections of elliptic filters from a ripple and a stop band level. Prototype turns
 * the two levels into a selectivity, solves the degree equation for the parameter m, and places
 * poles and zeros with the Jacobi functions, its edge at 1 rad/s. DesignSections gets that
 * prototype through the caller's cache and maps it to the digital pass kind, rate and frequency.
 */
#include "dsp/Elliptic.h"

#include <algorithm>
#include <cmath>

namespace Dsp
{
namespace EllipticFunctions
{
using Complex = std::complex<double>;
constexpr double halfPi = 1.57079632679489661923;

/** The complete elliptic integral of the first kind K(m), given m1 = 1 - m (so that m near 1
    keeps its precision): pi / (2 AGM(1, sqrt(m1))). */
double CompleteIntegral (double m1) noexcept
{
    // The floor keeps the result finite at m1 = 0, about 347, where the true integral is infinite.
    double a = 1.0, b = std::sqrt (std::max (m1, 1.0e-300));
    for (int i = 0; i < 60 && std::abs (a - b) > 1.0e-16 * a; ++i)
    {
        // The geometric mean below still needs the old a, so the new one waits in next.
        const double next = 0.5 * (a + b);
        b = std::sqrt (a * b);
        a = next;
    }
    return halfPi / a;
}

/** The Jacobi functions sn, cn, dn of u for the parameter m (m1 = 1 - m), by the descending
    arithmetic-geometric mean. */
struct Jacobi
{
    double sn, cn, dn;
};

Jacobi JacobiFunctions (double u, double m, double m1) noexcept
{
    constexpr int maxSteps = 40;
    double a[maxSteps + 1], c[maxSteps + 1];
    a[0] = 1.0;
    double b = std::sqrt (std::max (m1, 0.0));
    c[0] = std::sqrt (std::max (m, 0.0));
    int n = 0;
    // With m = 0 no step runs, and the results are plain sin(u), cos(u) and 1.
    while (n < maxSteps && std::abs (c[n]) > 1.0e-16)
    {
        a[n + 1] = 0.5 * (a[n] + b);
        c[n + 1] = 0.5 * (a[n] - b);
        b = std::sqrt (a[n] * b);
        ++n;
    }
    double phi = std::ldexp (a[n] * u, n);
    double previous = phi;
    for (int i = n; i > 0; --i)
    {
        previous = phi;
        phi = 0.5 * (phi + std::asin (std::clamp (c[i] / a[i] * std::sin (phi), -1.0, 1.0)));
    }
    const double sn = std::sin (phi), cn = std::cos (phi);
    // After the loop previous holds the amplitude one level above phi, which is what the formula
    // for dn needs.
    const double dn = n > 0 ? cn / std::cos (previous - phi) : 1.0;
    return { sn, cn, dn };
}

/** The parameter m of the order-n design whose selectivity matches m1 (the degree equation, by
    the nome's series). */
double Degree (int n, double m1) noexcept
{
    // CompleteIntegral takes the complement, so k1 is K(m1) and k1p is K(1 - m1). The nome of m is
    // the n-th root of that of m1: for m1 = 1e-4 and n = 4, q1 is about 6.25e-6, q about 0.05 and
    // m about 0.55.
    const double k1 = CompleteIntegral (1.0 - m1), k1p = CompleteIntegral (m1);
    const double q1 = std::exp (-2.0 * halfPi * k1p / k1);
    const double q = std::pow (q1, 1.0 / n);
    double num = 0.0, den = 1.0;
    for (int i = 0; i <= 7; ++i)
        num += std::pow (q, i * (i + 1));
    for (int i = 1; i <= 8; ++i)
        den += 2.0 * std::pow (q, i * i);
    return 16.0 * q * std::pow (num / den, 4.0);
}

/** The inverse of sn for a complex argument, by descending Landen transformations. */
Complex InverseSn (Complex w, double m) noexcept
{
    const auto complement = [] (Complex kx) { return std::sqrt ((1.0 - kx) * (1.0 + kx)); };
    constexpr int maxSteps = 12;
    double ks[maxSteps + 1];
    int count = 0;
    ks[0] = std::sqrt (m);
    while (count < maxSteps && ks[count] != 0.0)
    {
        const double kp = std::sqrt ((1.0 - ks[count]) * (1.0 + ks[count]));
        ks[count + 1] = (1.0 - kp) / (1.0 + kp);
        ++count;
    }
    double capK = halfPi;
    for (int i = 1; i <= count; ++i)
        capK *= 1.0 + ks[i];
    // Each step carries w to the next smaller modulus. Once the modulus is practically zero, sn is
    // the sine, so asin finishes the inversion and capK, by now K(m), restores the scale.
    for (int i = 0; i < count; ++i)
        w = 2.0 * w / ((1.0 + ks[i + 1]) * (1.0 + complement (ks[i] * w)));
    return capK * std::asin (w) / halfPi;
}
} // namespace EllipticFunctions

using namespace EllipticFunctions;

AnalogPrototype Elliptic::Prototype (int n, double rippleDb, double stopDb) noexcept
{
    const auto rippleInfo = ParamInfo::forId (idRippleDb), stopInfo = ParamInfo::forId (idStopDb);
    const double rp = std::isfinite (rippleDb) ? rippleInfo.clamp (rippleDb) : rippleInfo.getDefault();
    // The stop band lies below the ripple band.
    const double rs = std::max (rp + 0.1, std::isfinite (stopDb) ? stopInfo.clamp (stopDb) : stopInfo.getDefault());

    const double epsSq = std::pow (10.0, 0.1 * rp) - 1.0;
    AnalogPrototype p;
    if (n == 1)
    {
        // A single pole has no stop band to shape, so stopDb is not used; the pole at -1 / eps
        // gives exactly the ripple's loss at the edge.
        p.add (Complex (-1.0 / std::sqrt (epsSq), 0.0), true);
        return p;
    }

    // As rs exceeds rp this stays below 1; 1 dB and 40 dB give about 0.2589 / 9999 = 2.6e-5.
    const double ck1Sq = epsSq / (std::pow (10.0, 0.1 * rs) - 1.0);
    const double m = Degree (n, ck1Sq);
    const double capK = CompleteIntegral (1.0 - m);
    const double r = InverseSn (Complex (0.0, 1.0 / std::sqrt (epsSq)), ck1Sq).imag();
    const double v0 = capK * r / (n * CompleteIntegral (1.0 - ck1Sq));
    // The parameters are swapped because v0 is a shift along the imaginary axis, where the
    // complementary parameter applies.
    const auto v = JacobiFunctions (v0, 1.0 - m, m);

    // Odd orders start at j = 0, the real pole, and even ones at 1: order 5 visits 0, 2, 4 and
    // order 4 visits 1, 3.
    for (int j = 1 - n % 2; j < n; j += 2)
    {
        const auto f = JacobiFunctions (j * capK / n, m, 1.0 - m);
        const double den = 1.0 - (f.dn * v.sn) * (f.dn * v.sn);
        // The upper of the conjugate pair.
        const Complex pole (-(f.cn * f.dn * v.sn * v.cn) / den, f.sn * v.dn / den);
        // At j = 0 sn is zero, so the finite zero's formula would divide by zero.
        if (std::abs (f.sn) < 1.0e-12)
            p.add (Complex (pole.real(), 0.0), true);
        else
            p.add (pole, Complex (0.0, 1.0 / (std::sqrt (m) * f.sn)));
    }
    p.dcGain = n % 2 == 0 ? 1.0 / std::sqrt (1.0 + epsSq) : 1.0;
    return p;
}

int Elliptic::DesignSections (Biquad* stages, PrototypeCache& cache, int maxOrder, PassKind kind, double sampleRate, double order,
                              double frequency, double bandwidthHz, double rippleDb, double stopDb) noexcept
{
    const int n = LimitedOrder (order, maxOrder);
    const auto& prototype = cache.get (n, rippleDb, stopDb, [&] { return Prototype (n, rippleDb, stopDb); });
    return DesignFromPrototype (stages, prototype, kind, sampleRate, frequency, bandwidthHz);
}
} // namespace Dsp
