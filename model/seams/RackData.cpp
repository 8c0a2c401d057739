/*
 * Holds a rack's sends, its automation set and the latest restore entry. Reading a send with a bad
 * index gives 0.0 or null, while amounts are set by track, so a track keeps a single send.
 */
#include "model/seams/RackData.h"

#include "server/DataTypes.h"

RackData::RackData (int type) : rackType (type), automation (new AutomationSetData())
{
    SetOwnerKind (DT_RACK);
    automation->SetParent (this);
}

RackData::~RackData() = default;

int RackData::GetDataType() const { return DT_RACK; }

double RackData::GetSendAmount (int index) const
{
    // A negative amount is stored as given but read back as 0.
    return index >= 0 && index < GetSendCount() ? juce::jmax (0.0, sends[(size_t) index].amount) : 0.0;
}

TrackData* RackData::GetSendTrack (int index) const
{
    return index >= 0 && index < GetSendCount() ? sends[(size_t) index].track : nullptr;
}

void RackData::SetSendAmountForTrack (TrackData* track, double amount)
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

void RackData::RemoveSend (int index)
{
    // Later sends move down one index.
    if (index >= 0 && index < GetSendCount())
        sends.erase (sends.begin() + index);
}

void RackData::AddRestoreEntry (int dataType, const ServerObject* target, int function, int parameter) noexcept
{
    // Overwrites the previous entry; only the counter remembers how many there were.
    lastEntry = { dataType, target, function, parameter };
    ++numEntries;
}

void RackData::PrepareForDeletion()
{
    automation->ClearAllTargets();
}
