#include "effects/ReverbProcessor.h"

#include "effects/EffectGain.h"
#include "effects/BlockPieces.h"
#include "effects/EffectParameter.h"
#include "effects/RingBuffer.h"

#include <cmath>

ReverbProcessor::ReverbProcessor()
    : InternalPlugin (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                       .withOutput ("Output", juce::AudioChannelSet::stereo()))
{
    analyser.FeedOnlyWhileWatched();

    AddManagedParameter (MakeEffectParameter ("Size", {}, 0.0, 1.0, 0.5), true);
    AddManagedParameter (MakeEffectParameter ("Damping", {}, 0.0, 1.0, 0.5), true);
    AddManagedParameter (MakeEffectParameter ("Width", {}, 0.0, 1.0, 0.5), true);
    AddManagedParameter (MakeEffectParameter ("High Cut", "Hz", 20.0, 20000.0, 20000.0, 0.3), true);
    AddManagedParameter (MakeEffectParameter ("Low Cut", "Hz", 20.0, 20000.0, 20.0, 0.3), true);
    AddManagedParameter (MakeEffectParameter ("Pre-Delay", "ms", 0.0, 500.0, 0.0), true);

    PrepareInternal (getSampleRate() > 0.0 ? getSampleRate() : 44100.0, getBlockSize() > 0 ? getBlockSize() : 512);
}

ReverbProcessor::~ReverbProcessor()
{
    StopListeningToParameters();
}

void ReverbProcessor::PrepareInternal (double sampleRate, int blockSize)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        sampleRate = 44100.0;
    blockSize = juce::jmax (1, blockSize);

    setPlayConfigDetails (2, 2, sampleRate, blockSize);
    rate = sampleRate;
    preparedBlockSize = blockSize;
    analyser.prepareToPlay (sampleRate, blockSize);

    // Half a second plus one block, so that the longest pre-delay never reaches the block
    // being written.
    const int length = (int) (sampleRate * longestPreDelaySeconds) + blockSize;
    if (preDelay.getNumSamples() != length || preDelay.getNumChannels() != 2)
        preDelay.setSize (2, length);
    preDelay.clear();
    preDelayPos = 0;

    // The core is tuned for the rate; the cuts are redesigned from the knobs as they stand.
    core.SetSampleRate (sampleRate);
    core.Reset();
    coreChanged = true;
    cutsChanged = true;
    ApplySettings();

    ResetCuts();
}

void ReverbProcessor::ResetCuts() noexcept
{
    for (auto* f : { &lowCutFilters[0], &lowCutFilters[1], &highCutFilters[0], &highCutFilters[1] })
        f->Reset();
}

void ReverbProcessor::ParameterChanged (ParameterValueObject* parameter)
{
    if (parameter == nullptr)
        return;

    for (int i = 0; i < numParameters; ++i)
    {
        if (! parameter->HasSameIdentifier (GetManagedParameter (i)))
            continue;

        if (i == highCutIndex || i == lowCutIndex)
            cutsChanged = true;
        else if (i != preDelayIndex)
            coreChanged = true;
    }
}

void ReverbProcessor::ApplySettings() noexcept
{
    if (coreChanged.exchange (false))
    {
        juce::Reverb::Parameters p;
        p.roomSize = (float) GetManagedParameter (sizeIndex)->GetValueAsDouble();
        p.damping = (float) GetManagedParameter (dampingIndex)->GetValueAsDouble();
        p.width = (float) GetManagedParameter (widthIndex)->GetValueAsDouble();
        p.wetLevel = 1.0f;
        p.dryLevel = 0.0f;
        p.freezeMode = 0.0f;
        core.SetParameters (p);
    }

    if (cutsChanged.exchange (false))
    {
        const double high = EffectCutFrequency (GetManagedParameter (highCutIndex)->GetValueAsDouble(), rate);
        const double low = EffectCutFrequency (GetManagedParameter (lowCutIndex)->GetValueAsDouble(), rate);
        for (auto& f : highCutFilters)
            f.SetCoefficients (juce::IIRCoefficients::makeLowPass (rate, high));
        for (auto& f : lowCutFilters)
            f.SetCoefficients (juce::IIRCoefficients::makeHighPass (rate, low));
    }
}

int ReverbProcessor::GetPreDelaySamples (int n) const noexcept
{
    const double seconds = GetManagedParameter (preDelayIndex)->GetValueAsDouble() / 1000.0;
    const double d = std::isfinite (seconds) ? seconds * rate : 0.0;

    // A loaded range may ask for more than the memory holds beside the block being written.
    const int longest = juce::jmax (0, preDelay.getNumSamples() - n);
    return juce::jlimit (0, longest, (int) d);
}

void ReverbProcessor::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() < 2 || preDelay.getNumSamples() == 0)
        return;

    ApplySettings();

    ProcessInPieces (buffer, preparedBlockSize, [this] (juce::AudioBuffer<float>& piece, int) { ProcessPiece (piece); });
}

void ReverbProcessor::ProcessPiece (juce::AudioBuffer<float>& piece) noexcept
{
    const int n = piece.getNumSamples();
    const int length = preDelay.getNumSamples();
    const int d = GetPreDelaySamples (n);

    WriteToRingBuffer (preDelay, preDelayPos, piece, 1.0f, 1.0f);
    if (d > 0)   // with none the piece already holds what was written
        ReadFromRingBuffer (piece, preDelay, (preDelayPos - d + length) % length, 1.0f, 1.0f);
    preDelayPos = (preDelayPos + n) % length;

    float* left = piece.getWritePointer (0);
    float* right = piece.getWritePointer (1);
    core.ProcessStereo (left, right, n);

    // Both cuts of both channels in one pass, each filter's chain waiting only on itself; a
    // square that is not finite leaves a NaN in the sums (a broken sample, or one so large
    // that it would break the core's memory).
    InlineBiquad hl = highCutFilters[0], hr = highCutFilters[1], ll = lowCutFilters[0], lr = lowCutFilters[1];
    float brokenL = 0.0f, brokenR = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float a = ll.Process (hl.Process (left[i]));
        const float b = lr.Process (hr.Process (right[i]));
        left[i] = a;
        right[i] = b;
        brokenL += a * a * 0.0f;
        brokenR += b * b * 0.0f;
    }
    for (auto* f : { &hl, &hr, &ll, &lr })
        f->SnapState();
    highCutFilters[0] = hl;
    highCutFilters[1] = hr;
    lowCutFilters[0] = ll;
    lowCutFilters[1] = lr;

    if (analyserFeed.load())
        analyser.FeedBuffer (left, right, n);

    // A broken sample in either channel would stay in the core's memory for good.
    if (std::isnan (brokenL + brokenR))
    {
        core.Reset();
        ResetCuts();
        piece.clear();
    }
}
