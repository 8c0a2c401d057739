/*
 * Copies analysis results and guards the beat list; the other lists are copied without a lock, so
 * they must not be changing meanwhile.
 */
#include "effects/SpectralAnalysis.h"

SpectralAnalysis::SpectralAnalysis (const SpectralAnalysis& other)
    : frames (other.frames),
      spread (other.spread),
      beats (other.GetBeats())
{
    for (int b = 0; b < numBands; ++b)
    {
        bandEnergy[b] = other.bandEnergy[b];
        bandFlux[b] = other.bandFlux[b];
    }
}

SpectralAnalysis& SpectralAnalysis::operator= (const SpectralAnalysis& other)
{
    if (this == &other)
        return *this;

    frames = other.frames;
    spread = other.spread;
    for (int b = 0; b < numBands; ++b)
    {
        bandEnergy[b] = other.bandEnergy[b];
        bandFlux[b] = other.bandFlux[b];
    }

    // GetBeats returns a copy and releases the other object's lock before SetBeats takes this
    // one's, so two objects assigned to each other cannot deadlock.
    SetBeats (other.GetBeats());
    return *this;
}

std::vector<SpectralAnalysis::Beat> SpectralAnalysis::GetBeats() const
{
    const juce::ScopedLock sl (beatLock);
    return beats;
}

void SpectralAnalysis::SetBeats (std::vector<Beat> newBeats)
{
    const juce::ScopedLock sl (beatLock);
    beats.swap (newBeats);
}
