#include "engine/VUMeterMaster.h"

#include <atomic>
#include <cmath>

namespace
{
std::atomic<VUMeterMaster*> currentMaster { nullptr };
}

VUMeterMaster* GetVUMeterMaster() noexcept           { return currentMaster.load (std::memory_order_acquire); }
void SetVUMeterMaster (VUMeterMaster* master) noexcept { currentMaster.store (master, std::memory_order_release); }

void VUMeterMaster::SetLevels (int dataType, int function, int index, float left, float right)
{
    const juce::SpinLock::ScopedLockType sl (lock);

    for (int i = 0; i < numEntries; ++i)
    {
        auto& e = entries[(size_t) i];
        if (e.dataType == dataType && e.function == function && e.index == index)
        {
            e.left = juce::jmax (e.left, std::abs (left));
            e.right = juce::jmax (e.right, std::abs (right));
            return;
        }
    }

    if (numEntries < maxEntries)
        entries[(size_t) numEntries++] = { dataType, function, index, std::abs (left), std::abs (right), 0 };
}

void VUMeterMaster::AddWaveformPairs (int index, const std::vector<WavePair>& left, const std::vector<WavePair>& right)
{
    constexpr int trackType = 3, outputVuFunction = 79; // DT_TRACK, DF_AUDIO_OUTPUT_VU
    const int added = (int) (left.size() + right.size());
    const juce::SpinLock::ScopedLockType sl (lock);

    for (int i = 0; i < numEntries; ++i)
    {
        auto& e = entries[(size_t) i];
        if (e.dataType == trackType && e.function == outputVuFunction && e.index == index)
        {
            e.wavePairs += added;
            return;
        }
    }

    if (numEntries < maxEntries)
        entries[(size_t) numEntries++] = { trackType, outputVuFunction, index, 0.0f, 0.0f, added };
}

VUMeterMaster::Entry VUMeterMaster::GetLevels (int dataType, int function, int index) const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    for (int i = 0; i < numEntries; ++i)
    {
        const auto& e = entries[(size_t) i];
        if (e.dataType == dataType && e.function == function && e.index == index)
            return e;
    }
    return { dataType, function, index, 0.0f, 0.0f, 0 };
}

void VUMeterMaster::Reset()
{
    const juce::SpinLock::ScopedLockType sl (lock);
    numEntries = 0;
}
