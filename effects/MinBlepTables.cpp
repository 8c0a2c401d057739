/*
 * Computes the step and ramp correction tables from a windowed sinc. The sinc's cepstrum is folded
 * to give a minimum-phase pulse, whose running sum is a band-limited step and whose second running
 * sum is a ramp; subtracting the ideal shapes leaves the residuals. BuildOnce does the work under
 * a once flag, and Get hands the tables out without blocking. Call BuildOnce before relying on a
 * pointer from Get.
 */
#include "effects/MinBlepTables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <mutex>
#include <vector>

namespace
{
using Complex = std::complex<double>;
constexpr double pi = 3.14159265358979323846;

MinBlepTables tables;
std::once_flag buildFlag;
std::atomic<bool> built { false };

/** The plain n-squared transform (direction -1) and its inverse (direction +1, divided by
    n); the tables are small and built once. */
std::vector<Complex> Transform (const std::vector<Complex>& x, int direction)
{
    const size_t n = x.size();
    const double scale = direction > 0 ? 1.0 / (double) n : 1.0;
    std::vector<Complex> out (n);
    for (size_t k = 0; k < n; ++k)
    {
        Complex sum;
        for (size_t i = 0; i < n; ++i)
            sum += x[i] * std::polar (1.0, direction * 2.0 * pi * (double) k * (double) i / (double) n);
        out[k] = sum * scale;
    }
    return out;
}

std::vector<Complex> Dft (const std::vector<Complex>& x)           { return Transform (x, -1); }
std::vector<Complex> InverseDft (const std::vector<Complex>& x)    { return Transform (x, 1); }

// The weights run from about 0 at both ends (0.42 - 0.5 + 0.08) to 1 in the middle. n must be
// above 1, as n - 1 is a divisor.
std::vector<double> BlackmanWindow (int n)
{
    std::vector<double> w ((size_t) n);
    for (int i = 0; i < n; ++i)
        w[(size_t) i] = 0.42f - 0.5 * std::cos (2.0 * pi * i / (n - 1)) + 0.08f * std::cos (4.0 * pi * i / (n - 1));
    return w;
}

// Taking the logarithm of the magnitude discards the phase, which leaves MinimumPhase free to
// build a new one.
std::vector<double> RealCepstrum (const std::vector<double>& signal)
{
    std::vector<Complex> x (signal.begin(), signal.end());
    auto spectrum = Dft (x);
    for (auto& bin : spectrum)
        bin = Complex (std::log (std::max (std::abs (bin), 1.0e-300)), 0.0);   // a zero bin would give -inf

    const auto c = InverseDft (spectrum);
    std::vector<double> out (c.size());
    for (size_t i = 0; i < c.size(); ++i)
        out[i] = c[i].real();
    return out;
}

/** Folds the cepstrum onto its causal half and returns to the time domain. */
std::vector<double> MinimumPhase (const std::vector<double>& cepstrum)
{
    const size_t n = cepstrum.size();
    const size_t half = n / 2;
    std::vector<Complex> folded (n);

    folded[0] = cepstrum[0];
    for (size_t i = 1; i < half; ++i)
        folded[i] = 2.0 * cepstrum[i];
    if (n % 2 == 0)
        folded[half] = cepstrum[half];

    auto spectrum = Dft (folded);
    // Undoes the logarithm: the real part is a log magnitude and the imaginary part the phase that
    // the folding produced.
    for (auto& bin : spectrum)
        bin = std::exp (bin.real()) * Complex (std::cos (bin.imag()), std::sin (bin.imag()));

    const auto h = InverseDft (spectrum);
    std::vector<double> out (n);
    for (size_t i = 0; i < n; ++i)
        out[i] = h[i].real();
    return out;
}

void Build (MinBlepTables& t)
{
    constexpr int n = MinBlepTables::size;
    constexpr int zc = MinBlepTables::zeroCrossings;

    std::vector<double> s ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        // The sinc spans +-7.2 zero crossings, not +-8.
        const double x = 2.0 * zc * 0.9f * i / (n - 1) - zc * 0.9f;
        // The middle entry, i = 64 of 129, falls exactly on x = 0, where the quotient would be 0 /
        // 0; its limit is 1.
        s[(size_t) i] = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
    }

    const auto window = BlackmanWindow (n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] *= window[(size_t) i];

    const auto h = MinimumPhase (RealCepstrum (s));

    double stepSum = 0.0, rampSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        stepSum += h[(size_t) i];
        rampSum += stepSum;
        t.step[i] = (float) stepSum;
        t.ramp[i] = (float) rampSum;
    }

    // Both scales are taken before the loop, which overwrites the last entries they come from.
    const float stepScale = 1.0f / t.step[n - 1];
    const float rampScale = 1.0f / t.ramp[n - 1];
    for (int i = 0; i < n; ++i)
    {
        // After scaling, the ramp ends at 1 and the ideal line at 128/129, which leaves 1/129 in
        // the last entry. The step's last entry becomes 0.
        t.ramp[i] = t.ramp[i] * rampScale - (float) i / (float) n;
        t.step[i] = 1.0f - t.step[i] * stepScale;
    }
}
} // namespace

void MinBlepTables::BuildOnce()
{
    std::call_once (buildFlag, []
    {
        Build (tables);
        // The release store follows the build and pairs with the acquire load in Get, so a thread
        // that sees true also sees the finished tables.
        built.store (true, std::memory_order_release);
    });
}

const MinBlepTables* MinBlepTables::Get() noexcept
{
    return built.load (std::memory_order_acquire) ? &tables : nullptr;
}
