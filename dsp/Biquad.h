#pragma once

#include <complex>

namespace Dsp
{

/** The coefficients of one second-order section, normalised so that a0 = 1:
    H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2). A first-order section has
    b2 = a2 = 0. A fresh section passes its input unchanged. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double a1 = 0.0, a2 = 0.0;

    /** Takes the coefficients as the cookbook writes them and divides them by a0. */
    void setCoefficients (double a0, double newA1, double newA2,
                          double newB0, double newB1, double newB2) noexcept
    {
        const double scale = 1.0 / a0;
        a1 = newA1 * scale;
        a2 = newA2 * scale;
        b0 = newB0 * scale;
        b1 = newB1 * scale;
        b2 = newB2 * scale;
    }

    /** The complex response at a frequency given as a fraction of the sample rate. */
    std::complex<double> response (double normalisedFrequency) const noexcept
    {
        const double w = 2.0 * 3.14159265358979323846 * normalisedFrequency;
        const std::complex<double> z1 = std::polar (1.0, -w);
        const std::complex<double> z2 = z1 * z1;
        return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
    }
};

/** The response of a chain of sections. */
inline std::complex<double> CascadeResponse (const Biquad* stages, int numStages, double normalisedFrequency) noexcept
{
    std::complex<double> h (1.0, 0.0);
    for (int i = 0; i < numStages; ++i)
        h *= stages[i].response (normalisedFrequency);
    return h;
}

} // namespace Dsp
