/*
 * Runs source audio through a Rubber Band stretcher at time ratio 1, so that the pitch changes and
 * the length does not. Render feeds the same frames twice through the input scratch, first to
 * study and then to process, and Drain moves what comes out to the destination. The stretcher and
 * both scratch buffers are reused from one render to the next, so renders must not overlap. The
 * shifter works in one or two channels, whatever the source and destination have.
 */
#include "instruments/PitchShifter.h"

#include <rubberband/RubberBandStretcher.h>

namespace
{
// The finer engine keeps the pitch exact (the faster one is a few cents flat) and its short
// window keeps transients in place; ten seconds render in well under a second.
constexpr int stretcherOptions = RubberBand::RubberBandStretcher::OptionProcessOffline
                               | RubberBand::RubberBandStretcher::OptionEngineFiner
                               | RubberBand::RubberBandStretcher::OptionWindowShort;
} // namespace

PitchShifter::PitchShifter (int channels, double sampleRate)
    : numChannels (juce::jlimit (1, 2, channels)),
      stretcher (std::make_unique<RubberBand::RubberBandStretcher> ((size_t) juce::jmax (1.0, sampleRate), (size_t) numChannels,
                                                                    stretcherOptions, 1.0, 1.0))
{
    stretcher->setMaxProcessSize (blockSize);
    inputScratch.setSize (numChannels, blockSize);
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

void PitchShifter::FillInput (const juce::AudioBuffer<float>& source, juce::int64 from, int frames)
{
    for (int c = 0; c < numChannels; ++c)
    {
        float* d = inputScratch.getWritePointer (c);
        juce::FloatVectorOperations::clear (d, frames);
        if (source.getNumChannels() == 0 || from < 0)
            continue;
        const int sc = juce::jmin (c, source.getNumChannels() - 1);
        // With a source of 1500 frames, a block of 1024 starting at 1024 copies 476 frames and
        // keeps the cleared silence behind them. A start past the end gives a negative difference,
        // held to 0.
        const juce::int64 available = juce::jlimit ((juce::int64) 0, (juce::int64) frames, (juce::int64) source.getNumSamples() - from);
        if (available > 0)
            juce::FloatVectorOperations::copy (d, source.getReadPointer (sc, (int) from), (int) available);
    }
}

int PitchShifter::Drain (juce::AudioBuffer<float>& destination, int written, int n)
{
    // Output beyond n is still retrieved, then dropped, so the stretcher is emptied. With n 1500,
    // 1024 written and 600 available, 476 frames are copied and written becomes 1500.
    for (int available = (int) stretcher->available(); available > 0; available = (int) stretcher->available())
    {
        const int k = juce::jmin (available, blockSize);
        // In mono both pointers name channel 0, and the stretcher, made with one channel, uses the
        // first.
        float* out[2] { outputScratch.getWritePointer (0), outputScratch.getWritePointer (numChannels - 1) };
        stretcher->retrieve (out, (size_t) k);

        const int count = juce::jmin (k, n - written);
        if (count > 0)
            for (int c = 0; c < juce::jmin (2, destination.getNumChannels()); ++c)
                destination.copyFrom (c, written, outputScratch, juce::jmin (c, numChannels - 1), 0, count);
        written += juce::jmax (0, count);
    }
    return written;
}

bool PitchShifter::Render (const juce::AudioBuffer<float>& source, int sourceStart, juce::AudioBuffer<float>& destination,
                           int n, double pitchFactor, juce::Thread* thread, const std::atomic<bool>* stop)
{
    auto stopped = [&] { return (thread != nullptr && thread->threadShouldExit()) || (stop != nullptr && stop->load()); };

    // The ratios first, then the reset: a ratio set after it is a change the stretcher carries
    // over from the renders before, so the same settings would render differently.
    stretcher->setTimeRatio (1.0);
    stretcher->setPitchScale (juce::jlimit (0.25, 4.0, pitchFactor));
    stretcher->reset();
    stretcher->setExpectedInputDuration ((size_t) n);

    const float* in[2] { inputScratch.getReadPointer (0), inputScratch.getReadPointer (numChannels - 1) };

    for (int i = 0; i < n; i += blockSize)
    {
        if (stopped())
            return false;
        const int k = juce::jmin (blockSize, n - i);
        FillInput (source, (juce::int64) sourceStart + i, k);
        // The last argument marks the final block: for n = 2500 the blocks are 1024, 1024 and 452,
        // and the third is marked.
        stretcher->study (in, (size_t) k, i + k >= n);
    }

    int written = 0;
    for (int i = 0; i < n; i += blockSize)
    {
        if (stopped())
            return false;
        const int k = juce::jmin (blockSize, n - i);
        // The second pass must see exactly the frames that were studied, so it reads from the same
        // positions in the same block sizes.
        FillInput (source, (juce::int64) sourceStart + i, k);
        stretcher->process (in, (size_t) k, i + k >= n);
        written = Drain (destination, written, n);
    }
    written = Drain (destination, written, n);

    // If the stretcher gave fewer than n frames, the rest is silenced so no old content of the
    // destination remains.
    for (int c = 0; c < juce::jmin (2, destination.getNumChannels()); ++c)
        if (written < n)
            destination.clear (c, written, n - written);
    return true;
}
