/*
 * Distorts a block in place: the parameters are read once at its start and turned into factors,
 * the pre-gain scales the whole buffer, then Clip runs on each sample of each channel. Nothing
 * carries over from one sample to the next, so there is no signal history to reset. The RMS of the
 * clipped result goes to the output levels.
 */
#include "effects/DriveProcessor.h"


#include <cmath>

namespace
{
ParameterValueObject* AddParameter (ParameterValueObject* p, const char* units, double lo, double hi, double value)
{
    p->SetUnits (units);
    p->SetRange (lo, hi);
    p->SetValue (value, ParameterValueObject::notifyNobody);
    return p;
}
} // namespace

DriveProcessor::DriveProcessor() : InternalPlugin (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo()).withOutput ("Output", juce::AudioChannelSet::stereo()))
{
    // The adding order fixes the indices 0 to 3 by which ProcessBlockInternal reads these.
    AddParameter (AddManagedParameter (new ParameterValueObject ("Pre Gain"), false), "dB", 0.0, 50.0, 10.0);
    AddParameter (AddManagedParameter (new ParameterValueObject ("Hardness"), false), "", 0.0, 10.0, 5.0);
    AddParameter (AddManagedParameter (new ParameterValueObject ("Threshold"), false), "dB", -40.0, 0.0, -3.0);
    AddParameter (AddManagedParameter (new ParameterValueObject ("Overdrive"), false), "", 0.0, 1.0, 0.0);

    PrepareInternal (44100.0, 512);
}

DriveProcessor::~DriveProcessor()
{
    StopListeningToParameters();
}

void DriveProcessor::PrepareInternal (double sampleRate, int blockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, blockSize);
}

float DriveProcessor::Clip (float x, float t, float k, bool overdrive) noexcept
{
    const float s = x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
    if (overdrive)
        x = s * std::sqrt (std::abs (x));

    const float h = std::abs (x);
    // k is at least 1, as Hardness starts at 0, so the divisor cannot reach zero. With t = 0.5 and
    // k = 2, an input of 0.4 passes unchanged and 1.0 gives 1 / (1 - 0.5 + 2) = 0.4.
    return h > t ? s * h / (h - t + k) : x;
}

void DriveProcessor::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const float g = std::pow (2.0f, (float) GetManagedParameter (0)->GetValueAsDouble() / 6.0f);
    const float k = std::pow (2.0f, (float) GetManagedParameter (1)->GetValueAsDouble());
    const float t = std::pow (2.0f, (float) GetManagedParameter (2)->GetValueAsDouble() / 6.0f);
    // Works as a switch: only the top of the range turns it on, so 0.9 leaves it off.
    const bool overdrive = GetManagedParameter (3)->GetNormalisedValue() == 1.0;

    const int n = buffer.getNumSamples();
    buffer.applyGain (g);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* x = buffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
            x[i] = Clip (x[i], t, k, overdrive);
    }

    // A missing channel or an empty block writes 0, so no old level stays on a meter.
    for (int c = 0; c < 2; ++c)
        outputLevels[c] = c < buffer.getNumChannels() && n > 0 ? (double) buffer.getRMSLevel (c, 0, n) : 0.0;
}
