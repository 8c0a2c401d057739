/*
 * Rewrites the buffer in place, one channel after the other, truncating, holding and then scaling
 * each sample in a single pass. The parameter indices used for this follow the order in which the
 * constructor adds Noise, Bits and Rate.
 */
#include "effects/BitCrusherProcessor.h"


#include <cmath>

BitCrusherProcessor::BitCrusherProcessor()
    : InternalPlugin (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo()).withOutput ("Output", juce::AudioChannelSet::stereo())), random (juce::Time::currentTimeMillis())
{
    auto* noise = AddManagedParameter (new ParameterValueObject ("Noise"), true);
    noise->SetUnits ("%");
    noise->SetRange (0.0, 100.0);
    noise->SetValue (10.0, ParameterValueObject::notifyNobody);

    // Bits and Rate are whole numbers.
    auto* bits = AddManagedParameter (new ParameterValueObject ("Bits"), true);
    bits->ChangeUnits (4, {}, 0.0f, 0.0f);
    bits->SetRange (1.0, 24.0);
    bits->SetValue (16.0, ParameterValueObject::notifyNobody);

    auto* rate = AddManagedParameter (new ParameterValueObject ("Rate"), true);
    rate->ChangeUnits (4, {}, 0.0f, 0.0f);
    rate->SetRange (1.0, 50.0);
    rate->SetValue (1.0, ParameterValueObject::notifyNobody);

    PrepareInternal (44100.0, 512);
}

BitCrusherProcessor::~BitCrusherProcessor()
{
    StopListeningToParameters();
}

void BitCrusherProcessor::PrepareInternal (double sampleRate, int blockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, blockSize);
}

void BitCrusherProcessor::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Noise of 0 to 100 becomes 0 to 0.1.
    const float a = (float) GetManagedParameter (0)->GetValueAsDouble() / 1000.0f;
    const double bits = GetManagedParameter (1)->GetValueAsDouble();
    const int r = (int) GetManagedParameter (2)->GetValueAsDouble();
    const int n = buffer.getNumSamples();

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float step = 1.0f / (float) std::pow (2.0, bits);
        float* x = buffer.getWritePointer (c);

        for (int j = 0; j < n; ++j)
        {
            // fmod keeps the sign of its input: with 1 bit the step is 0.5, so 0.7 becomes 0.5 and
            // -0.7 becomes -0.5.
            float y = x[j] - std::fmod (x[j], step);
            // The group's first sample has already been rewritten, so its truncation and noise
            // carry over: at Rate 4, sample 6 reads the finished sample 4. Testing r first also
            // keeps a zero out of the modulo.
            if (r > 1 && j % r != 0)
                y = x[j - j % r];

            const int t = random.nextInt (100);
            x[j] = y * (1.0f + (float) (t - 100) / 100.0f * a);
        }
    }

    const int channels = buffer.getNumChannels();
    // A NaN in either level makes the sum NaN, so one test covers both channels.
    const float level = (channels > 1 ? buffer.getRMSLevel (1, 0, n) : 0.0f) + (channels > 0 ? buffer.getRMSLevel (0, 0, n) : 0.0f);
    if (std::isnan (level))
        buffer.clear();
}
