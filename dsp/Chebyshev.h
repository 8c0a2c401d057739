#pragma once

#include "dsp/AnalogPrototype.h"
#include "dsp/Cascade.h"

/** Chebyshev designs of order 1 to MaxOrder. Type I ripples in the pass band by rippleDb, its edge
    being where the response leaves the ripple band (at even orders the DC gain is the ripple's
    low edge); type II is flat in the pass band and reaches stopDb of attenuation at its edge and
    everywhere beyond it. Low and high pass at the edge, band pass and band stop between
    centre - bandwidth / 2 and centre + bandwidth / 2. */
namespace Dsp
{
namespace ChebyshevI
{
AnalogPrototype Prototype (int order, double rippleDb) noexcept;
int DesignSections (Biquad* stages, PrototypeCache& cache, int maxOrder, PassKind kind, double sampleRate, double order, double frequency,
            double bandwidthHz, double rippleDb) noexcept;
/** The shelves of the prototype's poles (AnalogPrototype::toShelf): low (lowPass), high
    (highPass) and band (bandPass) shelf. */
int DesignShelfSections (Biquad* stages, PrototypeCache& cache, int maxOrder, PassKind kind, double sampleRate, double order, double frequency,
                         double bandwidthHz, double gainDb, double rippleDb) noexcept;
} // namespace ChebyshevI

namespace ChebyshevII
{
AnalogPrototype Prototype (int order, double stopDb) noexcept;
int DesignSections (Biquad* stages, PrototypeCache& cache, int maxOrder, PassKind kind, double sampleRate, double order, double frequency,
            double bandwidthHz, double stopDb) noexcept;
/** The shelves of the prototype's poles (its zeros are not used), as for type I. */
int DesignShelfSections (Biquad* stages, PrototypeCache& cache, int maxOrder, PassKind kind, double sampleRate, double order, double frequency,
                         double bandwidthHz, double gainDb, double stopDb) noexcept;
} // namespace ChebyshevII

namespace ChebyshevDesign
{
/** Function that designs one family's kind from the prototype's level parameter. */
using DesignFunction = int (*) (Biquad*, PrototypeCache&, int, PassKind, double, double, double, double, double) noexcept;

/** Low or high pass: (rate, order, frequency, level). */
template <int MaxOrder, PassKind Kind, ParamID Level, DesignFunction Function>
struct EdgeDesign : Cascade<(MaxOrder + 1) / 2>
{
    static constexpr ParamID ids[] = { idSampleRate, idOrder, idFrequency, Level };
    static constexpr int numParams = 4;

    static ParamInfo getParamInfo (int index) noexcept     { return InfoAt (ids, index, MaxOrder); }

    void setParams (const Params& p) noexcept
    {
        this->setNumStages (Function (&this->stage (0), cache, MaxOrder, Kind, p[0], p[1], p[2], 0.0, p[3]));
    }

    PrototypeCache cache;
};

/** Band pass or band stop: (rate, order, centre, bandwidth in Hz, level). */
template <int MaxOrder, PassKind Kind, ParamID Level, DesignFunction Function>
struct BandDesign : Cascade<MaxOrder>
{
    static constexpr ParamID ids[] = { idSampleRate, idOrder, idFrequency, idBandwidthHz, Level };
    static constexpr int numParams = 5;

    static ParamInfo getParamInfo (int index) noexcept     { return InfoAt (ids, index, MaxOrder); }

    void setParams (const Params& p) noexcept
    {
        this->setNumStages (Function (&this->stage (0), cache, MaxOrder, Kind, p[0], p[1], p[2], p[3], p[4]));
    }

    PrototypeCache cache;
};
/** Function that designs one family's shelf from the gain and the prototype's level parameter. */
using ShelfFunction = int (*) (Biquad*, PrototypeCache&, int, PassKind, double, double, double, double, double, double) noexcept;

/** Low or high shelf: (rate, order, frequency, gain, level). */
template <int MaxOrder, PassKind Kind, ParamID Level, ShelfFunction Function>
struct EdgeShelf : Cascade<(MaxOrder + 1) / 2>
{
    static constexpr ParamID ids[] = { idSampleRate, idOrder, idFrequency, idGain, Level };
    static constexpr int numParams = 5;

    static ParamInfo getParamInfo (int index) noexcept     { return InfoAt (ids, index, MaxOrder); }

    void setParams (const Params& p) noexcept
    {
        this->setNumStages (Function (&this->stage (0), cache, MaxOrder, Kind, p[0], p[1], p[2], 0.0, p[3], p[4]));
    }

    PrototypeCache cache;
};

/** Band shelf: (rate, order, centre, bandwidth in Hz, gain, level). */
template <int MaxOrder, ParamID Level, ShelfFunction Function>
struct BandShelf : Cascade<MaxOrder>
{
    static constexpr ParamID ids[] = { idSampleRate, idOrder, idFrequency, idBandwidthHz, idGain, Level };
    static constexpr int numParams = 6;

    static ParamInfo getParamInfo (int index) noexcept     { return InfoAt (ids, index, MaxOrder); }

    void setParams (const Params& p) noexcept
    {
        this->setNumStages (Function (&this->stage (0), cache, MaxOrder, PassKind::bandPass, p[0], p[1], p[2], p[3], p[4], p[5]));
    }

    PrototypeCache cache;
};
} // namespace ChebyshevDesign

namespace ChebyshevI::Design
{
template <int MaxOrder>
struct LowPass : ChebyshevDesign::EdgeDesign<MaxOrder, PassKind::lowPass, idRippleDb, ChebyshevI::DesignSections>
{
    static const char* getName() noexcept { return "Chebyshev I Low Pass"; }
};
template <int MaxOrder>
struct HighPass : ChebyshevDesign::EdgeDesign<MaxOrder, PassKind::highPass, idRippleDb, ChebyshevI::DesignSections>
{
    static const char* getName() noexcept { return "Chebyshev I High Pass"; }
};
template <int MaxOrder>
struct BandPass : ChebyshevDesign::BandDesign<MaxOrder, PassKind::bandPass, idRippleDb, ChebyshevI::DesignSections>
{
    static const char* getName() noexcept { return "Chebyshev I Band Pass"; }
};
template <int MaxOrder>
struct BandStop : ChebyshevDesign::BandDesign<MaxOrder, PassKind::bandStop, idRippleDb, ChebyshevI::DesignSections>
{
    static const char* getName() noexcept { return "Chebyshev I Band Stop"; }
};
template <int MaxOrder>
struct LowShelf : ChebyshevDesign::EdgeShelf<MaxOrder, PassKind::lowPass, idRippleDb, ChebyshevI::DesignShelfSections>
{
    static const char* getName() noexcept { return "Chebyshev I Low Shelf"; }
};
template <int MaxOrder>
struct HighShelf : ChebyshevDesign::EdgeShelf<MaxOrder, PassKind::highPass, idRippleDb, ChebyshevI::DesignShelfSections>
{
    static const char* getName() noexcept { return "Chebyshev I High Shelf"; }
};
template <int MaxOrder>
struct BandShelf : ChebyshevDesign::BandShelf<MaxOrder, idRippleDb, ChebyshevI::DesignShelfSections>
{
    static const char* getName() noexcept { return "Chebyshev I Band Shelf"; }
};
} // namespace ChebyshevI::Design

namespace ChebyshevII::Design
{
template <int MaxOrder>
struct LowPass : ChebyshevDesign::EdgeDesign<MaxOrder, PassKind::lowPass, idStopDb, ChebyshevII::DesignSections>
{
    static const char* getName() noexcept { return "Chebyshev II Low Pass"; }
};
template <int MaxOrder>
struct HighPass : ChebyshevDesign::EdgeDesign<MaxOrder, PassKind::highPass, idStopDb, ChebyshevII::DesignSections>
{
    static const char* getName() noexcept { return "Chebyshev II High Pass"; }
};
template <int MaxOrder>
struct BandPass : ChebyshevDesign::BandDesign<MaxOrder, PassKind::bandPass, idStopDb, ChebyshevII::DesignSections>
{
    static const char* getName() noexcept { return "Chebyshev II Band Pass"; }
};
template <int MaxOrder>
struct BandStop : ChebyshevDesign::BandDesign<MaxOrder, PassKind::bandStop, idStopDb, ChebyshevII::DesignSections>
{
    static const char* getName() noexcept { return "Chebyshev II Band Stop"; }
};
template <int MaxOrder>
struct LowShelf : ChebyshevDesign::EdgeShelf<MaxOrder, PassKind::lowPass, idStopDb, ChebyshevII::DesignShelfSections>
{
    static const char* getName() noexcept { return "Chebyshev II Low Shelf"; }
};
template <int MaxOrder>
struct HighShelf : ChebyshevDesign::EdgeShelf<MaxOrder, PassKind::highPass, idStopDb, ChebyshevII::DesignShelfSections>
{
    static const char* getName() noexcept { return "Chebyshev II High Shelf"; }
};
template <int MaxOrder>
struct BandShelf : ChebyshevDesign::BandShelf<MaxOrder, idStopDb, ChebyshevII::DesignShelfSections>
{
    static const char* getName() noexcept { return "Chebyshev II Band Shelf"; }
};
} // namespace ChebyshevII::Design
} // namespace Dsp
