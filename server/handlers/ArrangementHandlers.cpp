/*
 * Carries out the arrangement edits on existing material: launch beat, sections, splitting,
 * gluing, committing pattern changes and cloning a track. RegisterArrangementHandlers calls
 * registerAll, which installs one lambda per function, and each forwards the target and the
 * arguments it needs to a step function. Steps that take an undo point do so before they touch the
 * model, and views are told after the change. Commit and clone take no undo point here, and only
 * launchBeat replies with a value.
 */
#include "server/handlers/ArrangementHandlers.h"

#include "model/NoteData.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/handlers/HandlerSupport.h"

#include <cmath>

// Named, not anonymous: the unity build joins the families into one file.
namespace ArrangementSteps
{
using namespace HandlerSupport;

/** The snapshot of the song's timeline patterns; a song snapshot would record nothing. */
void snapshotTimeline (Server& server)
{
    // Shared by the section, split and glue steps that work on the whole song. It must run before
    // the first pattern changes, or the snapshot would hold the edited state.
    TakeUndoPoint (server, DT_PATTERN, DF_UNDO);
}

// Reads and writes through one call: an empty a2 only returns the current beat, while an int sets
// it first and returns the value read back from the song.
ServerValue launchBeat (Server& server, int target, const ServerValue& a2)
{
    // Tied to a set argument, so a plain read leaves the undo history alone.
    if (ArgIsSet (a2))
        TakeUndoPoint (server, target, DF_LAUNCH_BEAT);
    auto* song = IsPatternKind (target) ? server.GetSong (-1) : nullptr;
    if (song == nullptr)
        return {};
    if (ArgIsInt (a2))
        song->SetPatternLaunchBeat (a2.GetInt());
    return ServerValue::FromInt (song->GetPatternLaunchBeat());
}

/** Insert (or remove) a section across every track; the snapshot only when the edit acts. */
void section (Server& server, int target, bool insert, const ServerValue& a1, const ServerValue& a2)
{
    auto* song = target == DT_SONG ? server.GetSong (-1) : nullptr;
    double x = 0.0, y = 0.0;
    // The meaning of y depends on the edit: it must be positive for an insert and lie beyond x for
    // a removal. With x = 16 and y = 8 an insert goes ahead, but a removal stops because 16 is not
    // below 8.
    if (song == nullptr || ! ReadFiniteNumber (a1, x) || ! ReadFiniteNumber (a2, y) || (insert ? ! (y > 0.0) : ! (x < y)))
        return;
    snapshotTimeline (server);
    if (insert)
        song->InsertSection (x, y);
    else
        song->RemoveSection (x, y);
    // The command addresses the song, but views hear of it under DT_TRACK.
    NotifyViews (server, DT_TRACK, insert ? DF_INSERT_SECTION : DF_REMOVE_SECTION);
}

void split (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (target == DT_SONG)
    {
        if (! ArgIsTrue (a2))
            return;
        snapshotTimeline (server);
        if (auto* song = server.GetSong (-1))
        {
            song->SplitAtMarker();   // the right-hand parts it returns are not needed here
            // SplitAtMarker only makes the parts; this commit follows before views are told, so
            // they are notified after the pattern changes have been applied.
            song->CommitPatternChanges();
            NotifyViews (server, DT_SONG, DF_SPLIT);
        }
        return;
    }

    TakeUndoPoint (server, target, DF_UNDO);
    double x = 0.0;
    if (target == DT_PATTERN)
    {
        auto* song = server.GetSong (-1);
        if (song == nullptr)
            return;
        // A real a2 is a beat at which the one pattern named by a1 is split. Without it the song
        // splits patterns into their loops, and that route needs its own commit.
        if (ArgIsReal (a2))
        {
            // Nothing for a beat that is not strictly inside (or not finite).
            if (auto* pattern = server.GetTimelinePattern (a1); pattern != nullptr && ReadFiniteNumber (a2, x))
                pattern->SplitAndInsert (x);
        }
        else
        {
            song->SplitIntoLoops();
            song->CommitPatternChanges();
        }
        NotifyViews (server, DT_PATTERN, DF_SPLIT);
    }
    else if (target == DT_NOTE)
    {
        auto* note = server.GetNote (-1, -1);
        auto* pattern = server.GetPattern (-1);
        if (note == nullptr || pattern == nullptr || ! ArgIsReal (a2) || ! ReadFiniteNumber (a2, x))
            return;
        // The note keeps the left part and Split returns the right one. A null result means there
        // was no split, so the pattern and the selection stay as they are.
        if (auto right = note->Split (x))
        {
            // The right part belongs to no pattern until this call. Views are told of an addition
            // because the pattern now holds one note more.
            pattern->AddNoteObject (right.get());
            pattern->DeselectAllNotes();
            NotifyViews (server, DT_NOTE, DF_ADD);
        }
    }
}

// A song target glues the selected patterns, a note target joins the selected notes of the
// selected timeline pattern. Either acts only when a2 is true.
void glue (Server& server, int target, const ServerValue& a2)
{
    if (target == DT_SONG)
    {
        if (! ArgIsTrue (a2))
            return;
        snapshotTimeline (server);
        if (auto* song = server.GetSong (-1))
            song->GlueSelectedPatterns();   // notifies the glue and the removal
        return;
    }
    if (ArgIsSet (a2))
        TakeUndoPoint (server, target, DF_UNDO);
    if (target != DT_NOTE || ! ArgIsTrue (a2))
        return;
    if (auto* pattern = server.GetTimelinePattern (-1))
    {
        pattern->JoinSelectedNotes();
        NotifyViews (server, DT_NOTE, DF_GLUE);
    }
}

void commit (Server& server, int target, const ServerValue& a1)
{
    switch (target)
    {
        // Both targets commit the whole song, so a1 is not used to pick a single track.
        case DT_SONG:
        case DT_TRACK:
            if (auto* song = server.GetSong (-1))
            {
                song->CommitPatternChanges();
                NotifyViews (server, DT_TRACK, DF_COMMIT_CHANGE);
            }
            break;

        // These targets refresh only the pattern named by a1, and the notification keeps the
        // caller's own data type.
        case DT_PATTERN:
        case DT_NOTE:
        case DT_CLIP_PATTERN:
            if (auto* pattern = server.GetPattern (a1))
            {
                pattern->UpdateNoteArrays (true);
                NotifyViews (server, target, DF_COMMIT_CHANGE);
            }
            break;

        // Device targets change no model data here; they only make the rack views refresh.
        case DT_AUDIO_OUTPUT_DEVICE:
        case DT_AUDIO_INPUT_DEVICE:
            NotifyViews (server, DT_RACK, DF_COMMIT_CHANGE);
            break;

        default:
            break;
    }
}

/** A new, empty track of the source's kind and name just after it, playing through the
    source's rack. */
void clone (Server& server, int target, const ServerValue& a1)
{
    auto* song = target == DT_TRACK ? server.GetSong (-1) : nullptr;
    auto* source = song != nullptr ? server.GetTrack (a1) : nullptr;
    if (source == nullptr)
        return;
    TrackData::Ptr copy = new TrackData (source->GetType());
    // The flag travels with the name, so the copy remembers whether the user chose it.
    copy->SetName (source->GetName(), source->IsNameSetByUser());
    // The new track goes directly behind its source: a source at index 2 puts the copy at 3 and
    // moves later tracks along.
    song->InsertTrack (copy.get(), song->IndexOfChildObject (source) + 1);
    auto* bank = song->GetRackBank();
    // The rack is passed as its index in the song's bank, or as -1 when the song has no bank.
    server.SelectRackForTrack (song, copy.get(), bank != nullptr ? bank->IndexOfChildObject (source->GetOutputRack()) : -1);
    NotifyViews (server, DT_TRACK, DF_ADD);
}

void registerAll (Server& server)
{
    server.RegisterHandler (DF_LAUNCH_BEAT, [&server] (int target, int, const ServerValue&, const ServerValue& a2, const ServerValue&) {
        return launchBeat (server, target, a2);
    });
    // One lambda body serves both functions. The flag is captured by value because the loop
    // variable is gone by the time a command arrives.
    for (const bool insert : { true, false })
        server.RegisterHandler (insert ? DF_INSERT_SECTION : DF_REMOVE_SECTION,
                                [&server, insert] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
                                    section (server, target, insert, a1, a2);
                                    return ServerValue();
                                });
    server.RegisterHandler (DF_SPLIT, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        split (server, target, a1, a2);
        return ServerValue();
    });
    server.RegisterHandler (DF_GLUE, [&server] (int target, int, const ServerValue&, const ServerValue& a2, const ServerValue&) {
        glue (server, target, a2);
        return ServerValue();
    });
    server.RegisterHandler (DF_COMMIT_CHANGE, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        commit (server, target, a1);
        return ServerValue();
    });
    server.RegisterHandler (DF_CLONE, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        clone (server, target, a1);
        return ServerValue();
    });
}
} // namespace ArrangementSteps

void RegisterArrangementHandlers (Server& server)
{
    ArrangementSteps::registerAll (server);
}
