#pragma once

#include "dsp/ParamInfo.h"
#include "dsp/Params.h"

#include <complex>

namespace Dsp
{
struct Biquad;
class DirectFormI;

/** A steady filter's sections in use and its two channels' states, for a pass that runs several
    filters at once (ProcessInSeries). */
struct SteadySections
{
    const Biquad* stages = nullptr;
    int numStages = 0;
    DirectFormI* states[2] {};
};

/** A filter: a design with its parameters and the state of its channels. Effects hold filters
    through this interface, so that one design can replace another at run time and take over
    the parameters both share (matched by id).

    Not thread-safe: the owner serialises parameter changes and processing, usually under its
    processing lock. Nothing here allocates after construction, so every call may be made on
    the audio thread. */
class Filter
{
public:
    virtual ~Filter() = default;

    virtual const char* getName() const noexcept = 0;
    virtual int getNumParams() const noexcept = 0;
    virtual ParamInfo getParamInfo (int index) const noexcept = 0;
    virtual int getNumChannels() const noexcept = 0;

    /** The complex response at a frequency given as a fraction of the sample rate (0..0.5),
        of the coefficients in use now. */
    virtual std::complex<double> response (double normalisedFrequency) const noexcept = 0;

    /** Clears the state of every channel. */
    virtual void reset() noexcept = 0;

    /** Filters numSamples samples of each channel in place; channels holds at least
        getNumChannels() pointers, of which null ones are skipped. */
    virtual void process (int numSamples, float* const* channels) noexcept = 0;

    /** Fills in the sections and states when the coefficients stay as they are for the samples
        to come (no glide runs), the state is in direct form I and there are two channels; false
        otherwise, and the filter is then only run through process. */
    virtual bool getSteadySections (SteadySections&) noexcept    { return false; }

    Params getDefaultParams() const noexcept;
    const Params& getParams() const noexcept      { return params; }

    /** The value at a parameter index; 0 for an index the design does not have. */
    double getParam (int index) const noexcept;

    /** The index of the parameter with an id, −1 when the design has none. */
    int findParamId (int paramId) const noexcept;

    /** Sets one parameter and applies the parameter set. Invalid indices are ignored. */
    void setParam (int index, double value) noexcept;
    void setParamById (int paramId, double value) noexcept;

    /** Applies a whole parameter set. */
    void setParams (const Params& parameters) noexcept;

    /** Applies a parameter set at once, even where changes would otherwise glide (after a
        device restart there is nothing to glide from). */
    virtual void setParamsWithoutGlide (const Params& parameters) noexcept   { setParams (parameters); }

    /** Every parameter takes its default, then each one whose id the other filter also has
        takes the other's value limited to this design's range; the result is applied. */
    void copyParamsFrom (const Filter& other) noexcept;

protected:
    Filter() = default;

    virtual void doSetParams (const Params& parameters) noexcept = 0;

    Params params;
};

} // namespace Dsp
