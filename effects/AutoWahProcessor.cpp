/*
 * Splits each block into pieces that fit the side chain and runs every piece through the follower
 * and then the filter. The follower works on a copy in sideChain, so nothing it does to its
 * samples reaches the output, while the filter rewrites the caller's samples in place. Both
 * embedded processors get their play head, preparation and state through the matching calls here.
 */
#include "effects/AutoWahProcessor.h"

#include "platform/Threading.h"

#include <cmath>

namespace
{
// Positions in this processor's own list, set by the order of the AddManagedParameter calls in the
// constructor; reordering those makes ProcessPiece read the wrong parameters.
constexpr int thresholdIndex = 0, baseIndex = 6, strengthIndex = 7;
// A position in the embedded filter's list, not in this processor's.
constexpr int filterFreqIndex = 0;
} // namespace

AutoWahProcessor::AutoWahProcessor() : InternalPlugin (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo()).withOutput ("Output", juce::AudioChannelSet::stereo())), sideChain (2, 512)
{
    // Each parameter moves once a block: this processor steps the follower's automators.
    follower.SetStepsAutomators (false);

    // The follower's parameter 2 goes in first so that it lands at index 0, where thresholdIndex
    // expects it.
    AddManagedParameter (follower.GetManagedParameter (2), false)->SetNormalisedValueWithNotification (0.6, ParameterValueObject::notifyAll);
    AddManagedParameter (follower.GetManagedParameter (0), false);
    AddManagedParameter (follower.GetManagedParameter (1), false);
    AddManagedParameter (filter.GetManagedParameter (1), false);
    AddManagedParameter (filter.GetManagedParameter (2), false)->SetLabel ("LFO F");
    AddManagedParameter (filter.GetManagedParameter (3), false)->SetLabel ("LFO %");

    // Base's value stays 0, below its range: its normalised value is 0.
    auto* base = AddManagedParameter (new ParameterValueObject ("Base"), false);
    base->SetUnits ("Hz");
    base->SetRange (20.0, 15000.0);

    auto* strength = AddManagedParameter (new ParameterValueObject ("Strength"), false);
    strength->SetUnits ("%");
    strength->SetRange (0.0, 100.0);
    strength->SetValue (100.0, ParameterValueObject::notifyNobody);

    // This covers the embedded processors' parameters too, so a change to any of the eight ends in
    // a change message.
    for (int i = 0; i < GetNumManagedParameters(); ++i)
        GetManagedParameter (i)->AddAsynchronousListener (this);
}

AutoWahProcessor::~AutoWahProcessor()
{
    StopListeningToParameters();
    // The members are destroyed after this body, so the embedded processors still exist while the
    // listener is removed.
    for (int i = 0; i < GetNumManagedParameters(); ++i)
        GetManagedParameter (i)->RemoveAsynchronousListener (this);
    ClearAsynchronousListenerReferences();
}

void AutoWahProcessor::setPlayHead (juce::AudioPlayHead* playHead)
{
    InternalPlugin::setPlayHead (playHead);
    follower.setPlayHead (playHead);
    filter.setPlayHead (playHead);
}

void AutoWahProcessor::AsynchronousValueChanged (ParameterValueObject*)
{
    TB_ASSERT_MESSAGE_THREAD;
    sendChangeMessage();
}

void AutoWahProcessor::PrepareInternal (double sampleRate, int blockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, blockSize);
    // At least one sample, because ProcessBlockInternal steps by this size and a step of 0 would
    // never end.
    sideChain.setSize (2, juce::jmax (1, blockSize));
    follower.prepareToPlay (sampleRate, blockSize);
    filter.prepareToPlay (sampleRate, blockSize);
}

void AutoWahProcessor::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int n = buffer.getNumSamples();
    UpdatePlayHeadInfo (n);

    // Blocks longer than the prepared size go through in pieces the side chain can hold.
    const int piece = sideChain.getNumSamples();
    if (n <= piece)
    {
        ProcessPiece (buffer, midi);
        return;
    }

    // With 512 samples prepared, a block of 1200 runs as 512, 512 and 176.
    for (int start = 0; start < n; start += piece)
    {
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, juce::jmin (piece, n - start));
        ProcessPiece (part, midi);
    }
}

void AutoWahProcessor::ProcessPiece (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept
{
    const int n = block.getNumSamples();
    const int channels = block.getNumChannels();
    if (channels == 0)
        return;

    // Measured before the filter rewrites the block; a mono block reports its one channel for
    // both.
    inputLevels[0] = (double) block.getRMSLevel (0, 0, n);
    inputLevels[1] = (double) block.getRMSLevel (channels > 1 ? 1 : 0, 0, n);

    juce::AudioBuffer<float> side (sideChain.getArrayOfWritePointers(), 2, 0, n);
    // A mono block fills both side channels from channel 0.
    for (int c = 0; c < 2; ++c)
        side.copyFrom (c, 0, block, juce::jmin (c, channels - 1), 0, n);

    follower.ProcessBlockInternal (side, midi);
    const double e = follower.GetEnvelope();

    const double thresholdDb = GetManagedParameter (thresholdIndex)->GetValueAsDouble();
    // Decibels to linear gain: -20 dB gives 0.1. At -100 dB or below t is 0, and r becomes 1
    // without a division.
    const float t = thresholdDb > -100.0 ? (float) std::pow (10.0, thresholdDb * 0.05) : 0.0f;
    const float r = t > 0.0f ? juce::jlimit (0.0f, 1.0f, (float) e / t) : 1.0f;
    // In normalised units: Base 0.25, Strength 0.5 and r 0.5 give 0.5. The sum can exceed 1, hence
    // the limit below.
    const double p = GetManagedParameter (baseIndex)->GetNormalisedValue()
                     + GetManagedParameter (strengthIndex)->GetNormalisedValue() * r;

    // Set before the filter runs, so this piece is already filtered with the cutoff its own
    // envelope asks for.
    filter.GetManagedParameter (filterFreqIndex)->SetNormalisedValueWithNotification (juce::jlimit (0.0, 1.0, p),
                                                                                      ParameterValueObject::notifyAll);
    filter.ProcessBlockInternal (block, midi);
}

void AutoWahProcessor::SaveExtraState (juce::ValueTree& state)
{
    filter.AddStateToValueTree (state);
    follower.AddStateToValueTree (state);
}

void AutoWahProcessor::PostLoadState (juce::ValueTree& state)
{
    filter.LoadStateFromValueTree (state);
    follower.LoadStateFromValueTree (state);
    sendChangeMessage();
}
