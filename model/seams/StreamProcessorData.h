#pragma once

// Stand-in for the song model's processor slot, replaced when the processor slot lands. It
// holds its kind (2 MIDI effect, 3 audio effect, 4 instrument) and, for a drum sampler, the
// hosted sampler (not owned here).

#include "model/ChildListData.h"

#include <atomic>

class DrumSampler;

class StreamProcessorData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<StreamProcessorData>;

    explicit StreamProcessorData (int type = 3) : processorType (type) { ownerKind = 10; }
    int GetDataType() const override { return 10; }

    int GetProcessorType() const noexcept { return processorType; }

    /** The drum sampler hosted in this slot, null for anything else. */
    DrumSampler* GetDrumSampler() const noexcept { return drumSampler; }
    void SetDrumSampler (DrumSampler* sampler) noexcept { drumSampler = sampler; }

    void AllocateProcessBuffer() noexcept { ++bufferAllocations; }
    std::atomic<int> bufferAllocations { 0 };

private:
    int processorType;
    DrumSampler* drumSampler = nullptr;
};
