#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** The result of an offline spectrum analysis (FFTProcessor::AnalyseBuffer): per frame its
    magnitude spectrum and the energy of three bands with their frame-to-frame change, then the
    spread and the beats that the track analyser adds. A copy copies every list; the beat list
    has its own lock, because the pattern reads it while the analyser may still fill it. */
class SpectralAnalysis
{
public:
    enum Band
    {
        low = 0,
        mid = 1,
        high = 2,
        numBands = 3
    };

    struct Beat
    {
        std::int32_t offset = 0;        // frame offset in samples of the source
        float strength = 0.0f;
        std::uint8_t bandFlags[3] {};   // 1 when the band was above its threshold
    };

    SpectralAnalysis() = default;
    SpectralAnalysis (const SpectralAnalysis& other);
    SpectralAnalysis& operator= (const SpectralAnalysis& other);

    std::vector<std::vector<float>> frames;   // |X[k]| for k = 0 .. N/2 - 1 of each frame
    std::vector<float> bandEnergy[numBands];
    std::vector<float> bandFlux[numBands];    // this frame's energy minus the previous one's
    std::vector<float> spread;

    /** The beat list, read and written under its lock. */
    std::vector<Beat> GetBeats() const;
    void SetBeats (std::vector<Beat> newBeats);
    juce::CriticalSection& GetBeatLock() const noexcept   { return beatLock; }

private:
    mutable juce::CriticalSection beatLock;
    std::vector<Beat> beats;   // guarded by beatLock
};
