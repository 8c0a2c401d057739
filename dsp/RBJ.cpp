/*
 * Computes the coefficients of nine kinds of equaliser section. They all take the same path:
 * MakeAngle turns the limited frequency into an angle with its sine and cosine, one of the Alpha
 * functions turns Q, bandwidth or slope into the term that sets the damping, and Make hands six
 * coefficients to a Biquad, denominator first. Gains and widths are limited on the way, so that
 * extreme or non-finite ones still give finite values. The functions keep no state.
 */
#include "dsp/RBJ.h"

#include "dsp/DesignLimits.h"

#include <algorithm>
#include <cmath>

namespace Dsp::RBJ
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double ln2 = 0.69314718055994530942;

// A width of 0 would put the poles on the unit circle.
constexpr double minWidth = 1.0e-3;
constexpr double maxGainDb = 200.0;
// A steep slope with a large gain makes the radicand negative; this floor keeps the square root
// real and the damping above zero.
constexpr double minShelfRadicand = 1.0e-4;
constexpr double maxBandAlpha = 1.0e3;   // a band of many octaves near fs / 2 would push the poles onto z = ±1

struct Angle
{
    double w0, cs, sn;
};

// The angle is in radians per sample: a quarter of the sample rate gives pi / 2, with cosine 0 and
// sine 1. AlphaFromBandwidth divides by the sine, so the frequency has to stay away from 0 and
// from half the sample rate.
Angle MakeAngle (double sampleRate, double frequency) noexcept
{
    const double w0 = 2.0 * pi * LimitedNormalisedFrequency (sampleRate, frequency);
    return { w0, std::cos (w0), std::sin (w0) };
}

// Serves Q, octaves and slope alike. Zero and negative values become 0.001, NaN and infinity
// become 1.
double Width (double v) noexcept
{
    return std::isfinite (v) ? std::max (v, minWidth) : 1.0;
}

double GainDb (double v) noexcept
{
    return std::isfinite (v) ? std::clamp (v, -maxGainDb, maxGainDb) : 0.0;
}

double AlphaFromQ (const Angle& a, double q) noexcept
{
    return a.sn / (2.0 * Width (q));
}

// The factor w0 / sin w0 makes up for the bilinear transform's squeezing of bands near half the
// sample rate. One octave at a quarter of the rate gives sinh (0.3466 * 1.5708) = 0.572. An
// overflowing sinh is infinite and ends at the maximum.
double AlphaFromBandwidth (const Angle& a, double octaves) noexcept
{
    return std::min (maxBandAlpha, a.sn * std::sinh (ln2 / 2.0 * Width (octaves) * a.w0 / a.sn));
}

// Slope 1 cancels the first term and leaves a radicand of 2 for any gain. With A = 4 and slope 4
// it is 4.25 * -0.75 + 2 = -1.19 and is raised to the floor.
double AlphaFromSlope (const Angle& a, double A, double slope) noexcept
{
    const double radicand = (A + 1.0 / A) * (1.0 / Width (slope) - 1.0) + 2.0;
    return a.sn / 2.0 * std::sqrt (std::max (radicand, minShelfRadicand));
}

Biquad Make (double a0, double a1, double a2, double b0, double b1, double b2) noexcept
{
    Biquad b;
    b.setCoefficients (a0, a1, a2, b0, b1, b2);
    return b;
}
} // namespace

// The numerator has a double zero at half the sample rate, and the gain at DC is 1.
Biquad LowPassCoefficients (double sampleRate, double frequency, double q) noexcept
{
    const Angle a = MakeAngle (sampleRate, frequency);
    const double alpha = AlphaFromQ (a, q);
    const double b1 = 1.0 - a.cs;
    return Make (1.0 + alpha, -2.0 * a.cs, 1.0 - alpha, b1 / 2.0, b1, b1 / 2.0);
}

// The low pass mirrored: the double zero lies at DC and the gain is 1 at half the sample rate.
Biquad HighPassCoefficients (double sampleRate, double frequency, double q) noexcept
{
    const Angle a = MakeAngle (sampleRate, frequency);
    const double alpha = AlphaFromQ (a, q);
    const double b1 = 1.0 + a.cs;
    return Make (1.0 + alpha, -2.0 * a.cs, 1.0 - alpha, b1 / 2.0, -b1, b1 / 2.0);
}

// The numerator does not follow the bandwidth, so a narrower band has a higher peak.
Biquad BandPass1Coefficients (double sampleRate, double frequency, double bandwidth) noexcept
{
    const Angle a = MakeAngle (sampleRate, frequency);
    const double alpha = AlphaFromBandwidth (a, bandwidth);
    return Make (1.0 + alpha, -2.0 * a.cs, 1.0 - alpha, a.sn / 2.0, 0.0, -a.sn / 2.0);
}

// With alpha in the numerator too, the peak stays at 1 for every bandwidth.
Biquad BandPass2Coefficients (double sampleRate, double frequency, double bandwidth) noexcept
{
    const Angle a = MakeAngle (sampleRate, frequency);
    const double alpha = AlphaFromBandwidth (a, bandwidth);
    return Make (1.0 + alpha, -2.0 * a.cs, 1.0 - alpha, alpha, 0.0, -alpha);
}

// The numerator is the denominator without its alpha, which puts the zeros on the unit circle at
// the centre frequency.
Biquad BandStopCoefficients (double sampleRate, double frequency, double bandwidth) noexcept
{
    const Angle a = MakeAngle (sampleRate, frequency);
    const double alpha = AlphaFromBandwidth (a, bandwidth);
    return Make (1.0 + alpha, -2.0 * a.cs, 1.0 - alpha, 1.0, -2.0 * a.cs, 1.0);
}

Biquad LowShelfCoefficients (double sampleRate, double frequency, double gainDb, double slope) noexcept
{
    const Angle a = MakeAngle (sampleRate, frequency);
    // A is the square root of the amplitude gain, hence 40 and not 20: 12 dB gives A = 1.995 and a
    // gain of A * A = 3.98, reached at DC.
    const double A = std::pow (10.0, GainDb (gainDb) / 40.0);
    const double k = 2.0 * std::sqrt (A) * AlphaFromSlope (a, A, slope);
    const double ap = A + 1.0, am = A - 1.0;
    return Make (ap + am * a.cs + k,
                 -2.0 * (am + ap * a.cs),
                 ap + am * a.cs - k,
                 A * (ap - am * a.cs + k),
                 2.0 * A * (am - ap * a.cs),
                 A * (ap - am * a.cs - k));
}

// The low shelf with the signs of the cosine and of both middle coefficients flipped, which swaps
// DC and half the sample rate.
Biquad HighShelfCoefficients (double sampleRate, double frequency, double gainDb, double slope) noexcept
{
    const Angle a = MakeAngle (sampleRate, frequency);
    const double A = std::pow (10.0, GainDb (gainDb) / 40.0);
    const double k = 2.0 * std::sqrt (A) * AlphaFromSlope (a, A, slope);
    const double ap = A + 1.0, am = A - 1.0;
    return Make (ap - am * a.cs + k,
                 2.0 * (am - ap * a.cs),
                 ap - am * a.cs - k,
                 A * (ap + am * a.cs + k),
                 -2.0 * A * (am + ap * a.cs),
                 A * (ap + am * a.cs - k));
}

// Opposite gains swap numerator and denominator, so a boost and an equal cut cancel. At 0 dB the
// two are the same and the section passes the signal unchanged.
Biquad BandShelfCoefficients (double sampleRate, double frequency, double gainDb, double bandwidth) noexcept
{
    const Angle a = MakeAngle (sampleRate, frequency);
    const double A = std::pow (10.0, GainDb (gainDb) / 40.0);
    const double alpha = AlphaFromBandwidth (a, bandwidth);
    return Make (1.0 + alpha / A, -2.0 * a.cs, 1.0 - alpha / A,
                 1.0 + alpha * A, -2.0 * a.cs, 1.0 - alpha * A);
}

// The numerator is the denominator in reverse order, which gives a gain of 1 at every frequency
// and changes only the phase.
Biquad AllPassCoefficients (double sampleRate, double frequency, double q) noexcept
{
    const Angle a = MakeAngle (sampleRate, frequency);
    const double alpha = AlphaFromQ (a, q);
    return Make (1.0 + alpha, -2.0 * a.cs, 1.0 - alpha, 1.0 - alpha, -2.0 * a.cs, 1.0 + alpha);
}

} // namespace Dsp::RBJ
