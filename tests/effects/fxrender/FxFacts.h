#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <complex>
#include <vector>

/** Facts about rendered audio, computed from their definitions: single-frequency transforms,
    an FFT of an impulse response, delays by peak or cross-correlation, levels, counts. */
namespace FxFacts
{
/** The complex content of x at frequency f over [start, end): sum x[i] e^(-j w i), scaled so
    that a sine of amplitude A gives magnitude A over whole cycles. */
std::complex<double> ContentAt (const float* x, int start, int end, double frequency, double sampleRate);

/** 20 log10 of |out at f| / |in at f| over the same stretch. */
double GainAt (const float* input, const float* output, int start, int end, double frequency, double sampleRate);

/** The transform of an impulse response of length samples, zero-padded to 2^order points;
    bin k is at k / 2^order of the rate. */
std::vector<std::complex<double>> Response (const float* impulseResponse, int length, int order);

/** The index of the largest magnitude (the first of equals). */
int DelayByPeak (const float* x, int n);

/** The lag 0..maxLag at which out best matches in (largest cross-correlation). */
int DelayByCrossCorrelation (const float* input, const float* output, int n, int maxLag);

double Rms (const float* x, int n);
double Peak (const float* x, int n);
int NonFinite (const juce::AudioBuffer<float>& buffer);

/** Sign changes of values around a centre (values equal to it keep the last sign). */
int ZeroCrossings (const std::vector<double>& values, double centre = 0.0);
int ZeroCrossings (const float* x, int n);
} // namespace FxFacts
