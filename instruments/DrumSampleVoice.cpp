/*
 * Plays one rendered drum layer: startNote fixes the gains and the step for the whole hit, and
 * each renderNextBlock adds the next stretch of the layer's play buffer to the output until the
 * position reaches its end. Buffer and length are read anew for each block, so a render swapped in
 * between blocks is heard from the current position on.
 */
#include "instruments/DrumSampleVoice.h"

#include "instruments/DrumSample.h"

bool DrumSampleVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<DrumSample*> (sound) != nullptr;
}

void DrumSampleVoice::startNote (int, float velocity, juce::SynthesiserSound* s, int)
{
    auto* layer = dynamic_cast<DrumSample*> (s);
    position = 0.0;
    for (int c = 0; c < 2; ++c)
        gains[(size_t) c] = velocity * (layer != nullptr ? layer->GetPanGain (c) : 1.0f);
    const double rate = getSampleRate();
    // A layer at 44100 played at 48000 steps 0.91875 frames per output sample; without a layer or
    // a positive rate the step is 1.
    increment = layer != nullptr && rate > 0.0 && layer->GetPlayRate() > 0.0 ? layer->GetPlayRate() / rate : 1.0;
}

void DrumSampleVoice::renderNextBlock (juce::AudioBuffer<float>& output, int start, int n)
{
    auto* layer = dynamic_cast<DrumSample*> (getCurrentlyPlayingSound().get());
    if (layer == nullptr)
        return;

    const auto& play = layer->GetPlayBuffer();
    const int length = play.getNumSamples();
    const int channels = juce::jmin (2, output.getNumChannels(), play.getNumChannels());

    // At the layer's own rate the hit is a plain copy.
    if (increment == 1.0 && position == (double) (int) position)
    {
        const int from = (int) position;
        // At or past the end length - from is 0 or less, so nothing is added and the note is
        // cleared below.
        const int count = juce::jlimit (0, n, length - from);
        for (int c = 0; c < channels; ++c)
            output.addFrom (c, start, play, c, from, count, gains[(size_t) c]);
        position += count;
        if (count < n || position >= length)
            clearCurrentNote();
        return;
    }

    for (int k = 0; k < n; ++k)
    {
        if (position >= length)
        {
            clearCurrentNote();
            return;
        }

        const int i = (int) position;
        const float fraction = (float) (position - i);
        // The last frame has no successor, so it is interpolated with itself.
        const int next = juce::jmin (i + 1, length - 1);
        for (int c = 0; c < channels; ++c)
        {
            const float* d = play.getReadPointer (c);
            output.addSample (c, start + k, gains[(size_t) c] * (fraction == 0.0f ? d[i] : d[i] + fraction * (d[next] - d[i])));
        }
        position += increment;
    }
}
