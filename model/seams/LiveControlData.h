#pragma once

// Stand-in for the song model's live control, replaced when the live-controls model lands.

#include "model/ServerObject.h"

class LiveControlData : public ServerObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LiveControlData>;

    LiveControlData() { ownerKind = 29; }
    int GetDataType() const override { return 29; }
    using ServerObject::CopyFrom;
};
