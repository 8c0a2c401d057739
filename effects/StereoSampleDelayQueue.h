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
    (ProcessBuffer). SetDelay and Reserve allocate: message thread, while no block runs.
    ProcessBuffer, PassChannel and ChangeDelay: one audio thread at a time; no allocation (the
    fifos have their own locks). */
class StereoSampleDelayQueue
{
public:
    StereoSampleDelayQueue();
    virtual ~StereoSampleDelayQueue() = default;

    void SetDelay (int blockSize, int delay);

    /** Block size + delay; 0 while the line was never set up (it then passes audio unchanged). */
    int GetDelaySamples() const noexcept      { return totalLength; }
    int GetDelay() const noexcept             { return delaySamples; }

    /** Makes room for delays up to maxDelay beside blocks up to blockSize, keeping the delay in
        effect and the audio the line holds. Allocates only when the room grows: message thread,
        while no block runs (the rack's owner holds the server lock). */
    void Reserve (int blockSize, int maxDelay);

    /** The largest delay the room allows beside a block of that length. */
    int GetMaxDelay (int blockLength) const noexcept;

    /** From the next block on, delays by the given samples without allocating or clearing: the
        line reads further back (or nearer) in the audio it holds, so what comes out goes on from
        the samples that lie that far back. A delay the room does not allow is held at the room.
        Returns the delay in effect. The one audio thread that runs the line. */
    int ChangeDelay (int delay, int blockLength) noexcept;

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
