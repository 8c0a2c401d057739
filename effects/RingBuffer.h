#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Copies between a block and a two-channel buffer used as a ring (the delay lines, the
    compressor's look-ahead, the chorus and flanger write paths). The block's length n is the
    count; a stretch that runs past the ring's end continues at its start. The gain moves
    linearly from startGain to endGain across the n samples, continuously across the wrap; equal
    gains copy with that gain (1 copies exactly), as JUCE's ramped copies do, and a copy marks
    its destination not clear.

    Channels 0 and 1 (as far as both buffers have them). A position outside the ring is wrapped
    into it. Indices run modulo the ring's length, so a block longer than the ring goes round
    it again (a write keeps the latest samples, a read repeats the ring). Any thread; no
    allocation. */

/** Copies the block into the ring from position on. */
void WriteToRingBuffer (juce::AudioBuffer<float>& ring, int position, const juce::AudioBuffer<float>& block,
                        float startGain, float endGain) noexcept;

/** Adds the block onto the ring from position on; with both gains 0 nothing happens. */
void AddToRingBuffer (juce::AudioBuffer<float>& ring, int position, const juce::AudioBuffer<float>& block,
                      float startGain, float endGain) noexcept;

/** Copies block-length samples of the ring, from position on, into the block. */
void ReadFromRingBuffer (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& ring, int position,
                         float startGain, float endGain) noexcept;

/** Adds block-length samples of the ring, from position on, onto the block (the flanger's
    feedback path); with both gains 0 nothing happens. */
void AddFromRingBuffer (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& ring, int position,
                        float startGain, float endGain) noexcept;
