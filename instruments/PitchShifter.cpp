#include "instruments/PitchShifter.h"

#include <rubberband/RubberBandStretcher.h>

namespace
{
constexpr int stretcherOptions = RubberBand::RubberBandStretcher::OptionProcessRealTime
                               | RubberBand::RubberBandStretcher::OptionPitchHighConsistency
                               | RubberBand::RubberBandStretcher::OptionEngineFaster;
} // namespace

PitchShifter::PitchShifter (int channels, double sampleRate)
    : numChannels (juce::jlimit (1, 2, channels)),
      stretcher (std::make_unique<RubberBand::RubberBandStretcher> ((size_t) juce::jmax (1.0, sampleRate), (size_t) numChannels,
                                                                    stretcherOptions, 1.0, 1.0))
{
    stretcher->setMaxProcessSize (blockSize);

    // What a block asks for at the extremes of the range sizes the input scratch once.
    for (double f : { 0.25, 4.0, 1.0 })
    {
        stretcher->reset();
        stretcher->setPitchScale (f);
        maxInputFrames = juce::jmax (maxInputFrames, (int) stretcher->getSamplesRequired(), (int) stretcher->getPreferredStartPad());
    }
    stretcher->reset();

    inputScratch.setSize (numChannels, maxInputFrames);
    outputScratch.setSize (numChannels, blockSize);
}

PitchShifter::~PitchShifter() = default;

std::unique_ptr<PitchShifter> PitchShifter::Create (int channels, double sampleRate)
{
    try
    {
        return std::make_unique<PitchShifter> (channels, sampleRate);
    }
    catch (...)
    {
        return nullptr;
    }
}

void PitchShifter::Reset()
{
    stretcher->reset();
}

void PitchShifter::Feed (const juce::AudioBuffer<float>& source, juce::int64 from, int frames, bool silent)
{
    if (inputScratch.getNumSamples() < frames)
        inputScratch.setSize (numChannels, frames, false, false, true);

    for (int c = 0; c < numChannels; ++c)
    {
        float* d = inputScratch.getWritePointer (c);
        juce::FloatVectorOperations::clear (d, frames);
        if (silent || source.getNumChannels() == 0)
            continue;
        const int sc = juce::jmin (c, source.getNumChannels() - 1);
        const juce::int64 available = juce::jlimit ((juce::int64) 0, (juce::int64) frames, (juce::int64) source.getNumSamples() - from);
        if (from >= 0 && available > 0)
            juce::FloatVectorOperations::copy (d, source.getReadPointer (sc, (int) from), (int) available);
    }

    const float* channels[2] { inputScratch.getReadPointer (0), inputScratch.getReadPointer (numChannels - 1) };
    stretcher->process (channels, (size_t) frames, false);
}

bool PitchShifter::Render (const juce::AudioBuffer<float>& source, int sourceStart, juce::AudioBuffer<float>& destination,
                           int n, double pitchFactor, juce::Thread* thread)
{
    stretcher->reset();
    stretcher->setTimeRatio (1.0);
    stretcher->setPitchScale (juce::jlimit (0.25, 4.0, pitchFactor));

    // The pad primes the stretcher with silence; the delay is the output before the source starts.
    for (int pad = (int) stretcher->getPreferredStartPad(); pad > 0;)
    {
        const int k = juce::jmin (pad, blockSize);
        Feed (source, 0, k, true);
        pad -= k;
    }
    int toDiscard = (int) stretcher->getStartDelay();

    juce::int64 readPoint = sourceStart;
    int written = 0;
    while (written < n)
    {
        if (thread != nullptr && thread->threadShouldExit())
            return false;

        int needed = (int) stretcher->getSamplesRequired();
        if (needed <= 0 && stretcher->available() <= 0)
            needed = blockSize;   // never wait for output that needs no input
        while (needed > 0)
        {
            const int k = juce::jmin (needed, blockSize);
            Feed (source, readPoint, k, false);
            readPoint += k;
            needed -= k;
        }

        for (int available = stretcher->available(); available > 0 && written < n; available = stretcher->available())
        {
            const int k = juce::jmin (available, blockSize);
            float* out[2] { outputScratch.getWritePointer (0), outputScratch.getWritePointer (numChannels - 1) };
            stretcher->retrieve (out, (size_t) k);

            const int skip = juce::jmin (toDiscard, k);
            toDiscard -= skip;
            const int count = juce::jmin (k - skip, n - written);
            for (int c = 0; c < juce::jmin (2, destination.getNumChannels()); ++c)
                destination.copyFrom (c, written, outputScratch, juce::jmin (c, numChannels - 1), skip, count);
            written += count;
        }
    }

    return true;
}
