#include "dsp/Butterworth.h"

#include "dsp/AnalogPrototype.h"
#include "dsp/DesignLimits.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Dsp::Butterworth
{
namespace
{
constexpr double pi = 3.14159265358979323846;
/** The pre-warped analogue cutoff tan(pi f / fs). */
double WarpedCutoff (double sampleRate, double frequency) noexcept { return WarpedFrequency (sampleRate, frequency); }

int ClampOrder (double order, int maxOrder) noexcept
{
    if (! std::isfinite (order))
        return 1;
    return std::clamp ((int) std::lround (order), 1, std::max (1, maxOrder));
}

using Complex = std::complex<double>;

/** The bilinear image z = (1 + s) / (1 - s) of an analogue pole (time scale 2, so that the
    pre-warped cutoff is tan(pi f / fs)). */
Complex Bilinear (Complex s) noexcept
{
    return (1.0 + s) / (1.0 - s);
}

/** The poles of the order-n prototype with unit cutoff in the upper half plane, then the
    real pole for an odd order. */
template <typename Visitor>
void ForEachPrototypePole (int n, Visitor&& visit) noexcept
{
    for (int k = 0; k < n / 2; ++k)
    {
        const double theta = pi * (2.0 * k + 1.0 + n) / (2.0 * n);
        visit (std::polar (1.0, theta), false);
    }

    if (n % 2 == 1)
        visit (Complex (-1.0, 0.0), true);
}

/** A section with a digital pole (and its conjugate unless real) and all zeros at zeroSign
    (−1 for a low-pass, +1 for a high-pass), scaled to unity gain at z = −zeroSign. */
Biquad MakeSection (Complex pole, bool real, double zeroSign) noexcept
{
    const double evalAt = -zeroSign;   // 1 (DC) for a low-pass, −1 (fs/2) for a high-pass
    Biquad b;

    if (real)
    {
        const double p = pole.real();
        b.a1 = -p;
        b.a2 = 0.0;
        const double den = 1.0 - p / evalAt;          // 1 + a1 z^-1 at z = evalAt
        const double num = 1.0 - zeroSign / evalAt;   // 1 − zeroSign z^-1 at z = evalAt
        const double g = den / num;
        b.b0 = g;
        b.b1 = -zeroSign * g;
        b.b2 = 0.0;
        return b;
    }

    b.a1 = -2.0 * pole.real();
    b.a2 = std::norm (pole);
    const double zi = 1.0 / evalAt;
    const double den = 1.0 + b.a1 * zi + b.a2 * zi * zi;
    const double num = (1.0 - zeroSign * zi) * (1.0 - zeroSign * zi);
    const double g = den / num;
    b.b0 = g;
    b.b1 = -2.0 * zeroSign * g;
    b.b2 = g;
    return b;
}
} // namespace

int DesignLowPass (Biquad* stages, int maxOrder, double sampleRate, double order, double frequency) noexcept
{
    const int n = ClampOrder (order, maxOrder);
    const double wc = WarpedCutoff (sampleRate, frequency);
    int count = 0;

    ForEachPrototypePole (n, [&] (Complex p, bool real)
    {
        stages[count++] = MakeSection (Bilinear (wc * p), real, -1.0);
    });

    return count;
}

int DesignHighPass (Biquad* stages, int maxOrder, double sampleRate, double order, double frequency) noexcept
{
    const int n = ClampOrder (order, maxOrder);
    const double wc = WarpedCutoff (sampleRate, frequency);
    int count = 0;

    // s -> wc / s maps the prototype's poles p to wc / p and its zeros at infinity to s = 0.
    ForEachPrototypePole (n, [&] (Complex p, bool real)
    {
        stages[count++] = MakeSection (Bilinear (wc / p), real, 1.0);
    });

    return count;
}

namespace
{
/** The (2 x order)-th root of the linear gain: the radius by which the shelves move the
    prototype's zeros out and its poles in. */
double ShelfRadius (double gainDb, int order) noexcept
{
    constexpr double maxGainDb = 200.0;
    const double g = std::isfinite (gainDb) ? std::clamp (gainDb, -maxGainDb, maxGainDb) : 0.0;
    return std::pow (10.0, g / (20.0 * 2.0 * order));
}

/** A section with two digital zeros and two poles, each pair conjugate or both real, scaled to
    unity gain at z = evalAt (±1). */
Biquad SectionFromRoots (Complex z1, Complex z2, Complex p1, Complex p2, double evalAt) noexcept
{
    Biquad b;
    b.b0 = 1.0;
    b.b1 = -(z1 + z2).real();
    b.b2 = (z1 * z2).real();
    b.a1 = -(p1 + p2).real();
    b.a2 = (p1 * p2).real();

    const double num = b.b0 + (b.b1 + b.b2 * evalAt) * evalAt;   // 1 / evalAt == evalAt
    const double den = 1.0 + (b.a1 + b.a2 * evalAt) * evalAt;
    const double g = den / num;
    b.b0 *= g;
    b.b1 *= g;
    b.b2 *= g;
    return b;
}

/** A first-order section with one real zero and pole, unity gain at z = evalAt. */
Biquad FirstOrderSection (double z, double p, double evalAt) noexcept
{
    Biquad b;
    b.b0 = 1.0;
    b.b1 = -z;
    b.a1 = -p;
    const double g = (1.0 - p * evalAt) / (1.0 - z * evalAt);
    b.b0 *= g;
    b.b1 *= g;
    return b;
}

/** The shelf sections of the analogue roots zeroOf(p) and poleOf(p) of each prototype pole. */
template <typename ZeroMap, typename PoleMap>
int DesignShelf (Biquad* stages, int n, ZeroMap&& zeroOf, PoleMap&& poleOf, double evalAt) noexcept
{
    int count = 0;

    ForEachPrototypePole (n, [&] (Complex p, bool real)
    {
        const Complex z = Bilinear (zeroOf (p));
        const Complex q = Bilinear (poleOf (p));

        if (real)
            stages[count++] = FirstOrderSection (z.real(), q.real(), evalAt);
        else
            stages[count++] = SectionFromRoots (z, std::conj (z), q, std::conj (q), evalAt);
    });

    return count;
}

/** The two band-pass images of an analogue low-pass root r: the roots of s^2 - r bw s + w0^2. */
std::pair<Complex, Complex> BandImages (Complex r, double w0, double bw) noexcept
{
    const Complex half = r * bw * 0.5;
    const Complex d = std::sqrt (half * half - w0 * w0);
    return { half + d, half - d };
}
} // namespace

int DesignLowShelf (Biquad* stages, int maxOrder, double sampleRate, double order, double frequency, double gainDb) noexcept
{
    const int n = ClampOrder (order, maxOrder);
    const double wc = WarpedCutoff (sampleRate, frequency);
    const double g = ShelfRadius (gainDb, n);

    return DesignShelf (stages, n,
                        [&] (Complex p) { return wc * g * p; },
                        [&] (Complex p) { return wc * p / g; },
                        -1.0);
}

int DesignHighShelf (Biquad* stages, int maxOrder, double sampleRate, double order, double frequency, double gainDb) noexcept
{
    const int n = ClampOrder (order, maxOrder);
    const double wc = WarpedCutoff (sampleRate, frequency);
    const double g = ShelfRadius (gainDb, n);

    // s -> wc / s: the low shelf's zero g p goes to wc / (g p), its pole p / g to wc g / p.
    return DesignShelf (stages, n,
                        [&] (Complex p) { return wc / (g * p); },
                        [&] (Complex p) { return wc * g / p; },
                        1.0);
}

int DesignBandShelf (Biquad* stages, int maxOrder, double sampleRate, double order, double centre,
                     double bandwidthHz, double gainDb) noexcept
{
    const int n = ClampOrder (order, maxOrder);
    const double g = ShelfRadius (gainDb, n);

    // The half-gain points land on the band's edges.
    const auto [w1, w2] = WarpedBandEdges (sampleRate, centre, bandwidthHz);

    const double w0 = std::sqrt (w1 * w2);
    const double bw = w2 - w1;
    int count = 0;

    ForEachPrototypePole (n, [&] (Complex p, bool real)
    {
        const auto zeros = BandImages (g * p, w0, bw);
        const auto poles = BandImages (p / g, w0, bw);

        if (real)
        {
            // A real root's two images are a conjugate pair or two real roots: one section.
            stages[count++] = SectionFromRoots (Bilinear (zeros.first), Bilinear (zeros.second),
                                                Bilinear (poles.first), Bilinear (poles.second), 1.0);
            return;
        }

        for (int branch = 0; branch < 2; ++branch)
        {
            const Complex z = Bilinear (branch == 0 ? zeros.first : zeros.second);
            const Complex q = Bilinear (branch == 0 ? poles.first : poles.second);
            stages[count++] = SectionFromRoots (z, std::conj (z), q, std::conj (q), 1.0);
        }
    });

    return count;
}

namespace
{
/** The order-n prototype as the shared prototype layer takes it. */
AnalogPrototype Prototype (int n) noexcept
{
    AnalogPrototype p;
    ForEachPrototypePole (n, [&] (Complex pole, bool real) { p.add (pole, real); });
    return p;
}
} // namespace

int DesignBandPass (Biquad* stages, int maxOrder, double sampleRate, double order, double centre, double bandwidthHz) noexcept
{
    return DesignFromPrototype (stages, Prototype (ClampOrder (order, maxOrder)), PassKind::bandPass, sampleRate, centre, bandwidthHz);
}

int DesignBandStop (Biquad* stages, int maxOrder, double sampleRate, double order, double centre, double bandwidthHz) noexcept
{
    return DesignFromPrototype (stages, Prototype (ClampOrder (order, maxOrder)), PassKind::bandStop, sampleRate, centre, bandwidthHz);
}

} // namespace Dsp::Butterworth
