#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** How an offline audio device behaves: the device the engine tests (and whole-program runs on
    machines without a sound card) drive the engine with. Tests fill the struct; a program run
    reads it from the environment variable TINDERBOLT_OFFLINE_AUDIO, "key=value;key=value":

      name=<device name>            inputs=<n>  outputs=<n>
      rate=<output rate>            input_rate=<rate>  (another rate makes a dual-rate device)
      buffer=<samples>              input_buffer=<samples>  (dual-rate input side; default buffer)
      pattern=512,256,8192          (output block sizes, repeated; default every block = buffer)
      input=silence | sine[:<Hz>[:<amplitude>]] | noise[:<amplitude>] | wav:<path>
      input_dropped=1               (dual-rate: no input ever arrives)
      capture=none | memory | wav:<path>   capture_seconds=<s>  capture_input=1
      pacing=realtime | fast | stepped     blocks=<limit, 0 = none>
      open_error=<text>             (open fails with this text)
      input_latency=<samples>  output_latency=<samples>
      loopback=<frames>             (the inputs hear the outputs that many frames later; input
                                     channel c hears output c modulo the outputs; replaces input=)
      loopback_gain=<gain>  loopback_hum=<amplitude of a 50 Hz hum>  loopback_noise=<amplitude>

    Pacing: realtime starts block k no earlier than t0 + (the output time of the blocks before
    it) on the steady clock; a block that starts more than one period late is an xrun, after
    which the schedule goes on from that block (no burst of missed blocks); fast runs the blocks
    back to back on the device thread; stepped runs none until OfflineAudioIODevice::RunBlocks
    runs them on the caller's thread. Input and capture follow the blocks, not the wall clock,
    so their content is the same at every pace. */
struct OfflineDeviceSettings
{
    enum class Input { silence, sine, noise, wav };
    enum class Capture { none, memory, wav };
    enum class Pacing { realtime, fast, stepped };

    juce::String name { "Offline Audio Device" };
    int numInputChannels = 2;
    int numOutputChannels = 2;
    double sampleRate = 48000.0;
    double inputSampleRate = 0.0;       // 0: the output rate
    int bufferSize = 512;
    int inputBufferSize = 0;            // 0: bufferSize
    std::vector<int> blockPattern;

    Input input = Input::silence;
    double inputFrequency = 1000.0;
    double inputAmplitude = 0.5;
    juce::File inputFile;
    bool inputDropped = false;

    Capture capture = Capture::none;
    juce::File captureFile;
    double captureSeconds = 10.0;       // room of the memory capture (outputs and inputs)
    bool captureInput = false;

    Pacing pacing = Pacing::realtime;
    juce::int64 blockLimit = 0;
    juce::String openError;
    int inputLatency = -1;              // -1: one buffer

    int loopbackDelay = -1;             // -1: no loopback
    double loopbackGain = 1.0;
    double loopbackHum = 0.0;           // 50 Hz, added to each looped input
    double loopbackNoise = 0.0;         // seeded white noise, added likewise
    int outputLatency = -1;

    /** Reads the key=value form over the defaults; unknown keys and bad values are listed in
        errors (when given) and leave the default. */
    static OfflineDeviceSettings FromString (const juce::String& text, juce::StringArray* errors = nullptr);

    bool IsDualRate() const noexcept        { return inputSampleRate > 0.0 && inputSampleRate != sampleRate; }
    double GetInputRate() const noexcept    { return IsDualRate() ? inputSampleRate : sampleRate; }
    int GetInputBufferSize() const noexcept { return inputBufferSize > 0 ? inputBufferSize : bufferSize; }
    bool HasLoopback() const noexcept       { return loopbackDelay >= 0 && ! IsDualRate(); }

    /** The largest output block the device can run. */
    int GetMaxBlockSize() const;
};
