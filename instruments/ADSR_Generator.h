#pragma once

#include "plugins/ParameterValueObject.h"

#include <atomic>
#include <vector>

/** The one envelope generator of the synthesiser voices, the filter envelopes and the gater
    and glitch effects: a linear attack-decay-sustain-release curve, stepped per sample, with
    output 0..1. Its times and sustain level are four parameters ("Attack", "Decay" and
    "Release" in ms, "Sustain" as a fraction) that it listens to.

    Threads: the owner steps it (RenderEnvelope, Advance, StartAttack, StartRelease, Stop) on
    the audio thread without a lock, and writes sampleRate, sustainEnabled and holdAtPeak
    directly. A parameter change recomputes a rate on the changing thread under the envelope's
    lock, so a rate may change between two steps; the rates are atomics for that reason. The
    lock also guards destruction against a late callback. Nothing here allocates except
    RenderEnvelope growing the caller's array past its capacity. */
class ADSR_Generator : public ParameterValueObject::SynchronousListener
{
public:
    ADSR_Generator();
    ~ADSR_Generator() override;

    void SetAttackTime (double ms) noexcept;
    void SetDecayTime (double ms) noexcept;     // uses the current sustain value
    void SetReleaseTime (double ms) noexcept;

    /** Note on: attack from the current level. */
    void StartAttack() noexcept;
    /** Note off: release from the current level. */
    void StartRelease() noexcept;
    /** Cut: level 0, idle. */
    void Stop() noexcept;

    /** Makes out hold exactly n levels, one per step. */
    void RenderEnvelope (std::vector<float>& out, int n);

    /** Runs n steps and returns the level after the last (0 when n <= 0). After the attack with
        sustainEnabled off it holds the peak when holdAtPeak is set. */
    float Advance (int n) noexcept;

    /** Each parameter keeps its own child of the tree: attack, decay, sustain, release. */
    void LoadParameters (const juce::ValueTree& tree);
    void SaveParameters (juce::ValueTree& tree) const;

    void SynchronousValueChanged (ParameterValueObject* parameter) override;

    std::atomic<double> attackIncrement { 1.0001 };
    std::atomic<double> releaseDecrement { 0.999 };
    std::atomic<double> decayDecrement { 0.999 };
    double level = 0.0;
    bool attacking = false;
    bool releasing = false;
    bool decaying = false;
    std::atomic<double> sampleRate { 44100.0 };
    bool active = false;
    bool sustainEnabled = true;
    bool holdAtPeak = true;

    ParameterValueObject::Ptr attack, decay, sustain, release;

private:
    enum class Caller
    {
        render,
        advance
    };

    void BeginCall() noexcept;
    void Step (Caller caller, double sustainLevel) noexcept;
    double RateFor (double ms) const noexcept;

    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (ADSR_Generator)
};

/** The position (0..1) on a logarithmic 20 Hz .. 20 kHz axis of a normalised frequency x that
    is linear over that range (f = 20 + 19980 x): (log10(f / 2) - 1) / 3. */
double NormalisedToLogPosition (double x) noexcept;
