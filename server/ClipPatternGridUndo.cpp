/*
 * Snapshots a song's clip grid and puts it back by clearing and refilling it. Clips go by track
 * index and scene index, scenes by their order; the view position and selected scene are set last,
 * once the lists they refer to are filled.
 */
#include "server/ClipPatternGridUndo.h"

ClipPatternGridUndo::ClipPatternGridUndo (SongData* s) : UndoAction (s, 0, 0), song (s)
{
    if (song == nullptr)
        return;

    // Empty slots are not recorded; Restore leaves them empty because it clears the clips first.
    for (int t = 0; t < song->GetCount(); ++t)
        if (auto* track = song->GetTrack (t))
            for (int slot = 0; slot < track->GetClipSlotCount(); ++slot)
                if (auto* clip = track->GetClipPattern (slot))
                    clips.push_back ({ t, clip->GetSceneIndex(), clip->IsSelected(), clip });

    if (auto* sceneList = song->GetClipSceneList())
    {
        for (int i = 0; i < sceneList->GetCount(); ++i)
            scenes.push_back (sceneList->GetScene (i));
        firstVisibleScene = sceneList->GetViewStart();
        selectedScene = sceneList->GetSelectedChildIndex();
    }

    firstVisibleTrack = song->GetFirstVisibleTrack();
}

void ClipPatternGridUndo::Restore()
{
    if (song == nullptr)
        return;

    song->ClearAllClips();

    auto* sceneList = song->GetClipSceneList();
    if (sceneList != nullptr)
    {
        sceneList->ClearChildren();
        for (auto& scene : scenes)
            sceneList->AddScene (scene.get(), -1);
    }

    // A track index beyond the song's present track count is skipped, so its clip is not put back.
    for (auto& captured : clips)
        if (captured.trackIndex >= 0 && captured.trackIndex < song->GetCount())
            if (auto* track = song->GetTrack (captured.trackIndex))
                track->SetClipPattern (captured.sceneIndex, captured.clip.get(), captured.selected);

    song->SetFirstVisibleTrack (juce::jmax (0.0, firstVisibleTrack));
    if (sceneList != nullptr)
    {
        sceneList->SetViewStart (firstVisibleScene);
        // Adding the scenes back selects each in turn; the song had its own selection.
        if (selectedScene < sceneList->GetCount())
            sceneList->SetSelectedChild (selectedScene);
    }
    song->ShowClipView();
}

// Captures the present grid, so it must be made before Restore changes it.
UndoAction::Ptr ClipPatternGridUndo::CreateInverse() { return new ClipPatternGridUndo (song.get()); }
