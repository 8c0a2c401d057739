#include "engine/EngineHost.h"

namespace
{
std::atomic<EngineHost*> currentHost { nullptr };
}

EngineHost* GetEngineHost() noexcept            { return currentHost.load (std::memory_order_acquire); }
void SetEngineHost (EngineHost* host) noexcept   { currentHost.store (host, std::memory_order_release); }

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

EngineHost::EngineHost() = default;

EngineHost::~EngineHost()
{
    if (GetEngineHost() == this)
        SetEngineHost (nullptr);
}

void EngineHost::Record (const Call& call)
{
    const juce::SpinLock::ScopedLockType sl (callLock);
    ++totalCalls;
    if (numCalls < maxRecordedCalls)
        calls[(size_t) numCalls++] = call;
}

int EngineHost::CallServer (int target, int function, bool hasArgument, int argument)
{
    Record ({ target, function, hasArgument, argument, false });

    if (function != EngineIds::DF_ASIO_BUFFER_TOO_BIG)
        return 0;

    bool notify = false;
    int result;
    {
        const juce::SpinLock::ScopedLockType sl (callLock);
        if (hasArgument && (argument != 0) != bufferTooBig)
        {
            bufferTooBig = argument != 0;
            notify = bufferTooBig;
        }
        result = bufferTooBig ? 1 : 0;
    }

    if (notify)
        NotifyGui (EngineIds::DT_GLOBAL, EngineIds::DF_ASIO_BUFFER_TOO_BIG);
    return result;
}

void EngineHost::NotifyGui (int target, int function)
{
    Record ({ target, function, false, 0, true });
}

void EngineHost::RunEngineStep (IOBox& engineBox)
{
    const juce::ScopedLock sl (serverLock);
    auto* set = currentSet.load();
    if (set == nullptr)
    {
        engineBox.ReleaseInputParticles();
        return;
    }

    engineBox.SendInputsToInputs (*set);
    set->ProcessBlock();
    set->SendOutputsToOutputs (engineBox);
}

void EngineHost::ForwardToLiveStream (float* const*, int, int) {}

void EngineHost::SetCurrentSet (EngineSet* set)
{
    const juce::ScopedLock sl (serverLock);
    currentSet = set;
}

int EngineHost::CountCalls (int target, int function, bool notifications) const
{
    const juce::SpinLock::ScopedLockType sl (callLock);
    int n = 0;
    for (int i = 0; i < numCalls; ++i)
        if (calls[(size_t) i].target == target && calls[(size_t) i].function == function
            && calls[(size_t) i].isNotification == notifications)
            ++n;
    return n;
}

int EngineHost::GetNumCalls() const
{
    const juce::SpinLock::ScopedLockType sl (callLock);
    return numCalls;
}

EngineHost::Call EngineHost::GetCall (int index) const
{
    const juce::SpinLock::ScopedLockType sl (callLock);
    return juce::isPositiveAndBelow (index, numCalls) ? calls[(size_t) index] : Call {};
}

void EngineHost::ClearCalls()
{
    const juce::SpinLock::ScopedLockType sl (callLock);
    numCalls = 0;
    totalCalls = 0;
}
