/*
 * Describes the design parameters from a fixed table and converts between native values and 0..1
 * control positions. Within a range the two conversions undo each other, except that the integer
 * scale rounds to whole steps. Both replace a non-finite position with 0.
 */
#include "dsp/ParamInfo.h"

#include <algorithm>
#include <cmath>

namespace Dsp
{

ParamInfo::ParamInfo (int i, const char* l, const char* n, double mn, double mx, double d, Scale s) noexcept
    : id (i), label (l), name (n), minimum (mn), maximum (mx), defaultValue (d), scale (s)
{
}

ParamInfo ParamInfo::forId (ParamID id, int maxOrder) noexcept
{
    // At least 1, so the order's range is never inverted. A maximum order of 1 gives the range 1
    // to 1 and lowers the default from 2 to 1.
    const double topOrder = std::max (1, maxOrder);

    switch (id)
    {
        case idSampleRate:  return { id, "Fs", "Sample Rate", 11025.0, 192000.0, 44100.0, Scale::linear };
        case idFrequency:   return { id, "Freq", "Frequency", 10.0, 22040.0, 2000.0, Scale::exponential };
        case idQ:           return { id, "Q", "Resonance", 1.0 / 16.0, 16.0, 1.0, Scale::exponential };
        case idBandwidth:   return { id, "BW", "Bandwidth (Octaves)", 1.0 / 16.0, 16.0, 1.0, Scale::exponential };
        case idBandwidthHz: return { id, "BW", "Bandwidth (Hz)", 10.0, 22040.0, 1720.0, Scale::exponential };
        case idGain:        return { id, "Gain", "Gain", -24.0, 24.0, -6.0, Scale::linear };
        case idSlope:       return { id, "Slope", "Slope", 0.25, 4.0, 1.0, Scale::exponential };
        case idOrder:       return { id, "Order", "Order", 1.0, topOrder, std::min (2.0, topOrder), Scale::integer };
        case idRippleDb:    return { id, "Ripple", "Ripple dB", 0.001, 12.0, 1.0, Scale::linear };
        case idStopDb:      return { id, "Stop", "Stopband dB", 3.0, 60.0, 48.0, Scale::linear };
    }

    return {};
}

double ParamInfo::clamp (double v) const noexcept
{
    return std::clamp (v, minimum, maximum);
}

double ParamInfo::toControlValue (double v) const noexcept
{
    double c = 0.0;

    // Equal ratios cover equal distances: from 10 to 22040 Hz, 100 Hz lies at ln 10 / ln 2204 =
    // 0.299 and the middle is about 469 Hz.
    if (scale == Scale::exponential)
        c = v > 0.0 ? std::log (v / minimum) / std::log (maximum / minimum) : 0.0;
    else if (maximum > minimum)
        c = (v - minimum) / (maximum - minimum);

    // An exponential range with equal ends divides by log 1 = 0 above; the result is not finite
    // and becomes 0.
    return std::isfinite (c) ? std::clamp (c, 0.0, 1.0) : 0.0;
}

double ParamInfo::toNativeValue (double c) const noexcept
{
    c = std::isfinite (c) ? std::clamp (c, 0.0, 1.0) : 0.0;

    switch (scale)
    {
        case Scale::exponential: return minimum * std::pow (maximum / minimum, c);
        // For orders 1 to 50 the middle position gives 25.5, which rounds to 26.
        case Scale::integer:     return std::round (minimum + c * (maximum - minimum));
        case Scale::linear:      break;
    }

    return minimum + c * (maximum - minimum);
}

} // namespace Dsp
