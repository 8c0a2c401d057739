#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <vector>

/** The program's one oscillator: a phase accumulator with six wave shapes whose steps (and,
    for the triangle, corners) can be band-limited with shared minimum-phase step and ramp
    corrections. It glides its increment scale over each block and its phase offset towards a
    target, warps its phase by a skew, applies a volume and a cubic-decibel pan law and keeps a
    display history. Voices use it as an audio oscillator; the parameter automator and the LFO
    use it at low rates.

    Threads:
    - Prepare and SetSampleRate: before rendering, on the message thread or the owner's audio
      thread; they size every buffer, so Render and Advance never touch the heap.
    - Render, Advance, WaveValue and the phase accessors: the owner's audio thread.
    - The Set.../Get... settings: any thread. They are single atomic fields that the next
      rendered sample picks up, so editors may change them while audio runs.
    - GetHistory: any thread (the graphs read it on the message thread).
    - SaveState: any thread; LoadState writes only settings. */
class WaveGenerator
{
public:
    enum WaveType
    {
        sine = 0,
        fallingSaw = 1,
        risingSaw = 2,
        triangle = 3,
        square = 4,
        randomWalk = 5
    };

    static constexpr int historyLimit = 500;
    static constexpr int historyStep = 20;      // one history point per this many samples
    static constexpr int defaultBlockSize = 1024;

    WaveGenerator();

    /** Stores the rate, builds the shared tables when needed and sizes the render buffer and
        the correction pools for blocks of up to maximumBlockSize samples. */
    void Prepare (double sampleRate, int maximumBlockSize);

    /** Stores the rate and builds the shared tables when they are still missing. */
    void SetSampleRate (double sampleRate);
    double GetSampleRate() const noexcept                 { return sampleRate.load(); }

    /** Builds the tables shared by all generators once per process, whichever thread asks
        first; the others wait for that build. */
    static void BuildMinBlepTables();
    static bool HasMinBlepTables() noexcept;

    /** Renders numSamples samples and adds them into channels 0 and 1 of the destination
        (channel 1 only when it exists). Nothing happens with a phase increment of 0, or when the
        volume and both last gains are 0 (the phase does not move then). Blocks longer than the
        prepared size are rendered in prepared-size pieces. Returns 0. */
    int Render (juce::AudioBuffer<float>& destination, int numSamples) noexcept;

    /** What Render would leave at the last of numSamples samples of channel 0 of a cleared
        buffer, with every state (phase, edges, gains, history) moved exactly as Render moves it;
        only the samples that this value, the edges and the history read are evaluated. The
        random walk, which steps on every sample, is evaluated in full. */
    float RenderLastValue (int numSamples) noexcept;

    /** Moves the phase by numSamples samples without rendering, recording history. */
    void Advance (int numSamples) noexcept;

    /** The wave value -1..1 at a phase, skew applied. The random walk takes a step per call. */
    double WaveValue (double phase) noexcept;

    /** The phase warped by the skew, wrapped into 0..2 pi. */
    double SkewPhase (double phase) const noexcept;

    /** The history, oldest first: historyLimit values. */
    std::vector<float> GetHistory() const;

    /** Writes and reads "waveType", "pitchCenterOffset", "volume", "pan", "skew", "AAMode" and
        "phaseAngleTarget". Loading defaults a missing "waveType" to the sine and a missing
        "pitchCenterOffset" to 1; "AAMode" is read but the owner's mode stays. */
    void SaveState (juce::ValueTree& tree) const;
    void LoadState (const juce::ValueTree& tree);

    // Settings the owners write directly.
    void SetWaveType (int type) noexcept                  { waveType = type; }
    int GetWaveType() const noexcept                      { return waveType; }
    void SetCornerMode (bool on) noexcept                 { cornerMode = on; }
    bool GetCornerMode() const noexcept                   { return cornerMode; }
    void SetAAMode (int mode) noexcept                    { aaMode = mode; }
    int GetAAMode() const noexcept                        { return aaMode; }
    void SetInvertSecond (bool on) noexcept               { invertSecond = on; }
    bool GetInvertSecond() const noexcept                 { return invertSecond; }
    void SetVolume (double v) noexcept                    { volume = v; }
    double GetVolume() const noexcept                     { return volume; }
    void SetPan (double p) noexcept                       { pan = p; }
    double GetPan() const noexcept                        { return pan; }
    void SetSkew (float s) noexcept                       { skew = s; }
    double GetSkew() const noexcept                       { return skew; }
    void SetPitchCenterOffset (double v) noexcept         { pitchCenterOffset = v; }
    double GetPitchCenterOffset() const noexcept          { return pitchCenterOffset; }
    void SetPhaseAngleTarget (double radians) noexcept    { phaseAngleTarget = radians; }
    double GetPhaseAngleTarget() const noexcept           { return phaseAngleTarget; }
    void SetPhaseIncrement (double radiansPerSample) noexcept { phaseIncrement = radiansPerSample; }
    double GetPhaseIncrement() const noexcept             { return phaseIncrement; }
    void SetIncrementScaleTarget (double v) noexcept      { incrementScaleTarget = v; }
    double GetIncrementScaleTarget() const noexcept       { return incrementScaleTarget; }

    // The owner's audio thread.
    /** A voice's hard stop: phase 0, increment 0, current and target increment scale 1, last
        channel gains 0, so the next note starts from rest. */
    void ResetVoice() noexcept;

    double GetPhase() const noexcept                      { return phase; }
    void SetPhase (double radians) noexcept;
    double GetPhaseAngle() const noexcept                 { return phaseAngle; }
    void SetPhaseAngle (double radians) noexcept          { phaseAngle = radians; }
    double GetLastIncrement() const noexcept              { return lastIncrement; }

    /** Reseeds the random walk (tests fix it; the program keeps clock seeding). */
    void SetRandomSeed (juce::int64 seed) noexcept        { random.setSeed (seed); }

private:
    struct BlepCorrection
    {
        double position, rate, stepHeight, slopeAmount;
    };

    struct PieceGains
    {
        float firstFrom, firstTo, secondFrom, secondTo;
    };

    void RenderPiece (juce::AudioBuffer<float>& destination, int start, int n) noexcept;
    PieceGains GeneratePiece (int n, bool onlyWhereRead) noexcept;
    /** True when the values were left to EvaluateWhereRead. */
    bool GenerateRaw (int n, bool onlyWhereRead) noexcept;
    void EvaluateWhereRead (int n) noexcept;
    void ApplyBleps (int n) noexcept;
    double ShapeValue (int type, double x) noexcept;
    double NextRandom() noexcept;
    double Warp (double x) const noexcept;
    void PushHistory (float value) noexcept;

    // Settings.
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<double> phaseIncrement { 0.0 };
    std::atomic<double> incrementScaleTarget { 1.0 };
    std::atomic<double> pitchCenterOffset { 1.0 };
    std::atomic<double> volume { 1.0 };
    std::atomic<double> pan { 0.5 };
    std::atomic<double> skew { 0.0 };
    std::atomic<double> phaseAngleTarget { 0.0 };
    std::atomic<int> waveType { square };
    std::atomic<int> aaMode { 2 };
    std::atomic<bool> cornerMode { false };
    std::atomic<bool> invertSecond { false };

    // Rendering state, owned by the audio thread.
    double phase = 0.01;
    double lastIncrement = 0.0;
    double incrementScale = 1.0;
    double lastGainFirst = 0.0, lastGainSecond = 0.0;
    double phaseAngle = 0.0;
    double skewedPhase = 0.0, previousSkewedPhase = 0.0;
    double randomValue = 0.0;
    double correctionRate = 0.125;
    float previousSample = 0.0f, previousSlope = 0.0f;   // of the uncorrected wave
    juce::Random random;

    std::vector<float> renderBuffer;                     // capacity: the prepared block size
    std::vector<double> renderPhases;                    // the same, for samples left unevaluated
    int renderType = sine;                               // the shape of the piece being generated
    std::vector<double> pendingPositions;                // crossings found in the block
    int numPending = 0;
    std::vector<BlepCorrection> corrections;             // fixed pool: block size + table length
    int numCorrections = 0;

    std::atomic<float> history[historyLimit] {};
    std::atomic<int> historyWrite { 0 };                 // the oldest entry, next to be replaced

    JUCE_DECLARE_NON_COPYABLE (WaveGenerator)
};
