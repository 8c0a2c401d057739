#pragma once

#include "dsp/Cascade.h"

/** Butterworth low-pass and high-pass designs of order 1 to MaxOrder: the analogue prototype's
    poles, pre-warped and mapped by the bilinear transform, as a chain of second-order
    sections (and one first-order section for an odd order), with unity gain at DC for the
    low-pass and at half the sample rate for the high-pass.

    The shelves use the same prototype with its poles moved inwards and zeros put outwards by
    the gain's (2 x order)-th root, so that the response is the gain at one end, unity at the
    other and half the gain (in dB) at the cutoff, or, for the band shelf, at the band edges
    centre - bandwidth / 2 and centre + bandwidth / 2. A gain of 0 dB is flat. */
namespace Dsp::Butterworth
{

/** Fills stages with the sections of the design; returns how many it used
    ((order + 1) / 2, order limited to 1..maxOrder). */
int DesignLowPass (Biquad* stages, int maxOrder, double sampleRate, double order, double frequency) noexcept;
int DesignHighPass (Biquad* stages, int maxOrder, double sampleRate, double order, double frequency) noexcept;
int DesignLowShelf (Biquad* stages, int maxOrder, double sampleRate, double order, double frequency, double gainDb) noexcept;
int DesignHighShelf (Biquad* stages, int maxOrder, double sampleRate, double order, double frequency, double gainDb) noexcept;

/** Uses order sections (order limited to 1..maxOrder): each prototype pole becomes two. */
int DesignBandShelf (Biquad* stages, int maxOrder, double sampleRate, double order, double centre,
                     double bandwidthHz, double gainDb) noexcept;

/** Band-pass (unity at the centre) and band-stop (unity at DC and half the rate) of the low-pass
    prototype, with the edges centre - bandwidth / 2 and centre + bandwidth / 2 pre-warped one by
    one, so that the response is 3 dB down at both; order sections, as the band shelf. */
int DesignBandPass (Biquad* stages, int maxOrder, double sampleRate, double order, double centre, double bandwidthHz) noexcept;
int DesignBandStop (Biquad* stages, int maxOrder, double sampleRate, double order, double centre, double bandwidthHz) noexcept;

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

/** The parameters (rate, order, frequency, gain) and sections shared by both shelves. */
template <int MaxOrder, int (*designFunction) (Biquad*, int, double, double, double, double) noexcept>
struct ShelfDesign : Cascade<(MaxOrder + 1) / 2>
{
    static_assert (MaxOrder >= 1, "the order is at least 1");

    static constexpr ParamID ids[] = { idSampleRate, idOrder, idFrequency, idGain };
    static constexpr int numParams = 4;

    static ParamInfo getParamInfo (int index) noexcept     { return InfoAt (ids, index, MaxOrder); }

    void setParams (const Params& p) noexcept
    {
        this->setNumStages (designFunction (&this->stage (0), MaxOrder, p[0], p[1], p[2], p[3]));
    }
};

/** Gain at DC, unity at half the sample rate. */
template <int MaxOrder>
struct LowShelf : ShelfDesign<MaxOrder, DesignLowShelf>
{
    static const char* getName() noexcept                  { return "Butterworth Low Shelf"; }
};

/** Unity at DC, the gain at half the sample rate. */
template <int MaxOrder>
struct HighShelf : ShelfDesign<MaxOrder, DesignHighShelf>
{
    static const char* getName() noexcept                  { return "Butterworth High Shelf"; }
};

/** The gain around a centre, unity at both ends: (rate, order, centre, bandwidth in Hz, gain). */
template <int MaxOrder>
struct BandShelf : Cascade<MaxOrder>
{
    static_assert (MaxOrder >= 1, "the order is at least 1");

    static constexpr ParamID ids[] = { idSampleRate, idOrder, idFrequency, idBandwidthHz, idGain };
    static constexpr int numParams = 5;

    static const char* getName() noexcept                  { return "Butterworth Band Shelf"; }
    static ParamInfo getParamInfo (int index) noexcept     { return InfoAt (ids, index, MaxOrder); }

    void setParams (const Params& p) noexcept
    {
        this->setNumStages (DesignBandShelf (&this->stage (0), MaxOrder, p[0], p[1], p[2], p[3], p[4]));
    }
};

/** The parameters (rate, order, centre, bandwidth in Hz) and sections of both band kinds. */
template <int MaxOrder, int (*designFunction) (Biquad*, int, double, double, double, double) noexcept>
struct BandDesign : Cascade<MaxOrder>
{
    static_assert (MaxOrder >= 1, "the order is at least 1");

    static constexpr ParamID ids[] = { idSampleRate, idOrder, idFrequency, idBandwidthHz };
    static constexpr int numParams = 4;

    static ParamInfo getParamInfo (int index) noexcept     { return InfoAt (ids, index, MaxOrder); }

    void setParams (const Params& p) noexcept
    {
        this->setNumStages (designFunction (&this->stage (0), MaxOrder, p[0], p[1], p[2], p[3]));
    }
};

template <int MaxOrder>
struct BandPass : BandDesign<MaxOrder, DesignBandPass>
{
    static const char* getName() noexcept                  { return "Butterworth Band Pass"; }
};

template <int MaxOrder>
struct BandStop : BandDesign<MaxOrder, DesignBandStop>
{
    static const char* getName() noexcept                  { return "Butterworth Band Stop"; }
};

} // namespace Design
} // namespace Dsp::Butterworth
