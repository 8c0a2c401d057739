#pragma once

#include "dsp/Cascade.h"

/** Two small designs set by frequency: a one-pole low pass with unity gain at DC, and a two-pole
    resonator whose peak, unity, lies at the frequency, its width about frequency / Q. */
namespace Dsp::Custom
{

/** H(z) = (1 - p) / (1 - p z^-1), p = exp(-2 pi f / fs). */
Biquad OnePoleCoefficients (double sampleRate, double frequency) noexcept;

/** H(z) = g / (1 - 2 r cos(w) z^-1 + r^2 z^-2), w = 2 pi f / fs, r = exp(-pi f / (Q fs)), g
    such that |H| = 1 at w. */
Biquad TwoPoleCoefficients (double sampleRate, double frequency, double q) noexcept;

namespace Design
{
struct OnePole : Cascade<1>
{
    static constexpr ParamID ids[] = { idSampleRate, idFrequency };
    static constexpr int numParams = 2;

    static const char* getName() noexcept                  { return "Custom One-Pole"; }
    static ParamInfo getParamInfo (int index) noexcept     { return InfoAt (ids, index); }

    void setParams (const Params& p) noexcept
    {
        stage (0) = OnePoleCoefficients (p[0], p[1]);
        setNumStages (1);
    }
};

struct TwoPole : Cascade<1>
{
    static constexpr ParamID ids[] = { idSampleRate, idFrequency, idQ };
    static constexpr int numParams = 3;

    static const char* getName() noexcept                  { return "Custom Two-Pole"; }
    static ParamInfo getParamInfo (int index) noexcept     { return InfoAt (ids, index); }

    void setParams (const Params& p) noexcept
    {
        stage (0) = TwoPoleCoefficients (p[0], p[1], p[2]);
        setNumStages (1);
    }
};
} // namespace Design
} // namespace Dsp::Custom
