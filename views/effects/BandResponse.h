#pragma once

#include "effects/DynFilterProcessor.h"

#include <memory>

/** A display's copy of a band's installed design: Refresh copies the design's parameters under
    the band's processing lock (a plain copy, no allocation there), and the responses are then
    evaluated on the copy outside it, at the band's own sample rate. The copy is rebuilt only when
    the band's recorded design changes. Message thread. */
class BandResponse
{
public:
    /** False, and a flat response, when the band has no design or none of the recorded kind. */
    bool Refresh (DynFilterProcessor& band);

    /** |H| at a frequency in Hz (limited to half the rate); 1 without a copy. */
    double Magnitude (double hz) const noexcept;

    double GetSampleRate() const noexcept   { return sampleRate; }
    bool IsValid() const noexcept           { return valid; }

private:
    std::unique_ptr<Dsp::Filter> shown;
    DynFilterProcessor::DesignRecord shownRecord { 0, 0 };
    double sampleRate = 0.0;
    bool valid = false;
};
