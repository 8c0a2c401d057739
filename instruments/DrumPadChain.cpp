/*
 * Keeps one creator function for the whole process and makes pad chains through it.
 */
#include "instruments/DrumPadChain.h"

#include <atomic>

namespace
{
std::atomic<DrumPadChainCreator> padChainCreator { nullptr };
}

void SetDrumPadChainCreator (DrumPadChainCreator creator) noexcept
{
    padChainCreator.store (creator);
}

DrumPadChain* CreateDrumPadChain()
{
    // Loaded once, so the null test and the call use the same pointer.
    auto creator = padChainCreator.load();
    return creator != nullptr ? creator() : nullptr;
}
