// Writes the peak file of one audio file over and over, alternating two sets of peaks, until it
// is killed. Before the loop it leaves both versions beside the file (".old" and ".new") and
// prints "ready", so that the test knows what a whole file looks like.

#include "engine/PeakData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <iostream>

namespace
{
/** Three minutes of stereo, one version a sine, the other seeded noise: about a megabyte of peaks. */
PeakData::Ptr MakePeaks (int version)
{
    constexpr juce::int64 frames = 180 * 44100;
    constexpr int chunk = 65536;
    PeakData::Ptr peaks (new PeakData());
    peaks->Prepare (frames, 2);
    juce::AudioBuffer<float> buffer (2, chunk);
    juce::Random random (version + 1);
    for (juce::int64 at = 0; at < frames; at += chunk)
    {
        const int n = (int) juce::jmin ((juce::int64) chunk, frames - at);
        for (int i = 0; i < n; ++i)
        {
            const auto s = version == 0 ? (float) std::sin ((double) (at + i) * 0.01) : random.nextFloat() * 2.0f - 1.0f;
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, -0.5f * s);
        }
        peaks->AddSamples (buffer, 0, n);
    }
    return peaks;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const juce::File audio { juce::String::fromUTF8 (argv[1]) };
    if (! audio.replaceWithText ("stands for the audio"))
        return 3;
    const PeakData::Ptr versions[2] = { MakePeaks (0), MakePeaks (1) };
    const auto peakFile = PeakData::GetPeakFile (audio);
    const char* names[2] = { ".old", ".new" };
    for (int v = 0; v < 2; ++v)
        if (! versions[v]->WritePeakFile (audio, true) || ! peakFile.copyFileTo (juce::File (peakFile.getFullPathName() + names[v])))
            return 4;

    std::cout << "ready" << std::flush;
    for (int i = 0;; ++i)
        versions[i & 1]->WritePeakFile (audio, true);
}
