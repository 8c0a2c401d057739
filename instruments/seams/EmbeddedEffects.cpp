// The pass-through stand-ins of the embedded effects (see PassThroughEffect.h).

#include "instruments/seams/BitCrusherProcessor.h"
#include "instruments/seams/ChorusProcessor.h"
#include "instruments/seams/DelayProcessor.h"
#include "instruments/seams/DriveProcessor.h"
#include "instruments/seams/FilteringAudioProcessor.h"
#include "instruments/seams/FlangerProcessor.h"
#include "instruments/seams/GaterProcessor.h"
#include "instruments/seams/LFOProcessor.h"
#include "instruments/seams/ReverbProcessor.h"

#include "instruments/InstrumentStateNames.h"
#include "plugins/InternalPluginType.h"

namespace
{

} // namespace

//==============================================================================
PassThroughEffect::PassThroughEffect (int typeIndex)
    : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo()).withOutput ("Out", juce::AudioChannelSet::stereo())),
      type (typeIndex)
{
}

PassThroughEffect::~PassThroughEffect()
{
    StopListeningToParameters();
}

void PassThroughEffect::PrepareInternal (double sampleRate, int blockSize)
{
    preparedRate = sampleRate;
    setPlayConfigDetails (2, 2, sampleRate, blockSize);
}

ParameterValueObject* PassThroughEffect::Add (const juce::String& name, const juce::String& units, double minimum,
                                              double maximum, double skew, double value, bool wholeNumbers)
{
    return AddManagedParameter (MakeInstrumentParameter (name, units, minimum, maximum, skew, value, wholeNumbers), true);
}

//==============================================================================
LFOProcessor::LFOProcessor() : PassThroughEffect (typeLFO)
{
    Add ("Speed", "Hz", 0.1, 10.0, 0.5, 1.0);
    Add ("Depth", "%", 0.0, 100.0, 1.0, 0.0);
    outputBuffer.setSize (2, 1024);
    outputBuffer.clear();
}

void LFOProcessor::PrepareInternal (double sampleRate, int blockSize)
{
    PassThroughEffect::PrepareInternal (sampleRate, blockSize);
    outputBuffer.setSize (2, juce::jmax (1, blockSize), false, true, true);
    outputBuffer.clear();
}

void LFOProcessor::RenderBlock (int n) noexcept
{
    const double rate = GetPreparedSampleRate() > 0.0 ? GetPreparedSampleRate() : 44100.0;
    n = juce::jmin (n, outputBuffer.getNumSamples());
    const double step = juce::MathConstants<double>::twoPi * GetSpeedParameter()->GetValueAsDouble() / rate;
    const float depth = (float) (GetDepthParameter()->GetValueAsDouble() / 100.0);

    for (int i = 0; i < n; ++i)
    {
        const float v = depth * (float) std::sin (phase);
        outputBuffer.setSample (0, i, v);
        outputBuffer.setSample (1, i, v);
        phase = std::fmod (phase + step, juce::MathConstants<double>::twoPi);
    }
}

void LFOProcessor::SetTempoSync (bool on)
{
    tempoSync = on;
    if (on)
        GetSpeedParameter()->ChangeUnits (3, "meas", 0.015625f, 1.0f);
    else
        GetSpeedParameter()->ChangeUnits (0, "Hz", 0.1f, 30.0f);
}

//==============================================================================
FilteringAudioProcessor::FilteringAudioProcessor() : PassThroughEffect (typeFilter)
{
    Add ("Freq", "Hz", 20.0, 20000.0, 0.3, 20.0)->SetNormalisedValueWithNotification (0.5, ParameterValueObject::notifyNobody);
    Add ("Res", {}, 0.1, 2.0, 1.0, 0.1)->SetNormalisedValueWithNotification (0.5, ParameterValueObject::notifyNobody);

    auto* rate = lfo.GetSpeedParameter();
    auto* depth = lfo.GetDepthParameter();
    rate->SetLabel ("LFO F");
    depth->SetLabel ("LFO %");
    AddManagedParameter (rate, false);
    AddManagedParameter (depth, false);
}

void FilteringAudioProcessor::SetFilterType (int t) noexcept
{
    if (t >= 1 && t <= 9)
        filterType = t;
}

void FilteringAudioProcessor::SaveExtraState (juce::ValueTree& tree)
{
    tree.setProperty (InstrumentStateNames::filterType, filterType.load(), nullptr);
}

void FilteringAudioProcessor::PostLoadState (juce::ValueTree& tree)
{
    SetFilterType ((int) tree.getProperty (InstrumentStateNames::filterType, filterType.load()));
}

void FilteringAudioProcessor::setPlayHead (juce::AudioPlayHead* head)
{
    PassThroughEffect::setPlayHead (head);
    lfo.setPlayHead (head);
}

//==============================================================================
DriveProcessor::DriveProcessor() : PassThroughEffect (typeDrive)
{
    Add ("Pre Gain", "dB", 0.0, 50.0, 1.0, 10.0);
    Add ("Hardness", {}, 0.0, 10.0, 1.0, 5.0);
    Add ("Threshold", "dB", -40.0, 0.0, 1.0, -3.0);
    Add ("Overdrive", {}, 0.0, 1.0, 1.0, 0.0);
}

//==============================================================================
DelayProcessor::DelayProcessor() : PassThroughEffect (typeDelay)
{
    for (int line = 1; line <= 2; ++line)
    {
        const juce::String n (line);
        Add ("Gain " + n, "dB", -40.0, 0.0, 1.0, -10.0);
        Add ("Feedback" + n, "%", 0.0, 100.0, 1.0, 20.0);
        auto* rate = Add ("Rate" + n, {}, 0.015625, 1.0, 0.4, 0.5);
        rate->ChangeUnits (3, "meas", 0.015625f, 1.0f);
        rate->SetSkew (0.4);
        Add ("Pan" + n, "%", -100.0, 100.0, 1.0, 0.0);
        Add ("Low Cut" + n, "Hz", 20.0, 20000.0, 0.3, 20.0);
        Add ("High Cut" + n, "Hz", 20.0, 20000.0, 0.3, 20000.0);
    }
}

void DelayProcessor::SetTempoSync (bool on)
{
    tempoSync = on;
    for (int i : { 2, 8 })
    {
        if (on)
            GetManagedParameter (i)->ChangeUnits (3, "meas", 0.015625f, 1.0f);
        else
            GetManagedParameter (i)->ChangeUnits (0, "sec", 0.1f, 10.0f);
    }
}

//==============================================================================
FlangerProcessor::FlangerProcessor() : PassThroughEffect (typeFlanger)
{
    auto* depth = lfo.GetDepthParameter();
    depth->SetName ("Depth");
    depth->SetUnits ("ms");
    depth->SetRange ((double) 0.1f, 10.0);
    depth->SetValue (depth->GetValueAsDouble(), ParameterValueObject::notifyNobody);
    AddManagedParameter (depth, true);
    Add ("Feedback", "%", 0.0, 99.0, 1.0, 0.0);
    auto* speed = lfo.GetSpeedParameter();
    speed->SetUnits ("Hz");
    speed->SetRange ((double) 0.1f, 10.0);
    AddManagedParameter (speed, true);
}

void FlangerProcessor::setPlayHead (juce::AudioPlayHead* head)
{
    PassThroughEffect::setPlayHead (head);
    lfo.setPlayHead (head);
}

//==============================================================================
ReverbProcessor::ReverbProcessor() : PassThroughEffect (typeReverb)
{
    Add ("Size", {}, 0.0, 1.0, 1.0, 0.5);
    Add ("Damping", {}, 0.0, 1.0, 1.0, 0.5);
    Add ("Width", {}, 0.0, 1.0, 1.0, 0.5);
    Add ("High Cut", "Hz", 20.0, 20000.0, 0.3, 20000.0);
    Add ("Low Cut", "Hz", 20.0, 20000.0, 0.3, 20.0);
    Add ("Pre-Delay", "ms", 0.0, 500.0, 1.0, 0.0);
}

//==============================================================================
ChorusProcessor::ChorusProcessor() : PassThroughEffect (typeChorus)
{
    Add ("Delay", "ms", 50.0, 110.0, 1.0, 60.0);
    auto* speed = lfo.GetSpeedParameter();
    speed->SetRange ((double) 0.1f, 30.0);
    speed->SetValue (0.1, ParameterValueObject::notifyNobody);
    AddManagedParameter (speed, true);
    auto* depth = lfo.GetDepthParameter();
    depth->SetUnits ("ms");
    depth->SetValue (35.0, ParameterValueObject::notifyNobody);
    AddManagedParameter (depth, true);
    Add ("Stereo", {}, 0.0, 1.0, 1.0, 0.0);
}

void ChorusProcessor::setPlayHead (juce::AudioPlayHead* head)
{
    PassThroughEffect::setPlayHead (head);
    lfo.setPlayHead (head);
}

//==============================================================================
BitCrusherProcessor::BitCrusherProcessor() : PassThroughEffect (typeBitCrusher)
{
    Add ("Noise", "%", 0.0, 100.0, 1.0, 10.0);
    Add ("Bits", {}, 1.0, 24.0, 1.0, 16.0, true);
    Add ("Rate", {}, 1.0, 50.0, 1.0, 1.0, true);
}

//==============================================================================
GaterProcessor::GaterProcessor() : PassThroughEffect (typeGater)
{
    Add ("Attack", "ms", 0.0, 5000.0, 0.3, 1.0);
    Add ("Release", "ms", 0.0, 5000.0, 0.3, 100.0);
    Add ("Stereo", {}, 0.0, 1.0, 1.0, 0.0);
    for (auto& row : steps)
        for (auto& s : row)
            s.store (0.0f);
    GetMixParameter()->SetNormalisedValueWithNotification (1.0, ParameterValueObject::notifyAll);
}

void GaterProcessor::PrepareInternal (double sampleRate, int blockSize)
{
    PassThroughEffect::PrepareInternal (sampleRate, blockSize);
    GetMixParameter()->SetNormalisedValueWithNotification (1.0, ParameterValueObject::notifyAll);
}

void GaterProcessor::SaveExtraState (juce::ValueTree& tree)
{
    tree.setProperty (InstrumentStateNames::gaterSteps, numSteps.load(), nullptr);
    juce::String text;
    for (auto& row : steps)
        for (auto& s : row)
            text << (s.load() > 0.5f ? '1' : '0');
    tree.setProperty (InstrumentStateNames::gaterStepRows, text, nullptr);
}

void GaterProcessor::PostLoadState (juce::ValueTree& tree)
{
    const int n = (int) tree.getProperty (InstrumentStateNames::gaterSteps, numSteps.load());
    if (n == 8 || n == 16 || n == 32)
        numSteps = n;
    const juce::String text = tree.getProperty (InstrumentStateNames::gaterStepRows).toString();
    if (text.length() == 2 * maxSteps)
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < maxSteps; ++i)
                steps[(size_t) r][(size_t) i].store (text[r * maxSteps + i] == '1' ? 1.0f : 0.0f);
}
