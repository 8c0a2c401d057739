#pragma once

#include "plugins/InternalPlugin.h"
#include "tests/common/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <vector>

/** Shared helpers of the instrument suites: instruments made through the factory at a rate and
    block size, offline renders of timed MIDI, spectral peaks by KISS FFT, and audio fixtures
    written as real files. */
namespace InstrumentTests
{
struct TimedMessage
{
    int frame;
    juce::MidiMessage message;
};

/** Registers the instruments, publishes rate and block size as the engine's, and creates the type
    through the factory (prepared, no play head). */
std::unique_ptr<InternalPlugin> Create (int type, double rate = 44100.0, int block = 512);

/** Renders frames samples in blocks of block samples (the last may be shorter), each block's
    buffer cleared first, with the messages at their frames. onBlock runs before each block. */
juce::AudioBuffer<float> Render (InternalPlugin& plugin, int frames, int block, const std::vector<TimedMessage>& messages,
                                 const std::function<void (int start)>& onBlock = {});

/** A note-on at frame, and its note-off after length frames (length < 0: none). */
void AddNote (std::vector<TimedMessage>& messages, int frame, int note, int velocity, int length);

/** Frequency of the strongest spectral peak between lo and hi Hz over samples [start, start + n)
    of the channel (Hann window, zero padding to a power of two, Gaussian interpolation). */
double PeakFrequency (const juce::AudioBuffer<float>& buffer, int channel, int start, int n, double rate,
                      double lo = 20.0, double hi = 20000.0);

/** Magnitude spectrum (Hann window, zero padded to fftSize) and its bin width. */
std::vector<double> Spectrum (const juce::AudioBuffer<float>& buffer, int channel, int start, int n, int fftSize);

/** Whether the spectrum has a local peak within tolerance Hz of f that is within dB of the
    strongest peak. */
bool HasPeakNear (const std::vector<double>& spectrum, double binHz, double f, double toleranceHz, double dB);

/** The amplitude of a narrow-band signal, sample by sample: the magnitude of its analytic
    signal (by FFT). */
std::vector<float> AnalyticEnvelope (const juce::AudioBuffer<float>& buffer, int channel);

/** The first frame from start on whose magnitude on either channel exceeds the threshold; -1 when none. */
int FirstFrameAbove (const juce::AudioBuffer<float>& buffer, int start, float threshold);
/** The last frame whose magnitude on either channel exceeds the threshold; -1 when none. */
int LastFrameAbove (const juce::AudioBuffer<float>& buffer, float threshold);

double Rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int n);

/** Renders blocks of a drum sampler until every pad's layer has its latest render swapped in,
    waiting for the render thread (when there is one) to go idle first; false when it does not. */
bool SettleDrumRenders (InternalPlugin& drums, int block);

/** Same length, and channels 0 and 1 equal bit for bit. */
bool BitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

// The shared test helpers' buffers and audio files.
using ::MakeBuffer;
using ::WriteAudioFile;
juce::AudioBuffer<float> ReadAudioFile (const juce::File& file, double* rate = nullptr);

/** The text of every parameter: index, name, label, units, minimum, maximum, skew, value. */
juce::String DumpParameters (const InternalPlugin& plugin);
} // namespace InstrumentTests
