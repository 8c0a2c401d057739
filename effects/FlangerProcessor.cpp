#include "effects/FlangerProcessor.h"

#include "effects/BlockPieces.h"
#include "effects/EffectParameter.h"
#include "effects/RingBuffer.h"

#include <cmath>

namespace
{
constexpr int feedbackDivision = 32;
} // namespace

FlangerProcessor::FlangerProcessor()
{
    analyser.FeedOnlyWhileWatched();
    PrepareInternal (44100.0, 512);

    // The LFO's initial Depth of 0 is brought into the new range (0.1 ms), so that a saved
    // state loads back as it was.
    auto* depth = AddManagedParameter (lfo.GetDepthParameter(), true);
    depth->SetName ("Depth");
    depth->SetUnits ("ms");
    depth->SetRange (0.1, 10.0);
    depth->SetValue (depth->GetValueAsDouble(), ParameterValueObject::notifyNobody);

    AddManagedParameter (MakeEffectParameter ("Feedback", "%", 0.0, 99.0, 0.0), true);

    auto* speed = AddManagedParameter (lfo.GetSpeedParameter(), true);
    speed->SetName ("Speed");
    speed->SetUnits ("Hz");
    speed->SetRange (0.1, 10.0);
}

void FlangerProcessor::setPlayHead (juce::AudioPlayHead* playHead)
{
    ModulatedDelayProcessor::setPlayHead (playHead);
    analyser.setPlayHead (playHead);

    // Room for the song's bar is made in the background, for the first blocks to take.
    TransportReader now;
    const auto& position = now.Read (playHead);
    const double bar = 60.0 / position.bpm * position.numerator * rate;
    if (std::isfinite (bar))
        feedback.Reserve ((int) bar / feedbackDivision);
}

int FlangerProcessor::BarSamplesAt (const TransportReader::State& position) const noexcept
{
    // The reader keeps the last valid tempo and meter, so a bar is never empty.
    const double samples = 1.0 / position.bpm * 60.0 * position.numerator * rate;
    return std::isfinite (samples) ? juce::jlimit (feedbackDivision, GrowableAudioBuffer::maximumLength, (int) samples)
                                   : barSamples;
}

void FlangerProcessor::PrepareInternal (double sampleRate, int blockSize)
{
    // The delay memory holds the longest sweep with a block beside it; it does not depend on
    // the bar.
    if (! PrepareDelay (sampleRate, blockSize, (int) sampleRate + 2 * juce::jmax (1, blockSize)))
        return;

    barSamples = BarSamplesAt (transport.Read (getPlayHead()));
    feedback.Allocate (barSamples / feedbackDivision);

    analyser.prepareToPlay (sampleRate, preparedBlockSize);
}

void FlangerProcessor::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() < 2)
        return;

    const auto& position = transport.Read (getPlayHead());
    barSamples = BarSamplesAt (position);
    UpdatePlayHeadInfo (n);

    // A longer memory is taken over once it has been made; the current one serves until then.
    feedback.RequestLength (barSamples / feedbackDivision);

    const double sinceBar = (position.ppqPosition - position.ppqPositionOfLastBarStart) / position.numerator * barSamples;
    // To the nearest sample: a position a hair short of a whole sample is that sample.
    const int barOffset = std::isfinite (sinceBar) ? (int) std::fmod (std::round (sinceBar), (double) barSamples) : 0;

    ProcessInPieces (buffer, preparedBlockSize, [&] (juce::AudioBuffer<float>& piece, int start)
    {
        ProcessPiece (piece, barOffset + (position.isPlaying ? start : 0));
    });

    // The analyser sees the mixed output.
    analyser.FeedBuffer (buffer.getReadPointer (0), buffer.getReadPointer (1), n);
}

void FlangerProcessor::ProcessPiece (juce::AudioBuffer<float>& piece, int barOffset) noexcept
{
    const int n = piece.getNumSamples();
    const int length = GetRingLength();
    const float fb = (float) (GetManagedParameter (feedbackIndex)->GetValueAsDouble() / 100.0);

    // The sweep reaches from no delay to twice the depth; a loaded range may ask for more than
    // the memory holds beside the block being written.
    const double wanted = GetManagedParameter (depthIndex)->GetValueAsDouble() * rate / 1000.0;
    const double depth = juce::jlimit (0.0, juce::jmax (0.0, (length - n - 2) / 2.0), std::isfinite (wanted) ? (double) (float) wanted : 0.0);

    juce::AudioBuffer<float> memory (feedback.Get().getArrayOfWritePointers(), 2, 0, feedback.GetLength());

    // The echo stored a thirty-second of a bar ago comes back into the input here.
    const int p = ((barOffset % memory.getNumSamples()) + memory.getNumSamples()) % memory.getNumSamples();
    AddFromRingBuffer (piece, memory, p, 1.0f, 1.0f);

    const auto echo = ReadTap (piece, depth, depth);

    // The echo times the feedback replaces what the memory held at this offset.
    WriteToRingBuffer (memory, p, echo, lastFeedback, fb);
    lastFeedback = fb;

    FinishPiece (piece, echo);
}
