/*
 * Runs one exchangeable filter design over a block and keeps its parameters in step with three
 * band values. SetValue stores a value and raises a flag; Process lowers the flag through
 * ApplyPendingValues and hands the design the parameters that TargetParams computes. SetFilter and
 * Prepare set those parameters without a glide instead. While no sample rate is known the flag
 * stays up, and TargetParams falls back to 44100 Hz. The filter pointer and the rate have no
 * protection of their own, so callers must hold one lock around the calls that use them.
 */
#include "effects/DynFilterCore.h"

#include "dsp/RBJ.h"
#include "dsp/SmoothedFilterDesign.h"

#include <cmath>

namespace
{
constexpr double highestFrequencyRatio = 0.45;
constexpr double defaultSampleRate = 44100.0;

/** The first of the ids that the design has, as a parameter index; -1 when none. */
int FindFirst (const Dsp::Filter& f, std::initializer_list<int> ids) noexcept
{
    for (int id : ids)
        if (const int index = f.findParamId (id); index >= 0)
            return index;
    return -1;
}
} // namespace

DynFilterCore::DynFilterCore()
{
    for (auto& v : values)
        v.store (0.0);

    analyser.FeedOnlyWhileWatched();

    // A glide spans 1024 samples, about 23 ms at 44100 Hz.
    auto design = std::make_unique<Dsp::SmoothedFilterDesign<Dsp::RBJ::Design::BandPass2, 2, Dsp::DirectFormI>> (transitionSamples);
    design->setParamById (Dsp::idSampleRate, defaultSampleRate);
    filter = std::move (design);
}

DynFilterCore::~DynFilterCore() = default;

std::unique_ptr<Dsp::Filter> DynFilterCore::SetFilter (std::unique_ptr<Dsp::Filter> newFilter)
{
    std::swap (filter, newFilter);
    if (filter != nullptr && sampleRate > 0.0)
        filter->setParamsWithoutGlide (TargetParams());
    return newFilter;
}

DynFilterCore::ParameterDescription DynFilterCore::DescribeParameter (const Dsp::Filter& f, int index)
{
    auto has = [&] (int id) { return f.findParamId (id) >= 0; };

    if (index == 0)
    {
        const int i = f.findParamId (Dsp::idFrequency);
        return { i >= 0, i >= 0 ? f.getParamInfo (i).getLabel() : "none", 20.0f, 20000.0f, 0.2, "Hz" };
    }

    if (index == 1)
    {
        // The first match wins, so a design with both a gain and a ripple shows the gain.
        // TargetParams looks these ids up in the same order and so drives the parameter that is
        // shown.
        if (has (Dsp::idGain))    return { true, "Gain", -20.0f, 20.0f, 1.0, "dB" };
        if (has (Dsp::idStopDb))  return { true, "Stop", 3.0f, 60.0f, 1.0, "dB" };
        if (has (Dsp::idRippleDb)) return { true, "Ripple", 0.001f, 12.0f, 1.0, "dB" };
    }
    else if (index == 2)
    {
        if (has (Dsp::idBandwidthHz)) return { true, "BW", 10.0f, 22040.0f, 1.0, "Hz" };
        // The range is in exponents of two: -4 to 4 stands for a Q of 1/16 to 16.
        if (has (Dsp::idQ))           return { true, "Q", -4.0f, 4.0f, 1.0, "" };
        if (has (Dsp::idSlope))       return { true, "Slope", -2.0f, 2.0f, 1.0, "" };
    }

    ParameterDescription none;
    none.name = "none";
    return none;
}

void DynFilterCore::SetValue (int index, double value) noexcept
{
    if (index < 0 || index >= numValues || ! std::isfinite (value))
        return;

    // The value goes in before the flag, so whoever lowers the flag finds the new value.
    values[index].store (value);
    pending.store (true);
}

double DynFilterCore::GetValue (int index) const noexcept
{
    return index >= 0 && index < numValues ? values[index].load() : 0.0;
}

Dsp::Params DynFilterCore::TargetParams() const noexcept
{
    if (filter == nullptr)
        return {};

    // Starting from the design's current parameters keeps the setting of those that no band value
    // drives.
    Dsp::Params p = filter->getParams();
    const double fs = sampleRate > 0.0 ? sampleRate : defaultSampleRate;

    if (const int rate = filter->findParamId (Dsp::idSampleRate); rate >= 0)
        p[rate] = fs;

    auto put = [&] (int index, double value, double highest)
    {
        const auto info = filter->getParamInfo (index);
        // The inner jmax keeps the upper limit from falling below the lower one when a low sample
        // rate pulls highest under the design's minimum.
        p[index] = juce::jlimit (info.getMin(), juce::jmax (info.getMin(), juce::jmin (info.getMax(), highest)), value);
    };

    constexpr double unlimited = 1.0e300;

    if (const int frequency = filter->findParamId (Dsp::idFrequency); frequency >= 0)
        put (frequency, values[0].load(), highestFrequencyRatio * fs);

    // Gain, stopband and ripple are in dB already.
    if (const int level = FindFirst (*filter, { Dsp::idGain, Dsp::idStopDb, Dsp::idRippleDb }); level >= 0)
        put (level, values[1].load(), unlimited);

    // A width in Hz passes as it is; octaves, Q and slope take 2^v.
    if (const int width = FindFirst (*filter, { Dsp::idBandwidth, Dsp::idBandwidthHz, Dsp::idQ, Dsp::idSlope }); width >= 0)
    {
        const double v = values[2].load();
        put (width, filter->getParamInfo (width).getId() == Dsp::idBandwidthHz ? v : std::pow (2.0, v), unlimited);
    }

    return p;
}

void DynFilterCore::Prepare (double rate, int blockSize)
{
    if (rate > 0.0 && std::isfinite (rate))
        sampleRate = rate;

    analyser.prepareToPlay (sampleRate > 0.0 ? sampleRate : defaultSampleRate, blockSize);

    // Lowered before the values are read: one set meanwhile raises the flag again and reaches the
    // design at the next block, while lowering it afterwards could lose that change.
    pending.store (false);
    if (filter != nullptr)
        filter->setParamsWithoutGlide (TargetParams());
}

void DynFilterCore::Reset() noexcept
{
    if (filter != nullptr)
        filter->reset();
}

void DynFilterCore::Process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (filter == nullptr || buffer.getNumSamples() <= 0 || buffer.getNumChannels() < 1)
        return;

    ApplyPendingValues();

    float* channels[2] = { buffer.getWritePointer (0), buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr };
    filter->process (buffer.getNumSamples(), channels);

    if (analyserEnabled)
        analyser.FeedBuffer (channels[0], channels[1], buffer.getNumSamples());
}

void DynFilterCore::ApplyPendingValues() noexcept
{
    // Values set before the first preparation wait for the sample rate.
    if (filter != nullptr && sampleRate > 0.0 && pending.exchange (false))
        filter->setParams (TargetParams());
}

float DynFilterCore::GetMagnitudeResponse (double fractionOfNyquist) const noexcept
{
    if (filter == nullptr)
        return 1.0f;

    // The response takes its frequency as a fraction of the sample rate, so 1.0, which is half the
    // rate, becomes 0.5.
    const float m = (float) std::abs (filter->response (fractionOfNyquist * 0.5));
    return std::isnan (m) ? 0.0f : m;
}
