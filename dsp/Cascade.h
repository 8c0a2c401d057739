#pragma once

#include "dsp/Biquad.h"
#include "dsp/ParamInfo.h"

#include <array>
#include <cstddef>

namespace Dsp
{

/** The sections a design computes: up to MaxStages biquads, of which the first getNumStages()
    are in use. Every design derives from it and fills it in its setParams. */
template <int MaxStages>
class Cascade
{
public:
    static constexpr int maxStages = MaxStages;

    int getNumStages() const noexcept             { return numStages; }
    const Biquad* getStages() const noexcept      { return stages.data(); }

    std::complex<double> response (double normalisedFrequency) const noexcept
    {
        return CascadeResponse (stages.data(), numStages, normalisedFrequency);
    }

protected:
    void setNumStages (int n) noexcept            { numStages = n < 0 ? 0 : (n > MaxStages ? MaxStages : n); }
    Biquad& stage (int index) noexcept            { return stages[(std::size_t) index]; }

private:
    std::array<Biquad, MaxStages> stages {};
    int numStages = 0;
};

/** The info of the parameter at an index of a design's id list; invalid out of range. */
template <std::size_t N>
ParamInfo InfoAt (const ParamID (&ids)[N], int index, int maxOrder = 50) noexcept
{
    return index >= 0 && index < (int) N ? ParamInfo::forId (ids[index], maxOrder) : ParamInfo();
}

} // namespace Dsp
