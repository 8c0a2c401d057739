/*
 * Follows the amplitude of a stereo block sample by sample and overwrites both channels with the
 * result. Attack and Release times become per-sample coefficients at preparation and again when
 * either parameter changes, so the audio loop only loads finished numbers. The envelope carries
 * over from block to block.
 */
#include "effects/EnvFollowerProcessor.h"


#include <cmath>

EnvFollowerProcessor::EnvFollowerProcessor() : InternalPlugin (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo()).withOutput ("Output", juce::AudioChannelSet::stereo()))
{
    // The order of adding fixes the indices: Attack is 0 and Release is 1, as the destructor,
    // PrepareInternal and UpdateCoefficient expect.
    auto* attack = AddManagedParameter (new ParameterValueObject ("Attack"), true);
    attack->SetUnits ("ms");
    attack->SetRange (0.1, 100.0);
    attack->SetSkew (0.3);
    attack->SetValue (1.0, ParameterValueObject::notifyNobody);

    auto* release = AddManagedParameter (new ParameterValueObject ("Release"), true);
    release->SetUnits ("ms");
    release->SetRange (1.0, 1000.0);
    release->SetSkew (0.3);
    release->SetValue (100.0, ParameterValueObject::notifyNobody);

    auto* threshold = AddManagedParameter (new ParameterValueObject ("Threshold"), false);
    threshold->SetUnits ("dB");
    threshold->SetRange (-40.0, 0.0);
    threshold->SetValue (-6.0, ParameterValueObject::notifyNobody);

    attack->AddAsynchronousListener (this);
    release->AddAsynchronousListener (this);
}

EnvFollowerProcessor::~EnvFollowerProcessor()
{
    StopListeningToParameters();
    GetManagedParameter (0)->RemoveAsynchronousListener (this);
    GetManagedParameter (1)->RemoveAsynchronousListener (this);
    ClearAsynchronousListenerReferences();
}

void EnvFollowerProcessor::AsynchronousValueChanged (ParameterValueObject*)
{
    // Only Attack and Release are registered in the constructor, so a Threshold move does not
    // arrive here.
    sendChangeMessage();
}

void EnvFollowerProcessor::fillInPluginDescription (juce::PluginDescription& d) const
{
    d.name = d.descriptiveName = d.fileOrIdentifier = "Envelop Follower";
    d.pluginFormatName = "custom";
    d.category = "Native";
    d.manufacturerName = "Quorvale";
    d.version = "1";
    d.uniqueId = d.deprecatedUid = -1;
    d.isInstrument = false;
    d.numInputChannels = 2;
    d.numOutputChannels = 2;
}

double EnvFollowerProcessor::Coefficient (double sampleRate, double milliseconds) noexcept
{
    // The share of the distance to the input that is left after one sample; after the full time
    // exp(-2), about 13.5 percent, is left. At 44100 Hz, 1 ms is 44.1 samples and gives about
    // 0.956.
    const double c = std::exp (-2.0 / ((double) (float) sampleRate * milliseconds * 0.001));
    // A time of 0 gives exp(-infinity) = 0, which the limit lifts to 0.01. A result that is not
    // finite becomes 1.0, which holds the envelope still.
    return std::isfinite (c) ? juce::jlimit (0.01, 1.0, c) : 1.0;
}

void EnvFollowerProcessor::PrepareInternal (double sampleRate, int blockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, blockSize);

    // A fresh or loaded follower runs with its own Attack and Release from the start.
    preparedRate = sampleRate;
    UpdateCoefficient (GetManagedParameter (0));
    UpdateCoefficient (GetManagedParameter (1));
}

void EnvFollowerProcessor::UpdateCoefficient (ParameterValueObject* parameter) noexcept
{
    // Without a rate the initial coefficients stay; PrepareInternal computes both once it has one.
    if (preparedRate <= 0.0)
        return;

    if (parameter == GetManagedParameter (0))
        attackCoefficient = Coefficient (preparedRate, parameter->GetValueAsDouble());
    else if (parameter == GetManagedParameter (1))
        releaseCoefficient = Coefficient (preparedRate, parameter->GetValueAsDouble());
}

void EnvFollowerProcessor::ParameterChanged (ParameterValueObject* parameter)
{
    UpdateCoefficient (parameter);
}

void EnvFollowerProcessor::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedLock sl (processLock);
    ApplyDeferredParameterChanges();

    const int n = buffer.getNumSamples();
    if (stepsAutomators.load())
        UpdatePlayHeadInfo (n);

    if (buffer.getNumChannels() == 0)
        return;

    float* left = buffer.getWritePointer (0);
    // With one channel both pointers name the same samples, and the mean below is that channel's
    // own magnitude.
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : left;
    const double attack = attackCoefficient.load(), release = releaseCoefficient.load();

    for (int i = 0; i < n; ++i)
    {
        const double a = (std::abs (right[i]) + std::abs (left[i])) * 0.5f;
        // From 0 with a steady input of 1.0 and a coefficient of 0.956, the first sample gives (0
        // - 1) x 0.956 + 1 = 0.044 and the second about 0.086.
        const double coefficient = envelope < a ? attack : release;
        envelope = (envelope - a) * coefficient + a;
        // A NaN would otherwise stay in the recursion for every later sample.
        if (std::isnan (envelope))
            envelope = 0.0;
        left[i] = right[i] = (float) envelope;
    }

    publishedEnvelope = envelope;
}
