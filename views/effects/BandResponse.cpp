/*
 * Keeps a display-side filter design in step with a band's own and evaluates its response there.
 * Refresh has to succeed before Magnitude gives anything but 1.
 */
#include "views/effects/BandResponse.h"

#include "effects/BandDesigns.h"

#include <cstring>

bool BandResponse::Refresh (DynFilterProcessor& band)
{
    valid = false;
    const auto record = band.GetDesignRecord();
    if (shown == nullptr || record.family != shownRecord.family || record.type != shownRecord.type)
    {
        shown = BandDesigns::Create (record.family, record.type, false);
        shownRecord = record;
    }
    if (shown == nullptr)
        return false;

    Dsp::Params params;
    {
        const juce::ScopedLock sl (band.GetProcessingLock());
        const auto* design = band.GetFilter();
        // Parameters are copied only between designs of the same name; until the band has
        // installed the recorded kind, Refresh fails and the response stays flat.
        if (design == nullptr || std::strcmp (design->getName(), shown->getName()) != 0)
            return false;
        params = design->getParams();
    }
    shown->setParamsWithoutGlide (params);
    const int rate = shown->findParamId (Dsp::idSampleRate);
    sampleRate = rate >= 0 ? shown->getParam (rate) : 0.0;
    valid = sampleRate > 0.0;
    return valid;
}

double BandResponse::Magnitude (double hz) const noexcept
{
    if (! valid)
        return 1.0;
    // At 48000 Hz, 30000 Hz gives 0.625 and is held at 0.5.
    return std::abs (shown->response (juce::jlimit (0.0, 0.5, hz / sampleRate)));
}
