#include "dsp/Legendre.h"

#include "dsp/PolynomialRoots.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Dsp
{
namespace LegendrePolynomials
{
using Poly = std::array<long double, 2 * Legendre::maxOrder + 2>;   // coefficients, lowest first

Poly Multiply (const Poly& a, int degreeA, const Poly& b, int degreeB) noexcept
{
    Poly r {};
    for (int i = 0; i <= degreeA; ++i)
        for (int j = 0; j <= degreeB; ++j)
            r[(size_t) (i + j)] += a[(size_t) i] * b[(size_t) j];
    return r;
}

/** The characteristic polynomial L(w) of the order-n design, w = omega^2: |H|^2 = 1 / (1 + L(w)),
    L(0) = 0, L(1) = 1, rising steadily. For n = 2k + 1 it is the integral from -1 to 2w - 1 of
    (sum a_i P_i(x))^2 with a_i = 2i + 1 (i = 0..k); for n = 2k + 2 the integral of
    (x + 1) (sum a_i P_i(x))^2 with a_i = 2i + 1 for the i of k's parity and 0 for the others. The
    scale follows from L(1) = 1. */
Poly Characteristic (int n) noexcept
{
    const int k = (n - 1) / 2;
    const bool odd = n % 2 == 1;

    // The Legendre polynomials by (i + 1) P[i + 1] = (2i + 1) x P[i] - i P[i - 1], summed.
    Poly previous {}, current {}, sum {};
    previous[0] = 1.0L;
    current[1] = 1.0L;
    const auto accumulate = [&] (const Poly& p, int i) {
        const long double a = (odd || (i % 2) == (k % 2)) ? (long double) (2 * i + 1) : 0.0L;
        for (int d = 0; d <= i; ++d)
            sum[(size_t) d] += a * p[(size_t) d];
    };
    accumulate (previous, 0);
    if (k >= 1)
        accumulate (current, 1);
    for (int i = 1; i < k; ++i)
    {
        Poly next {};
        for (int d = 0; d <= i; ++d)
        {
            next[(size_t) d + 1] += (2 * i + 1) * current[(size_t) d] / (long double) (i + 1);
            next[(size_t) d] -= i * previous[(size_t) d] / (long double) (i + 1);
        }
        previous = current;
        current = next;
        accumulate (current, i + 1);
    }

    Poly integrand = Multiply (sum, k, sum, k);
    int degree = 2 * k;
    if (! odd)
    {
        Poly onePlusX {};
        onePlusX[0] = onePlusX[1] = 1.0L;
        integrand = Multiply (integrand, degree, onePlusX, 1);
        ++degree;
    }

    // The antiderivative F, then L(u) = F(u) - F(-1) at u = 2w - 1.
    Poly antiderivative {};
    for (int d = 0; d <= degree; ++d)
        antiderivative[(size_t) d + 1] = integrand[(size_t) d] / (long double) (d + 1);
    ++degree;
    long double atMinusOne = 0.0L;
    for (int d = degree; d >= 0; --d)
        atMinusOne = atMinusOne * -1.0L + antiderivative[(size_t) d];
    antiderivative[0] -= atMinusOne;

    Poly inW {}, power {};
    power[0] = 1.0L;
    Poly twoWMinusOne {};
    twoWMinusOne[0] = -1.0L;
    twoWMinusOne[1] = 2.0L;
    for (int d = 0; d <= degree; ++d)
    {
        for (int e = 0; e <= d; ++e)
            inW[(size_t) e] += antiderivative[(size_t) d] * power[(size_t) e];
        power = Multiply (power, d, twoWMinusOne, 1);
    }

    long double atOne = 0.0L;
    for (int d = 0; d <= degree; ++d)
        atOne += inW[(size_t) d];
    for (auto& c : inW)
        c /= atOne;
    return inW;
}
} // namespace LegendrePolynomials

using namespace LegendrePolynomials;

AnalogPrototype Legendre::Prototype (int n) noexcept
{
    n = std::clamp (n, 1, maxOrder);
    // The poles: 1 + L(w) = 0 at w = -s^2, each root w giving the left one of s = +-sqrt(-w).
    const Poly l = Characteristic (n);
    long double monic[maxOrder];
    const long double lead = l[(size_t) n];
    for (int d = 0; d < n; ++d)
        monic[d] = (l[(size_t) d] + (d == 0 ? 1.0L : 0.0L)) / lead;
    std::complex<long double> w[maxOrder];
    MonicPolynomialRoots (monic, n, w);

    AnalogPrototype p;
    for (int i = 0; i < n; ++i)
    {
        auto s = std::sqrt (-std::complex<double> ((double) w[i].real(), (double) w[i].imag()));
        if (s.real() > 0.0)
            s = -s;
        if (std::abs (s.imag()) < 1.0e-9 * std::abs (s))
            p.add ({ s.real(), 0.0 }, true);
        else if (s.imag() > 0.0)
            p.add (s, false);
    }
    return p;
}

int Legendre::DesignSections (Biquad* stages, PrototypeCache& cache, int maxOrder, PassKind kind, double sampleRate, double order,
                              double frequency, double bandwidthHz, double) noexcept
{
    const int n = LimitedOrder (order, std::min (maxOrder, Legendre::maxOrder));
    return DesignFromPrototype (stages, cache.get (n, 0.0, 0.0, [n] { return Prototype (n); }), kind, sampleRate, frequency, bandwidthHz);
}
} // namespace Dsp
