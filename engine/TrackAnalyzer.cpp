#include "engine/TrackAnalyzer.h"

#include "app/EngineGlobals.h"
#include "effects/FFTProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
struct MeanAndDeviation
{
    double mean = 0.0, deviation = 0.0;
};

MeanAndDeviation Measure (const std::vector<float>& values)
{
    MeanAndDeviation m;
    if (values.empty())
        return m;
    for (auto v : values)
        m.mean += v;
    m.mean /= (double) values.size();
    double sum = 0.0;
    for (auto v : values)
        sum += (v - m.mean) * (v - m.mean);
    m.deviation = std::sqrt (sum / (double) values.size());
    return m;
}

// Below this mean spread the audio counts as silence: no frame stands out of it.
constexpr double silentSpread = 1.0e-9;
} // namespace

TrackAnalyzer::TrackAnalyzer (const juce::AudioBuffer<float>& s)
    : juce::Thread ("Track Analysis Thread"), analyser (std::make_unique<FFTProcessor>()), source (s)
{
    analyser->prepareToPlay (GetEngineSampleRate(), GetEngineBlockSize());
    analyser->SetFFTSize (frameSize);
}

TrackAnalyzer::~TrackAnalyzer() = default;

std::vector<TrackAnalyzer::Beat> TrackAnalyzer::GetBeats() const
{
    return frames.GetBeats();
}

void TrackAnalyzer::Analyse()
{
    if (source.getNumChannels() < 1 || source.getNumSamples() < 1)
        return;

    auto stop = [this] { return threadShouldExit(); };
    analyser->AnalyseBuffer (source, frames, stop);

    const auto numFrames = frames.frames.size();
    frames.spread.clear();
    frames.spread.reserve (numFrames);

    float threshold[SpectralAnalysis::numBands] {};
    for (int b = 0; b < SpectralAnalysis::numBands; ++b)
    {
        const auto m = Measure (frames.bandEnergy[b]);
        threshold[b] = (float) (m.mean + thresholdDeviations * m.deviation);
    }

    // Each frame's spread first: the strength of a frame is measured against their mean.
    for (size_t i = 0; i < numFrames && ! stop(); ++i)
        frames.spread.push_back ((float) Measure (frames.frames[i]).deviation);
    const auto meanSpread = Measure (frames.spread).mean;

    std::vector<Beat> beats;
    int lastBeat = 0;
    for (size_t i = 0; i < frames.spread.size() && ! stop(); ++i)
    {
        Beat beat;
        beat.offset = (std::int32_t) (frameSize * (int) i);
        int flagged = 0;
        for (int b = 0; b < SpectralAnalysis::numBands && ! stop(); ++b)
        {
            beat.bandFlags[b] = frames.bandEnergy[b][i] >= threshold[b] ? 1 : 0;
            flagged += beat.bandFlags[b];
        }

        // The strength is the frame's spread times a value of its own: the number of bands that
        // stand out, times the share of the spread that is new since the frame before, over the
        // mean spread. A steady tone spreads no more than its previous frame and never counts;
        // an onset out of silence counts with every band it lights up.
        const auto deviation = (double) frames.spread[i];
        const auto previous = i > 0 ? (double) frames.spread[i - 1] : 0.0;
        double value = 0.0;
        if (deviation > 0.0 && meanSpread > silentSpread)
            value = flagged * std::max (0.0, 1.0 - previous / deviation) / meanSpread;
        beat.strength = (float) (value * deviation);

        if (! (beat.strength > 1.0f))
            continue;

        const auto t = beat.offset;
        if (! beats.empty() && t - lastBeat < mergeDistance)
        {
            // The last beat recorded is the list's last entry: offsets only grow.
            const auto earlier = beats.back();
            beats.pop_back();
            beat.strength += earlier.strength;
            beat.offset = (std::int32_t) (((juce::int64) earlier.offset + t) / 2);
        }

        const auto at = std::lower_bound (beats.begin(), beats.end(), beat.offset,
                                          [] (const Beat& b, std::int32_t offset) { return b.offset < offset; });
        if (at != beats.end() && at->offset == beat.offset)
            *at = beat;
        else
            beats.insert (at, beat);
        lastBeat = t;
    }

    frames.SetBeats (std::move (beats));
    sendChangeMessage();
}
