#pragma once

#include <complex>

namespace Dsp
{

/** The roots of the monic polynomial t^n + c[n-1] t^(n-1) + ... + c[0] (n at most 50), by
    Durand-Kerner iteration in long double. Suited to the well-separated roots of the filter
    prototypes. Writes n roots; returns false when the iteration did not settle. */
bool MonicPolynomialRoots (const long double* c, int n, std::complex<long double>* roots) noexcept;

/** The edge at which an all-pole prototype with the given poles (upper half and real ones,
    each complex one standing for its conjugate pair too) is 3.01 dB down, unity at DC. */
double HalfPowerFrequency (const std::complex<double>* poles, const bool* real, int count) noexcept;

} // namespace Dsp
