#include "server/ServerTrackQueries.h"

#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/Server.h"

void RegisterTrackQueryHandlers (Server& server)
{
    // Reads only: a call with a value to set is left to the families that change these.
    server.RegisterHandler (DF_TYPE, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        auto* track = target == DT_TRACK && a2.IsEmpty() ? server.GetTrack (a1) : nullptr;
        return track != nullptr ? ServerValue::FromInt (track->GetType()) : ServerValue();
    });
    server.RegisterHandler (DF_ARM_RECORD, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        auto* track = target == DT_TRACK && a2.IsEmpty() ? server.GetTrack (a1) : nullptr;
        return track != nullptr ? ServerValue::FromBool (track->GetArmRecord()) : ServerValue();
    });
}
