/*
 * Copies, mixes and measures one-channel blocks, and reduces them to (min, max) pairs for peaks.
 * Two particles may differ in length, so copying and mixing stop at the shorter one. JUCE's
 * cleared flag lets silent blocks be copied and measured without reading samples.
 */
#include "engine/AudioParticle.h"

#include "engine/ParticlePool.h"
#include "engine/Particles.h"

// At least one sample is allocated, even for a zero or negative length.
AudioParticle::AudioParticle (int length) : buffer (1, juce::jmax (1, length))
{
    buffer.clear();
}

void AudioParticle::CopyFrom (const StreamParticle& other)
{
    auto* source = dynamic_cast<const AudioParticle*> (&other);
    // A particle of another type leaves this one unchanged.
    if (source == nullptr || source == this)
        return;

    const auto& from = source->buffer;
    if (from.hasBeenCleared())
    {
        buffer.clear();
        return;
    }

    const auto n = juce::jmin (buffer.getNumSamples(), from.getNumSamples());
    buffer.copyFrom (0, 0, from, 0, 0, n);
    // Copying 480 samples into 512 leaves 32 old ones, which are zeroed here.
    if (n < buffer.getNumSamples())
        juce::FloatVectorOperations::clear (buffer.getWritePointer (0, n), buffer.getNumSamples() - n);
}

void AudioParticle::Reset()
{
    buffer.clear();
}

void AudioParticle::MixIn (AudioParticle* other, bool releaseOther)
{
    if (other == nullptr || other == this)
        return;

    const auto n = juce::jmin (buffer.getNumSamples(), other->buffer.getNumSamples());
    if (n > 0)
        buffer.addFrom (0, 0, other->buffer, 0, 0, n, 1.0f);

    // Runs even when no samples were added. The caller must not use the other particle afterwards.
    if (releaseOther)
        ReleaseParticle (other);
}

void AudioParticle::SetSamples (const float* samples, int count)
{
    // A negative count copies nothing; samples beyond the count keep their old values.
    const auto n = juce::jmin (count, buffer.getNumSamples());
    if (samples != nullptr && n > 0)
        buffer.copyFrom (0, 0, samples, n);
}

double AudioParticle::GetLevel() const
{
    if (buffer.hasBeenCleared())
        return 0.0;
    return buffer.getMagnitude (0, 0, buffer.getNumSamples());
}

// The caller passes the same carried pair and count for consecutive particles. With n = 100 and
// 256 samples, two pairs are appended and 56 samples carried; the next call completes that window
// with its first 44 samples and goes on from 44.
void AudioParticle::AppendPeaks (int n, std::vector<Peak>& peaks, Peak& carried, int& carriedCount) const
{
    if (n <= 0)
        return;

    const auto length = buffer.getNumSamples();
    const bool clear = buffer.hasBeenCleared();
    const auto* data = buffer.getReadPointer (0);

    const auto range = [&] (int start, int count) -> Peak
    {
        if (clear || count <= 0)
            return { 0.0f, 0.0f };
        const auto r = juce::FloatVectorOperations::findMinAndMax (data + start, count);
        return { r.getStart(), r.getEnd() };
    };

    int position = 0;

    if (carriedCount > 0)
    {
        const auto k = juce::jmax (0, n - carriedCount);
        // With n = 1000, 256 carried and 256 here, 744 are still missing, so the count becomes 512
        // and nothing is appended.
        if (k > length)
        {
            // The window is still not complete: carry this whole particle along.
            const auto r = range (0, length);
            carried = { juce::jmin (carried.first, r.first), juce::jmax (carried.second, r.second) };
            carriedCount += length;
            return;
        }

        if (k > 0)
        {
            const auto r = range (0, k);
            peaks.push_back ({ juce::jmin (carried.first, r.first), juce::jmax (carried.second, r.second) });
            carriedCount = 0;
        }
        position = k;
    }

    while (position < length)
    {
        const auto count = juce::jmin (length - position, n);
        const auto r = range (position, count);
        // May step past the end after a cut window, which ends the loop.
        position += n;

        if (count < n)
        {
            carried = r;
            carriedCount = count;
        }
        else
        {
            peaks.push_back (r);
        }
    }
}

void AudioParticle::Refit (int length)
{
    // Old contents are not kept, and the storage may be reallocated.
    buffer.setSize (1, juce::jmax (1, length), false, true, false);
    buffer.clear();
}
