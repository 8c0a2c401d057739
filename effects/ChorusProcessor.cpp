#include "effects/ChorusProcessor.h"

#include "effects/BlockPieces.h"
#include "effects/EffectParameter.h"
#include "effects/RingBuffer.h"
#include "platform/Threading.h"

#include <cmath>

ChorusProcessor::ChorusProcessor()
    : InternalPlugin (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                       .withOutput ("Output", juce::AudioChannelSet::stereo()))
{
    ring.clear();

    AddManagedParameter (MakeEffectParameter ("Delay", "ms", 50.0, 110.0, 60.0), true);

    auto* speed = AddManagedParameter (lfo.GetSpeedParameter(), true);
    speed->SetUnits ("Hz");
    speed->SetRange (0.1, 30.0);
    speed->SetValue (0.1, ParameterValueObject::notifyAll);

    auto* depth = AddManagedParameter (lfo.GetDepthParameter(), true);
    depth->SetUnits ("ms");
    depth->SetValue (35.0, ParameterValueObject::notifyAll);

    AddManagedParameter (MakeEffectParameter ("Stereo", {}, 0.0, 1.0, 0.0), true);

    PrepareInternal (44100.0, 512);
}

ChorusProcessor::~ChorusProcessor()
{
    StopListeningToParameters();
}

void ChorusProcessor::setPlayHead (juce::AudioPlayHead* playHead)
{
    InternalPlugin::setPlayHead (playHead);
    lfo.setPlayHead (playHead);
}

void ChorusProcessor::PrepareInternal (double sampleRate, int blockSize)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;
    blockSize = juce::jmax (1, blockSize);

    setPlayConfigDetails (2, 2, sampleRate, blockSize);
    rate = sampleRate;
    preparedBlockSize = blockSize;

    for (auto* b : { &scratch, &modulation })
        if (b->getNumSamples() != blockSize)
            b->setSize (2, blockSize);
    scratch.clear();

    if (ring.getNumSamples() != (int) sampleRate)
        ring.setSize (2, (int) sampleRate);
    ring.clear();
    writePos = 0;
    tap.Reset();

    lfo.PrepareInternal (sampleRate, blockSize);
}

void ChorusProcessor::ParameterChanged (ParameterValueObject*)
{
    // Stereo reaches the LFO at the next block; Delay and Depth are read there too.
    if (! IsAudioThread())
        sendChangeMessage();
}

double ChorusProcessor::GetBaseDelaySamples() const noexcept
{
    const double d = (double) (int) (GetManagedParameter (delayIndex)->GetValueAsDouble() / 1000.0 * rate);
    return std::isfinite (d) ? d : 0.0;
}

void ChorusProcessor::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() < 2)
        return;

    lfo.GetWaveGenerator().SetInvertSecond (GetManagedParameter (stereoIndex)->GetValueAsDouble() != 0.0);

    ProcessInPieces (buffer, preparedBlockSize, [this] (juce::AudioBuffer<float>& piece, int) { ProcessPiece (piece); });
}

void ChorusProcessor::ProcessPiece (juce::AudioBuffer<float>& piece) noexcept
{
    const int n = piece.getNumSamples();
    const int length = ring.getNumSamples();

    // The sweep: the Depth proportion of 50 ms (the table's shortest Delay).
    const double span = (double) (int) (GetManagedParameter (depthIndex)->GetNormalisedValue() * sweepMilliseconds / 1000.0 * rate);

    // A loaded range may ask for more than the memory holds: the longest delay, swept, stays
    // a block (and the interpolation's neighbour) inside it, the shortest at or behind the
    // sample being written.
    const double longest = juce::jmax (span, (double) (length - n - 2) - span);
    const double baseDelay = juce::jlimit (span, longest, GetBaseDelaySamples());

    lfo.Run (n);
    const auto& wave = lfo.GetOutputBuffer();

    juce::AudioBuffer<float> echo (scratch.getArrayOfWritePointers(), 2, 0, n);
    juce::AudioBuffer<float> speeds (modulation.getArrayOfWritePointers(), 2, 0, n);
    echo.clear();
    WriteToRingBuffer (ring, writePos, piece, 1.0f, 1.0f);

    tap.Read (ring, writePos, baseDelay, wave, span, speeds, echo);

    ModulatedTap::Mix (piece, echo, mixLevel);

    writePos = (writePos + n) % length;
}

void ChorusProcessor::SaveExtraState (juce::ValueTree& state)
{
    lfo.AddStateToValueTree (state);
}

void ChorusProcessor::PostLoadState (juce::ValueTree& state)
{
    lfo.LoadStateFromValueTree (state);
}
