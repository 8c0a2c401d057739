#pragma once

#include "dsp/Biquad.h"

namespace Dsp
{

/** The state of one section in direct form I: the last two inputs and outputs. It tolerates
    coefficients that change from sample to sample, which is why the smoothed designs use it. */
class DirectFormI
{
public:
    /** The last two inputs (x) and outputs (y). */
    struct Memory
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    void reset() noexcept
    {
        m = {};
    }

    double process (double in, const Biquad& s) noexcept
    {
        const double out = s.b0 * in + s.b1 * m.x1 + s.b2 * m.x2 - s.a1 * m.y1 - s.a2 * m.y2;
        m.x2 = m.x1;
        m.x1 = in;
        m.y2 = m.y1;
        m.y1 = out;
        return out;
    }

    /** For a pass that runs the section itself (FilterSeries), in the same operations. */
    Memory& memory() noexcept                     { return m; }

private:
    Memory m;
};

} // namespace Dsp
