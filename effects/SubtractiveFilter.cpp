/*
 * Runs a Butterworth high-pass or low-pass over one channel in place, gliding when the cutoff
 * moves. The constructor picks the design by kind and gives it its first parameters; after that
 * SetPosition and SetFrequency move the cutoff under the same lock that ProcessSamples holds for a
 * whole block. At the open end of its range, position 0 for the high-pass and 1 for the low-pass,
 * the filter is bypassed. An unknown kind leaves design null, and processing then leaves the
 * samples alone.
 */
#include "effects/SubtractiveFilter.h"

#include "app/EngineGlobals.h"
#include "dsp/Butterworth.h"
#include "dsp/SmoothedFilterDesign.h"

#include <cmath>

namespace
{
double EngineRate() noexcept
{
    const double rate = GetEngineSampleRate();
    return rate > 0.0 ? rate : 44100.0;
}

double LimitFrequency (double hz) noexcept
{
    return juce::jlimit (SubtractiveFilter::minimumFrequency, EngineRate() * 0.5, hz);
}

// The template's 4 is the highest order the design has room for; the constructor sets the order in
// use. Each design handles one channel.
std::unique_ptr<Dsp::Filter> MakeDesign (int kind)
{
    using namespace Dsp;
    constexpr int samples = SubtractiveFilter::transitionSamples;

    if (kind == SubtractiveFilter::highPass)
        return std::make_unique<SmoothedFilterDesign<Butterworth::Design::HighPass<4>, 1, DirectFormI>> (samples);
    if (kind == SubtractiveFilter::lowPass)
        return std::make_unique<SmoothedFilterDesign<Butterworth::Design::LowPass<4>, 1, DirectFormI>> (samples);
    return nullptr;
}
} // namespace

SubtractiveFilter::SubtractiveFilter (int k)
    : design (MakeDesign (k)),
      kind (k)
{
    if (design == nullptr)
        return;

    // The low-pass starts fully open, at half the sample rate, so it stays bypassed until it is
    // moved.
    if (kind == lowPass)
    {
        frequency = EngineRate() * 0.5;
        position = 1.0;
    }

    sampleRateIndex = design->findParamId (Dsp::idSampleRate);
    frequencyIndex = design->findParamId (Dsp::idFrequency);

    // The first parameters of a new smoothed design apply at once.
    Dsp::Params p = design->getParams();
    p[sampleRateIndex] = EngineRate();
    p[design->findParamId (Dsp::idOrder)] = order;
    p[frequencyIndex] = frequency;
    design->setParams (p);
}

SubtractiveFilter::~SubtractiveFilter() = default;

double SubtractiveFilter::PositionToFrequency (double x) noexcept
{
    // Nine octaves over the range, so equal steps sound equal: 0 gives 32 Hz, 0.5 about 724 Hz and
    // 1 gives 16384 Hz.
    return std::pow (2.0, 9.0 * x + 5.0);
}

// The caller must hold the lock, as position is read here without taking it.
bool SubtractiveFilter::IsActiveLocked() const noexcept
{
    return kind == highPass ? position > 0.0 : position < 1.0;
}

bool SubtractiveFilter::IsActive() const noexcept
{
    const juce::ScopedLock sl (lock);
    return design != nullptr && IsActiveLocked();
}

// Callers hold the lock and have checked that design is not null.
void SubtractiveFilter::ApplyFrequency (double hz) noexcept
{
    frequency = LimitFrequency (hz);
    design->setParam (frequencyIndex, frequency);   // glides over the transition
}

void SubtractiveFilter::SetPosition (double x) noexcept
{
    const juce::ScopedLock sl (lock);
    if (design == nullptr || x == position)
        return;

    // This has to test the old position, so it comes before the assignment below: a bypassed
    // filter has not been fed, and its memory belongs to earlier audio.
    if (! IsActiveLocked())
        design->reset();   // start clean rather than with the memory of long ago

    position = juce::jlimit (0.0, 1.0, x);
    const double f = PositionToFrequency (position);
    if (f != design->getParam (frequencyIndex))
        ApplyFrequency (f);
}

double SubtractiveFilter::GetPosition() const noexcept
{
    const juce::ScopedLock sl (lock);
    return position;
}

void SubtractiveFilter::SetFrequency (double hz) noexcept
{
    const juce::ScopedLock sl (lock);
    if (design == nullptr || hz == frequency)
        return;

    ApplyFrequency (hz);
    position = (std::log2 (frequency) - 1.0) / std::log2 (EngineRate());
}

double SubtractiveFilter::GetFrequency() const noexcept
{
    const juce::ScopedLock sl (lock);
    return frequency;
}

void SubtractiveFilter::SetSampleRate (double rate) noexcept
{
    const juce::ScopedLock sl (lock);
    if (design != nullptr && rate > 0.0 && rate != design->getParam (sampleRateIndex))
        design->setParam (sampleRateIndex, rate);
}

void SubtractiveFilter::Reset() noexcept
{
    const juce::ScopedLock sl (lock);
    if (design != nullptr)
        design->reset();
}

void SubtractiveFilter::ProcessSamples (float* samples, int n) noexcept
{
    const juce::ScopedLock sl (lock);
    if (design == nullptr || samples == nullptr || n <= 0 || ! IsActiveLocked())
        return;

    // Follows a change of engine rate at the next active block. SetSampleRate takes the lock
    // again, which works because juce::CriticalSection is re-entrant.
    SetSampleRate (GetEngineSampleRate());
    float* channels[] = { samples };
    design->process (n, channels);
}

void SubtractiveFilter::ProcessBuffer (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() < 1)
        return;

    buffer.setNotClear();
    ProcessSamples (buffer.getWritePointer (0), buffer.getNumSamples());
}
