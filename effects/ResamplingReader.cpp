/*
 * Steps a fractional read position through a buffer by the caller's per-sample speed and blends
 * the two samples around it, either round a ring or once through. The position is local, so a
 * caller reading block after block has to track it and pass it in again. Output is overwritten,
 * not mixed in.
 */
#include "effects/ResamplingReader.h"

#include <algorithm>
#include <cmath>

namespace Effects
{
namespace
{
// Brings a finite c into 0 <= c < length. With length 100, 103.5 becomes 3.5 in one subtraction,
// while -250 first becomes -150 and the nested fmod then gives 50.
double WrapPosition (double c, double length) noexcept
{
    if (c >= length)
        c -= length;
    else if (c < 0.0)
        c += length;

    // Speeds above the ring's length would need more than one turn.
    if (c < 0.0 || c >= length)
        c = std::fmod (std::fmod (c, length) + length, length);
    return c;
}

int SourceChannel (const juce::AudioBuffer<float>& source, int j) noexcept
{
    return j < source.getNumChannels() ? j : 0;
}
} // namespace

ResamplingReader::ResamplingReader() noexcept
{
    Reset();
}

void ResamplingReader::Reset() noexcept
{
    fraction = 0.0;
}

void ResamplingReader::Read (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                             const float* const* speeds, const double* startPositions) noexcept
{
    const int length = source.getNumSamples();
    const int channels = std::min (channelCount, destination.getNumChannels());
    if (length <= 0 || source.getNumChannels() == 0 || speeds == nullptr || startPositions == nullptr)
        return;

    const double ringLength = length;

    for (int j = 0; j < channels; ++j)
    {
        const float* src = source.getReadPointer (SourceChannel (source, j));
        const float* speed = speeds[j];
        float* out = destination.getWritePointer (j);
        // A skipped channel keeps whatever the destination already held.
        if (speed == nullptr || ! std::isfinite (startPositions[j]))
            continue;

        double c = startPositions[j];

        for (int k = 0; k < destination.getNumSamples(); ++k)
        {
            c = WrapPosition (c, ringLength);
            const int index = std::min ((int) c, length - 1);
            fraction = c - index;
            // The last sample's neighbour is sample 0: with length 100, position 99.25 gives 0.75
            // of src[99] plus 0.25 of src[0].
            const int next = index + 1 < length ? index + 1 : 0;

            out[k] = fraction == 0.0 ? src[index]
                                     : (float) ((1.0 - fraction) * src[index] + fraction * src[next]);

            // A speed that is not finite holds the position; added to c it would spoil the rest of
            // the channel.
            const double s = speed[k];
            c += std::isfinite (s) ? s : 0.0;
        }
    }
}

void ResamplingReader::ReadOneShot (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                                    const float* speed, double startPosition) noexcept
{
    const int length = source.getNumSamples();
    const int channels = std::min (channelCount, destination.getNumChannels());
    // An empty source is not rejected here, unlike in Read: it has to produce silence.
    if (channels == 0 || speed == nullptr)
        return;

    for (int j = 0; j < channels; ++j)
    {
        float* out = destination.getWritePointer (j);
        const float* src = source.getNumChannels() > 0 ? source.getReadPointer (SourceChannel (source, j)) : nullptr;
        double c = std::isfinite (startPosition) ? startPosition : (double) length;

        for (int k = 0; k < destination.getNumSamples(); ++k)
        {
            // The position stops moving once it reaches the end, so a later negative speed cannot
            // bring the sound back. Before the start it keeps moving: from -2 at speed 1, two
            // zeros precede src[0].
            if (src == nullptr || c >= length)
            {
                out[k] = 0.0f;   // past the end the rest of the block stays silent
                continue;
            }

            if (c < 0.0)
            {
                out[k] = 0.0f;
            }
            else
            {
                const int index = (int) c;
                fraction = c - index;
                const float neighbour = index + 1 < length ? src[index + 1] : 0.0f;
                out[k] = fraction == 0.0 ? src[index]
                                         : (float) (neighbour * fraction + (1.0 - fraction) * src[index]);
            }

            const double s = speed[k];
            c += std::isfinite (s) ? s : 0.0;
        }
    }
}

} // namespace Effects
