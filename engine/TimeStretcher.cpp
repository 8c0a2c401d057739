#include "engine/TimeStretcher.h"

#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <cstring>

namespace
{
using RubberBand::RubberBandStretcher;

// Real time, so that the factors can change between any two steps; the finer engine keeps the
// pitch exact where the faster one drifts by a few cents.
constexpr int stretcherOptions = RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner;

constexpr float lowestStretch = 0.2f, highestStretch = 5.0f;
constexpr float lowestPitch = 0.25f, highestPitch = 4.0f;
} // namespace

std::unique_ptr<TimeStretcher> TimeStretcher::Create (int framesPerBlock, int channels, double sampleRate, int mode)
{
    if (channels < 1 || channels > 2 || framesPerBlock <= 0 || ! (sampleRate > 0.0) || mode != 0)
        return nullptr;
    try
    {
        return std::unique_ptr<TimeStretcher> (new TimeStretcher (framesPerBlock, channels, sampleRate));
    }
    catch (...)
    {
        return nullptr;
    }
}

TimeStretcher::TimeStretcher (int framesPerBlock, int channels, double sampleRate)
    : blockSize (framesPerBlock), numChannels (channels), rate (sampleRate),
      stretcher (std::make_unique<RubberBandStretcher> ((size_t) std::lround (sampleRate), (size_t) channels,
                                                        stretcherOptions, 1.0, 1.0))
{
    stretcher->setMaxProcessSize ((size_t) blockSize);
    maxInput = GetMaxInputFramesNeeded (lowestStretch, highestStretch);
    // What waits may be a whole step's worth more than a step asks for.
    pending.setSize (numChannels, 2 * maxInput);
    ready.setSize (numChannels, 4 * blockSize);
    scratch.setSize (numChannels, blockSize);
    pending.clear();
    ready.clear();
    scratch.clear();
}

TimeStretcher::~TimeStretcher() = default;

int TimeStretcher::GetMaxInputFramesNeeded (float minStretch, float maxStretch) const noexcept
{
    // A step keeps one block of output in hand beyond its own, and the first one after a reset
    // also fills what the stretcher holds back: most at the smallest factor.
    const auto smallest = juce::jlimit (lowestStretch, highestStretch, juce::jmin (minStretch, maxStretch));
    return (int) std::ceil (2.0 * blockSize / smallest) + WarmUpFor (smallest) + 1;
}

int TimeStretcher::WarmUpFor (float stretch) const noexcept
{
    return (int) stretcher->getPreferredStartPad() + (int) std::ceil ((double) stretcher->getStartDelay() / stretch) + blockSize;
}

int TimeStretcher::GetInputFramesNeeded (int outputFrames)
{
    if (! primed)
        Prime();

    const auto inside = juce::jmax (0, (int) stretcher->available() - toDrop);
    const auto have = readyCount + inside + pendingCount * (double) stretchFactor;
    const auto deficit = juce::jlimit (0, blockSize, outputFrames) + blockSize - have;
    auto needed = deficit > 0.0 ? (int) std::ceil (deficit / stretchFactor) : 0;
    if (! started)
        needed += juce::jmax (0, warmUp - pendingCount);
    return juce::jlimit (0, maxInput, needed);
}

void TimeStretcher::SetStretchPitchFactor (float stretch, float pitch)
{
    stretchFactor = juce::jlimit (lowestStretch, highestStretch, std::isfinite (stretch) ? stretch : 1.0f);
    pitchFactor = juce::jlimit (lowestPitch, highestPitch, std::isfinite (pitch) ? pitch : 1.0f);
    stretcher->setTimeRatio (stretchFactor);
    stretcher->setPitchScale (pitchFactor);
}

void TimeStretcher::Reset()
{
    stretcher->reset();
    pendingCount = 0;
    readyCount = 0;
    toDrop = 0;
    primed = false;
    started = false;
}

void TimeStretcher::Prime()
{
    // The stretcher wants some silence ahead of the first input and then gives its start delay
    // before the first output that belongs to it: both go, so output frame 0 is input frame 0.
    primed = true;
    toDrop = (int) stretcher->getStartDelay();
    warmUp = WarmUpFor (stretchFactor);
    scratch.clear();
    for (int pad = (int) stretcher->getPreferredStartPad(); pad > 0;)
    {
        const auto n = juce::jmin (pad, blockSize);
        for (int c = 0; c < numChannels; ++c)
            feedPointers[c] = scratch.getReadPointer (c);
        stretcher->process (feedPointers, (size_t) n, false);
        pad -= n;
        Pull();
    }
}

void TimeStretcher::Pull()
{
    for (;;)
    {
        const auto available = (int) stretcher->available();
        if (available <= 0)
            return;

        if (toDrop > 0)
        {
            const auto n = juce::jmin (available, toDrop, blockSize);
            for (int c = 0; c < numChannels; ++c)
                pullPointers[c] = scratch.getWritePointer (c);
            stretcher->retrieve (pullPointers, (size_t) n);
            toDrop -= n;
            continue;
        }

        const auto room = ready.getNumSamples() - readyCount;
        if (room <= 0)
            return;
        const auto n = juce::jmin (available, room);
        for (int c = 0; c < numChannels; ++c)
            pullPointers[c] = ready.getWritePointer (c, readyCount);
        stretcher->retrieve (pullPointers, (size_t) n);
        readyCount += n;
    }
}

void TimeStretcher::Feed (const float* const* input, int frames)
{
    const auto n = juce::jlimit (0, pending.getNumSamples() - pendingCount, frames);
    for (int c = 0; c < numChannels && n > 0; ++c)
        pending.copyFrom (c, pendingCount, input[c], n);
    pendingCount += n;
}

void TimeStretcher::ProcessData (const float* const* input, int inputFrames, float* const* output, int outputFrames)
{
    if (! primed)
        Prime();
    started = true;

    if (input != nullptr)
        Feed (input, inputFrames);

    outputFrames = juce::jlimit (0, blockSize, outputFrames);
    Pull();

    // Only as much input goes in as this step needs: the rest waits, and the stretcher's own
    // output never piles up beyond what is pulled out.
    int used = 0;
    while (readyCount < outputFrames && used < pendingCount)
    {
        const auto n = juce::jmin (blockSize, pendingCount - used);
        for (int c = 0; c < numChannels; ++c)
            feedPointers[c] = pending.getReadPointer (c, used);
        stretcher->process (feedPointers, (size_t) n, false);
        used += n;
        Pull();
    }
    if (used > 0)
    {
        pendingCount -= used;
        for (int c = 0; c < numChannels && pendingCount > 0; ++c)
            std::memmove (pending.getWritePointer (c), pending.getReadPointer (c, used), sizeof (float) * (size_t) pendingCount);
    }

    const auto given = juce::jmin (outputFrames, readyCount);
    for (int c = 0; c < numChannels; ++c)
    {
        if (output[c] == nullptr)
            continue;
        if (given > 0)
            juce::FloatVectorOperations::copy (output[c], ready.getReadPointer (c), given);
        if (given < outputFrames)
            juce::FloatVectorOperations::clear (output[c] + given, outputFrames - given);
    }

    readyCount -= given;
    for (int c = 0; c < numChannels && readyCount > 0 && given > 0; ++c)
        std::memmove (ready.getWritePointer (c), ready.getReadPointer (c, given), sizeof (float) * (size_t) readyCount);
    Pull();
}
