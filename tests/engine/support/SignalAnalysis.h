#pragma once

#include <cmath>
#include <vector>

/** Plain reference computations for comparing engine output with what it should be. */
namespace SignalAnalysis
{
struct SineFit
{
    double amplitude = 0.0;
    double phase = 0.0;        // x[m] ~ amplitude * sin (w m + phase)
    double residualDb = 0.0;   // energy of x - fit relative to the fit's, in dB
};

/** Least-squares fit of a sine of known frequency (unknown amplitude and phase). */
inline SineFit FitSine (const float* x, int n, double frequency, double rate)
{
    const auto w = 2.0 * M_PI * frequency / rate;
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (int m = 0; m < n; ++m)
    {
        const auto s = std::sin (w * m), c = std::cos (w * m);
        ss += s * s; sc += s * c; cc += c * c;
        xs += x[m] * s; xc += x[m] * c;
    }
    const auto det = ss * cc - sc * sc;
    const auto a = (xs * cc - xc * sc) / det;   // sine part
    const auto b = (xc * ss - xs * sc) / det;   // cosine part

    double error = 0, signal = 0;
    for (int m = 0; m < n; ++m)
    {
        const auto fit = a * std::sin (w * m) + b * std::cos (w * m);
        error += (x[m] - fit) * (x[m] - fit);
        signal += fit * fit;
    }

    SineFit f;
    f.amplitude = std::sqrt (a * a + b * b);
    f.phase = std::atan2 (b, a);
    f.residualDb = 10.0 * std::log10 (std::max (error, 1e-300) / std::max (signal, 1e-300));
    return f;
}

/** The frequency from the count of rising zero crossings, with the crossings interpolated. */
inline double ZeroCrossingFrequency (const float* x, int n, double rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (int m = 1; m < n; ++m)
    {
        if (x[m - 1] < 0.0f && x[m] >= 0.0f)
        {
            const auto t = (m - 1) + x[m - 1] / (double) (x[m - 1] - x[m]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

/** Index of the first and last sample whose magnitude exceeds the threshold; -1 when none. */
inline std::pair<int, int> Extent (const float* x, int n, float threshold)
{
    int first = -1, last = -1;
    for (int m = 0; m < n; ++m)
        if (std::abs (x[m]) > threshold)
        {
            if (first < 0) first = m;
            last = m;
        }
    return { first, last };
}
}
