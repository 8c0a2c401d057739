#pragma once

#include "dsp/Butterworth.h"
#include "dsp/DirectFormI.h"
#include "dsp/FilterDesign.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <vector>

/** Measures the output-to-input latency of the audio device and stores it as the recording
    latency of the options. While it runs it takes the whole device callback: it measures the
    input's noise floor in silence, plays a 880 Hz tone until it hears it for a second, waits a
    second in silence, then plays eight one-second tones, each followed by a second of silence,
    and notes when each onset comes back. The median of those onsets is the result.

    A run that cannot finish ends: ten seconds without hearing the tone for a second, a few
    restarts on implausibly short results, or trials that heard nothing stop it in idle with a
    failure text, storing nothing.

    Threads: the device thread calls ProcessDeviceBlock under the processor's lock; the message
    thread calls the rest under the same lock. Logging, storing the result and saving the
    options happen on the message thread, in a timer that follows the run. */
class RecordingCalibrationProcessor : private juce::Timer
{
public:
    enum State { idle = 0, noise = 1, toneStart = 2, listening = 3, silence = 4, trials = 5 };

    static constexpr int trialsNeeded = 8;
    static constexpr double toneFrequency = 880.0;
    static constexpr double filterCutoff = toneFrequency - 200.0;
    static constexpr int rampSamples = 128;
    /** Without reaching the silence state within this time the run fails. */
    static constexpr double listenLimitSeconds = 10.0;
    /** Restarts (results below twice the block) before the run fails. */
    static constexpr int maxRestarts = 3;
    static constexpr int followUpMs = 20;

    RecordingCalibrationProcessor();
    virtual ~RecordingCalibrationProcessor();

    /** Starts a measurement at the engine's rate and block size. Message thread. */
    void Start();
    void Stop();
    bool IsActive() const;

    /** The device callback while active; writes every output channel. Audio thread. */
    void ProcessDeviceBlock (const float* const* inputs, int numInputs, int numInputSamples, float* const* outputs,
                             int numOutputs, int numSamples) noexcept;

    /** The median result when the device is not "Windows Audio" and there are results; else
        twice the engine block size. */
    int GetMeasuredLatency() const;

    /** The window's button text for the current state. */
    juce::String GetButtonText() const;

    void SetToneAmplitude (double amplitude);
    double GetToneAmplitude() const;
    void SetNoiseFloor (double value);
    double GetNoiseFloor() const;

    int GetState() const;
    double GetThreshold() const;
    int GetTrialsDone() const;
    int GetBlocksPerSecond() const;
    int GetRestarts() const;
    /** The measured latencies, ascending. */
    std::vector<int> GetResults() const;
    /** Why the last run ended without a result; empty after a success or while running. */
    juce::String GetFailureText() const;

private:
    enum Failure { noFailure = 0, nothingHeard, tooManyRestarts, noResults };

    using HighPass = Dsp::FilterDesign<Dsp::Butterworth::Design::HighPass<4>, 1, Dsp::DirectFormI>;

    void timerCallback() override;
    void Reset() noexcept;   // the measurement's fields, without allocating
    void Fail (Failure failure) noexcept;
    int MeasuredLatencyLocked() const noexcept;
    bool Detect (const float* const* inputs, int numInputs, int numInputSamples, bool peakTest, int& onset) noexcept;
    void NoisePhase (const float* const* inputs, int numInputs, int numInputSamples) noexcept;
    void TonePhase (const float* const* inputs, int numInputs, int numInputSamples, float* const* outputs, int numOutputs,
                    int numSamples) noexcept;
    void TrialPhase (const float* const* inputs, int numInputs, int numInputSamples, float* const* outputs, int numOutputs,
                     int numSamples) noexcept;
    void WriteTone (float* const* outputs, int numOutputs, int numSamples) noexcept;

    juce::CriticalSection lock;
    juce::ToneGeneratorAudioSource tone;
    juce::AudioBuffer<float> toneBuffer;
    HighPass filter;
    juce::AudioBuffer<float> workBuffer;

    int state = idle;
    int noiseSamplesSeen = 0, noiseSamplesNeeded = 100;
    juce::CriticalSection noiseLock, resultsLock;
    std::vector<double> noiseValues;   // ascending; room reserved at Start
    double noiseFloor = 0.0, threshold = 0.0;
    int hitsInARow = 0, blocksPerSecond = 87;
    int toneStartSample = 0, toneEndSample = 44100, trialEnd = 88200;
    int silenceCounted = 0;
    double toneAmplitude = 0.5;
    int trialsDone = 0, trialPosition = 0;
    bool waitingForOnset = false;
    std::vector<int> results;   // ascending; room reserved at Start
    double toneStartTime = 0.0;

    double sampleRate = 44100.0;
    int blockSize = 512;
    juce::int64 samplesWithoutSilence = 0;   // device samples since the (re)start before state 4
    int restarts = 0;
    Failure failure = noFailure;

    // Handed from the device thread to the follow-up timer.
    std::atomic<int> pendingLatency { -1 };
    std::atomic<int> pendingFailure { noFailure };
    std::atomic<bool> pendingNoiseLog { false }, pendingSilenceLog { false };
    std::atomic<int> detections { 0 };
    int detectionsLogged = 0;
    struct Detection { int latency = 0, inputSamples = 0, onset = 0; double ms = 0.0; };
    Detection lastDetection;   // under the lock
    juce::String failureText;  // message thread

    JUCE_DECLARE_NON_COPYABLE (RecordingCalibrationProcessor)
};
