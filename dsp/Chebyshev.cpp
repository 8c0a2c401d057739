#include "dsp/Chebyshev.h"

#include <algorithm>
#include <cmath>

namespace Dsp
{
namespace ChebyshevPrototypes
{
using Complex = std::complex<double>;
constexpr double halfTurn = 3.14159265358979323846;

/** A level in dB limited to its parameter's range (a meaningless one reads as the default). */
double LimitedLevel (ParamID id, double db) noexcept
{
    const auto info = ParamInfo::forId (id);
    return std::isfinite (db) ? info.clamp (db) : info.getDefault();
}
} // namespace ChebyshevPrototypes

using namespace ChebyshevPrototypes;

AnalogPrototype ChebyshevI::Prototype (int n, double rippleDb) noexcept
{
    // Poles -sinh(mu + j theta) on an ellipse, theta = pi m / (2n) for m = -n+1, -n+3, ...
    const double eps = std::sqrt (std::pow (10.0, 0.1 * LimitedLevel (idRippleDb, rippleDb)) - 1.0);
    // At order 1 the pole becomes -sinh(mu) = -1 / eps, so a ripple of 3 dB (eps about 0.998) puts
    // it near -1.002.
    const double mu = std::asinh (1.0 / eps) / n;
    AnalogPrototype p;
    // Adds one pole of each conjugate pair, the upper one since cos(theta) > 0. Order 5 takes
    // theta = pi / 10 and 3 pi / 10 here; its real pole, at pi / 2, follows below.
    for (int k = 0; k < n / 2; ++k)
    {
        const double theta = halfTurn * (2.0 * k + 1.0) / (2.0 * n);
        p.add (Complex (-std::sinh (mu) * std::sin (theta), std::cosh (mu) * std::cos (theta)), false);
    }
    if (n % 2 == 1)
        p.add (Complex (-std::sinh (mu), 0.0), true);
    p.dcGain = n % 2 == 0 ? 1.0 / std::sqrt (1.0 + eps * eps) : 1.0;
    return p;
}

AnalogPrototype ChebyshevII::Prototype (int n, double stopDb) noexcept
{
    // The type I poles of the inverse ripple, inverted; the zeros j / cos(theta) on the axis.
    const double de = 1.0 / std::sqrt (std::pow (10.0, 0.1 * LimitedLevel (idStopDb, stopDb)) - 1.0);
    const double mu = std::asinh (1.0 / de) / n;
    AnalogPrototype p;
    for (int k = 0; k < n / 2; ++k)
    {
        const double theta = halfTurn * (2.0 * k + 1.0) / (2.0 * n);
        const Complex typeI (-std::sinh (mu) * std::sin (theta), std::cosh (mu) * std::cos (theta));
        // Inverting the conjugate keeps the pole's angle, so it stays in the left half-plane. As
        // theta stays below pi / 2, the division is defined and the zeros lie beyond the edge, at
        // about 1.08 and 2.61 for order 4.
        p.add (1.0 / std::conj (typeI), Complex (0.0, 1.0 / std::cos (theta)));
    }
    if (n % 2 == 1)
        p.add (Complex (-1.0 / std::sinh (mu), 0.0), true);
    p.dcGain = 1.0;
    return p;
}

int ChebyshevI::DesignSections (Biquad* stages, PrototypeCache& cache, int maxOrder, PassKind kind, double sampleRate, double order,
                                double frequency, double bandwidthHz, double rippleDb) noexcept
{
    const int n = LimitedOrder (order, maxOrder);
    // Rate and frequency are not passed to the cache because the prototype depends on n and
    // rippleDb alone.
    return DesignFromPrototype (stages, cache.get (n, rippleDb, 0.0, [&] { return Prototype (n, rippleDb); }), kind, sampleRate, frequency,
                                bandwidthHz);
}

int ChebyshevII::DesignSections (Biquad* stages, PrototypeCache& cache, int maxOrder, PassKind kind, double sampleRate, double order,
                                 double frequency, double bandwidthHz, double stopDb) noexcept
{
    const int n = LimitedOrder (order, maxOrder);
    return DesignFromPrototype (stages, cache.get (n, stopDb, 0.0, [&] { return Prototype (n, stopDb); }), kind, sampleRate, frequency,
                                bandwidthHz);
}

int ChebyshevI::DesignShelfSections (Biquad* stages, PrototypeCache& cache, int maxOrder, PassKind kind, double sampleRate, double order,
                                     double frequency, double bandwidthHz, double gainDb, double rippleDb) noexcept
{
    const int n = LimitedOrder (order, maxOrder);
    const auto& poles = cache.get (n, rippleDb, 0.0, [&] { return Prototype (n, rippleDb); });
    return DesignFromPrototype (stages, poles.toShelf (gainDb, n), kind, sampleRate, frequency, bandwidthHz);
}

int ChebyshevII::DesignShelfSections (Biquad* stages, PrototypeCache& cache, int maxOrder, PassKind kind, double sampleRate, double order,
                                      double frequency, double bandwidthHz, double gainDb, double stopDb) noexcept
{
    const int n = LimitedOrder (order, maxOrder);
    // The zeros are dropped inside the builder, so this prototype differs from the one
    // DesignSections builds for the same n and stopDb; the two must not share a cache.
    const auto& poles = cache.get (n, stopDb, 0.0, [&] {
        auto p = Prototype (n, stopDb);
        for (int i = 0; i < p.numRoots; ++i)
            p.roots[(std::size_t) i].zeroAtInfinity = true;
        return p;
    });
    return DesignFromPrototype (stages, poles.toShelf (gainDb, n), kind, sampleRate, frequency, bandwidthHz);
}

} // namespace Dsp
