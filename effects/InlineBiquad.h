#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A biquad whose state lives in the open, for loops that run several filters side by side or
    inline with other per-sample work: a call per sample, or one pass per filter, keeps each
    filter's chain of dependent operations waiting on its own. Transposed direct form II on the
    normalised coefficients of juce::IIRCoefficients, in the same operations and order as
    juce::IIRFilter, so results match it sample for sample. */
class InlineBiquad
{
public:
    void SetCoefficients (const juce::IIRCoefficients& c) noexcept
    {
        c0 = c.coefficients[0];
        c1 = c.coefficients[1];
        c2 = c.coefficients[2];
        c3 = c.coefficients[3];
        c4 = c.coefficients[4];
    }

    void Reset() noexcept                        { v1 = v2 = 0.0f; }

    float Process (float in) noexcept
    {
        const float out = c0 * in + v1;
        Advance (in, out);
        return out;
    }

    /** Process with an output within 1e-8 of zero taken as zero, so that a sample-by-sample
        chain never decays into denormals. */
    float ProcessSnappingOutput (float in) noexcept
    {
        float out = c0 * in + v1;
        if (! (std::abs (out) > 1.0e-8f))
            out = 0.0f;
        Advance (in, out);
        return out;
    }

    /** After a block of Process: a state within 1e-8 of zero is taken as zero. */
    void SnapState() noexcept
    {
        if (! (std::abs (v1) > 1.0e-8f))
            v1 = 0.0f;
        if (! (std::abs (v2) > 1.0e-8f))
            v2 = 0.0f;
    }

private:
    void Advance (float in, float out) noexcept
    {
        v1 = c1 * in - c3 * out + v2;
        v2 = c2 * in - c4 * out;
    }

    float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f;
    float v1 = 0.0f, v2 = 0.0f;
};
