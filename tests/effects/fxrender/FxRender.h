#pragma once

#include "plugins/InternalPlugin.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** The effect render harness: runs a built-in effect over a signal block by block, as the
    engine would, with a scripted transport, knob moves and automators, and reports what the
    audio thread did (allocations while in a block, per-block parameter values) besides the
    output. The facts in FxFacts.h measure the output. The fxrender program is its command line. */
namespace FxRender
{
/** What play head the effect gets: the program's own, another one that leaves out some fields,
    or none. */
enum class PlayHeadKind
{
    program,
    partial,
    none
};

/** Fields a partial play head leaves out (a bit mask). */
enum OmittedField
{
    omitBpm = 1,
    omitMeter = 2,
    omitPpq = 4,
    omitBarStart = 8,
    omitPlaying = 16,
    omitPosition = 32   // getPosition gives nothing at all
};

/** A change of the transport at the start of a block. Unset fields keep their values; while
    playing the position moves on by each block's length at the tempo. */
struct TransportChange
{
    int block = 0;
    std::optional<double> bpm;
    std::optional<int> numerator, denominator;
    std::optional<double> ppq;
    std::optional<bool> playing;
};

/** A parameter set at the start of a block, as automation playback or a knob would on the
    audio thread; normalised by default. */
struct ParameterMove
{
    int block = 0;
    int parameter = 0;
    double value = 0.0;
    bool normalised = true;
};

/** An automator switched on before the first block. */
struct AutomatorSetup
{
    int parameter = 0;
    double depthPercent = 100.0;
    double speed = 1.0;
    bool measures = false;       // Speed in measures per cycle
    int waveType = 0;
};

struct Options
{
    juce::String effect;                   // a type number, or a class name for embedded-only ones
    double sampleRate = 44100.0;
    std::vector<int> blockPattern { 512 }; // cycled; the largest is the prepared size
    juce::String stateXml;                 // loaded after the effect is made, before it is prepared again
    juce::int64 seed = 1;                  // the crusher's noise and the generators' random walks
    PlayHeadKind playHead = PlayHeadKind::program;
    int omittedFields = 0;
    double bpm = 120.0;
    int numerator = 4, denominator = 4;
    double ppq = 0.0;
    bool playing = false;
    std::vector<TransportChange> transport;
    std::vector<ParameterMove> moves;
    std::vector<AutomatorSetup> automators;
    std::vector<int> trackedParameters;    // their values after every block
    std::function<void (InternalPlugin&)> configure;   // before preparing (tests)
    std::function<void (InternalPlugin&, int block)> beforeBlock;   // inside the block marker
};

struct Result
{
    juce::AudioBuffer<float> output;
    std::vector<std::vector<double>> parameterValues;   // [tracked][block]
    std::vector<int> blockStarts;
    int allocations = 0;                   // heap use inside blocks after preparing
    int latency = 0;                       // reported after preparing
    int latencyAfter = 0;                  // after the blocks, once the message thread heard them
    juce::String stateXml;                 // the state after rendering
    bool created = false;
    juce::String error;
};

/** Options for an effect whose parameters (index, plain value) are set before it is prepared. */
Options WithValues (const juce::String& effect, std::vector<std::pair<int, double>> values, std::vector<int> blocks = { 512 });

/** A built-in effect by type number or class name ("LFO", "EnvelopeFollower" and the class
    names of the others), not yet prepared; null for an unknown one. */
std::unique_ptr<InternalPlugin> CreateEffect (const juce::String& effect);

/** Fixes every random source of the effect and of its embedded processors and automators. */
void ApplySeed (InternalPlugin& effect, juce::int64 seed);

/** Renders input (its channels, at least two are given to the effect) through the effect. */
Result Render (const Options& options, const juce::AudioBuffer<float>& input);

/** The same with an effect the caller made (and keeps). */
Result Render (InternalPlugin& effect, const Options& options, const juce::AudioBuffer<float>& input);

// Signals for tests and the program.
juce::AudioBuffer<float> Impulse (int channels, int length, int position = 0, float height = 1.0f);
juce::AudioBuffer<float> Sine (int channels, int length, double frequency, double sampleRate, float amplitude);
juce::AudioBuffer<float> Noise (int channels, int length, float amplitude, juce::int64 seed);
juce::AudioBuffer<float> Silence (int channels, int length);

// WAV files.
bool WriteWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);
bool ReadWav (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate);
} // namespace FxRender
