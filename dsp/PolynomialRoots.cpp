/*
 * Finds all roots of a real polynomial together, and the frequency at which an all-pole response
 * has lost half its power. Both work by repeated refinement with a fixed limit on the steps, and
 * neither allocates.
 */
#include "dsp/PolynomialRoots.h"

#include <algorithm>
#include <cmath>

namespace Dsp
{

bool MonicPolynomialRoots (const long double* c, int n, std::complex<long double>* roots) noexcept
{
    using C = std::complex<long double>;
    if (n <= 0 || n > 50)
        return false;

    const auto evaluate = [&] (C t) {
        // Horner's rule, starting from the implied leading 1: for n = 2 it gives (t + c[1]) t +
        // c[0].
        C v = 1.0L;
        for (int k = n - 1; k >= 0; --k)
            v = v * t + c[k];
        return v;
    };

    // Start on a circle beyond the roots' radius (Cauchy's bound), at angles that no symmetry
    // of the real polynomial keeps from separating.
    long double bound = 0.0L;
    for (int k = 0; k < n; ++k)
        bound = std::max (bound, std::abs (c[k]));
    const long double radius = std::min (1.0L + bound, 4.0L);
    for (int i = 0; i < n; ++i)
        roots[i] = std::polar (radius, 0.4L + 2.0L * 3.14159265358979323846L * i / n);

    for (int iteration = 0; iteration < 2000; ++iteration)
    {
        long double largest = 0.0L;
        for (int i = 0; i < n; ++i)
        {
            // The product of the distances to the other estimates. Two equal estimates would make
            // it zero, which is why the starting points must differ.
            C d = 1.0L;
            for (int j = 0; j < n; ++j)
                if (j != i)
                    d *= roots[i] - roots[j];
            const C step = evaluate (roots[i]) / d;
            // Stored at once, so the roots after this one in the same sweep already use the new
            // estimate.
            roots[i] -= step;
            // The step is measured relative to roots larger than 1 and absolutely for smaller
            // ones, so a root near 0 can settle too.
            largest = std::max (largest, std::abs (step) / std::max (1.0L, std::abs (roots[i])));
        }
        if (largest < 1.0e-17L)
            return true;
    }
    return false;
}

double HalfPowerFrequency (const std::complex<double>* poles, const bool* real, int count) noexcept
{
    // |H(jw)|^2 = prod |p|^2 / |jw - p|^2 falls steadily; halve it by bisection on log w.
    const auto logPower = [&] (double w) {
        double sum = 0.0;
        for (int i = 0; i < count; ++i)
        {
            const std::complex<double> s (0.0, w);
            sum += std::log (std::norm (poles[i]) / std::norm (s - poles[i]));
            if (! real[i])
                sum += std::log (std::norm (poles[i]) / std::norm (s - std::conj (poles[i])));
        }
        return sum;
    };
    // An edge outside this interval would come out as its nearer end.
    double lo = 1.0e-3, hi = 1.0e3;
    const double target = std::log (0.5);
    for (int i = 0; i < 200; ++i)
    {
        // The geometric mean is the middle on a log scale; the first one tried is 1.
        const double mid = std::sqrt (lo * hi);
        (logPower (mid) > target ? lo : hi) = mid;
    }
    return std::sqrt (lo * hi);
}

} // namespace Dsp
