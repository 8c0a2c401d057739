#pragma once

#include <array>
#include <cstddef>

namespace Dsp
{

/** The identifiers of design parameters. They are stable: filters are matched by them when
    one design takes over the settings of another, and editors look them up by number. */
enum ParamID
{
    idSampleRate = 0,
    idFrequency = 1,
    idQ = 2,
    idBandwidth = 3,     // octaves
    idBandwidthHz = 4,
    idGain = 5,          // dB
    idSlope = 6,
    idOrder = 7,
    idRippleDb = 8,
    idStopDb = 9
};

constexpr int numParamIds = 10;
constexpr int maxParameters = 8;

/** The native values of a design's parameters, in the design's parameter order. */
struct Params
{
    std::array<double, maxParameters> value {};

    double& operator[] (int index) noexcept              { return value[(std::size_t) index]; }
    double operator[] (int index) const noexcept         { return value[(std::size_t) index]; }
    bool operator== (const Params& other) const noexcept { return value == other.value; }
    bool operator!= (const Params& other) const noexcept { return value != other.value; }
};

} // namespace Dsp
