/*
 * Holds one sample region and decides by key and velocity whether it applies, with a gain that
 * fades across key ranges. The key and velocity tests are separate, and the fade gain already
 * includes the region's own gain.
 */
#include "instruments/FMSamplerSound.h"

#include <cmath>

namespace
{
float DecibelsToGain (double db) noexcept
{
    return db <= -100.0 ? 0.0f : (float) std::pow (10.0, db / 20.0);
}
} // namespace

FMSamplerSound::FMSamplerSound (juce::AudioBuffer<float>&& regionAudio, const juce::ValueTree& properties)
    : audio (std::move (regionAudio)),
      regionProperties (properties.createCopy())
{
}

void FMSamplerSound::SetKeyRange (int lowKey, int highKey)
{
    keys.clear();
    // Both ends count: 60 to 62 sets three keys. A reversed range leaves the sound without keys.
    if (highKey >= lowKey)
        keys.setRange (lowKey, highKey - lowKey + 1, true);
}

bool FMSamplerSound::appliesToNote (int midiNoteNumber)
{
    return midiNoteNumber >= 0 && keys[midiNoteNumber];
}

bool FMSamplerSound::appliesToChannel (int)
{
    return true;
}

bool FMSamplerSound::AppliesToVelocity (float velocity) const noexcept
{
    return velocityLow <= velocity && velocity <= velocityHigh;
}

float FMSamplerSound::GetKeyCrossfadeGain (int k) const noexcept
{
    float g = gain;

    // A fade whose ends meet is a step at that key.
    if (crossfadeInLowKey != -1 && crossfadeInLowKey <= k && k <= crossfadeInHighKey)
    {
        const int lo = crossfadeInLowKey, hi = crossfadeInHighKey;
        // Testing the upper end first avoids dividing by zero when both ends meet. Fading in over
        // keys 40 to 44, key 42 gets -40 dB, a factor of 0.01.
        g *= k >= hi ? 1.0f : (k == lo ? 0.0f : DecibelsToGain ((double) (k - lo) / (hi - lo) * 80.0 - 80.0));
    }

    if (crossfadeOutLowKey != -1 && crossfadeOutLowKey <= k && k <= crossfadeOutHighKey)
    {
        const int lo = crossfadeOutLowKey, hi = crossfadeOutHighKey;
        g *= k >= hi ? 0.0f : (k == lo ? 1.0f : DecibelsToGain ((double) (k - lo) / (hi - lo) * -80.0));
    }

    return g;
}

void FMSamplerSound::CopyRegionProperties (juce::ValueTree& tree) const
{
    for (int i = 0; i < regionProperties.getNumProperties(); ++i)
    {
        const auto name = regionProperties.getPropertyName (i);
        tree.setProperty (name, regionProperties[name], nullptr);
    }
}
