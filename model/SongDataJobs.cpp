// The song's background jobs: pastes, MIDI import and saves on the "WorkerThreadPool".

#include "model/SongData.h"

#include "app/Profiler.h"
#include "app/WorkerThreadPool.h"
#include "platform/Log.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>

/** One queued order of a song. It holds the song counted while it is queued or running, so a
    removed song is never a dead object to it; it takes its order from the song when it starts. */
class SongJob : public juce::ThreadPoolJob
{
public:
    explicit SongJob (SongData& s) : juce::ThreadPoolJob ("SongDataJob"), song (&s) {}

    // Takes the oldest waiting order, whichever QueueJob call created this job. QueueJob adds one
    // order and one job per call, so the numbers match, and orders start in the order they were
    // queued. After CancelJobs the list is empty, and the job ends having only lowered the count.
    JobStatus runJob() override
    {
        SongData::JobOrder order;
        {
            // Held only while the order is moved out, so other threads can queue or cancel while
            // the order itself runs.
            const std::lock_guard<std::mutex> sl (song->jobLock);
            if (! song->pendingOrders.empty())
            {
                order = std::move (song->pendingOrders.front());
                song->pendingOrders.erase (song->pendingOrders.begin());
            }
        }
        // Kind 0 means no order was taken. The flag is tested again because a cancel can come
        // after the order has left the list, where clearing the list no longer reaches it.
        if (order.kind != 0 && ! song->jobsCancelled.load())
            song->RunJobOrder (order);
        // Lowered on every path, with or without an order, and only after the work is done, so
        // HasPendingJobs stays true while an order runs.
        song->jobsInFlight.fetch_sub (1);
        return jobHasFinished;
    }

private:
    SongData::Ptr song;
};

void SongData::QueueJob (JobOrder order, const juce::String& progressText)
{
    {
        const std::lock_guard<std::mutex> sl (jobLock);
        // Tested under the same lock that CancelJobs holds while it sets the flag and clears the
        // list, so no order can slip in after the clearing. A refused order makes no job and is
        // not counted.
        if (jobsCancelled.load())
            return;
        pendingOrders.push_back (std::move (order));
    }
    // Counted before the job is handed over, since a pool thread may finish it and lower the count
    // before AddJob returns.
    jobsInFlight.fetch_add (1);
    if (auto* pool = GetWorkerThreadPool())
        pool->AddJob (new SongJob (*this), progressText, false, false, true);
    else
    {
        // Without the pool (tools, tests without the shell) the order runs here.
        SongJob job (*this);
        // Runs on the caller's thread and finishes before QueueJob returns. runJob locks jobLock
        // again, and that mutex is not recursive, so the scope above must have ended by now.
        job.runJob();
    }
}

// Drops the waiting orders and refuses new ones, but does not wait for a running order. Jobs
// already in the pool still run, find nothing to do and lower the count, so HasPendingJobs can
// stay true for a while after this call.
void SongData::CancelJobs()
{
    const std::lock_guard<std::mutex> sl (jobLock);
    jobsCancelled.store (true);
    pendingOrders.clear();
}

bool SongData::HasPendingJobs() const
{
    return jobsInFlight.load() > 0;
}

void SongData::QueuePasteTrack (TrackData* track, int index, bool withoutRack)
{
    ReapplyTrackViewState();
    JobOrder order;
    order.kind = 1;
    order.track = track;
    order.targetIndex = index;
    order.withoutRack = withoutRack;
    QueueJob (std::move (order), "Pasting Track");
}

void SongData::QueuePasteScene (ClipSceneData* scene, int index)
{
    JobOrder order;
    order.kind = 2;
    order.scene = scene;
    order.targetSlot = index;
    QueueJob (std::move (order), "Pasting Scene");
}

// One hook shared by all songs. When set, it is called on the thread that runs the order, before
// the server lock is taken for the paste.
std::function<void()> SongData::onPasteJobStart;

// Stores the track list along with the indexes, so that the aim survives changes made before the
// job runs. If index 2 is aimed at and an earlier job inserts a track at 0, the paste still
// reaches the same track, now at index 3.
void SongData::QueuePastePattern (PatternData* pattern, int trackIndex, int slot)
{
    JobOrder order;
    {
        const ScopedServerLock sl;   // the tracks as they are now (see QueuePastePatterns)
        for (int t = 0; t < GetCount(); ++t)
            order.tracks.add (GetTrack (t));
    }
    order.kind = 3;
    order.pattern = pattern;
    order.targetIndex = trackIndex;
    order.targetSlot = slot;
    QueueJob (std::move (order), "Pasting Pattern");
}

void SongData::QueuePastePatterns (const juce::ReferenceCountedArray<PatternData>& patterns, int trackOffset, double beat,
                                   bool absolute, bool snap)
{
    JobOrder order;
    {
        // The tracks as they are now, which a job on another thread may be adding to.
        const ScopedServerLock sl;
        for (int t = 0; t < GetCount(); ++t)
            order.tracks.add (GetTrack (t));
    }
    order.kind = 4;
    order.patterns = patterns;
    order.targetIndex = trackOffset;
    order.pasteBeat = beat;
    order.absolute = absolute;
    order.snap = snap;
    QueueJob (std::move (order), "Pasting Pattern");
}

void SongData::LoadMidiFileAsync (const juce::String& path)
{
    // The absolute path test must come before the juce::File is built, as JUCE asserts on relative
    // paths. A path that fails is dropped without an error report.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
        return;
    JobOrder order;
    order.kind = 5;
    order.path = path;
    QueueJob (std::move (order), "Loading " + juce::File (path).getFileName());
}

void SongData::RunJobOrder (JobOrder& order)
{
    if (order.kind >= 1 && order.kind <= 4 && onPasteJobStart)
        onPasteJobStart();

    switch (order.kind)
    {
        case 1:
        {
            // Waiting for this lock can take long, hence the second look at the flag once it is
            // held; the same holds for the other pastes.
            const ScopedServerLock sl;
            if (! jobsCancelled.load()) // a song removed meanwhile takes nothing
                PasteTrack (order.track.get(), order.targetIndex, order.withoutRack);
            break;
        }
        case 2:
        {
            const ScopedServerLock sl;
            if (! jobsCancelled.load()) // a song removed meanwhile takes nothing
                PasteScene (order.scene.get(), order.targetSlot);
            break;
        }
        case 3:
        {
            const ScopedServerLock sl;
            if (! jobsCancelled.load()) // a song removed meanwhile takes nothing
                PasteClip (order.pattern.get(), order.targetIndex, order.targetSlot, order.tracks);
            break;
        }
        case 4:
        {
            const ScopedServerLock sl;
            if (! jobsCancelled.load()) // a song removed meanwhile takes nothing
                PastePatterns (order.patterns, order.targetIndex, order.pasteBeat, order.absolute, order.snap, order.tracks);
            break;
        }
        // Called without the server lock: loadMidifile takes it itself, only for the short step of
        // adding tracks.
        case 5: loadMidifile (juce::File (order.path)); break;
        case 6: SaveFromJob (order.path, order.previousPath); break;
        default: break;
    }
    // The stored objects go with the order, outside the lock.
}

//==================================================================================================
// Pastes (under the server lock).

void SongData::PasteTrack (TrackData* source, int index, bool withoutRack)
{
    // An index equal to the count is accepted: with 3 normal tracks, 3 passes and 4 is refused.
    // Negative values go on to InsertTrack.
    if (source == nullptr || ! source->IsNormalTrack() || index > CountNormalTracks())
        return;

    TrackData::Ptr track (new TrackData (source->GetTypeFlags()));
    track->CopyFrom (source);
    InsertTrack (track.get(), index);

    auto* sourceRack = source->GetOutputRack();
    // Only a rack other than the master rack is duplicated, so the new track does not share it
    // with its source. In the other cases no output rack is set here.
    if (sourceRack != nullptr && ! sourceRack->IsMasterRack() && ! withoutRack)
    {
        RackData::Ptr rack (new RackData (sourceRack->GetRackType()));
        rack->CopyFrom (sourceRack);
        rack->CopyChainSettingsFrom (sourceRack, true);
        rackBank->InsertRack (rack.get(), -1);
        track->SetOutputRack (rack.get());
        SetSelectedChild (IndexOfChildObject (track.get()));
        NotifyGui (DT_RACK, DF_ADD);
        NotifyGui (DT_RACK, DF_SELECT);
    }
    RenumberTracks();
    // The child index is looked up from the object rather than taken from the index argument,
    // after the insertion and renumbering are done.
    SetSelectedChild (IndexOfChildObject (track.get()));
    NotifyGui (DT_TRACK, DF_ADD);
    NotifyGui (DT_TRACK, DF_SELECT);
}

void SongData::PasteScene (ClipSceneData* scene, int index)
{
    if (scene == nullptr)
        return;
    DeselectAllClips();
    ClipSceneData::Ptr copy (new ClipSceneData());
    copy->CopyFrom (scene);
    InsertClipSlotCopy (copy.get(), index);
    NotifyGui (DT_CLIP_SCENE, DF_PASTE);
}

// Turns an index into a track of the song as it was when the order was queued. With an empty list
// the index refers to the present tracks instead. Null means the index lies outside the list or
// the track has since left the song.
TrackData* SongData::AimedTrack (const juce::ReferenceCountedArray<TrackData>& aimedAt, int index) const
{
    if (aimedAt.isEmpty())
        return GetTrack (index);
    // The JUCE array returns null for an index out of range, so no bounds test is needed.
    auto* track = aimedAt[index].get();
    return track != nullptr && IndexOfChildObject (track) >= 0 ? track : nullptr;
}

void SongData::PasteClip (PatternData* pattern, int trackIndex, int slot, const juce::ReferenceCountedArray<TrackData>& aimedAt)
{
    if (pattern == nullptr)
        return;
    auto* destination = AimedTrack (aimedAt, trackIndex);
    auto* source = AimedTrack (aimedAt, pattern->GetTrackIndex());
    if (destination == nullptr || source == nullptr || destination->IsFrozen())
        return;
    // The kinds of the two tracks are compared, not the type of the pattern, so the source track
    // must still be in the song too.
    if (destination->GetPatternKind() != source->GetPatternKind() || destination->GetPatternKind() == PatternData::noType)
        return;

    DeselectAllClips();
    ClipPatternData::Ptr clip (new ClipPatternData (pattern->GetPatternType()));
    clip->Copy (pattern, true);
    destination->SetClipPattern (slot, clip.get(), true);
    NotifyGui (DT_CLIP_PATTERN, DF_PASTE);
}

void SongData::PastePatterns (const juce::ReferenceCountedArray<PatternData>& patterns, int a, double x,
                              bool absolute, bool snap, const juce::ReferenceCountedArray<TrackData>& aimedAt)
{
    if (GetTrack (-1) == nullptr || patterns.isEmpty())
        return;

    bool same = true;
    for (auto* p : patterns)
        same = same && p->GetTrackIndex() == patterns.getFirst()->GetTrackIndex();
    auto destinationOf = [&] (const PatternData& p)
    {
        // If all patterns come from one track, an absolute paste puts them on track a. If they
        // come from several, absolute keeps their own tracks and ignores a. A relative paste
        // shifts by a: tracks 1 and 3 with a = 2 become 3 and 5.
        return same ? (absolute ? a : p.GetTrackIndex() + a) : (absolute ? p.GetTrackIndex() : p.GetTrackIndex() + a);
    };

    // A track the paste was aimed at that left the song meanwhile: nothing is pasted at all.
    for (auto* p : patterns)
    {
        const int aimed = destinationOf (*p);
        // This runs before anything is changed, so the paste is not left half done. An index
        // outside the list does not stop it; that pattern alone is skipped below.
        if (! aimedAt.isEmpty() && juce::isPositiveAndBelow (aimed, aimedAt.size()) && AimedTrack (aimedAt, aimed) == nullptr)
            return;
    }

    // No snapping on a grid of 0 or less (the server may store 0).
    if (snap && gridSize > 0.0)
        x = (double) std::nearbyint ((float) (x / gridSize)) * gridSize;

    DeselectAllPatterns();

    // The anchor is the first pattern in the array, which need not be the earliest.
    const double f = patterns.getFirst()->GetStartBeat();
    for (auto* p : patterns)
    {
        const int aimed = destinationOf (*p);
        // An index past the tracks at queue time names no track then, nor now.
        auto* track = AimedTrack (aimedAt, aimed);
        if (track == nullptr || track->IsFrozen() || track->GetPatternKind() != p->GetPatternType()
            || track->GetPatternKind() == PatternData::noType)
            continue;

        PatternData::Ptr copy (new PatternData (p->GetPatternType()));
        copy->Copy (p, true);
        // Read before the move, so the end can be set from the new start. A pattern without a
        // positive length gets its loop length instead.
        double length = copy->GetLength();
        if (length <= 0.0)
            length = copy->GetLoopLength();
        // For x = 8 and starts 4 and 6, absolute gives 8 and 10, keeping the distances to the
        // first pattern; relative gives 12 and 14.
        const double start = absolute ? x + (p->GetStartBeat() - f) : x + p->GetStartBeat();
        copy->MoveTo (start, true);
        copy->SetEndBeat (start + length);
        track->AddPattern (copy.get());
        // Selection goes by index, so it has to come before SortChildren, which may move the
        // pattern.
        track->SelectPattern (track->IndexOfChildObject (copy.get()), true);
        track->SortChildren();
    }
    // Reached even if every pattern was skipped, and done once for the whole paste.
    ExtendSongLength();
    NotifyGui (DT_PATTERN, DF_PASTE);
}

//==================================================================================================
// MIDI import.

bool SongData::loadMidifile (const juce::File& file)
{
    Profiler profiler ("SongData::loadMidifile");

    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    // Without note-offs inserted at retriggered notes: the import keeps what the file says.
    if (! stream.openedOk() || ! midi.readFrom (stream, false))
    {
        ReportError (file.getFileName() + ": not a MIDI file");
        return false;
    }

    const int ticksPerBeat = midi.getTimeFormat();
    if (ticksPerBeat <= 0)
    {
        // SMPTE (negative) or zero time formats would give negative or endless beats.
        ReportError (file.getFileName() + ": the MIDI time format is not ticks per quarter note");
        return false;
    }

    const int n = midi.getNumTracks();
    DBG ("TINDERBOLT : Loading Midi file track count #" + juce::String (n));

    // Patterns are built apart; the tracks are added under the lock.
    juce::ReferenceCountedArray<PatternData> patterns;
    int leftOut = 0;
    for (int i = 0; i < n; ++i)
    {
        PatternData::Ptr pattern (new PatternData (PatternData::midiPattern));
        int trackLeftOut = 0;
        // A missing sequence leaves the pattern empty but still in the list, so pattern i always
        // belongs to MIDI track i.
        if (auto* sequence = midi.getTrack (i))
            pattern->LoadMidi (*sequence, (double) ticksPerBeat, &trackLeftOut);
        leftOut += trackLeftOut;
        patterns.add (pattern);
    }
    if (leftOut > 0)
        LogLine (file.getFileName() + ": " + juce::String (leftOut) + " notes after beat "
                 + juce::String ((int) PatternData::maxMidiImportBeats) + " were left out");

    {
        const ScopedServerLock sl;
        // A cancelled import returns false without reporting an error, and the patterns built so
        // far are released.
        if (jobsCancelled.load())
            return false;
        // If AddNewTrack returns null, that pattern is left out and its number is not reused.
        for (int i = 0; i < patterns.size(); ++i)
            if (auto* track = AddNewTrack (1, {}))
            {
                track->SetName ("MIDI Track " + juce::String (i + 1), false);
                track->AddPattern (patterns[i].get());
            }
        ExtendSongLength();
        NotifyGui (DT_TRACK, DF_ADD);
    }
    return true;
}

// The text is stored first and then also sent with the notification, whose false value marks the
// load as failed.
void SongData::ReportError (const juce::String& text)
{
    lastError = text;
    NotifyGui (DT_SONG, DF_LOAD_COMPLETE, ServerValue::FromBool (false), ServerValue::FromString (text));
}
