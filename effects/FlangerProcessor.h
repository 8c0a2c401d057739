#pragma once

#include "effects/FFTProcessor.h"
#include "effects/GrowableAudioBuffer.h"
#include "effects/ModulatedDelayProcessor.h"
#include "effects/TransportReader.h"

/** The built-in flanger ("Flanger", type 6): the input mixed at 0.7 with a copy read at a short
    delay ("Depth", ms) that an embedded LFO sweeps, and its echo fed back ("Feedback") into the
    input one thirty-second of a bar later on the song's bar grid. The LFO's Depth and Speed
    are the flanger's parameters 0 and 2. The output feeds an analyser. The instruments embed
    it.

    The feedback memory is a thirty-second of a bar long: it follows tempo and meter, growing
    on a background thread when a bar gets longer (the current length stays until then).
    Without a tempo or meter the last valid ones hold (120 bpm in 4/4 before any).

    Blocks longer than prepared run in pieces. */
class FlangerProcessor : public ModulatedDelayProcessor
{
public:
    enum ParameterIndex
    {
        depthIndex = 0,
        feedbackIndex,
        speedIndex,
        numParameters
    };

    FlangerProcessor();

    int GetPluginType() const override                     { return 6; }
    void setPlayHead (juce::AudioPlayHead* playHead) override;

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    FFTProcessor& GetAnalyser() noexcept                   { return analyser; }

    /** A bar in samples at the transport last seen. */
    int GetBarSamples() const noexcept                     { return barSamples; }
    /** The feedback memory's length in use (a thirty-second of a bar once it has grown). */
    int GetFeedbackLength() const noexcept                 { return feedback.GetLength(); }

private:
    int BarSamplesAt (const TransportReader::State& position) const noexcept;
    void ProcessPiece (juce::AudioBuffer<float>& piece, int barOffset) noexcept;

    float lastFeedback = 0.0f;
    GrowableAudioBuffer feedback { GrowableAudioBuffer::Keep::contents };
    TransportReader transport;
    int barSamples = 88200;
    FFTProcessor analyser { FFTProcessor::effectSize };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlangerProcessor)
};
