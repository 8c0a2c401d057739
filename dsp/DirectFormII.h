#pragma once

#include "dsp/Biquad.h"

namespace Dsp
{

/** The state of one section in direct form II (canonical): two delayed intermediate values. */
class DirectFormII
{
public:
    void reset() noexcept
    {
        w1 = w2 = 0.0;
    }

    double process (double in, const Biquad& s) noexcept
    {
        const double w = in - s.a1 * w1 - s.a2 * w2;
        const double out = s.b0 * w + s.b1 * w1 + s.b2 * w2;
        w2 = w1;
        w1 = w;
        return out;
    }

private:
    double w1 = 0.0, w2 = 0.0;
};

} // namespace Dsp
