#pragma once

#include "effects/SpectralAnalysis.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

class FFTProcessor;

/** Looks for beats in a memory player's audio: channel 0 is cut into frames of 500 samples
    (no overlap), and a frame whose spectrum spreads out suddenly while one of its three band
    energies stands out becomes a beat; beats less than two frames apart merge.

    The analysis runs on the thread that calls Analyse (the pattern's); this object is a
    juce::Thread only for its stop flag, which the analysis reads at every frame and band step.
    The beat list has its own lock, under which readers copy it. */
class TrackAnalyzer : public juce::Thread, public juce::ChangeBroadcaster, public juce::DeletedAtShutdown
{
public:
    using Beat = SpectralAnalysis::Beat;

    static constexpr int frameSize = 500;
    static constexpr float thresholdDeviations = 1.5f;   // T_b = mean + 1.5 x standard deviation
    static constexpr int mergeDistance = 2 * frameSize;

    /** The source is not owned and must outlive the analysis. */
    explicit TrackAnalyzer (const juce::AudioBuffer<float>& source);
    ~TrackAnalyzer() override;

    /** Nothing unless the source has samples; else analyses it here and sends a change message. */
    void Analyse();

    /** A copy of the beat list (sorted by frame offset, offsets unique), taken under its lock. */
    std::vector<Beat> GetBeats() const;
    juce::CriticalSection& GetBeatLock() const noexcept { return frames.GetBeatLock(); }

    /** Per frame, the standard deviation of its magnitude spectrum. */
    const std::vector<float>& GetDeviations() const noexcept { return frames.spread; }
    const SpectralAnalysis& GetFrames() const noexcept { return frames; }

private:
    void run() override {}

    std::unique_ptr<FFTProcessor> analyser;
    SpectralAnalysis frames;   // frames, band energies, deviations (spread) and the beat list
    const juce::AudioBuffer<float>& source;

    JUCE_DECLARE_NON_COPYABLE (TrackAnalyzer)
};
