/*
 * Records the set's songs in three parallel arrays (song, launch-grid cell, live controls) and
 * rebuilds the set from them. Restore keeps a fixed order: the views drop a leaving song, the set
 * takes the captured songs back, each song's controls are refilled where they differ, and the GUI
 * is told last. An inverse has to be created before Restore runs, because it captures the set as
 * it stands.
 */
#include "server/SongListUndo.h"

#include "model/LiveControlListData.h"
#include "server/Server.h"

SongListUndo::SongListUndo (SetData* s) : UndoAction (s, 0, 0), set (s)
{
    if (set == nullptr)
        return;

    for (int i = 0; i < set->GetCount(); ++i)
        if (auto* song = set->GetSong (i))
        {
            // Null songs are skipped before anything is stored, so index i means the same song in
            // songs, cells and controls.
            songs.add (song);
            cells.emplace_back (song->GetX(), song->GetY());
            auto* list = song->GetLiveControlList();
            CapturedControls captured;
            for (int c = 0; c < list->GetCount(); ++c)
                captured.controls.push_back (list->GetControl (c));
            captured.selected = list->GetSelectedChildIndex();
            captured.defaultColour = list->GetDefaultColour();
            controls.push_back (std::move (captured));
        }
    selectedSong = set->GetSelectedChildIndex();
}

void SongListUndo::Restore()
{
    if (set == nullptr)
        return;

    // A song that leaves (a paste taken back) is let go of by the views first.
    bool leaving = false;
    for (int i = 0; i < set->GetCount(); ++i)
        leaving = leaving || ! songs.contains (set->GetSong (i));
    if (auto* server = ServerInstance.load(); server != nullptr && leaving)
        server->BroadcastRemovalNow (DT_STREAM_PROCESSOR);

    set->RestoreSongs (songs, cells, selectedSong);

    for (int i = 0; i < songs.size(); ++i)
    {
        auto* list = songs.getObjectPointerUnchecked (i)->GetLiveControlList();
        const auto& captured = controls[(size_t) i];
        // Compared by object and by order, so a song that kept its controls is left alone.
        bool same = list->GetCount() == (int) captured.controls.size();
        for (int c = 0; same && c < list->GetCount(); ++c)
            same = list->GetControl (c) == captured.controls[(size_t) c].get();
        if (same)
            continue;

        list->ClearChildren();
        for (auto& control : captured.controls)
        {
            // Read before the add and set again after it, so that adding leaves the control's flag
            // as it was.
            const bool selected = control->IsSelected();
            list->AddControl (control.get());
            control->SetSelected (selected);
        }
        list->ChildListData::SetSelectedChild (captured.selected);
        list->SetDefaultColour (captured.defaultColour);
    }

    // The current song may be another one now: everything selected in it changed.
    for (int target : { DT_SONG, DT_TRACK, DT_RACK, DT_SIGNAL_CHAIN, DT_STREAM_PROCESSOR })
        NotifyGui (target, DF_SELECT);
}

UndoAction::Ptr SongListUndo::CreateInverse() { return new SongListUndo (set.get()); }
