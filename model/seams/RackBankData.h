#pragma once

// Stand-in for the song model's rack bank, replaced when the rack bank lands.

#include "model/seams/RackData.h"

class RackBankData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RackBankData>;

    RackData* GetRack (int index) const { return dynamic_cast<RackData*> (GetChild (index)); }
};
