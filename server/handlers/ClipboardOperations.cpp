/*
 * Moves timeline patterns, clips and clip scenes between the selected song and whichever buffer
 * the caller passes in. The copy functions read the song and fill the buffer, noting track
 * positions that the paste needs later. The paste functions only check that there is a song and
 * fitting content, then queue a job on the song, so true means queued and not yet pasted.
 */
#include "server/handlers/ClipboardOperations.h"

#include "model/ClipPatternData.h"
#include "model/ClipSceneData.h"
#include "model/ClipSceneListData.h"
#include "model/CopyBuffer.h"
#include "model/PatternData.h"
#include "model/SetManager.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/Server.h"

namespace ClipboardOperations
{
int CopySelectedPatterns (Server& server, CopyBuffer& buffer, bool ownPlayer)
{
    auto* song = server.GetSong (-1);
    if (song == nullptr)
        return 0;

    // Doubles as the append flag: while it is 0 the copy replaces the old content, later ones are
    // added. Tracks are walked upwards but patterns downwards, so selected patterns 0 and 2 of one
    // track are stored as 2, then 0.
    int copied = 0;
    for (int t = 0; t < song->GetCount(); ++t)
        if (auto* track = song->GetTrack (t))
            for (int i = track->GetCount(); --i >= 0;)
                if (auto* pattern = track->GetTimelinePattern (i); pattern != nullptr && pattern->IsSelected() && ! pattern->IsRecording())
                {
                    // The paste puts it back on its own track when the copies come from several.
                    pattern->SetTrackIndex (t);
                    buffer.CopyPattern (pattern, ownPlayer, copied > 0);
                    ++copied;
                }
    return copied;
}

int CutSelectedPatterns (Server& server, CopyBuffer& buffer)
{
    // Players can be shared, as the originals leave their tracks right after.
    const int copied = CopySelectedPatterns (server, buffer, false);
    if (auto* song = server.GetSong (-1))
        song->RemoveSelectedPatterns();
    return copied;
}

bool CopyClip (Server& server, CopyBuffer& buffer, int slot, bool ownPlayer)
{
    auto* song = server.GetSong (-1);
    auto* track = server.GetTrack (-1);
    auto* clip = track != nullptr ? track->GetClipPattern (slot) : nullptr;
    if (clip == nullptr || ! clip->IsSelected() || clip->IsRecording())
        return false;

    // The track index is written to the stored copy, so the clip in the song stays unchanged.
    buffer.CopyClipPattern (clip, DT_CLIP_PATTERN, ownPlayer);
    // The paste matches the destination against the kind of the track the clip came from.
    if (auto* copy = buffer.GetClipPattern())
        copy->SetTrackIndex (song->IndexOfChildObject (track));
    return true;
}

bool CopyClipScene (Server& server, CopyBuffer& buffer, int index)
{
    auto* song = server.GetSong (-1);
    auto* scenes = song != nullptr ? song->GetClipSceneList() : nullptr;
    if (scenes == nullptr)
        return false;
    if (index < 0)
        index = scenes->GetSelectedChildIndex();
    auto* scene = scenes->GetScene (index);
    if (scene == nullptr || index < 0)
        return false;

    // The scene is stored first, then its stored copy gathers the clips at index from the song's
    // tracks. The index must therefore be resolved by now.
    buffer.CopyClipScene (scene, DT_CLIP_SCENE);
    if (auto* copy = buffer.GetClipScene())
        copy->CollectClips (song->GetTrackList(), index);
    return true;
}

bool PastePatterns (Server& server, const CopyBuffer& buffer, int track, double beat, bool absolute)
{
    auto* song = server.GetSong (-1);
    juce::ReferenceCountedArray<PatternData> patterns;
    buffer.GetPatterns (patterns);
    if (song == nullptr || patterns.isEmpty())
        return false;
    // The snap setting is read now, so the job uses the grid choice of the moment of the request.
    song->QueuePastePatterns (patterns, track, beat, absolute, server.GetSetManager().GetSnapToGrid());
    return true;
}

bool PasteClip (Server& server, const CopyBuffer& buffer, int track, int scene)
{
    auto* song = server.GetSong (-1);
    auto* clip = buffer.GetPattern (0);
    if (song == nullptr || clip == nullptr)
        return false;
    song->QueuePastePattern (clip, track, scene);
    return true;
}

bool PasteClipScene (Server& server, const CopyBuffer& buffer, int index)
{
    auto* song = server.GetSong (-1);
    auto* scene = buffer.GetClipScene();
    if (song == nullptr || scene == nullptr)
        return false;
    song->QueuePasteScene (scene, index);
    return true;
}
} // namespace ClipboardOperations
