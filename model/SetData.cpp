/*
 * Keeps the open songs in two linked structures, an ordered child list and a grid of cells, and
 * controls which song is current. Insertion, moving, undo and removal must keep each song's stored
 * cell and the grid in step, since both hold counted references. Song switches pass through a time
 * guard that loads reset to zero so that their own selection gets through. File loads parse and
 * build new songs in local objects without the server lock, then take the lock for the swap.
 * Writing runs the other way, putting each song and then the master bus into one element and
 * giving up when interrupted.
 */
#include "model/SetData.h"
#include "home/lessons/LessonData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SongXmlNames.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"

#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "app/WebServiceHook.h"
#include "app/WorkerThreadPool.h"
#include "app/XmlChildAppender.h"
#include "app/XmlFileHelpers.h"
#include "app/WindowScheme.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <chrono>
#include <unordered_set>

namespace
{
// Added to the time of each accepted switch. A switch at 1000 ms sets the guard to 1250, so a call
// at 1250 is ignored and one at 1251 goes through.
constexpr std::int64_t switchGuardMs = 250;

// Polled between the long steps of reading and writing, so a cancel takes effect at the next check
// and not in the middle of a song.
bool setFileInterrupted()
{
    return GetProgressWatcherStatus() || IsWorkerJobCancelled();
}

// Compares only the base name and the name of the containing folder, without regard to case, so
// the rest of the path and the extension play no part.
bool isAutoSaveFile (const juce::File& file)
{
    return file.getFileNameWithoutExtension().equalsIgnoreCase (FileNames::autoSaveName)
        && file.getParentDirectory().getFileName().equalsIgnoreCase (FileNames::autoSaveSongFolder);
}

// Notifications of a song being built apart would reach the views as if it were current.
class ScopedNotificationsSuspended
{
public:
    // The state is remembered in a constant, so the destructor lifts the suspension only if this
    // object set it, even when a current set appears or goes in between.
    ScopedNotificationsSuspended() : active (GetCurrentSet() != nullptr)
    {
        if (active)
            SetGuiNotificationsSuspended (true);
    }
    ~ScopedNotificationsSuspended()
    {
        if (active)
            SetGuiNotificationsSuspended (false);
    }

private:
    const bool active;
};

// Every attribute value of the document that names a file (a path or a name with an extension):
// what a song file refers to, read without building the song.
// Each once, in first-seen order; the set of those seen keeps a file of many names from
// searching the list per name.
void collectFileNames (const juce::XmlElement& element, juce::StringArray& names, std::unordered_set<juce::String>& seen)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        // The whole value is stored, but the test looks at the part after the last slash:
        // "loops/kick.wav" passes because of "kick.wav". A number such as "0.5" or "1.5e-3" also
        // has a dot and is dropped by the character test. Other text with a dot in it may get
        // through, which only makes the list of files to keep longer.
        const auto value = element.getAttributeValue (i);
        const auto name = value.fromLastOccurrenceOf ("/", false, false);
        if (name.containsChar ('.') && ! name.endsWithChar ('.') && ! value.containsOnly ("0123456789.-+eE")
            && seen.insert (value).second)
            names.add (value);
    }
    for (auto* child : element.getChildIterator())
        collectFileNames (*child, names, seen);
}

// The usable part of the song grid is the scheme's.
int SchemeGridColumns() { return WindowScheme::GetCurrentMetrics().songGridColumns; }
int SchemeGridRows() { return WindowScheme::GetCurrentMetrics().songGridRows; }
} // namespace

/** The set's load job: holds the set counted while it is queued or running. */
class SetData::LoadJob : public juce::ThreadPoolJob
{
public:
    LoadJob (SetData& s, juce::String p, std::function<void()> before)
        : juce::ThreadPoolJob ("SetDataJob"), set (&s), path (std::move (p)), beforeReplace (std::move (before)) {}

    // The job is finished whatever the load's result, since a failure is reported by the set
    // itself through its error text and a notification.
    JobStatus runJob() override
    {
        set->LoadSongFile (path, beforeReplace);
        return jobHasFinished;
    }

private:
    SetData::Ptr set;
    juce::String path;
    std::function<void()> beforeReplace;
};

SetData::SetData() : masterBus (new RackData (18))
{
    SetOwnerKind (DT_SET);
    masterBus->AddDefaultSignalChain();
    masterBus->SetName ("Global Master Bus", true);
    masterBus->SetParent (this);
}

SetData::~SetData()
{
    // Songs must cancel their jobs while the grid and the other members still exist. Within a
    // destructor this call runs this class's own version.
    ClearChildren();
}

int SetData::GetDataType() const { return DT_SET; }

// An injected clock takes precedence. Otherwise the steady clock is used, so a change of the
// system time can neither prolong nor cut short the switch guard.
std::int64_t SetData::Now() const
{
    if (clock)
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Both limits apply: the array size keeps the index in bounds if the scheme asks for more cells,
// and the scheme may make fewer cells usable than the array has.
bool SetData::InUsableGrid (int column, int row) const noexcept
{
    return column >= 0 && row >= 0 && column < juce::jmin (gridSize, SchemeGridColumns())
        && row < juce::jmin (gridSize, SchemeGridRows());
}

// The cell is emptied only if it really holds this song. The song's stored position may be out of
// date or shared, and then another song's cell must stay as it is.
void SetData::ClearCell (SongData* song)
{
    if (song != nullptr && InUsableGrid (song->GetX(), song->GetY()) && grid[song->GetX()][song->GetY()] == song)
        grid[song->GetX()][song->GetY()] = nullptr;
}

// Jobs and live controls are let go first, while the songs are certainly alive. The grid holds
// counted references too, so clearing the list alone would keep placed songs in memory.
void SetData::ClearChildren()
{
    for (int i = 0; i < GetCount(); ++i)
        if (auto* song = GetSong (i))
        {
            song->CancelJobs();
            song->GetLiveControlList()->ClearChildren();
        }
    for (auto& column : grid)
        for (auto& cell : column)
            cell = nullptr;
    ChildListData::ClearChildren();
}

//==================================================================================================
// Songs and the grid.

SongData* SetData::InsertSong (SongData* song, int index)
{
    if (song == nullptr)
        return nullptr;
    // Holds the song while it is renamed and placed, as the caller may pass one that nothing else
    // counts yet. On the early return for a full grid such a song is freed here, so the caller
    // must not use its pointer after a null result.
    SongData::Ptr keep (song);
    song->SetName (MakeUniqueChildName (song->GetName()), song->IsNameSetByUser());
    // Sized like the set's box here, so that its first block allocates nothing.
    if (song->GetIOBox().GetNumAudioOutputs() != ioBox.GetNumAudioOutputs() || song->GetIOBox().GetNumAudioInputs() != ioBox.GetNumAudioInputs()
        || song->GetIOBox().GetNumMidiInputs() != ioBox.GetNumMidiInputs() || song->GetIOBox().GetNumMidiOutputs() != ioBox.GetNumMidiOutputs())
        song->GetIOBox().CopyJackCounts (ioBox);

    // The song's own cell is preferred if it is usable and free, which brings loaded songs back to
    // their saved places. Otherwise the search for a free cell decides, and it happens before the
    // list changes, so a refusal leaves the list as it was.
    const int x = song->GetX(), y = song->GetY();
    if (InUsableGrid (x, y) && grid[x][y] == nullptr)
        grid[x][y] = song;
    else if (! PlaceSongInFreeCell (song))
        return nullptr; // a full grid takes no further song

    if (auto* current = GetSong (-1))
        current->Stop();
    // An index outside the list, such as -1, appends the song.
    if (index < 0 || index >= GetCount())
        children.add (song);
    else
        children.insert (index, song);
    song->SetParent (this);
    // While a file's songs are being put in, none is made current. The loader selects once at the
    // end, so the songs do not start one after another and the switch guard is not set by the
    // first.
    if (! reading)
        SetCurrentSong (song);
    return song;
}

void SetData::ReconnectMasterBus()
{
    if (auto* song = GetSong (-1))
        song->RelinkRackSends();
    if (masterBus != nullptr)
        for (int i = 0; i < masterBus->GetCount(); ++i)
            if (auto* chain = masterBus->GetSignalChain (i))
                chain->SetParent (masterBus.get());
}

SongData* SetData::AddNewSong (const juce::String& songName, int index)
{
    // The local reference may end with this method, because the list and the grid hold the song
    // after a successful insert.
    SongData::Ptr song (new SongData());
    song->SetName (songName, false);
    return InsertSong (song.get(), index);
}

void SetData::RemoveSong (int index)
{
    // A negative index is refused because GetSong (-1) returns the current song, which would then
    // be removed by mistake.
    if (index < 0)
        return;
    SongData::Ptr song = GetSong (index);
    if (song == nullptr)
        return;
    song->CancelJobs();
    song->GetLiveControlList()->ClearChildren();
    ClearCell (song.get());
    RemoveChildAt (index, false);
    // The selection is cleared whichever song was removed, so the caller has to choose the next
    // current song.
    ChildListData::SetSelectedChild (-1);
}

void SetData::SilenceSongs()
{
    for (int s = 0; s < GetCount(); ++s)
    {
        auto* song = GetSong (s);
        auto* bank = song != nullptr ? song->GetRackBank() : nullptr;
        if (bank == nullptr)
            continue;
        // One chain in any rack of the song is enough, even in a rack that is not an instrument
        // rack. The search stops at the first one found, and a song without chains is skipped.
        bool hasChain = false;
        for (int r = 0; r < bank->GetCount() && ! hasChain; ++r)
            if (auto* rack = bank->GetRack (r))
                hasChain = rack->GetCount() > 0;
        if (! hasChain)
            continue;
        for (int r = 0; r < bank->GetCount(); ++r)
            if (auto* rack = bank->GetRack (r); rack != nullptr && rack->IsInstrumentRack())
                rack->FlushNotes (true);
    }
}

// Translates a cell into an index in the song list. Check the result for -1, for an empty or
// unusable cell, before passing it on, since GetSong (-1) means the current song.
int SetData::GetSongIndexAt (int column, int row) const
{
    if (! InUsableGrid (column, row) || grid[column][row] == nullptr)
        return -1;
    return IndexOfChildObject (grid[column][row].get());
}

void SetData::RestoreSongs (const juce::ReferenceCountedArray<SongData>& songs, const std::vector<std::pair<int, int>>& cells, int selected)
{
    // A counted reference, because the previous song may be missing from the restored list and
    // must still be alive to be stopped after the list is cleared.
    SongData::Ptr previous = GetSong (-1);
    for (int i = 0; i < GetCount(); ++i)
        if (auto* song = GetSong (i); song != nullptr && ! songs.contains (song))
        {
            song->CancelJobs();
            song->GetLiveControlList()->ClearChildren();
        }

    for (auto& column : grid)
        for (auto& cell : column)
            cell = nullptr;
    // Clears the bare list and not through ClearChildren, which would also cancel the jobs and
    // drop the live controls of songs that stay.
    children.clear();

    for (int i = 0; i < songs.size(); ++i)
    {
        auto* song = songs.getObjectPointerUnchecked (i);
        if (song == nullptr)
            continue;
        children.add (song);
        song->SetParent (this);
        // A returning song had its jobs cancelled when it left, so they are allowed again here.
        song->ResumeJobs();
        // With fewer cells than songs, the remaining songs keep the position they already store.
        if (i < (int) cells.size())
            song->SetCell (cells[(size_t) i].first, cells[(size_t) i].second);
        // If two songs claim the same cell, the first in the list keeps it.
        if (InUsableGrid (song->GetX(), song->GetY()) && grid[song->GetX()][song->GetY()] == nullptr)
            grid[song->GetX()][song->GetY()] = song;
    }

    auto* current = GetSong (selected);
    if (previous != nullptr && previous.get() != current)
    {
        // Silenced, not stored: the song's own flag is the user's and comes back with it.
        previous->GetLiveControlList()->ApplySendOscillatorsOut (false);
        previous->Stop();
    }
    // Selects directly and not through SetCurrentSong, whose guard could ignore the change. A song
    // that was already current is not started again.
    ChildListData::SetSelectedChild (current != nullptr ? selected : -1);
    if (current != nullptr && current != previous.get())
        BecomeCurrent (*current);
}

// Works on a linear index along the rows: with 8 columns, index 10 is column 2, row 1. An occupied
// target is freed by moving the songs between it and the nearest free cell by one place. The
// song's own old cell counts as free, so moving a song within a full grid works.
bool SetData::PlaceSong (SongData* song, int column, int row)
{
    if (song == nullptr || ! InUsableGrid (column, row))
        return false;

    const int columns = juce::jmin (gridSize, SchemeGridColumns());
    const int cells = columns * juce::jmin (gridSize, SchemeGridRows());
    auto cell = [this, columns] (int i) -> SongData::Ptr& { return grid[i % columns][i / columns]; };
    auto moveTo = [columns] (SongData* s, int i) { if (s != nullptr) s->SetCell (i % columns, i / columns); };

    const int target = row * columns + column;
    int own = -1;
    // The old cell counts only if the grid confirms it. A new song may store a position that
    // another song occupies.
    if (InUsableGrid (song->GetX(), song->GetY()) && grid[song->GetX()][song->GetY()] == song)
        own = song->GetY() * columns + song->GetX();

    if (cell (target) != nullptr && cell (target) != song)
    {
        // The search ahead has priority, and the one behind runs only if it found nothing. Both
        // end before anything is changed, so the failure return leaves the grid intact.
        int freeAhead = -1, freeBehind = -1;
        for (int i = target; i < cells && freeAhead < 0; ++i)
            if (cell (i) == nullptr || i == own)
                freeAhead = i;
        for (int i = target; i >= 0 && freeAhead < 0 && freeBehind < 0; --i)
            if (cell (i) == nullptr || i == own)
                freeBehind = i;
        if (freeAhead < 0 && freeBehind < 0)
            return false; // every cell holds another song: nothing is stranded

        if (own >= 0)
            cell (own) = nullptr;
        // Runs from the free cell back to the target, so each song is copied before its cell is
        // overwritten. With target 3 and cell 5 free, 4 goes to 5, then 3 goes to 4, and the song
        // takes 3.
        if (freeAhead >= 0)
            for (int i = freeAhead; i > target; --i)
            {
                cell (i) = cell (i - 1);
                moveTo (cell (i).get(), i);
            }
        else
            for (int i = freeBehind; i < target; ++i)
            {
                cell (i) = cell (i + 1);
                moveTo (cell (i).get(), i);
            }
    }
    else if (own >= 0)
        cell (own) = nullptr;

    cell (target) = song;
    song->SetCell (column, row);
    return true;
}

bool SetData::PlaceSongInFreeCell (SongData* song)
{
    if (song == nullptr)
        return false;
    const int columns = juce::jmin (gridSize, SchemeGridColumns());
    const int cells = columns * juce::jmin (gridSize, SchemeGridRows());

    // The search begins just after the current song, so a new song lands near it. With 8 columns
    // and the current song at column 7, row 0, it starts at index 8, which is column 0, row 1. The
    // limit keeps the start inside the grid when the current song is in the last cell.
    int start = 0;
    if (auto* current = GetSong (-1); current != nullptr && InUsableGrid (current->GetX(), current->GetY()))
        start = juce::jmin (cells - 1, current->GetY() * columns + current->GetX() + 1);

    // The first pass goes from the start to the end, the second from cell 0, so cells before the
    // current song are used only when none is free after it. A song met in its own cell stays
    // there.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = pass == 0 ? start : 0; i < cells; ++i)
        {
            auto& c = grid[i % columns][i / columns];
            if (c == song)
                return true;
            if (c == nullptr)
                return PlaceSong (song, i % columns, i / columns);
        }
    return false;
}

// Undoes the silencing done when a song stops being current: that applied "off" without changing
// the list's own flag, which is applied again here before the song starts.
void SetData::BecomeCurrent (SongData& song)
{
    auto* controls = song.GetLiveControlList();
    controls->ApplySendOscillatorsOut (controls->GetSendOscillatorsOut());
    song.OnBecameCurrent();
}

void SetData::SetCurrentSong (SongData* song)
{
    const auto now = Now();
    // Only a switch to a song is held back. Passing null deselects at once, even within the guard
    // time.
    if (song != nullptr && switchGuard >= now)
        return;

    SongData::Ptr previous = GetSong (-1);
    if (previous != nullptr && (song == nullptr || previous->GetUid() != song->GetUid()))
    {
        previous->GetLiveControlList()->ApplySendOscillatorsOut (false);
        previous->Stop();
        ChildListData::SetSelectedChild (-1);
    }

    if (song != nullptr)
    {
        // Choosing the song that is already current does not restart it, but still renews the
        // guard.
        if (song != previous.get())
        {
            ChildListData::SetSelectedChild (IndexOfChildObject (song));
            BecomeCurrent (*song);
        }
        switchGuard = now + switchGuardMs;
    }
}

void SetData::SelectSong (int index)
{
    LockControlInput();
    // Deselecting, or an index without a song, passes regardless of the guard; the latter leaves
    // no song current. A valid index within the guard time is dropped and leaves the pending flag
    // as it was.
    if (index < 0 || GetSong (index) == nullptr || switchGuard < Now())
    {
        switchPending = false;
        SetCurrentSong (index >= 0 ? GetSong (index) : nullptr);
        if (index < 0 || GetSong (index) != nullptr)
            ChildListData::SetSelectedChild (index);
    }
    UnlockControlInput();
}

void SetData::SelectNext() { SelectByStep (1); }
void SetData::SelectPrevious() { SelectByStep (-1); }

void SetData::SelectByStep (int direction)
{
    if (GetCount() == 0)
        return;
    if (songListMode)
    {
        // Adding the count keeps the index from going negative: with three songs, one step back
        // from index 0 gives (0 - 1 + 3) % 3 = 2.
        SetCurrentSong (GetSong ((GetSelectedChildIndex() + direction + GetCount()) % GetCount()));
        return;
    }
    auto* current = GetSong (-1);
    if (current == nullptr)
        return;
    // Along the rows from the current cell, wrapping once round the usable grid.
    const int columns = juce::jmin (gridSize, SchemeGridColumns());
    const int cells = columns * juce::jmin (gridSize, SchemeGridRows());
    const int from = current->GetY() * columns + current->GetX();
    for (int step = 1; step <= cells; ++step)
    {
        // The second addition of the cell count corrects C++'s negative remainder: with 32 cells,
        // one step back from 0 gives -1, then 31. The last step reaches the starting cell again,
        // so a lone song just selects itself.
        const int i = ((from + direction * step) % cells + cells) % cells;
        if (auto* s = grid[i % columns][i / columns].get())
        {
            SetCurrentSong (s);
            return;
        }
    }
}

//==================================================================================================
// Loading a song file.

void SetData::LoadSongAsync (const juce::String& path, std::function<void()> beforeReplace)
{
    // Set before the job is queued, so IsLoading is already true while it waits. LoadSongFile
    // clears the flag.
    loading.store (true);
    pendingSongFile = path;
    if (auto* first = GetSong (0))
        first->SetShowPluginEditor (false, 0);
    // Without a worker pool the load runs at once on the calling thread, and the call returns only
    // when it is done.
    if (auto* pool = GetWorkerThreadPool())
        pool->AddJob (new LoadJob (*this, path, std::move (beforeReplace)), "Loading " + juce::File (path).getFileName(), true, false, true);
    else
        LoadSongFile (path, beforeReplace);
}

// The text is kept for GetLastError and also sent to the views as a load that completed without
// success.
void SetData::Fail (const juce::String& text)
{
    lastError = text;
    NotifyGui (DT_SONG, DF_LOAD_COMPLETE, ServerValue::FromBool (false), ServerValue::FromString (text));
}

juce::StringArray SetData::CollectFilesUsedElsewhere (const SongData* except) const
{
    juce::StringArray used;
    std::unordered_set<juce::String> seen;
    for (int i = 0; i < GetCount(); ++i)
        if (auto* song = GetSong (i); song != nullptr && song != except)
            for (const auto& file : song->CollectUsedFiles())
                if (seen.insert (file).second)
                    used.add (file);

    // The auto-saved song is only parsed, not built. If the file is missing or cannot be parsed,
    // it adds no names.
    const juce::File autoSave (GetAutoSaveSongFile());
    if (autoSave.existsAsFile())
        if (auto document = ParseWholeXmlFile (autoSave))
            collectFileNames (*document, used, seen);
    return used;
}

bool SetData::LoadSongFile (const juce::String& path, const std::function<void()>& beforeReplace)
{
    // Its destructor clears the loading flag on every way out, including the early failure
    // returns.
    struct LoadingFlag
    {
        std::atomic<bool>& flag;
        ~LoadingFlag() { flag.store (false); }
    } loadingFlag { loading };

    ClearGuiNotifications();

    if (path.isEmpty())
    {
        // The new song joins those already in the set, as nothing is cleared on this path. It is
        // built completely before the lock is taken.
        SongData::Ptr song (new SongData());
        song->SetName (MakeUniqueChildName ("Song 1"), false);
        if (auto* track = song->AddNewTrack (2, {}))
        {
            ClipPatternData::Ptr clip (new ClipPatternData (PatternData::drumPattern));
            // Converts bars to quarter-note beats: one bar of 6/8 gives 1 * 4.0 * 6 / 8 = 3. The
            // 4.0 keeps the division from being an integer one, and the lower limit of 1 prevents
            // a division by zero.
            clip->SetEndBeat (song->GetDefaultPatternSize() * 4.0 * song->GetTimeSignatureNumerator() / juce::jmax (1, song->GetTimeSignatureDenominator()));
            track->SetClipPattern (0, clip.get(), true);
        }
        song->ShowClipView();
        song->SetShowPatternEditor (true);
        const ScopedServerLock sl;
        if (beforeReplace)
            beforeReplace();
        InsertSong (song.get(), -1);
        SetCurrentSong (song.get());
        NotifyGui (DT_SONG, DF_LOAD);
        return true;
    }

    const juce::File file (path);
    if (! file.existsAsFile())
    {
        Fail (file.getFileName() + ": the file does not exist");
        return false;
    }

    // Parsed and built apart, outside the server lock; the set changes only on success.
    juce::String reason;
    auto root = ParseWholeXmlFile (file, &reason);
    if (root == nullptr)
    {
        Fail (file.getFileName() + ": " + reason);
        return false;
    }
    if (! IsXmlTag (*root, SongXml::song))
    {
        Fail (file.getFileName() + ": the root element is \"" + root->getTagName() + "\", not \"song\"");
        return false;
    }

    // Set before the song is built, so the loading getters already answer with this file's tempo
    // and time signature during Load. Missing attributes give 120 and 4/4.
    loadingBpm = GetFiniteDoubleAttribute (*root, SongXml::bpm, 120.0);
    loadingNumerator = GetIntAttributeSafely (*root, SongXml::timeSignatureNumerator, 4);
    loadingDenominator = GetIntAttributeSafely (*root, SongXml::timeSignatureDenominator, 4);

    SongData::Ptr song (new SongData());
    juce::ReferenceCountedArray<StreamProcessorData> loadContext;
    bool loaded;
    {
        // The scope ends before the result is tested, so that the notification sent by Fail is not
        // suspended too.
        const ScopedNotificationsSuspended quiet;
        loaded = song->Load (root.get(), file.getFullPathName(), &loadContext);
    }
    // A cancel also discards a song that loaded completely. This is the last check, and from here
    // on the load goes through.
    if (! loaded || setFileInterrupted())
    {
        Fail (song->GetLastError().isNotEmpty() ? song->GetLastError() : file.getFileName() + ": loading was cancelled");
        return false;
    }

    const bool autoSave = isAutoSaveFile (file);
    {
        // The lock covers the whole swap, so the audio thread does not run a half-replaced set.
        // The callback comes first because it may still need the old songs.
        const ScopedServerLock sl;
        if (beforeReplace)
            beforeReplace();
        const ScopedNotificationsSuspended quiet;
        ClearChildren();
        reading = true;
        InsertSong (song.get(), -1);
        reading = false;
        // A switch made just before the load would otherwise make the next call ignore the new
        // song and leave none current.
        switchGuard = 0;
        SetCurrentSong (song.get());
    }

    // A song from the auto-save does not take that file's name, and its folder stays on disk,
    // since the clean-ups and the move to the trash belong to the other branch.
    if (autoSave)
        song->ForgetFile();
    else
    {
        song->SetName (file.getFileNameWithoutExtension(), song->IsNameSetByUser());
        NotifyGui (DT_SONG, DF_LOAD);
        QueueWebServiceRequest (WebServiceRequest::loadSong, file.getFullPathName());
        // The clean-ups keep every file the rest of the set and the auto-save use; only then does
        // the auto-save, now superseded by a loaded song, go to the trash.
        song->RunLoadCleanUps (CollectFilesUsedElsewhere (song.get()));
        const juce::File autoSaveFolder (juce::File (GetAutoSaveSongFile()).getParentDirectory());
        if (GetAutoSaveSongFile().isNotEmpty() && autoSaveFolder.isDirectory())
            MoveToRecycleBin (autoSaveFolder.getFullPathName());
    }
    {
        // The song is in the set now: blocks read its view state.
        const ScopedServerLock sl;
        song->ReapplyTrackViewState();
    }
    if (auto* lesson = song->GetLesson())
        lesson->GoToStep (0);
    return true;
}

//==================================================================================================
// The set element.

void SetData::ReplaceSongs (const juce::ReferenceCountedArray<SongData>& songs, RackData* newMasterBus)
{
    // The caller's array keeps the new songs alive, and the caller must hold the server lock.
    // Without a new master bus the present one stays.
    ClearChildren();
    reading = true;
    for (auto* song : songs)
        InsertSong (song, -1);
    reading = false;
    if (newMasterBus != nullptr)
    {
        masterBus = newMasterBus;
        masterBus->SetParent (this);
    }
}

bool SetData::ReadXml (const juce::XmlElement* element, const juce::File& setFile)
{
    if (element == nullptr || ! IsXmlTag (*element, SongXml::set))
        return false;

    // Songs and bus are collected in locals, so each early return up to the lock leaves the set's
    // songs and master bus untouched.
    juce::ReferenceCountedArray<SongData> songs;
    RackData::Ptr bus;
    juce::ReferenceCountedArray<StreamProcessorData> loadContext;
    {
        const ScopedNotificationsSuspended quiet;
        for (auto* child : element->getChildIterator())
        {
            if (setFileInterrupted())
            {
                lastError = setFile.getFileName() + ": loading was cancelled";
                return false;
            }
            if (IsXmlTag (*child, SongXml::song))
            {
                SongData::Ptr song (new SongData());
                if (! song->Load (child, setFile.getFullPathName(), &loadContext))
                {
                    lastError = song->GetLastError().isNotEmpty() ? song->GetLastError() : setFile.getFileName() + ": a song did not load";
                    return false;
                }
                songs.add (song);
            }
            else if (IsXmlTag (*child, SongXml::masterBus))
            {
                bus = new RackData (18);
                bus->ReadXml (child, setFile.getFullPathName(), &loadContext);
                bus->SetName ("Global Master Bus", true);
            }
        }
    }
    if (setFileInterrupted())
    {
        lastError = setFile.getFileName() + ": loading was cancelled";
        return false;
    }

    const ScopedServerLock sl;
    hasBeenWritten = true;
    // A set without a version attribute counts as version 4, so only an explicit version below 3
    // is marked as old.
    oldFormat = GetIntAttributeSafely (*element, "version", 4) < 3;
    SetName (element->getStringAttribute ("name", GetName()), true);
    SetDescription (element->getStringAttribute ("description", GetDescription()));
    SetName (setFile.getFileNameWithoutExtension(), true);
    ReplaceSongs (songs, bus.get());
    ChildListData::SetSelectedChild (-1);
    // The guard is reset so that the saved selection is not dropped as too quick a switch. A
    // missing attribute gives -1 and leaves no song current.
    switchGuard = 0;
    SelectSong (GetIntAttributeSafely (*element, "selected_child", -1));
    return true;
}

bool SetData::WriteXml (juce::XmlElement& element, const juce::String& path, MovedFilesMap& moved)
{
    hasBeenWritten = true;
    oldFormat = false;
    element.setAttribute ("version", 4);
    if (path.isNotEmpty())
        SetName (juce::File (path).getFileNameWithoutExtension(), false);
    element.setAttribute ("name", GetName());
    element.setAttribute ("description", GetDescription());
    element.setAttribute ("selected_child", GetSelectedChildIndex());

    XmlChildAppender elements (element);
    for (int i = 0; i < GetCount(); ++i)
    {
        if (setFileInterrupted())
            return false;
        if (auto* song = GetSong (i))
        {
            // The song writer names a song after its file; in a set file every song would take
            // the set's name, so each keeps its own.
            const auto songName = song->GetName();
            const bool byUser = song->IsNameSetByUser();
            auto* child = elements.Create (SongXml::song);
            const bool written = song->WriteXml (*child, path, moved);
            // The name is put back before the result is checked, so a failed write does not leave
            // the song renamed either.
            song->SetName (songName, byUser);
            child->setAttribute ("name", songName);
            child->setAttribute ("name_set_by_user", byUser ? 1 : 0);
            if (! written)
                return false;
        }
    }
    masterBus->WriteXml (elements.Create (SongXml::masterBus), path);
    // Catches an interruption during the last song or the master bus, which the check at the start
    // of the loop cannot see.
    return ! setFileInterrupted();
}

//==================================================================================================

void SetData::UpdateNames()
{
    for (int c = 0; c < masterBus->GetCount(); ++c)
        masterBus->UpdateChainName (masterBus->GetSignalChain (c));
}

// An existing selection is kept, and only if there is none is the first chain chosen. Without a
// current song, a selected track, a rack or any chain, the result is false and nothing changes.
bool SetData::EnsureChainSelected()
{
    auto* song = GetSong (-1);
    auto* track = song != nullptr ? song->GetTrack (-1) : nullptr;
    auto* rack = track != nullptr ? track->GetOutputRack() : nullptr;
    if (rack == nullptr || rack->GetCount() == 0)
        return false;
    if (rack->GetSelectedChildIndex() < 0)
        rack->SetSelectedChild (0);
    return rack->GetSelectedChildIndex() >= 0;
}

