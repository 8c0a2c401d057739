/*
 * Finds beats by comparing the mean energy of each 512-sample block with that of the block before.
 * A block above a small floor and more than four times as strong is recorded at its first sample.
 */
#include "model/seams/TrackAnalyzer.h"

TrackAnalyzer::TrackAnalyzer (const juce::AudioBuffer<float>& a) : audio (a) {}

void TrackAnalyzer::Run()
{
    constexpr int blockSize = 512;
    juce::Array<Beat> found;
    double previous = 0.0;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, audio.getNumSamples() - start);
        double energy = 0.0;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
            {
                const double s = audio.getSample (ch, start + i);
                energy += s * s;
            }
        energy /= juce::jmax (1, n * audio.getNumChannels());

        if (energy > 1.0e-4 && energy > 4.0 * previous)
        {
            Beat beat;
            beat.offset = start;
            // After a silent block there is no ratio to take, so the cap of 10 is used.
            beat.strength = (float) juce::jmin (10.0, previous > 0.0 ? energy / previous : 10.0);
            found.add (beat);
        }
        previous = energy;
    }

    // The lock covers only the swap, not the analysis.
    const juce::ScopedLock sl (lock);
    beats.swapWith (found);
}
