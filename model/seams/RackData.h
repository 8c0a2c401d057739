#pragma once

// STAND-IN for RackData until the rack lands. Its children are its signal chains; it keeps its
// type bits (1 instrument, 2 audio, 4 send, 16 master), its sends (amount and target track, not
// counted), its automation set, whose curves a pattern prints into itself, and the restore
// entries that pattern automation registers with the rack of its track.

#include "model/AutomationSetData.h"
#include "model/seams/SignalChainData.h"

#include <atomic>
#include <vector>

class TrackData;

class RackData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RackData>;

    struct RestoreEntry
    {
        int dataType = 0;
        const ServerObject* target = nullptr;
        int function = 0, parameter = -1;
    };

    explicit RackData (int rackType = 1);
    ~RackData() override;

    int GetDataType() const override;

    int GetRackType() const noexcept { return rackType; }
    bool IsSendRack() const noexcept { return (rackType & 4) != 0; }
    bool IsMasterRack() const noexcept { return (rackType & 16) != 0; }

    SignalChainData* GetSignalChain (int index) const { return dynamic_cast<SignalChainData*> (GetChild (index)); }
    AutomationSetData* GetAutomationSet() const noexcept { return automation.get(); }

    int GetSendCount() const noexcept { return (int) sends.size(); }
    double GetSendAmount (int index) const;
    TrackData* GetSendTrack (int index) const;
    void SetSendAmountForTrack (TrackData* track, double amount);
    void RemoveSend (int index);
    void ClearSends() { sends.clear(); }

    /** Audio thread, under the server lock; allocates nothing. */
    void AddRestoreEntry (int dataType, const ServerObject* target, int function, int parameter) noexcept;
    RestoreEntry GetLastRestoreEntry() const noexcept { return lastEntry; }
    int GetNumRestoreEntries() const noexcept { return numEntries.load(); }

    /** Breaks the counted cycles of curves that target their own owner. */
    void PrepareForDeletion();

private:
    struct Send
    {
        double amount;
        TrackData* track;
    };

    int rackType;
    AutomationSetData::Ptr automation;
    std::vector<Send> sends;
    RestoreEntry lastEntry;
    std::atomic<int> numEntries { 0 };
};
