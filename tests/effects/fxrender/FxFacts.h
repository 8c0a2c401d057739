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

// Tempo facts.

/** Where echoes start: the samples at which |output - input| rises above threshold after at
    least gap samples at or below it (the first one counts from the start). */
std::vector<int> EchoOnsets (const float* input, const float* output, int n, double threshold, int gap);

/** The peak magnitude of x in each step of a grid: steps of stepLength samples (fractional
    lengths are kept exactly) from sample start on, as many as fit. */
std::vector<double> PeaksPerStep (const float* x, int n, double stepLength, int start = 0);

/** How a stretch of the output matches a stretch of a source (a recorded bar): the normalised
    correlation (1 for the same shape) and the least-squares gain of output over source. */
struct Match
{
    double correlation = 0.0;
    double gain = 0.0;
};
Match ReplayMatch (const float* source, const float* output, int length);

/** Sign changes of values around a centre (values equal to it keep the last sign). */
int ZeroCrossings (const std::vector<double>& values, double centre = 0.0);
int ZeroCrossings (const float* x, int n);
} // namespace FxFacts
