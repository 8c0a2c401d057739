#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Gain ramps, fades and clipped copies on sample buffers, shared by the players and patterns.
    Real-time safe: no allocation; callable on the audio thread. A buffer marked as cleared
    (all silence) is left alone where scaling it would change nothing. */

/** Ramps the first count samples of the region from startGain towards endGain. */
void ApplyStartGainRamp (const juce::AudioSourceChannelInfo& region, float startGain, float endGain, int count);

/** A ramp from 0 to 1 over the first count samples of the region. */
void FadeInStart (const juce::AudioSourceChannelInfo& region, int count);

/** Copies up to count samples, clipped to the source's length; a mono source feeds every
    destination channel; destination samples the source cannot fill are zeroed. */
void CopySamples (const juce::AudioBuffer<float>* source, int sourceStart,
                  juce::AudioBuffer<float>* destination, int destinationStart, int count);

/** One block's fade ramps. The block covers beats [regionStart, regionStart + regionLength) at
    tempo bpm; fade lengths are in beats at 120 BPM. A pending fade-in runs first; otherwise a
    fade-out ending at fadeOutEnd, followed by a fade-in from there when the block passes it.
    Each sample's gain is the straight fade law at its own place, whatever the block's bounds:
    a fade-in that starts inside the block leaves the samples before it alone and is 0 at its
    first. fadeInPending is updated for the next block. Gains stay within 0..1. */
void ApplyFade (juce::AudioBuffer<float>& buffer, double bpm, double regionStart, double regionLength,
                double fadeOutEnd, double fadeOutLength, double fadeInStart, double fadeInLength, bool& fadeInPending);

/** A fade-in that begins at fadeStart, when its window meets the block. */
void FadeInFrom (juce::AudioBuffer<float>& buffer, double bpm, double regionStart, double regionLength,
                 double fadeStart, double fadeLength);

/** A fade-out that ends at fadeEnd. */
void FadeOutTo (juce::AudioBuffer<float>& buffer, double bpm, double regionStart, double regionLength,
                double fadeEnd, double fadeLength);
