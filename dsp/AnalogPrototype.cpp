#include "dsp/AnalogPrototype.h"

#include "dsp/DesignLimits.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Dsp
{
namespace
{
using Complex = std::complex<double>;
constexpr double pi = 3.14159265358979323846;

double Warped (double sampleRate, double frequency) noexcept { return WarpedFrequency (sampleRate, frequency); }

Complex Bilinear (Complex s) noexcept { return (1.0 + s) / (1.0 - s); }

/** The roots of s^2 - r bw s + w0^2: the band images of a low-pass root r. */
std::pair<Complex, Complex> BandImages (Complex r, double w0, double bw) noexcept
{
    const Complex half = r * bw * 0.5;
    const Complex d = std::sqrt (half * half - w0 * w0);
    return { half + d, half - d };
}

/** An unscaled section from two digital zeros and two poles (pairs that are conjugate or real). */
Biquad Section (Complex z1, Complex z2, Complex p1, Complex p2) noexcept
{
    Biquad b;
    b.b0 = 1.0;
    b.b1 = -(z1 + z2).real();
    b.b2 = (z1 * z2).real();
    b.a1 = -(p1 + p2).real();
    b.a2 = (p1 * p2).real();
    return b;
}

/** A first-order section with one real digital zero and pole. */
Biquad FirstOrder (double z, double p) noexcept
{
    Biquad b;
    b.b1 = -z;
    b.a1 = -p;
    return b;
}
} // namespace

AnalogPrototype AnalogPrototype::toShelf (double gainDb, int order) const noexcept
{
    constexpr double maxGainDb = 200.0;
    const double gain = std::isfinite (gainDb) ? std::clamp (gainDb, -maxGainDb, maxGainDb) : 0.0;
    const double g = std::pow (10.0, gain / (40.0 * std::max (1, order)));
    AnalogPrototype shelf;
    for (int i = 0; i < numRoots; ++i)
    {
        const auto& r = roots[(std::size_t) i];
        shelf.add (r.pole / g, r.pole * g, r.real);
    }
    shelf.dcGain = std::pow (10.0, gain / 20.0);
    return shelf;
}

int LimitedOrder (double order, int maxOrder) noexcept
{
    if (! std::isfinite (order))
        return 1;
    return std::clamp ((int) std::lround (order), 1, std::max (1, maxOrder));
}

int DesignFromPrototype (Biquad* stages, const AnalogPrototype& prototype, PassKind kind, double sampleRate,
                         double frequency, double bandwidthHz) noexcept
{
    int count = 0;
    double reference = 0.0;   // as a fraction of the rate

    if (kind == PassKind::lowPass || kind == PassKind::highPass)
    {
        const double wc = Warped (sampleRate, frequency);
        const bool low = kind == PassKind::lowPass;
        // s -> s / wc, or s -> wc / s; a zero at infinity lands on z = -1, or z = 1.
        const auto map = [&] (Complex r) { return low ? wc * r : wc / r; };
        const double infinity = low ? -1.0 : 1.0;
        reference = low ? 0.0 : 0.5;

        for (int i = 0; i < prototype.numRoots; ++i)
        {
            const auto& root = prototype.roots[(std::size_t) i];
            const Complex p = Bilinear (map (root.pole));
            const Complex z = root.zeroAtInfinity ? Complex (infinity) : Bilinear (map (root.zero));
            stages[count++] = root.real ? FirstOrder (z.real(), p.real()) : Section (z, std::conj (z), p, std::conj (p));
        }
    }
    else
    {
        const auto [w1, w2] = WarpedBandEdges (sampleRate, frequency, bandwidthHz);
        const double w0 = std::sqrt (w1 * w2), bw = w2 - w1;
        const bool pass = kind == PassKind::bandPass;
        const Complex notch = Bilinear (Complex (0.0, w0));
        reference = pass ? std::arg (notch) / (2.0 * pi) : 0.0;

        // Band pass: s -> (s^2 + w0^2) / (bw s), a root r goes to the images of r; band stop:
        // s -> bw s / (s^2 + w0^2), the images of 1 / r. Zeros at infinity go to z = 1 and
        // z = -1, or onto the notch.
        const auto images = [&] (Complex r) { return BandImages (pass ? r : 1.0 / r, w0, bw); };

        for (int i = 0; i < prototype.numRoots; ++i)
        {
            const auto& root = prototype.roots[(std::size_t) i];
            const auto poles = images (root.pole);
            std::pair<Complex, Complex> zeros { notch, notch };
            if (! root.zeroAtInfinity)
                zeros = images (root.zero);

            if (root.real)
            {
                const Complex q1 = Bilinear (poles.first), q2 = Bilinear (poles.second);
                if (! root.zeroAtInfinity)
                    stages[count++] = Section (Bilinear (zeros.first), Bilinear (zeros.second), q1, q2);
                else
                    stages[count++] = pass ? Section (1.0, -1.0, q1, q2) : Section (notch, std::conj (notch), q1, q2);
                continue;
            }
            for (int branch = 0; branch < 2; ++branch)
            {
                const Complex q = Bilinear (branch == 0 ? poles.first : poles.second);
                if (root.zeroAtInfinity)
                {
                    stages[count++] = pass ? Section (1.0, -1.0, q, std::conj (q)) : Section (notch, std::conj (notch), q, std::conj (q));
                    continue;
                }
                const Complex z = Bilinear (branch == 0 ? zeros.first : zeros.second);
                stages[count++] = Section (z, std::conj (z), q, std::conj (q));
            }
        }
    }

    // One real factor on the first section sets the gain at the reference point.
    const double m = std::abs (CascadeResponse (stages, count, reference));
    if (count > 0 && m > 0.0 && std::isfinite (m))
    {
        const double g = prototype.dcGain / m;
        stages[0].b0 *= g;
        stages[0].b1 *= g;
        stages[0].b2 *= g;
    }
    return count;
}

} // namespace Dsp
