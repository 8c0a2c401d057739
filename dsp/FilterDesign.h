/*
 * Joins a design, which turns parameter values into second-order sections, to the memories those
 * sections need for each channel, and offers the pair through the Filter interface. A parameter
 * change arrives in doSetParams and goes on to applyDesign, which rewrites the coefficients and
 * clears just the sections that come into use. process then runs the samples in place through
 * whatever sections the design holds at that moment. The channels share the coefficients, but each
 * has its own states.
 */
#pragma once

#include "dsp/DirectFormI.h"
#include "dsp/DirectFormII.h"
#include "dsp/Filter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <type_traits>

namespace Dsp
{

/** A design with the state of Channels channels in the given direct form. Parameter changes
    take effect at once. A new design starts with its default parameters applied. */
template <class DesignClass, int Channels = 2, class StateType = DirectFormII>
class FilterDesign : public Filter
{
public:
    static_assert (Channels >= 1, "a filter has at least one channel");

    // Sets the design directly instead of through applyDesign: the states are already
    // value-initialised, so there is nothing to clear.
    FilterDesign() noexcept
    {
        params = getDefaultParams();
        design.setParams (params);
    }

    const char* getName() const noexcept override              { return DesignClass::getName(); }
    int getNumParams() const noexcept override                 { return DesignClass::numParams; }
    ParamInfo getParamInfo (int index) const noexcept override { return DesignClass::getParamInfo (index); }
    int getNumChannels() const noexcept override               { return Channels; }

    std::complex<double> response (double normalisedFrequency) const noexcept override
    {
        return design.response (normalisedFrequency);
    }

    void reset() noexcept override
    {
        for (auto& channel : states)
            for (auto& s : channel)
                s.reset();
    }

    void process (int numSamples, float* const* channels) noexcept override
    {
        if (channels == nullptr || numSamples <= 0)
            return;

        const juce::ScopedNoDenormals noDenormals;
        processRange (channels, 0, numSamples);
    }

    // The pointers lead into this object, so the caller's writes through them change the running
    // filter, and the stage count holds only until the next parameter change. The test is made at
    // compile time, so other state types never have to match the pointer type.
    bool getSteadySections (SteadySections& out) noexcept override
    {
        if constexpr (std::is_same_v<StateType, DirectFormI> && Channels == 2)
        {
            out.stages = design.getStages();
            out.numStages = design.getNumStages();
            out.states[0] = states[0].data();
            out.states[1] = states[1].data();
            return true;
        }
        else
        {
            return false;
        }
    }

protected:
    void doSetParams (const Params& parameters) noexcept override
    {
        applyDesign (parameters);
    }

    /** Computes the sections; sections that come into use start from a clear state. */
    void applyDesign (const Params& parameters) noexcept
    {
        // Going from 2 to 4 sections clears states 2 and 3, while 0 and 1 run on and keep the
        // sound continuous. Going down clears nothing, since dropped sections are cleared when
        // they return.
        const int before = design.getNumStages();
        design.setParams (parameters);

        for (int s = before; s < design.getNumStages(); ++s)
            for (auto& channel : states)
                channel[(std::size_t) s].reset();
    }

    // start counts from the beginning of the buffers, so a block can be run in pieces with the
    // same channel pointers. A null channel is skipped and its state stays as it was.
    void processRange (float* const* channels, int start, int numSamples) noexcept
    {
        const Biquad* stages = design.getStages();
        const int numStages = design.getNumStages();

        for (int c = 0; c < Channels; ++c)
        {
            float* samples = channels[c];
            if (samples == nullptr)
                continue;

            auto& state = states[(std::size_t) c];

            if (numStages == 1)
            {
                // The common single section, with its state and coefficients in locals.
                StateType local = state[0];
                const Biquad b = stages[0];
                for (int i = start; i < start + numSamples; ++i)
                    samples[i] = (float) local.process (samples[i], b);
                // Without this the next block would continue from the memory the section had
                // before this one.
                state[0] = local;
                continue;
            }

            for (int i = start; i < start + numSamples; ++i)
            {
                // The signal stays in double from section to section and is rounded to float once,
                // after the last.
                double x = samples[i];
                for (int s = 0; s < numStages; ++s)
                    x = state[(std::size_t) s].process (x, stages[s]);
                samples[i] = (float) x;
            }
        }
    }

    DesignClass design;
    // Indexed by channel, then section, with room for the design's largest stage count, so that a
    // change of order needs no allocation.
    std::array<std::array<StateType, DesignClass::maxStages>, Channels> states {};
};

} // namespace Dsp
