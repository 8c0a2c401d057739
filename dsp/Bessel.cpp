#include "dsp/Bessel.h"

#include "dsp/PolynomialRoots.h"

#include <algorithm>
#include <cmath>

namespace Dsp
{

AnalogPrototype Bessel::Prototype (int n) noexcept
{
    n = std::clamp (n, 1, maxOrder);
    // The reverse Bessel polynomial sum (2n - k)! / (2^(n - k) k! (n - k)!) s^k is monic; its
    // coefficients follow c[k] / c[k + 1] = (2n - k)(k + 1) / (2 (n - k)). Substituting s = a t
    // with a = c[0]^(1/n) makes the constant term 1, which keeps the roots near the unit circle.
    long double c[maxOrder + 1];
    c[n] = 1.0L;
    for (int k = n - 1; k >= 0; --k)
        c[k] = c[k + 1] * (long double) (2 * n - k) * (long double) (k + 1) / (2.0L * (long double) (n - k));
    const long double a = std::pow (c[0], 1.0L / n);
    long double scaled[maxOrder];
    for (int k = 0; k < n; ++k)
        scaled[k] = c[k] * std::pow (a, (long double) (k - n));

    std::complex<long double> t[maxOrder];
    MonicPolynomialRoots (scaled, n, t);

    std::complex<double> poles[maxOrder];
    bool real[maxOrder];
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        const std::complex<double> s ((double) (a * t[i].real()), (double) (a * t[i].imag()));
        if (std::abs (s.imag()) < 1.0e-9 * std::abs (s))
        {
            poles[count] = { s.real(), 0.0 };
            real[count++] = true;
        }
        else if (s.imag() > 0.0)
        {
            poles[count] = s;
            real[count++] = false;
        }
    }

    const double edge = HalfPowerFrequency (poles, real, count);
    AnalogPrototype p;
    for (int i = 0; i < count; ++i)
        p.add (poles[i] / edge, real[i]);
    return p;
}

int Bessel::DesignSections (Biquad* stages, PrototypeCache& cache, int maxOrder, PassKind kind, double sampleRate, double order,
                            double frequency, double bandwidthHz, double) noexcept
{
    const int n = LimitedOrder (order, std::min (maxOrder, Bessel::maxOrder));
    return DesignFromPrototype (stages, cache.get (n, 0.0, 0.0, [n] { return Prototype (n); }), kind, sampleRate, frequency, bandwidthHz);
}
} // namespace Dsp
