/*
 * Gathers peak levels and waveform points by key and delivers them to callbacks in periodic
 * passes. A post finds or opens a slot in live and merges into it under the spin lock; RunPass
 * copies the used slots into handedOut, zeroes them, and walks the callbacks with the lock
 * released. Slots are not given back, so a key sits at the same index in both arrays. FindEntry
 * reads the copy while GetLevels reads the slots still being filled, so the two can differ at the
 * same moment.
 */
#include "engine/VUMeterMaster.h"

#include "platform/Threading.h"

#include <cmath>

namespace
{
std::atomic<VUMeterMaster*> currentMaster { nullptr };
constexpr int trackType = 3, outputVuFunction = 79;   // DT_TRACK, DF_AUDIO_OUTPUT_VU
}

VUMeterMaster* GetVUMeterMaster() noexcept             { return currentMaster.load (std::memory_order_acquire); }
// The release store pairs with the acquire load above: a thread that sees the pointer also sees
// the object as it was built. Ownership stays with the caller.
void SetVUMeterMaster (VUMeterMaster* master) noexcept { currentMaster.store (master, std::memory_order_release); }

// Both arrays get their full size here and are not resized later, so a slot's address stays good
// and posting needs no allocation.
VUMeterMaster::VUMeterMaster()
    : live ((size_t) maxEntries), handedOut ((size_t) maxEntries)
{
}

VUMeterMaster::~VUMeterMaster()
{
    stopTimer();
}

// The caller must hold lock, and may use the returned pointer only while holding it. The search is
// linear over the used slots.
VUMeterMaster::Entry* VUMeterMaster::FindOrCreateLocked (int dataType, int function, int index) noexcept
{
    for (int i = 0; i < numLive; ++i)
    {
        auto& e = live[(size_t) i];
        if (e.dataType == dataType && e.function == function && e.index == index)
            return &e;
    }

    if (numLive == maxEntries)
    {
        // Counts refused posts, not distinct keys: one key posted ten times to a full pool adds
        // ten.
        droppedKeys.fetch_add (1, std::memory_order_relaxed);
        return nullptr;
    }

    auto& e = live[(size_t) numLive++];
    e.dataType = dataType;
    e.function = function;
    e.index = index;
    e.left = e.right = 0.0;
    e.numPoints = 0;
    return &e;
}

void VUMeterMaster::SetLevels (int dataType, int function, int index, double left, double right) noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    if (auto* e = FindOrCreateLocked (dataType, function, index))
    {
        // Peaks accumulate until the next pass clears them: posts of 0.2 and then -0.7 leave 0.7.
        e->left = juce::jmax (e->left, std::abs (left));
        e->right = juce::jmax (e->right, std::abs (right));
    }
}

void VUMeterMaster::AddWaveformPoints (int index, const std::vector<WavePair>& left,
                                       const std::vector<WavePair>& right) noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    auto* e = FindOrCreateLocked (trackType, outputVuFunction, index);
    if (e == nullptr)
        return;

    // The left list sets the length, so right points past its end are not read.
    for (size_t i = 0; i < left.size(); ++i)
    {
        const auto l = left[i];
        const auto r = i < right.size() ? right[i] : WavePair {};
        e->left = juce::jmax (e->left, (double) juce::jmax (std::abs (l.first), std::abs (l.second)));
        e->right = juce::jmax (e->right, (double) juce::jmax (std::abs (r.first), std::abs (r.second)));

        // The levels were raised before this check, so a point that no longer fits still counts
        // towards the peak.
        if (e->numPoints == maxPointsPerEntry)
        {
            droppedPoints.fetch_add (1, std::memory_order_relaxed);
            continue;
        }

        // The merged point spans both channels: left (-0.5, 0.3) with right (-0.2, 0.6) gives
        // (-0.5, 0.6). Taking low into the maximum keeps the pair ordered even if an input pair is
        // not.
        const float low = juce::jmin (l.first, r.first);
        e->points[(size_t) e->numPoints++] = { low, juce::jmax (low, l.second, r.second) };
    }
}

void VUMeterMaster::RegisterCallback (Callback* callback)
{
    TB_ASSERT_MESSAGE_THREAD;
    callbacks.addIfNotAlreadyThere (callback);
}

void VUMeterMaster::UnregisterCallback (Callback* callback)
{
    TB_ASSERT_MESSAGE_THREAD;
    for (int i = callbacks.size(); --i >= 0;)
    {
        if (callbacks.getUnchecked (i) == callback)
        {
            callbacks.remove (i);
            // With A, B, C registered and B removing itself at position 1, the position drops to 0
            // and the loop's increment lands on C, now at 1. Outside a pass the position is -1, so
            // this test fails for every index.
            if (i <= passPosition)
                --passPosition;   // the pass goes on with the callback that followed
        }
    }
}

// The pointer leads into handedOut, whose contents the next pass overwrites. A key that has gone
// quiet is still found, with zero levels and no points.
const VUMeterMaster::Entry* VUMeterMaster::FindEntry (int dataType, int function, int index) const
{
    TB_ASSERT_MESSAGE_THREAD;
    for (int i = 0; i < numHandedOut; ++i)
    {
        const auto& e = handedOut[(size_t) i];
        if (e.dataType == dataType && e.function == function && e.index == index)
            return &e;
    }
    return nullptr;
}

VUMeterMaster::Entry VUMeterMaster::GetLevels (int dataType, int function, int index) const
{
    Entry copy;
    copy.dataType = dataType;
    copy.function = function;
    copy.index = index;

    const juce::SpinLock::ScopedLockType sl (lock);
    for (int i = 0; i < numLive; ++i)
    {
        const auto& e = live[(size_t) i];
        if (e.dataType == dataType && e.function == function && e.index == index)
        {
            copy.left = e.left;
            copy.right = e.right;
            copy.numPoints = e.numPoints;
            std::copy (e.points.begin(), e.points.begin() + e.numPoints, copy.points.begin());
            break;
        }
    }
    return copy;
}

void VUMeterMaster::Start()
{
    // Start-up makes the master on its own thread; the framework's timer may be started from any.
    startTimer (updateIntervalMs);
}

void VUMeterMaster::Stop()
{
    TB_ASSERT_MESSAGE_THREAD;
    stopTimer();
}

void VUMeterMaster::RunPass()
{
    TB_ASSERT_MESSAGE_THREAD;
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        passLocked = true;
        // Copying and clearing share one lock hold, so a post lands wholly in this pass or in the
        // next. Points past numPoints in the copy are leftovers and must not be read.
        for (int i = 0; i < numLive; ++i)
        {
            auto& from = live[(size_t) i];
            auto& to = handedOut[(size_t) i];
            to.dataType = from.dataType;
            to.function = from.function;
            to.index = from.index;
            to.left = from.left;
            to.right = from.right;
            to.numPoints = from.numPoints;
            std::copy (from.points.begin(), from.points.begin() + from.numPoints, to.points.begin());
            from.left = from.right = 0.0;
            from.numPoints = 0;
        }
        numHandedOut = numLive;
        passLocked = false;
    }

    // The size is read again at each step, so a callback registered during the pass is appended
    // and told in this same pass.
    for (passPosition = 0; passPosition < callbacks.size(); ++passPosition)
        callbacks.getUnchecked (passPosition)->UpdateFromMaster (*this);
    passPosition = -1;
}
