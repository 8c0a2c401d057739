#pragma once

#include "dsp/Biquad.h"

namespace Dsp
{

/** The state of one section in direct form I: the last two inputs and outputs. It tolerates
    coefficients that change from sample to sample, which is why the smoothed designs use it. */
class DirectFormI
{
public:
    void reset() noexcept
    {
        x1 = x2 = y1 = y2 = 0.0;
    }

    double process (double in, const Biquad& s) noexcept
    {
        const double out = s.b0 * in + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = out;
        return out;
    }

private:
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

} // namespace Dsp
