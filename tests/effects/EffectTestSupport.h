#pragma once

// Driving built-in effects in tests block by block against the program's play head, which
// advances by each block while it plays, with a hook before each block; tones and their
// gains through the harness's signals and facts.

#include "plugins/InternalPlugin.h"
#include "plugins/PluginPlayHead.h"
#include "tests/effects/fxrender/FxFacts.h"
#include "tests/effects/fxrender/FxRender.h"

#include <cmath>
#include <functional>
#include <vector>

namespace EffectTest
{
constexpr double pi = 3.141592653589793;

/** A transport: tempo, meter, position in beats and whether it plays; Apply puts it into the
    play head, Advance moves it by a block while it plays. */
struct Transport
{
    double bpm = 120.0;
    int numerator = 4, denominator = 4;
    double ppq = 0.0;
    bool playing = true;
    double sampleRate = 44100.0;

    void Apply (PluginPlayHead& head) const
    {
        head.SetTempo (bpm);
        head.SetTimeSignature (numerator, denominator);
        const double bar = numerator > 0 ? numerator * 4.0 / juce::jmax (1, denominator) : 4.0;
        head.SetPosition (ppq, std::floor (ppq / bar) * bar);
        head.SetPlayingKeepPosition (playing);
    }

    void Advance (int samples)
    {
        if (playing && bpm > 0.0)
            ppq += samples * bpm / 60.0 / sampleRate;
    }
};

/** A two-channel tone of amplitude a. */
inline juce::AudioBuffer<float> Sine (int n, double f, double fs, float a = 0.5f)
{
    return FxRender::Sine (2, n, f, fs, a);
}

/** A block of the input starting at sample offset (silence past its end). */
inline void CopyBlock (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& input, int offset)
{
    block.clear();
    const int n = juce::jmin (block.getNumSamples(), input.getNumSamples() - offset);
    for (int c = 0; c < juce::jmin (block.getNumChannels(), input.getNumChannels()); ++c)
        if (n > 0)
            block.copyFrom (c, 0, input, c, offset, n);
}

/** Runs the input through the processor's processBlock in blocks of blockSize (the last one
    shorter), the transport applied before and advanced after each block; onBlock sees the
    block index before it runs. Returns the output. */
inline juce::AudioBuffer<float> Render (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize,
                                        PluginPlayHead* head = nullptr, Transport* transport = nullptr,
                                        const std::function<void (int)>& onBlock = {})
{
    const int total = input.getNumSamples();
    juce::AudioBuffer<float> output (2, total);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    int index = 0;
    for (int offset = 0; offset < total; offset += blockSize, ++index)
    {
        const int n = juce::jmin (blockSize, total - offset);
        block.setSize (2, n, false, false, true);
        CopyBlock (block, input, offset);
        if (head != nullptr && transport != nullptr)
            transport->Apply (*head);
        if (onBlock)
            onBlock (index);
        processor.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, offset, block, c, 0, n);
        if (transport != nullptr)
            transport->Advance (n);
    }
    return output;
}

/** |X(f)| of a whole response, unscaled. */
inline double SpectrumMagnitude (const float* x, int n, double f, double fs)
{
    return std::abs (FxFacts::ContentAt (x, 0, n, f, fs)) * n / 2.0;
}

inline double Db (double x) { return 20.0 * std::log10 (x); }

/** The gain in dB a processor gives a steady tone of frequency f, after settling samples,
    over a fifth of a second (whole cycles of the frequencies the tests use). */
inline double ToneGainDb (juce::AudioProcessor& processor, double f, double fs, int blockSize, int settle = 8192)
{
    const int measure = (int) (fs / 5.0);
    const auto input = Sine (settle + measure, f, fs);
    const auto output = Render (processor, input, blockSize);
    return FxFacts::GainAt (input.getReadPointer (0), output.getReadPointer (0), settle, settle + measure, f, fs);
}

/** The state as XML text, for comparing two states. */
inline juce::String StateText (InternalPlugin& plugin)
{
    auto xml = plugin.CreateStateXml();
    return xml != nullptr ? xml->toString() : juce::String();
}
} // namespace EffectTest
