#pragma once

#include "plugins/midi/MidiEffectPlugin.h"

/** "Velocity": rewrites the velocity of every note-on, first by a random deviation (spread and
    distribution), then through a power curve (the ratio), then into a window (low and high).
    A rewritten note-on keeps a velocity of at least 1, so it never turns into a note-off. */
class VelocityPlugin : public MidiEffectPlugin
{
public:
    VelocityPlugin();
    ~VelocityPlugin() override;

    int GetPluginType() const override { return 17; }

    std::unique_ptr<juce::XmlElement> CreateStateXml() override;
    void LoadStateXml (const juce::XmlElement& element) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Knob values 0..1.
    void SetLowRange (double x);
    void SetHighRange (double x);
    void SetCompression (double x);
    void SetRandomSpread (double x);
    void SetRandomDistribution (double x);
    double GetLowRange() const;
    double GetHighRange() const;
    double GetCompression() const;
    double GetRandomSpread() const;
    double GetRandomDistribution() const;

    static int ToVelocity (double x) noexcept;

    /** The rewrite of one velocity, advancing the generator; what a block does per note-on. */
    int Rewrite (int velocity) noexcept;

    static constexpr int randomSeed = 666;

private:
    int randomise (int v) noexcept;
    int compress (int v) const noexcept;

    mutable juce::CriticalSection lock;
    juce::Random random { randomSeed };
    juce::uint8 lowRange = 0, highRange = 127;
    double compression = 0.5, randomSpread = 0.0, randomDistribution = 0.5;
};
