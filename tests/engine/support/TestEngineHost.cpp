/*
 * Gives engine tests a host that logs the calls made to it, answers a few queries from values the
 * test sets, and runs the current set one step at a time. In a step the input particles go from
 * the engine's box to the set, the set processes them, and its outputs go back to the box. One
 * lock guards the log and the answers; another keeps the current set from being changed during a
 * step.
 */
#include "tests/engine/support/TestEngineHost.h"

IdentitySet::IdentitySet (int channels)
{
    SetNumAudioInputs (channels);
    SetNumAudioOutputs (channels);
    SetNumMidiInputs (1);
    SetNumMidiOutputs (1);
}

void IdentitySet::ProcessBlock()
{
    SendInputsToOutputs (*this);
}

SilentSet::SilentSet (int channels)
{
    SetNumAudioInputs (channels);
    SetNumAudioOutputs (channels);
    SetNumMidiInputs (1);
    SetNumMidiOutputs (1);
}

void SilentSet::ProcessBlock()
{
    ReleaseAllParticles();
}

// Once the log is full, further calls are dropped, so counts stop rising until ClearCalls.
void TestEngineHost::Record (const Call& call) noexcept
{
    const juce::SpinLock::ScopedLockType sl (callLock);
    if (numCalls < maxRecordedCalls)
        calls[(size_t) numCalls++] = call;
}

double TestEngineHost::CallServer (int target, int function, bool hasArgument, int argument)
{
    Record ({ target, function, hasArgument, argument, false });

    if (target == EngineIds::DT_TRACK || (target == EngineIds::DT_SONG && function == EngineIds::DF_PLAY))
    {
        const juce::SpinLock::ScopedLockType sl (callLock);
        if (target == EngineIds::DT_SONG)
            return songPlaying ? 1.0 : 0.0;
        if (function == EngineIds::DF_LIST_SIZE)
            return numTracks;
        // A missing or out-of-range track index gives 0.0; with two tracks only 0 and 1 are valid.
        if (! hasArgument || ! juce::isPositiveAndBelow (argument, numTracks))
            return 0.0;
        const auto& track = tracks[(size_t) argument];
        if (function == EngineIds::DF_TYPE)
            return track.first;
        if (function == EngineIds::DF_ARM_RECORD)
            return track.second ? 1.0 : 0.0;
        return 0.0;
    }

    if (function != EngineIds::DF_ASIO_BUFFER_TOO_BIG)
        return 0.0;

    // The notification is decided under the lock but sent after it is released, because NotifyGui
    // logs through Record, which takes the same non-reentrant spin lock. Only a change from false
    // to true notifies: the arguments 1, 1, 0 send one notification, at the first.
    bool notify = false;
    bool result;
    {
        const juce::SpinLock::ScopedLockType sl (callLock);
        if (hasArgument && (argument != 0) != bufferTooBig)
        {
            bufferTooBig = argument != 0;
            notify = bufferTooBig;
        }
        result = bufferTooBig;
    }

    if (notify)
        NotifyGui (EngineIds::DT_GLOBAL, EngineIds::DF_ASIO_BUFFER_TOO_BIG);
    return result ? 1.0 : 0.0;
}

void TestEngineHost::NotifyGui (int target, int function) noexcept
{
    Record ({ target, function, false, 0, true });
}

void TestEngineHost::RunEngineStep (IOBox& engineBox) noexcept
{
    const juce::ScopedLock sl (serverLock);
    auto* set = currentSet.load();
    if (set == nullptr)
    {
        // With no set to take them, the input particles must be given back here.
        engineBox.ReleaseInputParticles();
        return;
    }

    engineBox.SendInputsToInputs (*set);
    set->ProcessBlock();
    set->SendOutputsToOutputs (engineBox);
}

// Waits for a running step to end, so after it returns no step still uses the previous set and its
// owner may destroy it.
void TestEngineHost::SetCurrentSet (EngineSet* set)
{
    const juce::ScopedLock sl (serverLock);
    currentSet = set;
}

int TestEngineHost::CountCalls (int target, int function, bool notifications) const
{
    const juce::SpinLock::ScopedLockType sl (callLock);
    int n = 0;
    for (int i = 0; i < numCalls; ++i)
        if (calls[(size_t) i].target == target && calls[(size_t) i].function == function
            && calls[(size_t) i].isNotification == notifications)
            ++n;
    return n;
}

int TestEngineHost::GetNumCalls() const
{
    const juce::SpinLock::ScopedLockType sl (callLock);
    return numCalls;
}

TestEngineHost::Call TestEngineHost::GetCall (int index) const
{
    const juce::SpinLock::ScopedLockType sl (callLock);
    return juce::isPositiveAndBelow (index, numCalls) ? calls[(size_t) index] : Call {};
}

void TestEngineHost::ClearCalls()
{
    const juce::SpinLock::ScopedLockType sl (callLock);
    numCalls = 0;
}

// Replaces the whole list, dropping entries beyond maxTracks. An entry's position is the index
// that CallServer takes as its argument.
void TestEngineHost::SetTracks (std::initializer_list<std::pair<int, bool>> typesAndArmed)
{
    const juce::SpinLock::ScopedLockType sl (callLock);
    numTracks = 0;
    for (const auto& track : typesAndArmed)
        if (numTracks < maxTracks)
            tracks[(size_t) numTracks++] = track;
}

void TestEngineHost::SetPlaying (bool playing)
{
    const juce::SpinLock::ScopedLockType sl (callLock);
    songPlaying = playing;
}
