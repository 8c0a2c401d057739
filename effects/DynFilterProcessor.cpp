/*
 * Wraps the filter core as a plugin whose parameters are polled: StartBlock compares them with the
 * core's values and passes on what differs, and ProcessStartedBlock then filters. ParameterChanged
 * hands over no value; it only notifies change listeners. The processing lock guards the design in
 * the core, so SetFilter cannot swap it in the middle of a block. Callers of StartBlock and
 * ProcessStartedBlock must take that lock themselves.
 */
#include "effects/DynFilterProcessor.h"

#include "effects/EffectParameter.h"
#include "platform/Threading.h"

DynFilterProcessor::DynFilterProcessor()
    : InternalPlugin (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                       .withOutput ("Output", juce::AudioChannelSet::stereo()))
{
    const auto* design = core.GetFilter();
    const auto frequency = DynFilterCore::DescribeParameter (*design, 0);
    const juce::String widthLabel = design->getNumParams() > 2 ? juce::String (design->getParamInfo (2).getLabel()) : "none";

    AddManagedParameter (MakeEffectParameter (frequency.name, "Hz", 20.0, 20000.0, 0.0, 0.2), true);
    AddManagedParameter (MakeEffectParameter ("Gain", {}, -20.0, 20.0, 0.0), true);
    AddManagedParameter (MakeEffectParameter (widthLabel, {}, -4.0, 4.0, 0.0), true);

    UpdateParameterLabels();
}

DynFilterProcessor::~DynFilterProcessor()
{
    StopListeningToParameters();
}

void DynFilterProcessor::SetParameterNameSuffix (const juce::String& suffix)
{
    nameSuffix = suffix;
    // UpdateParameterLabels starts at parameter 1, so the frequency's name takes the suffix here.
    if (const auto* design = core.GetFilter())
        GetManagedParameter (0)->SetName (DynFilterCore::DescribeParameter (*design, 0).name + nameSuffix);
    UpdateParameterLabels();
}

void DynFilterProcessor::UpdateParameterLabels()
{
    const juce::ScopedLock sl (processLock);
    const auto* design = core.GetFilter();
    if (design == nullptr)
        return;

    for (int i = 1; i < numBandParameters; ++i)
    {
        const auto d = DynFilterCore::DescribeParameter (*design, i);
        auto* p = GetManagedParameter (i);
        if (! d.exists)
        {
            // No suffix here, because ParameterChanged compares the name with exactly "none".
            p->SetName ("none");
            continue;
        }

        p->SetName (d.name + nameSuffix);
        p->SetRange (d.minimum, d.maximum);
        p->SetSkew (d.skew);
        p->SetUnits (d.units);
    }
}

void DynFilterProcessor::SetFilter (std::unique_ptr<Dsp::Filter> filter)
{
    std::unique_ptr<Dsp::Filter> previous;
    {
        const juce::ScopedLock sl (processLock);
        // Picks up values changed since the last block, so that the new design starts at them.
        FollowParameters();
        previous = core.SetFilter (std::move (filter));
    }
    // The destructor runs outside the lock so that a waiting block is not held up by it.
    previous = nullptr;

    if (core.GetSampleRate() > 0.0)
        UpdateParameterLabels();
}

void DynFilterProcessor::reset()
{
    InternalPlugin::reset();
    // Only a flag: StartBlock clears the filter's history, so this never happens while a block is
    // running through it.
    resetPending = true;
}

void DynFilterProcessor::FollowParameters() noexcept
{
    for (int i = 0; i < numBandParameters; ++i)
    {
        const double v = GetManagedParameter (i)->GetValueAsDouble();
        // Without the comparison each block would raise the core's flag and set the design's
        // parameters anew.
        if (v != core.GetValue (i))
            core.SetValue (i, v);
    }
}

void DynFilterProcessor::PrepareInternal (double sampleRate, int blockSize)
{
    const juce::ScopedLock sl (processLock);
    setPlayConfigDetails (2, 2, sampleRate, blockSize);
    FollowParameters();
    core.Prepare (sampleRate, blockSize);
}

void DynFilterProcessor::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedLock sl (processLock);
    StartBlock();
    ProcessStartedBlock (buffer);
}

void DynFilterProcessor::StartBlock() noexcept
{
    if (resetPending.exchange (false))
        core.Reset();

    FollowParameters();
    // Needed for an owner that runs the design itself and so never reaches core.Process, which
    // also applies them.
    core.ApplyPendingValues();
}

void DynFilterProcessor::ProcessStartedBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    // The filter can ring on into a silent block, so a buffer marked as clear must lose that mark.
    buffer.setNotClear();
    core.Process (buffer);
}

void DynFilterProcessor::ParameterChanged (ParameterValueObject* parameter)
{
    // The value itself reaches the core at the next block; a change the design has no
    // counterpart for tells nobody.
    for (int i = 0; i < numBandParameters; ++i)
    {
        if (parameter == nullptr || ! parameter->HasSameIdentifier (GetManagedParameter (i)))
            continue;

        const bool effective = i == 0 || GetManagedParameter (i)->GetName() != "none";
        // Posting a change message can block or allocate, so a change made on the audio thread
        // notifies nobody.
        if (effective && core.GetSampleRate() > 0.0 && ! IsAudioThread())
            sendChangeMessage();
    }
}

float DynFilterProcessor::GetMagnitudeResponse (double fractionOfNyquist)
{
    const juce::ScopedLock sl (processLock);
    return core.GetMagnitudeResponse (fractionOfNyquist);
}
