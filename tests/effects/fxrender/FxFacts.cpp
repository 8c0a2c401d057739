/*
 * Measures rendered audio for the effect tests: content and gain at one frequency, spectra,
 * delays, levels, bad samples and crossings. The functions keep no state and read raw sample
 * pointers, a buffer or a list of values, so the caller guarantees that the ranges are valid.
 * GainAt builds on ContentAt, and the float form of ZeroCrossings on the one for doubles.
 */
#include "tests/effects/fxrender/FxFacts.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace FxFacts
{
std::complex<double> ContentAt (const float* x, int start, int end, double f, double fs)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * f / fs;
    std::complex<double> sum (0.0, 0.0);
    // The phase counts from x[0], not from start, so two signals measured over the same stretch
    // share one reference.
    for (int i = start; i < end; ++i)
        sum += (double) x[i] * std::polar (1.0, -w * i);
    // A sine of amplitude A sums to A N / 2 over whole cycles: 0.5 over 1000 samples gives 250,
    // scaled back to 0.5. An empty range gives 0.
    return end > start ? sum * (2.0 / (end - start)) : sum;
}

double GainAt (const float* input, const float* output, int start, int end, double f, double fs)
{
    // The input must contain f, since its magnitude is the divisor. Half the amplitude reads as
    // -6.02 dB.
    return 20.0 * std::log10 (std::abs (ContentAt (output, start, end, f, fs)) / std::abs (ContentAt (input, start, end, f, fs)));
}

std::vector<std::complex<double>> Response (const float* h, int length, int order)
{
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<std::complex<float>> in ((size_t) size), out ((size_t) size);
    // A response longer than the transform is cut; a shorter one leaves the remaining points at
    // zero.
    for (int i = 0; i < juce::jmin (length, size); ++i)
        in[(size_t) i] = { h[i], 0.0f };
    fft.perform (in.data(), out.data(), false);

    // A real input has a mirrored upper half, so only bins 0 to size / 2 are kept: 513 for order
    // 10.
    std::vector<std::complex<double>> bins ((size_t) size / 2 + 1);
    for (size_t k = 0; k < bins.size(); ++k)
        bins[k] = { out[k].real(), out[k].imag() };
    return bins;
}

int DelayByPeak (const float* x, int n)
{
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

int DelayByCrossCorrelation (const float* in, const float* out, int n, int maxLag)
{
    int best = 0;
    double bestSum = -1.0e300;
    // Sums are signed, so an inverted copy does not match at its true lag. On ties the smaller lag
    // wins.
    for (int lag = 0; lag <= maxLag && lag < n; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i + lag < n; ++i)
            sum += (double) in[i] * out[i + lag];
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

double Rms (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

double Peak (const float* x, int n)
{
    double peak = 0.0;
    for (int i = 0; i < n; ++i)
        peak = juce::jmax (peak, (double) std::abs (x[i]));
    return peak;
}

int NonFinite (const juce::AudioBuffer<float>& buffer)
{
    int count = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            count += std::isfinite (buffer.getSample (c, i)) ? 0 : 1;
    return count;
}

int ZeroCrossings (const std::vector<double>& values, double centre)
{
    int crossings = 0, sign = 0;
    for (double v : values)
    {
        const int s = v > centre ? 1 : (v < centre ? -1 : 0);
        if (s != 0)
        {
            // Nothing counts until a first side is known: 1, 0, -1, 0, -1 makes one crossing.
            if (sign != 0 && s != sign)
                ++crossings;
            sign = s;
        }
    }
    return crossings;
}

int ZeroCrossings (const float* x, int n)
{
    return ZeroCrossings (std::vector<double> (x, x + n));
}
} // namespace FxFacts
