/*
 * Declares the coefficient functions and wraps each in a design type that a generic filter can
 * drive. A design lists its parameter ids, and that list fixes what each position in Params means:
 * getParamInfo reads the list, while setParams hands the values to compute, which picks them by
 * position. List and compute therefore have to change together. The calls to the derived type are
 * resolved at compile time, without virtual functions.
 */
#pragma once

#include "dsp/Cascade.h"

#include <iterator>

/** The nine second-order designs of Robert Bristow-Johnson's audio EQ cookbook. Frequencies
    are kept below 0.49 of the sample rate and widths above zero when the coefficients are
    computed, so that every setting gives a stable section; the parameters themselves keep
    the values given. */
namespace Dsp::RBJ
{

// q is also the gain at the cutoff: 0.707 gives -3 dB there, and 2 gives +6 dB.
Biquad LowPassCoefficients (double sampleRate, double frequency, double q) noexcept;
Biquad HighPassCoefficients (double sampleRate, double frequency, double q) noexcept;
// The bandwidth of the band designs is in octaves.
Biquad BandPass1Coefficients (double sampleRate, double frequency, double bandwidth) noexcept;  // peak gain = Q
Biquad BandPass2Coefficients (double sampleRate, double frequency, double bandwidth) noexcept;  // 0 dB peak
Biquad BandStopCoefficients (double sampleRate, double frequency, double bandwidth) noexcept;
// gainDb is reached in full at DC and fades to 0 dB at half the sample rate; a negative value
// cuts.
Biquad LowShelfCoefficients (double sampleRate, double frequency, double gainDb, double slope) noexcept;
Biquad HighShelfCoefficients (double sampleRate, double frequency, double gainDb, double slope) noexcept;
// gainDb is reached at the centre frequency, with 0 dB at DC and at half the sample rate.
Biquad BandShelfCoefficients (double sampleRate, double frequency, double gainDb, double bandwidth) noexcept;
Biquad AllPassCoefficients (double sampleRate, double frequency, double q) noexcept;

namespace Design
{

/** One RBJ section whose parameters are listed in Derived::ids and whose coefficients come
    from Derived::compute(params). */
template <class Derived>
struct SingleSection : Cascade<1>
{
    // Derived is still incomplete when this base is instantiated. Its ids can be used here because
    // a member function's body is instantiated only when it is needed.
    static ParamInfo getParamInfo (int index) noexcept   { return InfoAt (Derived::ids, index); }

    void setParams (const Params& p) noexcept
    {
        stage (0) = Derived::compute (p);
        // The count is the same after every change, so once a design has been set, later changes
        // make FilterDesign clear no state and the section runs on.
        setNumStages (1);
    }
};

struct LowPass : SingleSection<LowPass>
{
    static constexpr ParamID ids[] = { idSampleRate, idFrequency, idQ };
    // Taken from the list, so the two cannot disagree. Params has room for maxParameters = 8
    // values, which bounds the length of a list.
    static constexpr int numParams = (int) std::size (ids);
    static const char* getName() noexcept    { return "RBJ Low Pass"; }
    static Biquad compute (const Params& p) noexcept { return LowPassCoefficients (p[0], p[1], p[2]); }
};

// Takes the same three values as LowPass, in the same order.
struct HighPass : SingleSection<HighPass>
{
    static constexpr ParamID ids[] = { idSampleRate, idFrequency, idQ };
    static constexpr int numParams = (int) std::size (ids);
    static const char* getName() noexcept    { return "RBJ High Pass"; }
    static Biquad compute (const Params& p) noexcept { return HighPassCoefficients (p[0], p[1], p[2]); }
};

// The third value is a width in octaves, not a Q: a larger one means a broader band and a lower
// peak.
struct BandPass1 : SingleSection<BandPass1>
{
    static constexpr ParamID ids[] = { idSampleRate, idFrequency, idBandwidth };
    static constexpr int numParams = (int) std::size (ids);
    static const char* getName() noexcept    { return "RBJ Band Pass 1"; }
    static Biquad compute (const Params& p) noexcept { return BandPass1Coefficients (p[0], p[1], p[2]); }
};

// Has the same parameters as BandPass1 and differs in level alone, by keeping the peak at 0 dB.
struct BandPass2 : SingleSection<BandPass2>
{
    static constexpr ParamID ids[] = { idSampleRate, idFrequency, idBandwidth };
    static constexpr int numParams = (int) std::size (ids);
    static const char* getName() noexcept    { return "RBJ Band Pass 2"; }
    static Biquad compute (const Params& p) noexcept { return BandPass2Coefficients (p[0], p[1], p[2]); }
};

// The bandwidth sets how wide the notch is; the centre frequency itself is removed completely at
// any width.
struct BandStop : SingleSection<BandStop>
{
    static constexpr ParamID ids[] = { idSampleRate, idFrequency, idBandwidth };
    static constexpr int numParams = (int) std::size (ids);
    static const char* getName() noexcept    { return "RBJ Band Stop"; }
    static Biquad compute (const Params& p) noexcept { return BandStopCoefficients (p[0], p[1], p[2]); }
};

// Gain comes before slope, so p[2] is in dB and p[3] is the slope. Swapping the ids without
// compute would still compile.
struct LowShelf : SingleSection<LowShelf>
{
    static constexpr ParamID ids[] = { idSampleRate, idFrequency, idGain, idSlope };
    static constexpr int numParams = (int) std::size (ids);
    static const char* getName() noexcept    { return "RBJ Low Shelf"; }
    static Biquad compute (const Params& p) noexcept { return LowShelfCoefficients (p[0], p[1], p[2], p[3]); }
};

struct HighShelf : SingleSection<HighShelf>
{
    static constexpr ParamID ids[] = { idSampleRate, idFrequency, idGain, idSlope };
    static constexpr int numParams = (int) std::size (ids);
    static const char* getName() noexcept    { return "RBJ High Shelf"; }
    static Biquad compute (const Params& p) noexcept { return HighShelfCoefficients (p[0], p[1], p[2], p[3]); }
};

// The fourth value is a bandwidth in octaves where the other two shelves have a slope.
struct BandShelf : SingleSection<BandShelf>
{
    static constexpr ParamID ids[] = { idSampleRate, idFrequency, idGain, idBandwidth };
    static constexpr int numParams = (int) std::size (ids);
    static const char* getName() noexcept    { return "RBJ Band Shelf"; }
    static Biquad compute (const Params& p) noexcept { return BandShelfCoefficients (p[0], p[1], p[2], p[3]); }
};

// Here Q sets how quickly the phase turns around the given frequency, where the output is the
// input inverted.
struct AllPass : SingleSection<AllPass>
{
    static constexpr ParamID ids[] = { idSampleRate, idFrequency, idQ };
    static constexpr int numParams = (int) std::size (ids);
    static const char* getName() noexcept    { return "RBJ All Pass"; }
    static Biquad compute (const Params& p) noexcept { return AllPassCoefficients (p[0], p[1], p[2]); }
};

} // namespace Design
} // namespace Dsp::RBJ
