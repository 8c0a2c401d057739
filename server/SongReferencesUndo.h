#pragma once

#include "model/AutomationCurveData.h"
#include "model/AutomationSetData.h"
#include "model/LiveControlData.h"
#include "model/RackData.h"
#include "model/SongData.h"
#include "model/TrackData.h"

#include <vector>

/** What a removal may cut beside the list it edits, kept with the track list and signal chain
    snapshots: the racks of the song's rack bank with their places, each track's output rack,
    the curves of every automation set of the song with their targets, and the links of the live
    controls. Restoring puts back what is missing; a rack that the bank did not hold leaves it
    when no track plays into it after the restore. Under the server lock. */
class SongReferencesUndo
{
public:
    explicit SongReferencesUndo (SongData* song);

    /** After the snapshot's own list came back. */
    void Restore();

private:
    struct Target
    {
        ServerObject::Ptr object;
        int kind = 0, function = 0, parameter = -1;
        bool operator== (const Target& other) const noexcept
        {
            return object == other.object && kind == other.kind && function == other.function && parameter == other.parameter;
        }
    };
    struct CapturedSet
    {
        AutomationSetData::Ptr set;
        std::vector<AutomationCurveData::Ptr> curves;
        std::vector<Target> targets;
        int selected = -1;
    };
    struct CapturedLink
    {
        LiveControlData::Ptr control;
        Target x, y;
    };

    void CaptureSet (AutomationSetData* set);
    void RestoreBank();

    SongData::Ptr song;
    std::vector<RackData::Ptr> bank;
    int bankSelected = -1;
    std::vector<std::pair<TrackData::Ptr, RackData::Ptr>> outputs;
    std::vector<CapturedSet> sets;
    std::vector<CapturedLink> links;
};
