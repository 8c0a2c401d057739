#pragma once

// Stand-in for the song model's signal chain, replaced when the signal chain lands. Its
// children are its processor slots.

#include "model/seams/StreamProcessorData.h"

class SignalChainData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SignalChainData>;

    SignalChainData() { ownerKind = 9; }
    int GetDataType() const override { return 9; }

    StreamProcessorData* GetProcessor (int index) const { return dynamic_cast<StreamProcessorData*> (GetChild (index)); }

    /** The instrument slot, null when the chain holds no instrument. */
    StreamProcessorData* GetGeneratorSlot() const
    {
        for (int i = 0; i < GetCount(); ++i)
            if (auto* slot = GetProcessor (i))
                if (slot->GetProcessorType() == 4)
                    return slot;
        return nullptr;
    }

    /** Adds a slot; position -1 appends (the real chain places it by its kind). */
    void InsertProcessor (StreamProcessorData* slot, int position) { InsertChild (slot, position); }

    int GetLowKeyRange() const noexcept { return lowKey; }
    int GetHighKeyRange() const noexcept { return highKey; }
    void SetLowKeyRange (int key) noexcept { lowKey = key; }
    void SetHighKeyRange (int key) noexcept { highKey = key; }

    /** Closes the chain's key range at the split key: it then plays the keys below it. */
    void CloseKeyRange (int splitKey) noexcept { highKey = splitKey; }

private:
    int lowKey = 0, highKey = 127;
};
