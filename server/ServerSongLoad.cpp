#include "server/ServerSongLoad.h"

#include "engine/BaseAudioPlayer.h"
#include "model/PatternData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/Server.h"

bool IsSongLoadComplete (Server& server)
{
    const ServerLock::ScopedLockType sl (server.GetServerLock());
    auto* set = server.GetCurrentSet();
    if (set == nullptr || set->IsLoading())
        return false;

    // The set's load ends before the memory players have read their files on the disk pool; a
    // mixdown started in between would render silence where the audio goes.
    if (auto* song = server.GetSong (-1))
        for (int t = 0; t < song->GetCount(); ++t)
            for (int i = 0; i < song->GetTrack (t)->GetCount(); ++i)
                if (auto* p = song->GetTrack (t)->GetTimelinePattern (i); p != nullptr && p->GetAudioPlayer() != nullptr)
                    if (! p->GetAudioPlayer()->IsReady() || ! p->GetAudioPlayer()->HasAudio())
                        return false;
    return true;
}
