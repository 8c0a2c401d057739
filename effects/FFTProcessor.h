#pragma once

#include "effects/SpectralAnalysis.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>

/** The program's spectrum analyser. Effects hand it their output block after processing, racks
    the mean of their two output channels; one FFT of N points runs per N fed samples (no
    overlap) and raises 16 peak-held band values 0..1, geometric bands over 20 Hz to
    min(20 kHz, fs / 2), which a view draws and lets fall. The track analyser uses it offline
    (AnalyseBuffer) for per-frame spectra and three band energies.

    Threads:
    - Feeding (processBlock, FeedBuffer, FeedParticles) runs on the audio thread. It try-locks
      the processor's callback lock once per call and drops the call when a size change holds
      it, so it never waits; it does not allocate.
    - The view (DecayBands, GetBandValue, GetNumBands) runs on the message thread. The band
      values are atomics: the view never blocks the feeding thread and is never blocked by it.
    - SetFFTSize (message thread) builds the new buffers and plan outside the lock and swaps
      them in under the callback lock; the old ones are freed outside it.
    - prepareToPlay runs where the owner prepares, serialised with its processing.
    - AnalyseBuffer runs on the caller's thread under the callback lock. */
class FFTProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numBands = 16;
    static constexpr float bandDecayStep = 0.04f;
    /** The size the built-in effects' analysers run at, given at construction so that no
        plan of the default size is built first. */
    static constexpr int effectSize = 512;

    /** The size as SetFFTSize makes it; an owner that knows its size gives it here, as only
        one plan is built (a rack is made for every rack a song holds). */
    explicit FFTProcessor (int size = 2048);
    ~FFTProcessor() override;

    /** N becomes the smallest even size >= size whose half has no prime factors but 2, 3 and
        5 (512, 500 and 2048 stay, 7 becomes 8); the ring restarts empty. Sizes below 2 give
        2, sizes past 65536 give 65536. The band values are kept. */
    void SetFFTSize (int size);
    int GetFFTSize() const noexcept                  { return fftSize.load(); }

    /** Mono input: left only, or (left + right) / 2 when right is given. */
    void FeedBuffer (const float* left, const float* right, int numSamples) noexcept;

    /** Feeds (left[i] + right[i]) / 2 for i below both lengths. Missing particles, or particles
        without samples, are ignored. Particle is the engine's audio particle (GetBuffer). */
    template <class Particle>
    void FeedParticles (const Particle* left, const Particle* right) noexcept
    {
        if (left == nullptr || right == nullptr)
            return;

        const auto& l = left->GetBuffer();
        const auto& r = right->GetBuffer();
        if (l.getNumChannels() < 1 || r.getNumChannels() < 1)
            return;

        FeedMean (l.getReadPointer (0), r.getReadPointer (0), juce::jmin (l.getNumSamples(), r.getNumSamples()));
    }

    /** Makes feeding wait for a view: from then on the feeding calls drop their samples unless
        a view read or lowered the bands (GetBandValue, DecayBands: a view paints and runs its
        timer) within the last two seconds of fed audio, or is less than two seconds old. Effects set it, so no FFT runs while no editor shows. */
    void FeedOnlyWhileWatched() noexcept             { watchGated = true; }

    /** Lowers every band by bandDecayStep (not below 0); true when any band was above 0. */
    bool DecayBands() noexcept;
    float GetBandValue (int band) const noexcept;
    int GetNumBands() const noexcept                 { return numBands; }

    /** Offline: frames of N samples of channel 0 (a trailing partial frame is ignored),
        windowed and transformed; magnitudes, three band energies (bins above N x 0.05 are high,
        above N x 0.005 mid, the rest low; each |X| / N) and their flux. A stop request, asked
        before each frame, ends the analysis with the frames done so far. */
    void AnalyseBuffer (const juce::AudioBuffer<float>& buffer, SpectralAnalysis& result,
                        const std::function<bool()>& shouldStop = {});

    /** The lower edge in Hz of a band at the prepared rate (band numBands gives the top). */
    double GetBandEdge (int band) const noexcept;

    // juce::AudioProcessor
    const juce::String getName() const override      { return "Tinderbolt FFT"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override     { return 0.0; }
    bool acceptsMidi() const override                { return false; }
    bool producesMidi() const override               { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override                  { return false; }
    int getNumPrograms() override                    { return 1; }
    int getCurrentProgram() override                 { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    struct Plan;

    static int FastSize (int size) noexcept;
    void FeedMean (const float* left, const float* right, int numSamples) noexcept;
    void FeedSample (Plan& plan, float sample) noexcept;
    void UpdateBands (Plan& plan) noexcept;
    void Transform (Plan& plan, const float* oldestFirst, int ringStart) noexcept;
    void ComputeBandBins (Plan& plan) const noexcept;
    static void RaiseBand (std::atomic<float>& band, float value) noexcept;
    bool IsWatched (int numSamples) noexcept;

    std::unique_ptr<Plan> plan;             // swapped under the callback lock
    std::atomic<int> fftSize { 0 };
    std::atomic<double> rate { 44100.0 };
    std::atomic<float> analyserBands[numBands];

    // A view's reads, counted on the message thread; the feeding thread's samples since the
    // last read it saw.
    mutable std::atomic<juce::uint32> viewReads { 0 };
    juce::uint32 seenViewReads = 0;
    juce::int64 samplesUnwatched = 0; // a new analyser counts as just read: an editor opening with it sees it fed
    std::atomic<bool> watchGated { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTProcessor)
};
