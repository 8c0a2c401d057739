/*
 * Empties a song's track list and refills it with the captured track objects, giving each rack its
 * sends back just before its track goes in. The view position and the selections follow, with the
 * bank, outputs, curves and links restored in between. The tracks are shared, not copied, so their
 * own settings stay as they are at the time of the restore.
 */
#include "server/TrackListUndo.h"

#include "model/ClipSceneListData.h"

TrackListUndo::TrackListUndo (SongData* s) : UndoAction (s, 0, 0), song (s), references (s)
{
    if (song == nullptr)
        return;

    for (int t = 0; t < song->GetCount(); ++t)
    {
        auto* track = song->GetTrack (t);
        if (track == nullptr)
            continue;

        CapturedTrack captured { track, false, {}, {} };
        auto* rack = track->GetOutputRack();
        if (rack != nullptr && ! rack->IsSendRack())
        {
            // Tells a rack without sends from a track without such a rack: the first has later
            // sends cleared on restore, the second is left alone.
            captured.hasSends = true;
            for (int i = 0; i < rack->GetSendCount(); ++i)
            {
                captured.sendAmounts.push_back (rack->GetSendAmount (i));
                captured.sendTargets.push_back (rack->GetSendTrack (i));
            }
        }
        tracks.push_back (std::move (captured));
    }

    firstVisibleTrack = song->GetFirstVisibleTrack();
    selectedTrack = song->GetSelectedChildIndex();
    if (auto* scenes = song->GetClipSceneList())
        selectedScene = scenes->GetSelectedChildIndex();
}

void TrackListUndo::Restore()
{
    if (song == nullptr)
        return;

    // The captured references keep the tracks alive while the list is empty.
    song->ClearChildren();

    for (auto& captured : tracks)
    {
        auto* rack = captured.track->GetOutputRack();
        if (captured.hasSends && rack != nullptr && ! rack->IsSendRack())
        {
            // Cleared first, so a send added since the capture goes too. Amount i belongs to
            // target i.
            rack->ClearSends();
            for (size_t i = 0; i < captured.sendTargets.size(); ++i)
                rack->SetSendAmountForTrack (captured.sendTargets[i].get(), captured.sendAmounts[i]);
        }
        song->InsertChild (captured.track.get(), -1);
    }

    song->SetFirstVisibleTrack (firstVisibleTrack);
    song->SetSelectedChild (selectedTrack);
    // After the track selection, which makes the track's rack the bank's current one: the
    // bank's own selection (a pasted rack, say) is part of what comes back.
    references.Restore();
    song->ReapplyTrackViewState();
    // Putting the tracks back moves the scene selection; the song had its own.
    if (auto* scenes = song->GetClipSceneList(); scenes != nullptr && selectedScene < scenes->GetCount())
        scenes->SetSelectedChild (selectedScene);
}

UndoAction::Ptr TrackListUndo::CreateInverse() { return new TrackListUndo (song.get()); }
