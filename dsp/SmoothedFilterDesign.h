#pragma once

#include "dsp/DirectFormI.h"
#include "dsp/FilterDesign.h"

namespace Dsp
{

/** A design whose parameter changes glide: every parameter moves linearly from where it is to
    its new value over transitionSamples samples, the sections being recomputed for each
    sample. A new target restarts the glide from the current point; the same target again
    leaves a running glide alone. The first parameters applied after construction take effect
    at once. */
template <class DesignClass, int Channels = 2, class StateType = DirectFormI>
class SmoothedFilterDesign : public FilterDesign<DesignClass, Channels, StateType>
{
    using Base = FilterDesign<DesignClass, Channels, StateType>;

public:
    explicit SmoothedFilterDesign (int transitionSamplesToUse) noexcept
        : transitionSamples (transitionSamplesToUse),
          current (this->params),
          glideTarget (this->params)
    {
    }

    int getTransitionSamples() const noexcept     { return transitionSamples; }
    bool isTransitioning() const noexcept         { return remaining > 0; }

    void process (int numSamples, float* const* channels) noexcept override
    {
        if (channels == nullptr || numSamples <= 0)
            return;

        const juce::ScopedNoDenormals noDenormals;
        int i = 0;

        for (; remaining > 0 && i < numSamples; ++i)
        {
            stepTowardsTarget();
            this->processRange (channels, i, 1);
        }

        if (i < numSamples)
            this->processRange (channels, i, numSamples - i);
    }

    bool getSteadySections (SteadySections& out) noexcept override
    {
        return remaining == 0 && Base::getSteadySections (out);
    }

    void setParamsWithoutGlide (const Params& target) noexcept override
    {
        this->params = target;
        glideTarget = target;
        hasBeenSet = true;
        remaining = 0;
        current = target;
        this->applyDesign (current);
    }

protected:
    void doSetParams (const Params& target) noexcept override
    {
        if (! hasBeenSet || transitionSamples <= 0)
        {
            hasBeenSet = true;
            remaining = 0;
            current = target;
            glideTarget = target;
            this->applyDesign (current);
            return;
        }

        // The target it is already gliding to (owners set theirs again at block rate): the glide
        // keeps its course, where starting over would only recompute more samples.
        if (remaining > 0 && target == glideTarget)
            return;

        glideTarget = target;
        // Same point: nothing to glide, and the result would not change.
        remaining = current == target ? 0 : transitionSamples;
    }

private:
    void stepTowardsTarget() noexcept
    {
        const Params& target = this->params;

        if (--remaining == 0)
        {
            current = target;
        }
        else
        {
            const double stepsLeft = remaining + 1;
            for (int p = 0; p < DesignClass::numParams; ++p)
                current[p] += (target[p] - current[p]) / stepsLeft;
        }

        this->applyDesign (current);
    }

    int transitionSamples;
    int remaining = 0;
    bool hasBeenSet = false;
    Params current;
    Params glideTarget;                           // where the running glide ends
};

} // namespace Dsp
