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
    const juce::String& GetSampleFile() const noexcept { return sampleFile; }
    void SetSampleFile (const juce::String& path) { sampleFile = path; }

private:
    SignalChainData::Ptr chain;
    juce::String sampleFile;
};
