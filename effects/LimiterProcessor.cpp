/*
 * Wraps a compressor and passes preparation and audio straight on to it. The published parameters
 * are the compressor's own objects, so a change to one acts on the compressor with no copying
 * between the two.
 */
#include "effects/LimiterProcessor.h"


LimiterProcessor::LimiterProcessor() : InternalPlugin (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo()).withOutput ("Output", juce::AudioChannelSet::stereo()))
{
    compressor.ReportLatencyTo (*this);

    // Usable before any host prepares it.
    PrepareInternal (44100.0, 512);

    // The order of these additions fixes the limiter's own parameter numbers, which are
    // independent of the compressor's indices.
    auto* gain = AddManagedParameter (compressor.GetManagedParameter (CompressorAP::gainIndex), false);
    gain->SetName ("Gain");
    gain->SetUnits ("dB");

    auto* release = AddManagedParameter (compressor.GetManagedParameter (CompressorAP::releaseIndex), false);
    release->SetName ("Release");
    release->SetRange (1.0, 200.0);
    release->SetUnits ("ms");

    auto* threshold = AddManagedParameter (compressor.GetManagedParameter (CompressorAP::thresholdIndex), false);
    threshold->SetName ("Threshold");
    threshold->SetUnits ("dB");

    // These settings are not among the limiter's parameters; they remain reachable through
    // GetCompressor.
    compressor.GetManagedParameter (CompressorAP::ratioIndex)->SetValue (0.99, ParameterValueObject::notifyAll);
    compressor.GetManagedParameter (CompressorAP::attackIndex)->SetValue (5.0, ParameterValueObject::notifyAll);
    // Set after SetRange above, so the value is placed within the 1 to 200 ms range.
    release->SetValue (100.0, ParameterValueObject::notifyAll);
    compressor.GetManagedParameter (CompressorAP::lookaheadIndex)->SetValue (2.0, ParameterValueObject::notifyAll);
    compressor.GetManagedParameter (CompressorAP::windowIndex)->SetValue (10.0, ParameterValueObject::notifyAll);
}

LimiterProcessor::~LimiterProcessor()
{
    // Ends listening in the destructor's body, before the embedded compressor is destroyed.
    StopListeningToParameters();
}

void LimiterProcessor::PrepareInternal (double sampleRate, int blockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, blockSize);
    compressor.prepareToPlay (sampleRate, blockSize);
}

void LimiterProcessor::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    compressor.ProcessBlockInternal (buffer, midi);
}
