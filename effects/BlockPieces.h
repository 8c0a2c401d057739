#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Runs process (piece, offset) on consecutive pieces of at most pieceLength samples of the
    block's first two channels, each a view on the block (no allocation): the effects whose
    buffers are sized for the prepared block take longer blocks this way. */
template <typename Process>
void ProcessInPieces (juce::AudioBuffer<float>& block, int pieceLength, Process&& process)
{
    const int n = block.getNumSamples();
    pieceLength = juce::jmax (1, pieceLength);
    for (int start = 0; start < n; start += pieceLength)
    {
        juce::AudioBuffer<float> piece (block.getArrayOfWritePointers(), 2, start, juce::jmin (pieceLength, n - start));
        process (piece, start);
    }
}
