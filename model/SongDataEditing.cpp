// The song's editing operations for the song views: pattern splits, glue and moves across
// tracks, clip and scene edits, the loop region, viewport zooms, solo and mute across the
// song, view panels and the searches by kind. All run under the command server's lock.

#include "model/SongData.h"

#include "app/AppState.h"
#include "app/WindowScheme.h"
#include "plugins/seams/PhraseArpeggiatorWindow.h"
#include "plugins/RewirePanel.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>

namespace
{
// The tolerance is absolute, in beats. It lets ZoomToSelectedPatterns recognise a range it
// computed itself in spite of rounding.
bool NearlySame (double a, double b) { return std::abs (a - b) <= 1e-9; }
} // namespace

// Gates the moves of patterns and clips between tracks. Null arguments give false, so a caller may
// pass on the result of a track lookup unchecked. Frozen, send and master tracks hold nothing new.
bool CanTrackHoldPattern (const TrackData* track, const PatternData* pattern)
{
    if (track == nullptr || pattern == nullptr || track->IsFrozen() || track->IsSendTrack() || track->IsMasterTrack())
        return false;
    const int kind = pattern->GetPatternType();
    if (track->IsAudioTrack())
        return kind == PatternData::audioPattern;
    // Tested before the plain instrument case, so a track that uses the drum sampler takes drum
    // patterns and never note patterns.
    if (track->IsDrumTrack() || track->UsesDrumSampler())
        return kind == PatternData::drumPattern;
    if (track->IsPlainInstrumentTrack())
        return kind == PatternData::midiPattern;
    return false;
}

//==================================================================================================
// Timeline edits.

juce::ReferenceCountedArray<PatternData> SongData::SplitAtMarker()
{
    // Only the new right-hand parts are returned. The marker must lie strictly inside a pattern:
    // one from 4 to 8 is left whole by a marker at 4 or at 8.
    const double x = playStartMarker;
    juce::ReferenceCountedArray<PatternData> parts;
    for (int t = 0; t < GetCount(); ++t)
    {
        TrackData::Ptr track = GetTrack (t);
        if (track == nullptr || track->IsFrozen())
            continue;

        // The split deselects the track's patterns, so the candidates are taken first.
        juce::ReferenceCountedArray<PatternData> candidates;
        for (int i = track->GetCount(); --i >= 0;)
            if (auto* p = track->GetTimelinePattern (i); p != nullptr && p->IsSelected()
                                                          && p->GetStartBeat() < x && x < p->GetEndBeat())
                candidates.add (p);

        // Only a split that yields a right-hand part adds to the result.
        for (auto* p : candidates)
            if (auto right = p->SplitAndInsert (x))
                parts.add (right);
    }
    SortTrackPatterns();
    return parts;
}

// Replaces the selected patterns of each plain instrument track with one pattern built from
// unrolled copies. A single selected pattern is replaced as well, by its own unrolled copy.
void SongData::GlueSelectedPatterns()
{
    for (int t = 0; t < GetCount(); ++t)
    {
        TrackData::Ptr track = GetTrack (t);
        if (track == nullptr || track->IsFrozen() || ! track->IsPlainInstrumentTrack() || track->IsMasterTrack())
            continue;

        // The patterns are collected in list order and appended in that order, so the list has to
        // be sorted by time before the selection is read.
        track->SortChildren();
        juce::ReferenceCountedArray<PatternData> selected;
        for (int i = 0; i < track->GetCount(); ++i)
            if (auto* p = track->GetTimelinePattern (i); p != nullptr && p->IsSelected() && ! p->IsRecording())
                selected.add (p);
        if (selected.isEmpty())
            continue;

        PatternData::Ptr glued = selected.getFirst()->CopyUnrolled();
        for (int i = 1; i < selected.size(); ++i)
            if (auto next = selected[i]->CopyUnrolled())
                glued->AppendPattern (next.get());

        // The originals go only after their content has been copied. The selected array holds
        // references, so they stay alive through this loop.
        for (auto* p : selected)
            track->RemovePatternObject (p);
        track->AddPattern (glued.get());
        // The new pattern takes over the selection from the ones it replaces. Its index is looked
        // up because the list is not sorted again until afterwards.
        track->SelectPattern (track->IndexOfChildObject (glued.get()), true);
        track->SortChildren();
    }
    NotifyGui (DT_PATTERN, DF_GLUE);
    NotifyGui (DT_PATTERN, DF_REMOVE);
}

// Opens a gap on every track. With 4 beats inserted at beat 8, a pattern at 8 to 12 goes to 12 to
// 16. One at 6 to 10 is split at 8, and its right-hand part ends up at 12 to 14.
void SongData::InsertSection (double beat, double length)
{
    // A length of 0 or less would move later patterns onto earlier ones.
    if (! std::isfinite (beat) || ! std::isfinite (length) || ! (length > 0.0))
        return;
    for (int t = 0; t < GetCount(); ++t)
    {
        TrackData::Ptr track = GetTrack (t);
        if (track == nullptr)
            continue;
        // The count is read at every step: a right-hand part appended here is met and moved.
        for (int i = 0; i < track->GetCount(); ++i)
        {
            PatternData::Ptr p = track->GetTimelinePattern (i);
            if (p == nullptr)
                continue;
            // With false as second argument MoveTo takes a distance; MoveSelectedPatterns passes
            // true and gives it a position.
            if (beat <= p->GetStartBeat())
                p->MoveTo (length, false);
            else if (beat < p->GetEndBeat())
                if (auto right = p->SplitAt (beat))
                {
                    track->AddPattern (right.get());
                    right->SetSelected (false);
                }
        }
        // Sorting waits until the walk is over, since reordering the list under the running index
        // could skip a pattern or move it twice.
        track->SortChildren();
    }
}

// Cuts a stretch of time out of every track and closes the gap. Each pattern falls into one of six
// cases, tested in order, and each test relies on the earlier ones having failed.
void SongData::RemoveSection (double start, double end)
{
    // Written so that NaN, infinite, empty and reversed ranges all return before anything is
    // moved.
    if (! std::isfinite (start) || ! std::isfinite (end) || ! (start < end))
        return;
    const double length = end - start;
    for (int t = 0; t < GetCount(); ++t)
    {
        TrackData::Ptr track = GetTrack (t);
        if (track == nullptr)
            continue;
        // The step is left to the body, because removing a pattern brings the next one to the same
        // index.
        for (int i = 0; i < track->GetCount();)
        {
            PatternData::Ptr p = track->GetTimelinePattern (i);
            if (p == nullptr)
            {
                ++i;
                continue;
            }
            const double s = p->GetStartBeat(), e = p->GetEndBeat();
            if (e <= start)
            {
                ++i;   // wholly before the section
                continue;
            }
            if (end <= s)
            {
                // Wholly after the section: with beats 8 to 12 removed, a pattern at 12 to 16
                // moves to 8 to 12.
                p->MoveTo (-length, false);
            }
            else if (start <= s && end >= e)
            {
                // Wholly inside the section, edges included. The index stays put, as the following
                // pattern now sits at it.
                track->RemoveChildAt (i, false);
                continue;
            }
            else if (s < start && end >= e)
            {
                // Only the tail reaches into the section: a pattern at 6 to 10 then ends at 8 and
                // does not move.
                p->SetEndBeat (start);
            }
            else if (start <= s)
            {
                // Trimmed to begin after the section, then moved back with its content like
                // everything after it: left in place it would overlap what moved.
                p->SetStartBeat (end);
                // For a section of 8 to 12, a pattern at 10 to 14 is first trimmed to 12 to 14 and
                // then lands on 8 to 10.
                p->MoveTo (-length, false);
            }
            else if (auto right = p->SplitAt (start))
            {
                // The section lies inside: the right-hand part is met later and trimmed.
                track->AddPattern (right.get());
                // A pattern at 6 to 14 leaves 6 to 8 here. Its right-hand part, 8 to 14, is
                // appended, trimmed to 12 to 14 when the loop reaches it, and moved back to 8 to
                // 10.
                right->SetSelected (false);
            }
            ++i;
        }
        track->SortChildren();
    }
}

void SongData::CommitPatternChanges()
{
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            track->CommitPatternChanges();
}

double SongData::GetLaunchQuantum() const noexcept
{
    // A setting below 1 means launching on single beats. The denominator check keeps the division
    // below away from zero.
    if (patternLaunchBeat < 1 || denominator <= 0)
        return 1.0;
    // Counts bars in quarter-note beats: one bar of 4/4 is 4, one bar of 6/8 is 6 / 2 = 3, and a
    // setting of 2 in 6/8 therefore gives 6.
    return patternLaunchBeat * (double) numerator / (denominator * 0.25);
}

// Works in two phases: first it decides which patterns can go and where, then it moves them. A
// pattern that its target track cannot hold stays behind while the others still move.
void SongData::MoveSelectedPatterns (double dx, int trackOffset)
{
    // The array holds a reference to each pattern, which keeps it alive between leaving its old
    // track and joining the new one.
    juce::ReferenceCountedArray<PatternData> moving;
    juce::Array<TrackData*> targets;
    double m = 20122012.0;
    for (auto* p : CollectSelectedPatterns())
    {
        if (p->IsRecording())
            continue;
        auto* own = p->GetParentTrack();
        const int from = IndexOfChildObject (own);
        // The target is held within the track list: among 8 tracks, index 6 with an offset of 3
        // lands on index 7. Patterns from different tracks may thus meet on the first or last one.
        auto* target = trackOffset == 0 ? own : GetTrack (juce::jlimit (0, GetCount() - 1, from + trackOffset));
        // With an offset of 0 the target is the pattern's own track, so this also keeps the
        // patterns of a frozen track in place.
        if (own == nullptr || ! CanTrackHoldPattern (target, p))
            continue;
        moving.add (p);
        targets.add (target);
        // Ends as the earliest start in the group, which limits a move to the left. Starts of 3
        // and 7 moved by -5 get an offset of -3 and arrive at 0 and 4.
        m = juce::jmin (m, p->GetStartBeat());
    }
    if (moving.isEmpty())
        return;

    // One offset for the whole group, limited so that no pattern crosses beat 0: the group
    // keeps its spacing.
    dx = juce::jmax (dx, -m);

    // Patterns leaving their track all leave first, so that none lands on a pattern of the
    // group that has not moved yet.
    for (int i = 0; i < moving.size(); ++i)
        if (auto* own = moving[i]->GetParentTrack(); own != targets[i])
            own->RemovePatternObject (moving[i].get());

    for (int i = 0; i < moving.size(); ++i)
    {
        auto* p = moving[i].get();
        p->MoveTo (p->GetStartBeat() + dx, true);
        // A pattern that stayed on its track is still in that track's list and must not be added a
        // second time.
        if (p->GetParentTrack() != targets[i] || targets[i]->IndexOfChildObject (p) < 0)
            targets[i]->AddPattern (p);
    }
    // Leaving a track may have cleared the selection there; the group stays selected.
    for (auto* p : moving)
        p->SetSelected (true);
    SortTrackPatterns();
    ExtendSongLength();
}

void SongData::DuplicateSelectedPatterns()
{
    if (! IsTimelineViewShown())
        return;
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t); track != nullptr && ! track->IsFrozen())
            track->DuplicateSelectedPatterns();
    ExtendSongLength();
}

//==================================================================================================
// Clips and scenes.

void SongData::renumberClipScenes()
{
    // Each clip stores the index of its own slot, so this has to run after slots have been
    // inserted and later clips have shifted.
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            for (int s = 0; s < track->GetClipSlotCount(); ++s)
                if (auto* clip = track->GetClipPattern (s))
                    clip->SetSceneIndex (s);
}

void SongData::MoveSelectedClip (int slot, int trackIndex)
{
    TrackData::Ptr source = GetTrack (-1);
    auto* target = GetTrack (trackIndex);
    if (source == nullptr || target == nullptr || slot < 0)
        return;
    const int from = source->GetSelectedClipIndex();
    // This reference keeps the clip alive after its source slot lets go of it and before the
    // target takes it.
    ClipPatternData::Ptr clip = source->GetClipPattern (from);
    if (clip == nullptr || ! CanTrackHoldPattern (target, clip.get()))
        return;
    // Dropping the clip on its own slot ends here, before it is taken out and put back.
    if (target == source.get() && slot == from)
        return;

    source->RemoveClipPattern (from, false);
    target->SetClipPattern (slot, clip.get(), true);
    // The track selection follows the clip to its new track.
    SetSelectedChild (IndexOfChildObject (target));
}

// Expects a scene that already carries its clips, one for each track index, and turns it into a
// new row. The tracks receive copies, and the scene itself joins the scene list without clips.
void SongData::InsertClipSlotCopy (ClipSceneData* scene, int index)
{
    if (scene == nullptr)
        return;
    ClipSceneData::Ptr keep (scene);
    // An index equal to the scene count is allowed and appends the row at the end.
    const int at = juce::jlimit (0, clipScenes->GetCount(), index);
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
        {
            // Every track gets the empty slot, even where the scene has no clip for it; otherwise
            // the rows of the tracks would no longer line up.
            track->InsertClipSlot (at, nullptr);
            if (auto* clip = scene->GetClip (t))
            {
                ClipPatternData::Ptr copy (new ClipPatternData (clip->GetPatternType()));
                copy->Copy (clip, true);
                track->SetClipPattern (at, copy.get(), false);
            }
        }
    // The clips were only carried as far as the tracks, which now have their own copies.
    scene->ClearClips();
    clipScenes->AddScene (scene, at);
    scene->SetParent (this);
    renumberClipScenes();
}

void SongData::DuplicateScene (int index)
{
    // A negative index asks for the selected scene.
    if (index < 0)
        index = clipScenes->GetSelectedChildIndex();
    auto* scene = clipScenes->GetScene (index);
    if (scene == nullptr)
        return;

    ClipSceneData::Ptr copy (new ClipSceneData());
    copy->CopyFrom (scene);
    // The row's clips are gathered from the tracks before any slot is inserted, while index still
    // points at the row being copied. Duplicating row 2 makes a new row 3.
    copy->CollectClips (GetTrackList(), index);
    InsertClipSlotCopy (copy.get(), index + 1);

    DeselectAllClips();
    // The selection moves to the new row on every track as well as in the scene list, so both name
    // the same row.
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            track->SetSelectedClipIndex (index + 1, false);
    clipScenes->SetSelectedChild (index + 1);
}

void SongData::MoveClipSlot (int from, int to)
{
    // Both positions must be existing rows, since the tracks and the scene list are then moved
    // without further checks.
    if (! juce::isPositiveAndBelow (from, clipScenes->GetCount()) || ! juce::isPositiveAndBelow (to, clipScenes->GetCount()))
        return;
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            track->MoveClipSlot (from, to);
    // The scene list makes the same move as the tracks' slots, so that a scene and its clips keep
    // sharing one index.
    clipScenes->MoveChild (from, to);
    if (playingScene == from)
        playingScene = to;
}

void SongData::TapRecordLength (int beats)
{
    auto* track = GetTrack (-1);
    if (track == nullptr || track->IsMasterTrack())
        return;
    // The first tap on an empty slot makes the clip and starts its take there.
    if (track->GetClipPattern (-1) == nullptr)
        CreateClipInSelectedSlot();
    // The clip is fetched again, as it may have been created just above. Taps add up, so two taps
    // of 4 beats ask for 8; a clip that is not recording ignores them.
    if (auto* clip = track->GetClipPattern (-1); clip != nullptr && clip->IsRecording())
        clip->SetTapRecordLength (clip->GetTapRecordLength() + beats);
}

void SongData::RemoveSelectedClips()
{
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t); track != nullptr && ! track->IsFrozen())
        {
            for (int s = 0; s < track->GetClipSlotCount(); ++s)
                if (auto* clip = track->GetClipPattern (s); clip != nullptr && clip->IsSelected())
                    track->RemoveClipPattern (s, false);
            // Reached only for unfrozen tracks: a frozen track keeps both its clips and their
            // selection.
            track->DeselectAllClipPatterns();
        }
    ReapplyTrackViewState();
}

void SongData::MarkSelectedTrack()
{
    const int selected = GetSelectedChildIndex();
    // Every track is written, not just the selected one, which takes the mark off the track that
    // had it before. With no valid selection all marks are cleared.
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            track->SetAutoArmed (t == selected);
}

//==================================================================================================
// Loop region and viewport.

void SongData::MoveLoopRegion (double start)
{
    if (recording)
        return;
    // The region keeps its length: one dragged past beat 0 stops there whole.
    const double length = loopEnd - loopStart;
    // A region of 4 to 8 dragged to -2 becomes 0 to 4. The length is read before loopStart
    // changes.
    loopStart = juce::jmax (0.0, start);
    loopEnd = loopStart + length;
    NotifyGui (DT_SONG, DF_START_REGION);
}

double SongData::GetVisibleRangeStart() const
{
    // The mixer and clip views ignore the viewport and start at beat 0.
    return showMixerView || IsClipViewShown() ? 0.0 : viewportStart;
}

double SongData::GetVisibleRangeEnd() const
{
    // In those two views the range reaches to the end of the longest track, but never shows less
    // than 105 beats.
    return showMixerView || IsClipViewShown() ? juce::jmax (105.0, GetLongestTrackEnd()) : viewportEnd;
}

void SongData::MoveViewport (double start)
{
    const double length = viewportEnd - viewportStart;
    // The lower bound is applied last and so wins. With bounds of 0 and 100 and a length of 20, a
    // start of 95 becomes 80; a length of 120 would give -20 and is set to 0.
    start = juce::jmax (viewportLowerBound, juce::jmin (start, viewportUpperBound - length));
    viewportStart = start;
    viewportEnd = start + length;
}

void SongData::ZoomViewport (double factor)
{
    // A factor above 1 widens the range and one below 1 narrows it. Zero, negative and NaN factors
    // are refused.
    if (! (factor > 0.0))
        return;
    const double start = viewportStart, end = viewportEnd, length = end - start;
    // The limit is tested against the present length, so the last permitted step may go beyond it.
    // In 4/4 it is 7200 beats.
    if (factor > 1.0 && length >= numerator * 1800.0)
        return;
    if (factor < 1.0 && length < 0.125)
        return;

    // The paste marker, when visible, keeps its relative place. With 0 to 16 shown, the marker at
    // 4 and a factor of 0.5, the new range is 2 to 10, and the marker is still a quarter of the
    // way in.
    const double centre = pasteMarker >= start && pasteMarker <= end ? pasteMarker : (start + end) * 0.5;
    // The inner jmax keeps the limits in order, as jlimit requires, even if the upper bound lies
    // below the lower one.
    auto bound = [this] (double x) { return juce::jlimit (viewportLowerBound, juce::jmax (viewportLowerBound, viewportUpperBound), x); };
    const double newStart = bound (centre - (centre - start) * factor);
    const double newEnd = bound (centre + (end - centre) * factor);
    // If both ends were clamped to the same bound, the old viewport stays.
    if (newStart < newEnd)
    {
        viewportStart = newStart;
        viewportEnd = newEnd;
    }
}

void SongData::ZoomToSelectedPatterns()
{
    // The range to show for the selected patterns (or all), as the viewport would hold it.
    auto targetRange = [this] (bool selectedOnly, double& from, double& to)
    {
        double first = 0.0, last = 0.0;
        bool found = false;
        for (int t = 0; t < GetCount(); ++t)
            if (auto* track = GetTrack (t))
                for (int i = 0; i < track->GetCount(); ++i)
                    if (auto* p = track->GetTimelinePattern (i); p != nullptr && (! selectedOnly || p->IsSelected()))
                    {
                        // The first pattern found sets both ends. Starting from the zeros instead
                        // would always pull beat 0 into the range.
                        first = found ? juce::jmin (first, p->GetStartBeat()) : p->GetStartBeat();
                        last = found ? juce::jmax (last, p->GetEndBeat()) : p->GetEndBeat();
                        found = true;
                    }
        if (! found)
            return false;
        // The range is widened to one and a half times its length around its middle: patterns
        // spanning 8 to 16 give 6 to 18. The minimum width keeps very short patterns from giving
        // an almost empty view.
        const double width = juce::jmax (0.125, (last - first) * 1.5), middle = (first + last) * 0.5;
        auto bound = [this] (double x) { return juce::jlimit (viewportLowerBound, juce::jmax (viewportLowerBound, viewportUpperBound), x); };
        from = bound (middle - width * 0.5);
        to = bound (middle + width * 0.5);
        return true;
    };
    auto shows = [this] (double from, double to) { return NearlySame (viewportStart, from) && NearlySame (viewportEnd, to); };
    auto apply = [this] (double from, double to)
    {
        // The range being left is remembered at each change, so that the last step of the method
        // can go back to it.
        savedViewportStart = viewportStart;
        savedViewportEnd = viewportEnd;
        viewportStart = from;
        viewportEnd = to;
    };

    const bool anySelected = ! CollectSelectedPatterns().isEmpty();
    double from = 0.0, to = 0.0;
    if (! targetRange (anySelected, from, to))
        return;
    // With a selection, the first call shows the selected patterns and the next one all patterns;
    // further calls alternate between the two.
    if (! shows (from, to))
        return apply (from, to);
    if (anySelected && targetRange (false, from, to) && ! shows (from, to))
        return apply (from, to);
    // Reached when nothing is selected and all patterns are already shown, or when the selected
    // range equals the full one. The saved range is used only if it is not empty.
    if (savedViewportStart < savedViewportEnd)
    {
        viewportStart = savedViewportStart;
        viewportEnd = savedViewportEnd;
    }
}

//==================================================================================================
// Tracks across the song.

void SongData::SoloTrack (int index, bool solo)
{
    auto* track = GetTrack (index);
    if (track == nullptr)
        return;
    // For the master track the solo argument is not used: the call toggles the rack bank's solo
    // memory instead.
    if (track->IsMasterTrack())
        rackBank->ToggleSoloMemory();
    else
        rackBank->SetRackSolo (track->GetOutputRack(), solo);
    NotifyGui (DT_TRACK, DF_SOLO);
}

void SongData::UnsoloTrack (int index)
{
    if (auto* track = GetTrack (index); track != nullptr && track->GetSolo())
    {
        track->SetSolo (false);
        // Other tracks may be muted because of this solo, so the mutes are worked out again once
        // the flag is off.
        RecomputeTrackMuteBySolo();
    }
}

void SongData::UnsoloAll()
{
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t); track != nullptr && track->IsNormalTrack())
        {
            // Solo is kept on both the output rack and the track, so both are cleared before the
            // mutes are recomputed below.
            rackBank->SetRackSolo (track->GetOutputRack(), false);
            track->SetSolo (false);
        }
    // No solo is left, so nothing may stay muted by one.
    RecomputeTrackMuteBySolo();
}

void SongData::UnmuteAll()
{
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t); track != nullptr && track->IsNormalTrack())
        {
            // Mute is likewise held twice, but a track may have no output rack, and then only its
            // own flag is cleared.
            if (auto* rack = track->GetOutputRack())
                rack->SetMute (false);
            track->SetMute (false);
        }
}

namespace
{
// Hides a part on every track but the master track when any shows it, else shows it on all.
template <typename Get, typename Set>
void TogglePart (const SongData& song, Get get, Set set)
{
    // Two passes are needed, because the answer must cover all tracks before the first is changed.
    // With one of three tracks showing the part, the first call hides it everywhere and the next
    // shows it on all three.
    bool any = false;
    for (int t = 0; t < song.GetCount(); ++t)
        if (auto* track = song.GetTrack (t); track != nullptr && ! track->IsMasterTrack())
            any = any || (track->*get)();
    for (int t = 0; t < song.GetCount(); ++t)
        if (auto* track = song.GetTrack (t); track != nullptr && ! track->IsMasterTrack())
            (track->*set) (! any);
}

// Skips the master track just as TogglePart does, so a true result means that the next toggle will
// hide the part.
template <typename Get>
bool AnyShows (const SongData& song, Get get)
{
    for (int t = 0; t < song.GetCount(); ++t)
        if (auto* track = song.GetTrack (t); track != nullptr && ! track->IsMasterTrack() && (track->*get)())
            return true;
    return false;
}
} // namespace

void SongData::ToggleChannelStrips() { TogglePart (*this, &TrackData::GetShowChannelStrip, &TrackData::SetShowChannelStrip); }
void SongData::ToggleSignalChains() { TogglePart (*this, &TrackData::GetShowSignalChain, &TrackData::SetShowSignalChain); }
void SongData::ToggleSendsInspectors() { TogglePart (*this, &TrackData::GetShowSendsInspector, &TrackData::SetShowSendsInspector); }
bool SongData::AnyChannelStripShown() const { return AnyShows (*this, &TrackData::GetShowChannelStrip); }
bool SongData::AnySignalChainShown() const { return AnyShows (*this, &TrackData::GetShowSignalChain); }
bool SongData::AnySendsInspectorShown() const { return AnyShows (*this, &TrackData::GetShowSendsInspector); }

// Names are passed upwards: chains are updated first, the rack takes its name from a chain, and
// the track takes its name from the rack. In another order a track would pick up the old name.
// Names set by the user on a rack or track are kept.
void SongData::RenameFromInstruments()
{
    for (int t = 0; t < GetCount(); ++t)
    {
        auto* track = GetTrack (t);
        auto* rack = track != nullptr ? track->GetOutputRack() : nullptr;
        if (rack == nullptr)
            continue;
        for (int c = 0; c < rack->GetCount(); ++c)
            rack->UpdateChainName (rack->GetSignalChain (c));

        if (! rack->IsMasterRack() && ! rack->IsNameSetByUser())
            for (int c = 0; c < rack->GetCount(); ++c)
                if (auto* chain = rack->GetSignalChain (c); chain != nullptr && chain != rack->GetFixedChain())
                {
                    // Only the first chain that is not the fixed one gives its name.
                    rack->SetName (chain->GetName(), false);
                    break;
                }

        // The qualified call picks the base class's GetName directly, even if the rack's class has
        // one of its own.
        const auto rackName = rack->ChildListData::GetName();
        // An empty rack name leaves the track's name as it was.
        if (track->IsInstrumentTrack() && ! track->IsMasterTrack() && ! track->IsNameSetByUser() && rackName.isNotEmpty())
            track->SetName (rackName, false);
    }
}

void SongData::UnfreezeAll()
{
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            track->Unfreeze();
}

bool SongData::AnyTrackFrozen() const
{
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t); track != nullptr && track->IsFrozen())
            return true;
    return false;
}

bool SongData::AnyTimelinePatternRecording() const
{
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            for (int i = 0; i < track->GetCount(); ++i)
                if (auto* p = track->GetTimelinePattern (i); p != nullptr && p->IsRecording())
                    return true;
    return false;
}

bool SongData::AnyClipRecording() const
{
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            for (int s = 0; s < track->GetClipSlotCount(); ++s)
                if (auto* clip = track->GetClipPattern (s); clip != nullptr && clip->IsRecording())
                    return true;
    return false;
}

namespace
{
// Queued clips count as well: one waiting to start is included before it sounds, and one waiting
// to stop until its stop is carried out.
bool IsPlayingOrQueued (const ClipPatternData* clip)
{
    return clip != nullptr && (clip->IsPlaying() || clip->IsStartQueued() || clip->IsStopQueued());
}
} // namespace

bool SongData::AnyClipPlaying() const
{
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            for (int s = 0; s < track->GetClipSlotCount(); ++s)
                if (IsPlayingOrQueued (track->GetClipPattern (s)))
                    return true;
    return false;
}

bool SongData::AnyClipPlayingInSlot (int slot) const
{
    // Elsewhere -1 is passed to GetClipPattern to reach the selected slot, so a negative index
    // must not get through to it here.
    if (slot < 0)
        return false;
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t); track != nullptr && IsPlayingOrQueued (track->GetClipPattern (slot)))
            return true;
    return false;
}

void SongData::FlushInstrumentRacks()
{
    for (int r = 0; r < rackBank->GetCount(); ++r)
        if (auto* rack = rackBank->GetRack (r); rack != nullptr && rack->IsInstrumentRack())
            rack->FlushNotes();
}

namespace
{
// No allocation: the transport may start and stop on the audio thread (the set's MIDI step).
template <typename Step>
void forEachTrackSlot (const SongData& song, Step&& step)
{
    // The step is a template argument called by reference, with no std::function wrapper that
    // might allocate. Null chains and empty slots are passed over. A rack that serves two tracks
    // would be walked twice, so a step has to bear being repeated.
    auto chainStep = [&step] (SignalChainData* chain)
    {
        if (chain != nullptr)
            for (int i = 0; i < chain->GetCount(); ++i)
                if (auto* slot = chain->GetProcessor (i))
                    step (*slot);
    };
    for (int t = 0; t < song.GetCount(); ++t)
        if (auto* track = song.GetTrack (t))
            if (auto* rack = track->GetOutputRack())
            {
                for (int c = 0; c < rack->GetCount(); ++c)
                    chainStep (rack->GetSignalChain (c));
                chainStep (rack->GetFixedChain());
            }
}
} // namespace

void SongData::SetSlotsPlaying (bool on)
{
    forEachTrackSlot (*this, [on] (StreamProcessorData& slot) { slot.SetPlaying (on); });
}

void SongData::SetSlotsRunning (bool on)
{
    forEachTrackSlot (*this, [on] (StreamProcessorData& slot) { slot.SetPlayingKeepPosition (on); });
}

// Null racks are treated like empty ones, and a bank without racks gives true.
bool SongData::HasNoChains() const
{
    for (int r = 0; r < rackBank->GetCount(); ++r)
        if (auto* rack = rackBank->GetRack (r); rack != nullptr && rack->GetCount() > 0)
            return false;
    return true;
}

void SongData::ResetAutomationPlayback()
{
    // Automation state is held in two places, the racks' sets with their ramps and the timeline
    // patterns, and both are reset. A rack without an automation set is skipped, ramps included.
    for (int r = 0; r < rackBank->GetCount(); ++r)
        if (auto* rack = rackBank->GetRack (r); rack != nullptr && rack->GetAutomationSet() != nullptr)
        {
            rack->GetAutomationSet()->ResetLastValues();
            rack->ResetRamps();
        }
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            for (int i = 0; i < track->GetCount(); ++i)
                if (auto* p = track->GetTimelinePattern (i))
                    p->ResetAutomationValues();
}

//==================================================================================================
// Copies between songs.

bool SongData::CopyMixFrom (const SongData* other)
{
    if (other != nullptr && other != this)
        rackBank->CopyChainSettingsFrom (other->rackBank.get());
    // The song keeps its own tempo and applies it again, even when there was nothing to copy.
    SetBpm (bpm);
    return true;
}

void SongData::CopyTrackStatesFrom (const SongData* other)
{
    if (other == nullptr || other == this)
        return;
    // Tracks are paired by index; one with no counterpart in the other song is left unchanged.
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            if (auto* source = other->GetTrack (t))
                track->RetargetAutomationFrom (source);
}

//==================================================================================================
// Objects by kind, panels and becoming current.

ServerObject* SongData::GetObjectAt (int dataType, int index) const
{
    // Chains and processors have no index across the whole song: they are looked up within this
    // one rack, and processors within one chain of it. Tracks and racks are indexed directly.
    auto* rack = rackBank->GetRack (-1);
    switch (dataType)
    {
        case DT_TRACK:        return GetTrack (index);
        case DT_RACK:         return rackBank->GetRack (index);
        case DT_SIGNAL_CHAIN: return rack != nullptr ? rack->GetSignalChain (index) : nullptr;
        case DT_STREAM_PROCESSOR:
        case DT_PLUGIN:
        {
            auto* chain = rack != nullptr ? rack->GetSignalChain (-1) : nullptr;
            return chain != nullptr ? chain->GetChild (index) : nullptr;
        }
        case DT_LIVE_CONTROL: return liveControls->GetChild (index);
        default:              return nullptr;
    }
}

void SongData::SetPatternEditMode (int mode)
{
    patternEditMode = mode;
    // The mode doubles as the notification's flag, so callers pass one of the DF_ values, as
    // ShowPatternEditor does.
    NotifyGui (DT_PATTERN, mode);
}

void SongData::SetTrackHeightIndex (int index)
{
    trackHeightIndex = juce::jlimit (0, WindowScheme::GetCurrentMetrics().numberOfTrackHeights, index);
}

void SongData::SetShowTrackInspector (bool on)
{
    if (showTrackInspector == on)
        return;
    showTrackInspector = on;
    NotifyGui (DT_TRACK, DF_SHOW_INSPECTOR);
}

void SongData::RefreshViewPanels()
{
    // Applying the view state hides the plug-in editor: what was open is taken first.
    const bool trackInspector = showTrackInspector, patternInspector = showPatternInspector,
               pluginEditor = showPluginEditor;
    const int pluginTarget = showPluginTarget;
    ReapplyTrackViewState();

    // At most one panel is brought back, the track inspector before the pattern inspector before
    // the plug-in editor.
    if (trackInspector)
        NotifyGui (DT_TRACK, DF_SHOW_INSPECTOR);
    else if (patternInspector)
        NotifyGui (DT_PATTERN, DF_SHOW_INSPECTOR);
    else if (pluginEditor)
        SetShowPluginEditor (true, pluginTarget);
}

void SongData::OnBecameCurrent()
{
    liveControls->RunOscillators (true, bpm, 0.0, playPosition);
    // Loaded into a ReWire host whose transport runs, the song plays along from its position.
    if (IsLoadedAsRewireDevice() && IsRewireTransportRunning())
    {
        playing = true;
        CueAudioPatterns();
    }
    // A negative program number means that none is to be sent. The limits keep the message valid,
    // with channels 1 to 16 and programs 0 to 127.
    if (outputProgramChange >= 0)
        SendMidiToControllers (juce::MidiMessage::programChange (juce::jlimit (1, 16, outputProgramChangeChannel),
                                                                 juce::jlimit (0, 127, outputProgramChange)));
}

//==================================================================================================
// Scale lock and swing for all patterns.

void SongData::giveNotePatterns (const std::function<void (PatternData&)>& step, bool withDrumTracks)
{
    // Runs the step on each timeline pattern and clip that has notes. The scale lock leaves the
    // drum tracks out, since notes there choose sounds rather than pitches, while swing includes
    // them.
    for (int t = 0; t < GetCount(); ++t)
    {
        TrackData::Ptr track = GetTrack (t);
        if (track == nullptr || (! withDrumTracks && (track->IsDrumTrack() || track->UsesDrumSampler())))
            continue;
        for (int i = 0; i < track->GetCount(); ++i)
            if (auto* p = track->GetTimelinePattern (i); p != nullptr && p->HasNotes())
                step (*p);
        for (int s = 0; s < track->GetClipSlotCount(); ++s)
            if (auto* clip = track->GetClipPattern (s); clip != nullptr && clip->HasNotes())
                step (*clip);
    }
}

void SongData::FlushInstrumentTrackNotes()
{
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t); track != nullptr && track->IsInstrumentTrack())
            track->FlushHeldNotes (true);
}

void SongData::ApplyScaleLockToPatterns()
{
    // The order matters: the remapping compares the pattern's old lock with the song's. Storing
    // the new lock first would make the two equal, and no note would be moved.
    giveNotePatterns ([this] (PatternData& p)
    {
        p.RemapNotesToScale (*scaleLock); // only when both locks are active and differ
        p.SetScaleLock (*scaleLock);
    }, false);
}

void SongData::CopyScaleLockToPatterns()
{
    giveNotePatterns ([this] (PatternData& p) { p.SetScaleLock (*scaleLock); }, false);
}

void SongData::SetScaleLockMode (int mode)
{
    // Held notes are released before the mapping changes; a key let go afterwards could map to
    // another note and leave the first one sounding.
    FlushInstrumentTrackNotes();
    scaleLock->SetMode (mode);
    // While the lock is off, only the song's own setting changes, and the patterns get it when the
    // lock is switched on.
    if (scaleLock->IsActive())
        ApplyScaleLockToPatterns();
}

void SongData::SetScaleLockKey (int key)
{
    FlushInstrumentTrackNotes();
    scaleLock->SetKey (key);
    if (scaleLock->IsActive())
        ApplyScaleLockToPatterns();
}

void SongData::SetScaleLockActive (bool on)
{
    FlushInstrumentTrackNotes();
    // The old state has to be read before SetActive. Switching off a lock that was already off
    // then leaves the patterns untouched.
    const bool was = scaleLock->IsActive();
    scaleLock->SetActive (on);
    if (on)
        ApplyScaleLockToPatterns();
    else if (was) // patterns keep their own locks while the song's stays off
        CopyScaleLockToPatterns();
}

void SongData::SetSwingActive (bool on)
{
    swingActive = on;
    // The flag is stored first, before the active preset is asked for. Switching off takes the
    // same route, so every pattern is given a preset either way.
    giveNotePatterns ([this] (PatternData& p) { p.SetSwingPreset (GetActiveSwingPreset()); }, true);
}

void SongData::SetSwingStrength (double strength)
{
    swingPreset->SetStrength (strength);
    // Setting the flag to its present value hands the changed preset out to the patterns.
    SetSwingActive (swingActive);
}

void SongData::ApplySwingPreset (const SwingPreset* preset)
{
    if (preset == nullptr)
        return;
    // The settings are copied into the song's own preset, so the caller keeps its object.
    swingPreset->CopyFrom (*preset);
    SetSwingActive (swingActive);
}

//==================================================================================================
// The song views' panels.

bool SongData::IsArrangementShown() const
{
    if (showMixerView || showPluginEditor || IsPhraseArpeggiatorFullWindowOpen())
        return false;
    return trackViewState == 1 || trackViewState == 2;
}

void SongData::ShowPatternEditor (bool on)
{
    if (on == patternEditorShown)
        return;
    if (! on)
    {
        // Closing only clears the flag; no notification is sent from here.
        patternEditorShown = false;
        return;
    }

    auto* track = GetTrack (-1);
    PatternData* pattern = track == nullptr ? nullptr
                         : IsClipViewShown() ? static_cast<PatternData*> (track->GetClipPattern (-1))
                                             : track->GetTimelinePattern (-1);
    // The editor stays closed without a pattern, during an open-ended recording, and for an audio
    // pattern that has no player yet.
    if (pattern == nullptr || pattern->IsOpenEndedRecording()
        || (pattern->GetPatternType() == PatternData::audioPattern && pattern->GetAudioPlayer() == nullptr))
        return;

    // The editor opens in a known state: extra editors closed, no notes selected and no automation
    // curve chosen. The views are told about the cleared curves before the editor itself is
    // announced.
    pattern->SetShowNoteVelocityEditor (false);
    pattern->SetShowNotePanEditor (false);
    pattern->SetShowBeatDetectEditor (false);
    pattern->DeselectAllNotes();
    pattern->GetAutomationSet()->SetSelectedChild (-1);
    NotifyGui (DT_PATTERN_AUTOMATION_CURVE, DF_SELECT);
    NotifyGui (DT_DRUM_SOUND_AUTOMATION_CURVE, DF_SELECT);
    SetPatternEditMode (DF_SELECT_MODE); // the editor opens with its own select tool
    NotifyGui (DT_PATTERN, DF_SHOW_PATTERN_EDITOR);
    patternEditorShown = true;
}
