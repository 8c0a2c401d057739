#include "dsp/Butterworth.h"

#include "dsp/DesignLimits.h"

#include <algorithm>
#include <cmath>

namespace Dsp::Butterworth
{
namespace
{
constexpr double pi = 3.14159265358979323846;
/** The pre-warped analogue cutoff tan(pi f / fs). */
double WarpedCutoff (double sampleRate, double frequency) noexcept
{
    return std::tan (pi * LimitedNormalisedFrequency (sampleRate, frequency));
}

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

} // namespace Dsp::Butterworth
