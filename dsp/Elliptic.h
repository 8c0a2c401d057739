#pragma once

#include "dsp/Chebyshev.h"

/** Elliptic (Cauer) designs of order 1 to MaxOrder: the pass band ripples by rippleDb up to the
    edge, the stop band holds at least stopDb of attenuation from the narrowest transition the
    order allows on (scipy's ellip and ellipap). At even orders the DC gain is the ripple's low
    edge. Low and high pass at the edge, band pass and band stop between centre - bandwidth / 2
    and centre + bandwidth / 2. */
namespace Dsp
{
namespace Elliptic
{
AnalogPrototype Prototype (int order, double rippleDb, double stopDb) noexcept;

int DesignSections (Biquad* stages, PrototypeCache& cache, int maxOrder, PassKind kind, double sampleRate, double order, double frequency,
                    double bandwidthHz, double rippleDb, double stopDb) noexcept;
} // namespace Elliptic

namespace Elliptic::Design
{
/** Low or high pass: (rate, order, frequency, ripple, stop band). */
template <int MaxOrder, PassKind Kind>
struct EdgeDesign : Cascade<(MaxOrder + 1) / 2>
{
    static constexpr ParamID ids[] = { idSampleRate, idOrder, idFrequency, idRippleDb, idStopDb };
    static constexpr int numParams = 5;

    static ParamInfo getParamInfo (int index) noexcept     { return InfoAt (ids, index, MaxOrder); }

    void setParams (const Params& p) noexcept
    {
        this->setNumStages (Elliptic::DesignSections (&this->stage (0), cache, MaxOrder, Kind, p[0], p[1], p[2], 0.0, p[3], p[4]));
    }

    PrototypeCache cache;
};

/** Band pass or band stop: (rate, order, centre, bandwidth in Hz, ripple, stop band). */
template <int MaxOrder, PassKind Kind>
struct BandDesign : Cascade<MaxOrder>
{
    static constexpr ParamID ids[] = { idSampleRate, idOrder, idFrequency, idBandwidthHz, idRippleDb, idStopDb };
    static constexpr int numParams = 6;

    static ParamInfo getParamInfo (int index) noexcept     { return InfoAt (ids, index, MaxOrder); }

    void setParams (const Params& p) noexcept
    {
        this->setNumStages (Elliptic::DesignSections (&this->stage (0), cache, MaxOrder, Kind, p[0], p[1], p[2], p[3], p[4], p[5]));
    }

    PrototypeCache cache;
};

template <int MaxOrder>
struct LowPass : EdgeDesign<MaxOrder, PassKind::lowPass>
{
    static const char* getName() noexcept { return "Elliptic Low Pass"; }
};
template <int MaxOrder>
struct HighPass : EdgeDesign<MaxOrder, PassKind::highPass>
{
    static const char* getName() noexcept { return "Elliptic High Pass"; }
};
template <int MaxOrder>
struct BandPass : BandDesign<MaxOrder, PassKind::bandPass>
{
    static const char* getName() noexcept { return "Elliptic Band Pass"; }
};
template <int MaxOrder>
struct BandStop : BandDesign<MaxOrder, PassKind::bandStop>
{
    static const char* getName() noexcept { return "Elliptic Band Stop"; }
};
} // namespace Elliptic::Design
} // namespace Dsp
