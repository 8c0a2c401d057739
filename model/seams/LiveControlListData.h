#pragma once

// Stand-in for the song model's live-control list, replaced when the live-controls model
// lands. It remembers the last value offered for a target.

#include "model/ChildListData.h"

class LiveControlListData : public ChildListData
{
public:
    LiveControlListData() { ownerKind = 30; }
    int GetDataType() const override { return 30; }

    void SetValueForTarget (ServerObject* object, int dataType, int function, int parameter, double value)
    {
        lastTarget = object;
        lastDataType = dataType;
        lastFunction = function;
        lastParameter = parameter;
        lastValue = value;
        ++offers;
    }

    void SetSendOscillatorsOut (bool on) noexcept { sendOscillatorsOut = on; }
    bool GetSendOscillatorsOut() const noexcept { return sendOscillatorsOut; }

    ServerObject* lastTarget = nullptr;
    int lastDataType = 0, lastFunction = 0, lastParameter = 0, offers = 0;
    double lastValue = 0.0;

private:
    bool sendOscillatorsOut = false;
};
