#pragma once

#include "dsp/Cascade.h"

/** Butterworth low-pass and high-pass designs of order 1 to MaxOrder: the analogue prototype's
    poles, pre-warped and mapped by the bilinear transform, as a chain of second-order
    sections (and one first-order section for an odd order), with unity gain at DC for the
    low-pass and at half the sample rate for the high-pass. */
namespace Dsp::Butterworth
{

/** Fills stages with the sections of the design; returns how many it used
    ((order + 1) / 2, order limited to 1..maxOrder). */
int DesignLowPass (Biquad* stages, int maxOrder, double sampleRate, double order, double frequency) noexcept;
int DesignHighPass (Biquad* stages, int maxOrder, double sampleRate, double order, double frequency) noexcept;

namespace Design
{

/** The parameters (rate, order, frequency) and sections shared by both kinds. */
template <int MaxOrder, int (*designFunction) (Biquad*, int, double, double, double) noexcept>
struct OrderedDesign : Cascade<(MaxOrder + 1) / 2>
{
    static_assert (MaxOrder >= 1, "the order is at least 1");

    static constexpr ParamID ids[] = { idSampleRate, idOrder, idFrequency };
    static constexpr int numParams = 3;

    static ParamInfo getParamInfo (int index) noexcept     { return InfoAt (ids, index, MaxOrder); }

    void setParams (const Params& p) noexcept
    {
        this->setNumStages (designFunction (&this->stage (0), MaxOrder, p[0], p[1], p[2]));
    }
};

template <int MaxOrder>
struct LowPass : OrderedDesign<MaxOrder, DesignLowPass>
{
    static const char* getName() noexcept                  { return "Butterworth Low Pass"; }
};

template <int MaxOrder>
struct HighPass : OrderedDesign<MaxOrder, DesignHighPass>
{
    static const char* getName() noexcept                  { return "Butterworth High Pass"; }
};

} // namespace Design
} // namespace Dsp::Butterworth
