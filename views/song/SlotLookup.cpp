/*
 * Finds tracks and clips of the song by number and copies a clip's flags out for drawing. ReadClip
 * goes through FindClip, which goes through FindTrack, so a negative number or a missing song ends
 * in null there and in a ClipState with exists false here. Nothing is kept between calls.
 */
#include "views/song/SlotLookup.h"

#include "model/ClipPatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace SlotLookup
{
TrackData* FindTrack (int track)
{
    auto* song = track >= 0 ? GetSong (-1) : nullptr;
    return song != nullptr ? song->GetTrack (track) : nullptr;
}

ClipPatternData* FindClip (int track, int scene)
{
    // The scene's upper end is checked here, while the track's is left to GetTrack.
    auto* data = scene >= 0 ? FindTrack (track) : nullptr;
    return data != nullptr && scene < data->GetClipSlotCount() ? data->GetClipPattern (scene) : nullptr;
}

int TrackIndexForRow (int row)
{
    auto* song = GetSong (-1);
    auto* track = song != nullptr ? song->GetTrack (row) : nullptr;
    if (track == nullptr || ! track->IsSendTrack())
        return row;
    const bool masterShown = CallServerDirect (DT_SONG, DF_SHOW_MASTER_TRACK).GetBool();
    const bool sendsShown = CallServerDirect (DT_SONG, DF_SHOW_SEND_TRACKS).GetBool();
    // With five tracks and the master last, a send's row 3 gives 4.
    return masterShown && ! sendsShown ? song->GetCount() - 1 : row;
}

void SelectSlot (int track, int scene)
{
    // The track goes first, because the clip call names only a scene.
    CallServer (DT_TRACK, DF_SELECT, Int (track), Yes());
    CallServer (DT_CLIP_PATTERN, DF_SELECT, Int (scene), Yes(), Yes());
}

ClipState ReadClip (int track, int scene)
{
    // Held over the lookup and all reads, so the flags belong to one moment.
    const ScopedServerLock lock;
    ClipState state;
    auto* clip = FindClip (track, scene);
    if (clip == nullptr)
        return state;
    state.exists = true;
    state.playing = clip->IsPlaying();
    state.startQueued = clip->IsStartQueued();
    state.stopScheduled = clip->IsStopScheduled();
    state.recording = clip->IsRecording();
    state.recordActive = clip->IsRecordActive();
    state.recordedLength = clip->HasRecordedLength();
    state.frozen = clip->IsFrozen();
    state.selected = clip->IsSelected();
    state.audio = clip->GetPatternType() == PatternData::audioPattern;
    state.audioWithPlayer = clip->IsAudioPatternWithPlayer();
    // A clip was found under this lock, so the song exists and needs no null test.
    state.songStopPending = GetSong (-1)->IsStopPending();
    return state;
}
}
