/*
 * Carries the delay memory and the LFO for effects that read a swept echo. For each piece, ReadTap
 * runs the LFO, writes the input into the ring and reads the echo; FinishPiece then mixes and
 * moves the write position. The two calls belong in pairs and in that order.
 */
#include "effects/ModulatedDelayProcessor.h"

#include "effects/RingBuffer.h"
#include "platform/Threading.h"

#include <cmath>

ModulatedDelayProcessor::ModulatedDelayProcessor()
    : InternalPlugin (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                       .withOutput ("Output", juce::AudioChannelSet::stereo()))
{
    ring.clear();
}

ModulatedDelayProcessor::~ModulatedDelayProcessor()
{
    StopListeningToParameters();
}

void ModulatedDelayProcessor::setPlayHead (juce::AudioPlayHead* playHead)
{
    InternalPlugin::setPlayHead (playHead);
    // The embedded LFO reads the transport from its own play head, so it needs the same one for
    // tempo sync.
    lfo.setPlayHead (playHead);
}

bool ModulatedDelayProcessor::PrepareDelay (double sampleRate, int blockSize, int ringLength)
{
    // Written as a negated comparison so that NaN is refused too.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return false;
    blockSize = juce::jmax (1, blockSize);

    setPlayConfigDetails (2, 2, sampleRate, blockSize);
    rate = sampleRate;
    preparedBlockSize = blockSize;

    // Buffers are resized only when their length differs, so preparing again with the same sizes
    // keeps their memory.
    for (auto* b : { &scratch, &modulation })
        if (b->getNumSamples() != blockSize)
            b->setSize (2, blockSize);
    scratch.clear();

    if (ring.getNumSamples() != ringLength)
        ring.setSize (2, ringLength);
    ring.clear();
    writePos = 0;
    tap.Reset();

    lfo.PrepareInternal (sampleRate, blockSize);
    return true;
}

void ModulatedDelayProcessor::ParameterChanged (ParameterValueObject*)
{
    if (! IsAudioThread())
        sendChangeMessage();
}

juce::AudioBuffer<float> ModulatedDelayProcessor::ReadTap (juce::AudioBuffer<float>& piece, double delay, double span) noexcept
{
    const int n = piece.getNumSamples();

    lfo.Run (n);
    // These are views onto the scratch storage, not copies, so a piece may be no longer than the
    // prepared block size.
    juce::AudioBuffer<float> echo (scratch.getArrayOfWritePointers(), 2, 0, n);
    juce::AudioBuffer<float> speeds (modulation.getArrayOfWritePointers(), 2, 0, n);
    echo.clear();

    // Written before the tap is read, so that a delay shorter than the piece finds its samples.
    WriteToRingBuffer (ring, writePos, piece, 1.0f, 1.0f);
    tap.Read (ring, writePos, delay, lfo.GetOutputBuffer(), span, speeds, echo);
    return echo;
}

void ModulatedDelayProcessor::FinishPiece (juce::AudioBuffer<float>& piece, const juce::AudioBuffer<float>& echo) noexcept
{
    ModulatedTap::Mix (piece, echo, mixLevel);
    // The position stays at the piece's start until now, because the tap measures its delay from
    // there.
    writePos = (writePos + piece.getNumSamples()) % ring.getNumSamples();
}

void ModulatedDelayProcessor::SaveExtraState (juce::ValueTree& state)
{
    lfo.AddStateToValueTree (state);
}

void ModulatedDelayProcessor::PostLoadState (juce::ValueTree& state)
{
    lfo.LoadStateFromValueTree (state);
}
