#pragma once

// Stand-in for the song model's rack, replaced when the rack lands. Its children are its
// signal chains; it keeps its sends (amount and target track, not counted) and its
// automation set. Type bits: 1 instrument, 2 audio, 4 send, 16 master.

#include "model/seams/AutomationSetData.h"
#include "model/seams/SignalChainData.h"

#include <vector>

class TrackData;

class RackData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RackData>;

    explicit RackData (int type = 1) : rackType (type), automation (new AutomationSetData()) { ownerKind = 7; automation->SetOwnerKind (7); }
    int GetDataType() const override { return 7; }

    int GetRackType() const noexcept { return rackType; }
    bool IsSendRack() const noexcept { return (rackType & 4) != 0; }
    bool IsMasterRack() const noexcept { return (rackType & 16) != 0; }

    SignalChainData* GetSignalChain (int index) const { return dynamic_cast<SignalChainData*> (GetChild (index)); }
    AutomationSetData* GetAutomationSet() const noexcept { return automation.get(); }

    int GetSendCount() const noexcept { return (int) sends.size(); }
    double GetSendAmount (int index) const { return index >= 0 && index < GetSendCount() ? juce::jmax (0.0, sends[(size_t) index].amount) : 0.0; }
    TrackData* GetSendTrack (int index) const { return index >= 0 && index < GetSendCount() ? sends[(size_t) index].track : nullptr; }

    void SetSendAmountForTrack (TrackData* track, double amount)
    {
        if (track == nullptr)
            return;
        for (auto& send : sends)
            if (send.track == track)
            {
                send.amount = amount;
                return;
            }
        sends.push_back ({ amount, track });
    }

    void RemoveSend (int index)
    {
        if (index >= 0 && index < GetSendCount())
            sends.erase (sends.begin() + index);
    }

    void ClearSends() { sends.clear(); }

private:
    struct Send
    {
        double amount;
        TrackData* track;
    };

    int rackType;
    AutomationSetData::Ptr automation;
    std::vector<Send> sends;
};
