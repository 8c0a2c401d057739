#pragma once

#include "dsp/Biquad.h"

#include <array>
#include <complex>

namespace Dsp
{

/** An analogue low-pass prototype with unit edge, kept as its roots in the upper half plane (each
    standing for itself and its conjugate) and, for an odd order, one real root. Each root has a
    pole and either a finite zero or one at infinity. */
struct AnalogPrototype
{
    struct Root
    {
        std::complex<double> pole, zero;
        bool real = false;
        bool zeroAtInfinity = true;
    };

    static constexpr int maxOrder = 50;

    std::array<Root, maxOrder / 2 + 1> roots {};
    int numRoots = 0;
    /** |H(0)|: what the response is scaled to at the reference point of each kind. */
    double dcGain = 1.0;

    void add (std::complex<double> pole, bool real) noexcept                  { roots[(std::size_t) numRoots++] = { pole, {}, real, true }; }
    void add (std::complex<double> pole, std::complex<double> zero, bool real = false) noexcept
    {
        roots[(std::size_t) numRoots++] = { pole, zero, real, false };
    }

    /** The shelf of this all-pole prototype: each pole p becomes the pole p / g and the zero g p,
        g the gain's (2 x order)-th root, so that the response is the gain at DC and 1 at
        infinity. */
    AnalogPrototype toShelf (double gainDb, int order) const noexcept;
};

/** The last prototype a design computed, by the settings it depends on (order and levels). A
    glide recomputes the sections every sample; the prototype is computed again only when one of
    its own settings changes, which a glide of the frequency or width never does. */
struct PrototypeCache
{
    AnalogPrototype prototype;
    double key[3] = { -1.0, -1.0, -1.0 };

    template <typename Make>
    const AnalogPrototype& get (double a, double b, double c, Make&& make) noexcept
    {
        if (a != key[0] || b != key[1] || c != key[2])
        {
            prototype = make();
            key[0] = a;
            key[1] = b;
            key[2] = c;
        }
        return prototype;
    }
};

enum class PassKind
{
    lowPass,
    highPass,
    bandPass,
    bandStop
};

/** The digital sections of a prototype through the usual transforms at pre-warped frequencies and
    the bilinear transform: the low and high pass at the edge frequency ((order + 1) / 2 sections),
    the band pass and band stop between the edges frequency -/+ bandwidthHz / 2 (order sections).
    The response is scaled to the prototype's DC gain at DC (low pass, band stop), half the rate
    (high pass) or the band's centre (band pass). Returns the count of sections used. */
int DesignFromPrototype (Biquad* stages, const AnalogPrototype& prototype, PassKind kind, double sampleRate,
                         double frequency, double bandwidthHz) noexcept;

/** The order a design computes with: rounded and limited to 1..maxOrder. */
int LimitedOrder (double order, int maxOrder) noexcept;

} // namespace Dsp
