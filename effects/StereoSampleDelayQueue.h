#pragma once

#include "engine/IOBox.h"
#include "engine/SampleFifo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Delays two channels by a fixed number of samples: the built-in "Sample Delay" processor
    and the rack's delay compensation. After SetDelay (B, D) each channel's fifo holds D zeros
    in a ring of B + D samples; every block is written and then read back, so the count stays
    D and the audio leaves D samples late. Blocks longer than B are handled in pieces of B.

    The rack passes particles through its IOBox (PassChannel); a processor passes buffers
    (ProcessBuffer). SetDelay allocates: message thread, while no block runs. ProcessBuffer and
    PassChannel: one audio thread at a time; no allocation (the fifos have their own locks). */
class StereoSampleDelayQueue
{
public:
    StereoSampleDelayQueue();
    virtual ~StereoSampleDelayQueue() = default;

    void SetDelay (int blockSize, int delay);

    /** Block size + delay: what the rack compares with its own sum to know when to reset. */
    int GetDelaySamples() const noexcept      { return totalLength; }
    int GetDelay() const noexcept             { return delaySamples; }

    /** Delays the buffer's first two channels in place; others are not touched. */
    void ProcessBuffer (juce::AudioBuffer<float>& buffer) noexcept;

    /** The rack's per-channel step after its chains ran: the particle at input i goes into
        fifo i and a fresh particle carries the delayed samples to output i. Without a delay
        the particle passes unchanged. When the pool has no particle left, the output stays
        empty for the block, but the line still moves on by the block, so the delay stays. */
    void PassChannel (int channel);

    IOBox& GetIOBox() noexcept                { return ioBox; }

private:
    /** Moves the channel's line on by n samples that no particle carries out: the block's
        samples (silence when none came in) go in, and as many leave unheard. */
    void advanceUnheard (int channel, int n, bool writeSilence) noexcept;

    IOBox ioBox;
    int totalLength = 0, delaySamples = 0, pieceLength = 0;
    SampleFifo fifos[2];
    std::vector<float> scratch;   // one piece, for the samples that leave unheard

    JUCE_DECLARE_NON_COPYABLE (StereoSampleDelayQueue)
};
