#include "effects/ChorusProcessor.h"

#include "effects/BlockPieces.h"
#include "effects/EffectParameter.h"

#include <cmath>

ChorusProcessor::ChorusProcessor()
{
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

void ChorusProcessor::PrepareInternal (double sampleRate, int blockSize)
{
    // One second of memory.
    PrepareDelay (sampleRate, blockSize, (int) sampleRate);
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
    const int length = GetRingLength();

    // The sweep: the Depth proportion of 50 ms (the table's shortest Delay).
    const double span = (double) (int) (GetManagedParameter (depthIndex)->GetNormalisedValue() * sweepMilliseconds / 1000.0 * rate);

    // A loaded range may ask for more than the memory holds: the longest delay, swept, stays
    // a block (and the interpolation's neighbour) inside it, the shortest at or behind the
    // sample being written.
    const double longest = juce::jmax (span, (double) (length - n - 2) - span);
    const double baseDelay = juce::jlimit (span, longest, GetBaseDelaySamples());

    const auto echo = ReadTap (piece, baseDelay, span);
    FinishPiece (piece, echo);
}
