/*
 * Delays two channels by holding a constant count of samples in each fifo: a block is written,
 * then as many samples are read back, so what comes out went in delaySamples earlier. SetDelay
 * fills the lines with zeros, Reserve makes room, and ChangeDelay moves the count within that
 * room. ProcessBuffer works in place, while PassChannel takes particles from the IOBox and puts
 * fresh ones back. A totalLength of 0 marks a line not yet set up.
 */
#include "effects/StereoSampleDelayQueue.h"

#include "app/EngineGlobals.h"
#include "engine/Particles.h"

#include <algorithm>

StereoSampleDelayQueue::StereoSampleDelayQueue()
{
    ioBox.SetNumAudioInputs (2);
    ioBox.SetNumAudioOutputs (2);
}

void StereoSampleDelayQueue::SetDelay (int blockSize, int delay)
{
    delaySamples = std::max (0, delay);
    pieceLength = std::max (1, blockSize);
    totalLength = pieceLength + delaySamples;
    scratch.assign ((size_t) pieceLength, 0.0f);

    for (auto& fifo : fifos)
    {
        fifo.Reset (totalLength, 0.0f);
        for (int i = 0; i < delaySamples; ++i)
            fifo.PushSample (0.0f);
    }
}

void StereoSampleDelayQueue::Reserve (int blockSize, int maxDelay)
{
    const int piece = std::max (1, blockSize);
    // A smaller block size does not shrink the piece: with pieceLength 512, Reserve (256, 1000)
    // asks for 1512 samples.
    const int needed = std::max (piece, pieceLength) + std::max (0, maxDelay);
    if (piece > pieceLength)
    {
        pieceLength = piece;
        scratch.assign ((size_t) pieceLength, 0.0f);
    }
    for (auto& fifo : fifos)
        fifo.Grow (needed);
    totalLength = pieceLength + delaySamples;
}

int StereoSampleDelayQueue::GetMaxDelay (int blockLength) const noexcept
{
    // Both fifos are sized alike, so the first answers for both: a size of 1512 with blocks of 512
    // leaves room for a delay of 1000.
    return std::max (0, fifos[0].GetSize() - std::max (1, blockLength));
}

int StereoSampleDelayQueue::ChangeDelay (int delay, int blockLength) noexcept
{
    const int wanted = std::clamp (delay, 0, GetMaxDelay (blockLength));
    if (wanted != delaySamples)
    {
        for (auto& fifo : fifos)
            fifo.SetCount (wanted);
        delaySamples = wanted;
        // A line not yet set up must keep 0 here, since its pieceLength is 0 as well and the loop
        // in ProcessBuffer would then not advance.
        if (totalLength > 0)
            totalLength = pieceLength + delaySamples;
    }
    return delaySamples;
}

void StereoSampleDelayQueue::ProcessBuffer (juce::AudioBuffer<float>& buffer) noexcept
{
    if (totalLength <= 0)
        return;

    const int channels = std::min (2, buffer.getNumChannels());
    const int n = buffer.getNumSamples();
    buffer.setNotClear();

    // The ring has room for one block of the prepared size beside the delay: longer blocks go
    // through in pieces, so nothing is overwritten and nothing passes undelayed.
    for (int c = 0; c < channels; ++c)
    {
        float* data = buffer.getWritePointer (c);
        for (int start = 0; start < n; start += pieceLength)
        {
            const int piece = std::min (pieceLength, n - start);
            fifos[c].Write (data + start, piece);
            fifos[c].Read (data + start, piece);
        }
    }
}

void StereoSampleDelayQueue::PassChannel (int i)
{
    auto* incoming = ioBox.TakeAudioInput (i);

    if (totalLength <= 0)
    {
        ioBox.PutAudioOutput (incoming, i);
        return;
    }

    const bool delayed = i == 0 || i == 1;
    const bool silent = incoming == nullptr;
    int written = 0;
    if (incoming != nullptr)
    {
        if (delayed)
        {
            const auto& source = incoming->GetBuffer();
            if (source.getNumChannels() > 0)
                written = fifos[i].Write (source.getReadPointer (0), source.getNumSamples());
        }
        // The samples are already in the fifo, so the particle can be released before a fresh one
        // is requested.
        ReleaseParticle (incoming);
    }

    auto* fresh = AsAudioParticle (GetAudioParticlePool().Acquire());
    if (fresh == nullptr)
    {
        // Nothing carries the block out; had the line kept it, the delay would grow by a block.
        if (delayed)
            advanceUnheard (i, silent ? GetEngineBlockSize() : written, silent);
        // Samples that came in are already written, so only as many are read out; a silent channel
        // has written nothing, so an engine block of zeros has to go in first.
        return;
    }

    if (delayed)
    {
        auto& out = fresh->GetBuffer();
        out.setNotClear();
        if (out.getNumChannels() > 0)
        {
            // Without a particle the channel was silent: silence goes in, so the line keeps time.
            if (silent)
            {
                out.clear (0, 0, out.getNumSamples());
                out.setNotClear();
                fifos[i].Write (out.getReadPointer (0), out.getNumSamples());
            }
            fifos[i].Read (out.getWritePointer (0), out.getNumSamples());
        }
    }

    ioBox.PutAudioOutput (fresh, i);
}

void StereoSampleDelayQueue::advanceUnheard (int channel, int n, bool writeSilence) noexcept
{
    auto* data = scratch.data();
    for (int done = 0; done < n;)
    {
        // The block may be longer than scratch: 1200 samples with a scratch of 512 go as 512, 512
        // and 176. An empty scratch gives 0 and ends the loop below.
        const int piece = std::min ((int) scratch.size(), n - done);
        if (piece <= 0)
            return;
        if (writeSilence)
        {
            // Cleared again for each piece, because the read below leaves delayed audio in
            // scratch.
            std::fill (data, data + piece, 0.0f);
            fifos[channel].Write (data, piece);
        }
        fifos[channel].Read (data, piece);
        done += piece;
    }
}
