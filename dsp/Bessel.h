#pragma once

#include "dsp/Chebyshev.h"

/** Bessel designs of order 1 to MaxOrder (at most 25): the most even delay in the pass band,
    normalised so that the response is 3.01 dB down at the edge (scipy's bessel with
    norm='mag'). Low and high pass at the edge, band pass and band stop between
    centre - bandwidth / 2 and centre + bandwidth / 2. */
namespace Dsp
{
namespace Bessel
{
constexpr int maxOrder = 25;

AnalogPrototype Prototype (int order) noexcept;
int DesignSections (Biquad* stages, PrototypeCache& cache, int maxOrder, PassKind kind, double sampleRate, double order, double frequency,
                    double bandwidthHz, double unused) noexcept;
} // namespace Bessel

namespace Bessel::Design
{
template <int MaxOrder, PassKind Kind>
struct EdgeDesign : Cascade<(MaxOrder + 1) / 2>
{
    static_assert (MaxOrder <= Bessel::maxOrder, "the prototype goes up to order 25");
    static constexpr ParamID ids[] = { idSampleRate, idOrder, idFrequency };
    static constexpr int numParams = 3;

    static ParamInfo getParamInfo (int index) noexcept     { return InfoAt (ids, index, MaxOrder); }

    void setParams (const Params& p) noexcept
    {
        this->setNumStages (Bessel::DesignSections (&this->stage (0), cache, MaxOrder, Kind, p[0], p[1], p[2], 0.0, 0.0));
    }

    PrototypeCache cache;
};

template <int MaxOrder, PassKind Kind>
struct BandDesign : Cascade<MaxOrder>
{
    static_assert (MaxOrder <= Bessel::maxOrder, "the prototype goes up to order 25");
    static constexpr ParamID ids[] = { idSampleRate, idOrder, idFrequency, idBandwidthHz };
    static constexpr int numParams = 4;

    static ParamInfo getParamInfo (int index) noexcept     { return InfoAt (ids, index, MaxOrder); }

    void setParams (const Params& p) noexcept
    {
        this->setNumStages (Bessel::DesignSections (&this->stage (0), cache, MaxOrder, Kind, p[0], p[1], p[2], p[3], 0.0));
    }

    PrototypeCache cache;
};

template <int MaxOrder>
struct LowPass : EdgeDesign<MaxOrder, PassKind::lowPass>
{
    static const char* getName() noexcept { return "Bessel Low Pass"; }
};
template <int MaxOrder>
struct HighPass : EdgeDesign<MaxOrder, PassKind::highPass>
{
    static const char* getName() noexcept { return "Bessel High Pass"; }
};
template <int MaxOrder>
struct BandPass : BandDesign<MaxOrder, PassKind::bandPass>
{
    static const char* getName() noexcept { return "Bessel Band Pass"; }
};
template <int MaxOrder>
struct BandStop : BandDesign<MaxOrder, PassKind::bandStop>
{
    static const char* getName() noexcept { return "Bessel Band Stop"; }
};
} // namespace Bessel::Design
} // namespace Dsp
