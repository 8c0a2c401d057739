#pragma once

// Stand-in for the built-in instruments' drum sound, replaced when the drum sampler lands: a
// model object with a signal chain of its own.

#include "model/SignalChainData.h"

class DrumSound : public ServerObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DrumSound>;

    DrumSound() : chain (new SignalChainData()) {}
    SignalChainData* GetSignalChain() const noexcept { return chain.get(); }

private:
    SignalChainData::Ptr chain;
};
