#include "model/TrackData.h"

#include "app/EngineGlobals.h"
#include "engine/AudioMemoryPlayer.h"
#include "engine/AudioStreamPlayer.h"
#include "model/RecordingStock.h"
#include "model/SongData.h"
#include "platform/Log.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <algorithm>

// What takes started in the block step use, made on the message thread beforehand (spare
// patterns, right-hand parts of splits, players, automation curves and points, list room), and
// what those takes let go of, released there afterwards. The block step itself then neither
// allocates nor frees.

namespace
{
constexpr size_t spareTakes = 4;           // the loop passes of a second or two, each a take of its own
constexpr int spareCurves = 4;             // new controller curves of the rack in one take
constexpr int sparePointsPerCurve = 256;   // recorded values per curve between two preparations
constexpr int spareTakeCurves = 2, spareTakePoints = 128;   // the same for a take's own pattern
constexpr double splitLookaheadSeconds = 2.0;   // twice the interval between two preparations
// Note-ons between two preparations, a second apart: a fast player on every key of a track.
// An interval that took more makes the next stock twice what it took.
constexpr size_t spareNoteCount = 128;
// Recorded notes of one pitch between two preparations, in each pattern that may record; a
// pattern that recorded more gets twice as many (PatternData::PrepareNoteRecording), and a
// finished note that finds its row full waits beside it for the next preparation.
constexpr int noteRowRoom = 16;
} // namespace

void TrackData::ReleaseDroppedPatterns()
{
    for (auto& dropped : droppedPatterns)
        if (dropped->GetLength() <= 0.0)
            RemovePatternObject (dropped.get());
    droppedPatterns.clear();
    droppedPatterns.reserve (16);

    const auto settle = [this] (PatternData& pattern)
    {
        pattern.ReleaseDroppedPlayers();
        pattern.ReleaseDroppedNotes();
        pattern.AddParkedNotes();
        tellOfLostNotes (pattern);
        tellOfDroppedFrames (pattern);
        endFailedTake (pattern);
    };
    for (auto* child : children)
        if (auto* pattern = dynamic_cast<PatternData*> (child))
            settle (*pattern);
    for (auto* clip : clipSlots)
        if (clip != nullptr)
            settle (*clip);
}

void TrackData::tellOfLostNotes (PatternData& take)
{
    const int lost = take.GetLostRecordedNotes();
    if (lost <= take.GetReportedLostNotes() || ! RecordingStock::MayAllocate())
        return;

    const int since = lost - take.GetReportedLostNotes();
    take.SetReportedLostNotes (lost);
    const auto message = GetName() + ": " + juce::String (since) + (since == 1 ? " note was" : " notes were")
                         + " played too fast to be recorded";
    const auto detail = "The take \"" + take.GetName() + "\" misses them; it has lost " + juce::String (lost)
                        + " notes so far.";
    TellUser (message, detail);
}

void TrackData::tellOfDroppedFrames (PatternData& take)
{
    const int dropped = take.GetDroppedRecordedFrames();
    if (dropped <= take.GetReportedDroppedFrames() || ! RecordingStock::MayAllocate())
        return;

    const int since = dropped - take.GetReportedDroppedFrames();
    take.SetReportedDroppedFrames (dropped);
    const auto message = GetName() + ": " + juce::String (since / GetEngineSampleRate(), 2)
                         + " s of the recording was lost, the disk could not keep up";
    const auto which = take.GetName().isNotEmpty() ? "The take \"" + take.GetName() + "\"" : juce::String ("The take");
    const auto detail = which + " holds silence in their place (" + juce::String (since)
                        + " frames, " + juce::String (dropped) + " so far), so what follows keeps its time.";
    TellUser (message, detail);
}

void TrackData::endFailedTake (PatternData& take)
{
    juce::File file;
    juce::String reason;
    if (! take.TakeRecordingFailure (file, reason))
        return;

    // Every later take would fail the same way: the track stops recording until armed again.
    // The take keeps what reached its file.
    if (&take == recordingPattern.get())
        EndRecording();
    if (&take == recordingClip.get())
        SetRecordingClip (nullptr);
    SetArmRecord (false);
    SetAutoArmed (false);

    TellUser (GetName() + ": the recording stopped, its file could not be written",
              "\"" + file.getFullPathName() + "\": " + reason);
}

void TrackData::TellUser (const juce::String& message, const juce::String& detail)
{
    LogLine (message + " " + detail);
    ShowStatusMessage (message, detail);
    const auto* song = GetSong();
    NotifyGui (DT_TRACK, DF_RECORD, ServerValue::FromInt (song != nullptr ? song->IndexOfChildObject (this) : -1),
               ServerValue::FromString (message + " " + detail));
}

void TrackData::PrepareRecordingPattern()
{
    ReleaseDroppedPatterns();
    // Each take may add its own pattern and the right-hand part of a split.
    children.ensureStorageAllocated (children.size() + 2 * (int) spareTakes);
    flaggedPatterns.ensureStorageAllocated (children.size() + 2 * (int) spareTakes);

    preparedRecordingPatterns.reserve (spareTakes);
    while (preparedRecordingPatterns.size() < spareTakes)
    {
        auto pattern = MakeNewPattern (0.0, 1.0, true);
        if (pattern == nullptr)
            break;
        preparedRecordingPatterns.push_back (std::move (pattern));
    }

    prepareSplits();

    if (IsAudioTrack())
    {
        // A timeline take records into a stream; a clip into memory with a stream beside it.
        spareMemoryPlayers.reserve (1);
        if (spareMemoryPlayers.empty())
            spareMemoryPlayers.emplace_back (new AudioMemoryPlayer());
        spareStreamPlayers.reserve (2);
        while (spareStreamPlayers.size() < 2)
        {
            AudioStreamPlayer::Ptr stream = new AudioStreamPlayer();
            stream->PrepareRecorder();
            spareStreamPlayers.emplace_back (stream.get());
        }
    }

    // Other controllers record into the rack's curves; the mod wheel, expression, sustain,
    // pitch wheel and pressure into the curves of the take's own pattern.
    if (outputRack != nullptr)
        if (auto* set = outputRack->GetAutomationSet())
            set->PrepareRecording (spareCurves, sparePointsPerCurve);
    // A clip of any kind records the values of live controls and parameters into its own curves.
    const auto prepareTake = [] (PatternData* take, bool anyKind)
    {
        if (take != nullptr && (anyKind || take->HasNotes()))
            take->GetAutomationSet()->PrepareRecording (spareTakeCurves, spareTakePoints);
    };
    prepareTake (recordingPattern.get(), false);
    prepareTake (recordingClip.get(), true);
    for (auto& spare : preparedRecordingPatterns)
        prepareTake (spare.get(), false);

    prepareNoteRecording();
}

void TrackData::prepareNoteRecording()
{
    if (! IsInstrumentTrack() || IsMasterTrack() || IsSendTrack())
        return;

    // Twice what the last interval took, at least the base stock, with room to give notes back
    // that a take did not keep, besides the notes themselves.
    const size_t wanted = std::max (spareNoteCount, 2 * (size_t) spareNotesTaken);
    spareNotesTaken = 0;
    spareNotes.reserve (2 * wanted);
    while (spareNotes.size() < wanted)
        spareNotes.emplace_back (new NoteData());

    // Every note the stock gives may have to wait beside a full row.
    const auto prepare = [wanted] (PatternData* pattern)
    {
        if (pattern != nullptr && pattern->HasNotes())
            pattern->PrepareNoteRecording (noteRowRoom, (int) wanted);
    };
    prepare (recordingPattern.get());
    prepare (recordingClip.get());
    for (auto& spare : preparedRecordingPatterns)
        prepare (spare.get());
    // A take that starts in the block step overdubs the pattern under the play position.
    if (auto* song = GetSong(); song != nullptr && recordingPattern == nullptr)
        prepare (GetTimelinePattern (IndexOfPatternAt (song->GetPlayPosition())));
}

NoteData::Ptr TrackData::TakeSpareNote() noexcept
{
    if (spareNotes.empty())
        return nullptr;
    auto note = std::move (spareNotes.back());
    spareNotes.pop_back();
    ++spareNotesTaken;
    return note;
}

bool TrackData::ReturnSpareNote (const NoteData::Ptr& note) noexcept
{
    if (note == nullptr || spareNotes.size() >= spareNotes.capacity())
        return false;
    spareNotes.push_back (note);
    return true;
}

void TrackData::prepareSplits()
{
    // Without overdub a take that starts inside a pattern splits it. In the block step that
    // happens where the play position will be before the next preparation, or, when the song
    // loops, just after the loop start.
    auto* song = GetSong();
    std::vector<PreparedSplit> kept;
    const bool splits = song != nullptr && ! IsMasterTrack() && ! IsSendTrack()
                        && (IsAudioTrack() || (! IsDrumTrack() && ! song->GetOverdub()));
    if (splits)
    {
        const double lookahead = splitLookaheadSeconds * juce::jmax (1.0, (double) song->GetBpm()) / 60.0;
        const double position = song->GetPlayPosition();
        // While a take runs, the next one can start in the block step only after the loop's wrap.
        const bool nearPosition = recordingPattern == nullptr;
        const auto wanted = [&] (const PatternData& pattern)
        {
            const auto overlaps = [&pattern] (double from, double to)
            { return pattern.GetStartBeat() < to && pattern.GetEndBeat() > from; };
            return (nearPosition && overlaps (position, position + lookahead))
                   || (song->IsLooping() && overlaps (song->GetLoopStart(), song->GetLoopStart() + lookahead));
        };

        kept.reserve (preparedSplits.size() + 4);
        for (auto* child : children)
        {
            auto* pattern = dynamic_cast<PatternData*> (child);
            if (pattern == nullptr || pattern == recordingPattern.get() || pattern->GetLength() <= 0.0 || ! wanted (*pattern))
                continue;

            auto same = std::find_if (preparedSplits.begin(), preparedSplits.end(), [pattern] (const PreparedSplit& p)
                                      { return p.source.get() == pattern && p.sourceEdits == pattern->GetEditCounter(); });
            if (same != preparedSplits.end())
            {
                kept.push_back (std::move (*same));
                continue;
            }

            PreparedSplit split;
            split.source = pattern;
            split.sourceEdits = pattern->GetEditCounter();
            split.right = pattern->MakeSplitCopy();
            // The name AddPattern would give it, found here rather than in the block step.
            split.right->SetName (MakeUniqueChildName (pattern->GetName()), pattern->IsNameSetByUser());
            kept.push_back (std::move (split));
        }
    }
    // Room for one more split made in resolving the take's overlaps.
    kept.reserve (kept.size() + 1);
    preparedSplits.swap (kept);   // the stale parts go here, on the message thread
}

PatternData::Ptr TrackData::splitPattern (PatternData& pattern, double x)
{
    if (! (pattern.GetStartBeat() < x && x < pattern.GetEndBeat()))
        return nullptr;

    for (size_t i = 0; i < preparedSplits.size(); ++i)
    {
        auto& split = preparedSplits[i];
        if (split.source.get() != &pattern || split.sourceEdits != pattern.GetEditCounter())
            continue;
        PatternData::Ptr right = std::move (split.right);
        // The entry leaves without freeing: the source is still this track's pattern.
        std::swap (split, preparedSplits.back());
        preparedSplits.back().source.reset();
        preparedSplits.pop_back();
        pattern.SplitInto (x, *right);
        return right;
    }

    // The pattern changed since the last preparation, or the take starts where none was
    // expected: the split copies it here, but not on the audio thread, where the take waits for
    // the next preparation.
    if (RecordingStock::MayAllocate())
        return pattern.SplitAt (x);
    RecordingStock::NoteDropped ("recording: no split prepared, a take's start waits (%d so far)");
    return nullptr;
}

bool TrackData::giveRecordingPlayers (PatternData& target, bool toMemory)
{
    if (spareStreamPlayers.empty() || (toMemory && spareMemoryPlayers.empty()))
        return false;

    BaseAudioPlayer::Ptr first, second;
    if (toMemory)
    {
        first = std::move (spareMemoryPlayers.back());
        spareMemoryPlayers.pop_back();
        second = std::move (spareStreamPlayers.back());
        spareStreamPlayers.pop_back();
    }
    else
    {
        first = std::move (spareStreamPlayers.back());
        spareStreamPlayers.pop_back();
    }
    target.GiveRecordingPlayers (first.get(), second.get());
    return true;
}

bool TrackData::dropPattern (PatternData* pattern)
{
    if (pattern == nullptr)
        return false;
    if (std::find (droppedPatterns.begin(), droppedPatterns.end(), pattern) == droppedPatterns.end())
    {
        if (droppedPatterns.size() >= droppedPatterns.capacity())
            return false;
        droppedPatterns.emplace_back (pattern);
    }
    if (pattern->GetLength() > 0.0)
        pattern->SetEndBeat (pattern->GetStartBeat());
    pattern->Stop();
    return true;
}
