/*
 * Keeps a few process-wide values behind free functions, so callers share state without seeing the
 * variables. Single flags are atomics that can be read without a lock.
 */
#include "app/AppState.h"

#include "app/OptionsData.h"

#include <atomic>

namespace
{
std::atomic<bool> closingFlag { false };
std::atomic<bool> rewireFlag { false };
std::atomic<bool> scalerActive { false };

// The figures span several fields, so they are copied whole under the lock; a reader cannot get a
// mix of old and new.
juce::SpinLock displayLock;
DisplayFigures displayFigures;
} // namespace

bool IsApplicationClosing() noexcept               { return closingFlag; }
void SetApplicationClosing (bool closing) noexcept { closingFlag = closing; }

DisplayFigures GetDisplayFigures()
{
    const juce::SpinLock::ScopedLockType sl (displayLock);
    return displayFigures;
}

void SetDisplayFigures (const DisplayFigures& figures)
{
    const juce::SpinLock::ScopedLockType sl (displayLock);
    displayFigures = figures;
}

bool IsLoadedAsRewireDevice() noexcept              { return rewireFlag; }
void SetLoadedAsRewireDevice (bool loaded) noexcept { rewireFlag = loaded; }

double GetInterfaceScale() noexcept
{
    return scalerActive ? GetOptions().ui_scale.load() : 1.0;
}

void SetInterfaceScalerActive (bool active) noexcept { scalerActive = active; }
