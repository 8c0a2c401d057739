/*
 * Edits a track's two pattern stores: the timeline children, which lie in beats, and the clip
 * slots, which lie in scene rows. A pattern put on the timeline is first fitted to the song and
 * track, then inserted, and overlaps are settled in its favour by trimming, splitting or removing
 * what it covers. Selection lives twice, as an index on the track and as a flag on the pattern, so
 * code that inserts, sorts or removes has to bring the two back together. After starts or ends
 * were edited from outside, CommitPatternChanges sorts, resolves and restores the selection in
 * that order. Some of this also runs inside the audio block, where storage is not to be grown or
 * freed.
 */
#include "model/TrackData.h"

#include "app/NumericHelpers.h"
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "model/ClipSceneListData.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <limits>

//==============================================================================
// Timeline patterns.

PatternData* TrackData::AddPattern (PatternData* pattern)
{
    // Without a name set the name is checked against the present children, and overlaps are
    // settled at once.
    return addPattern (pattern, nullptr, true);
}

// Fits the pattern to the song and this track, inserts it and returns the same pointer; null in
// gives null out. With resolve false the caller must settle overlaps itself, for instance after a
// whole batch has been added.
PatternData* TrackData::addPattern (PatternData* pattern, UniqueChildNames* names, bool resolve)
{
    if (pattern == nullptr)
        return nullptr;

    pattern->Stop();

    if (auto* song = GetSong())
    {
        // A pattern from another track keeps only the automation of its rack, re-aimed here.
        auto* source = song->GetTrack (pattern->GetTrackIndex());
        // The source track is found through the pattern's old track index, so this block has to
        // come before SetTrackIndex below.
        if (source != nullptr && source != this && source->GetOutputRack() != outputRack.get())
        {
            auto* set = pattern->GetAutomationSet();
            // Walks down from the last curve, because RemoveChildAt moves the later ones and a
            // rising index would skip some.
            for (int i = set->GetNumCurves(); --i >= 0;)
                if (auto* curve = set->GetCurve (i))
                {
                    if (curve->GetTargetKind() == DT_RACK && outputRack != nullptr)
                        curve->SetTarget (outputRack.get(), DT_RACK, curve->GetFunction(), curve->GetParameter());
                    else
                        set->RemoveChildAt (i, false);
                }
        }

        // Drum tracks are left out, as they are for live notes in ApplyScaleLock.
        if (song->IsScaleLockOn() && ! IsDrumTrack() && song->GetScaleLock() != nullptr)
        {
            pattern->SetScaleLock (*song->GetScaleLock());
            pattern->SetScaleLockActive (true);
        }
        if (song->IsSwingOn())
            pattern->SetSwingPreset (song->GetSwingPreset());
    }

    if (tempo > 0.0)   // 0 until the song gives the track its tempo
        pattern->SetTempo (tempo);
    // The name is made unique; whether the user chose it stays as it was.
    pattern->SetName (names != nullptr ? names->Make (pattern->GetName()) : MakeUniqueChildName (pattern->GetName()),
                      pattern->IsNameSetByUser());

    // The view of a looped pattern is set to exactly one loop: a play start of 4 and a loop length
    // of 8 show beats 4 to 12.
    if (pattern->GetLoop())
    {
        pattern->SetViewportStart (pattern->GetLoopPlayStart());
        pattern->SetViewportEnd (pattern->GetLoopPlayStart() + pattern->GetLoopLength());
    }

    pattern->SetTrackIndex (trackIndex);
    // A reader's pattern (names given) is new to the track: no search of the list for it.
    if (names != nullptr)
        AppendNewChild (pattern);
    else
        InsertChild (pattern, -1);
    // Comes last, when the pattern is in the list: resolveOverlaps skips the pattern itself and
    // may add a split-off half through AddPattern.
    if (resolve)
        resolveOverlaps (pattern);
    return pattern;
}

PatternData* TrackData::AddNewPattern (double start, double length, bool forRecording)
{
    // The local reference ends with this method; the returned raw pointer relies on the child list
    // holding the pattern.
    auto pattern = MakeNewPattern (start, length, forRecording);
    return pattern != nullptr ? AddPattern (pattern.get()) : nullptr;
}

// Builds a pattern without adding it to the track, so it can also be prepared ahead of use.
// Returns null for a send track and for a track that fits none of the kinds tested.
PatternData::Ptr TrackData::MakeNewPattern (double start, double length, bool forRecording)
{
    // A send track holds no patterns, although its kind carries the audio bit.
    int kind;
    if (IsSendTrack())
        return nullptr;
    if (IsMasterTrack())
        kind = 3;
    else if (IsAudioTrack())
        kind = PatternData::audioPattern;
    else if (IsPlainInstrumentTrack())
        kind = PatternData::midiPattern;
    else if (IsDrumTrack() || UsesDrumSampler())
        kind = PatternData::drumPattern;
    else
        return nullptr;

    PatternData::Ptr pattern = new PatternData (kind);
    // Instrument patterns loop unless they are made for a take, whose end still has to grow; the
    // other kinds keep the loop state they were constructed with.
    if (kind == PatternData::midiPattern)
        pattern->SetLoop (! forRecording);
    pattern->MoveTo (start, true);
    // The end is a timeline beat while the loop end counts from the content's start: start 8 and
    // length 4 give an end of 12 and a loop end of 4.
    pattern->SetEndBeat (start + length);
    pattern->SetLoopEnd (length);
    pattern->SetColourIndex (PatternData::NextColourIndex());
    if (auto* song = GetSong())
        pattern->SetTimeSignature (song->GetTimeSignatureNumerator(), song->GetTimeSignatureDenominator());

    return pattern;
}

// The given pattern n wins and the others make room. With n at 4 to 8, a pattern at 5 to 7 is
// removed, 2 to 6 becomes 2 to 4, 6 to 10 becomes 8 to 10, and 0 to 12 becomes 0 to 4 plus 8 to
// 12. A pattern at 0 to 4 merely touches n and stays as it is.
void TrackData::resolveOverlaps (PatternData* n)
{
    if (n == nullptr)
        return;

    // Counts down so that a removal at i does not move the entries still to be visited.
    for (int i = children.size(); --i >= 0;)
    {
        auto* p = GetTimelinePattern (i);
        if (p == nullptr || p == n)
            continue;

        if (IsLessOrNearlyEqual (n->GetStartBeat(), p->GetStartBeat()) && IsLessOrNearlyEqual (p->GetEndBeat(), n->GetEndBeat()))
        {
            // In the block step dropPattern is asked first, and the child is removed here just
            // when it refuses.
            if (! (inBlockStep && dropPattern (p)))
                RemoveChild (i, false);
        }
        else if (n->GetStartBeat() < p->GetEndBeat() && IsLessOrNearlyEqual (p->GetEndBeat(), n->GetEndBeat()))
        {
            p->SetEndBeat (n->GetStartBeat());
        }
        else if (IsLessOrNearlyEqual (n->GetStartBeat(), p->GetStartBeat()) && p->GetStartBeat() < n->GetEndBeat())
        {
            p->SetStartBeat (n->GetEndBeat());
        }
        else if (p->GetStartBeat() < n->GetStartBeat() && n->GetEndBeat() < p->GetEndBeat())
        {
            // n lies strictly inside p: p keeps the part before n, and the split-off half has its
            // start pushed to the end of n.
            PatternData::Ptr right = splitPattern (*p, n->GetStartBeat());
            if (right != nullptr)
            {
                right->SetStartBeat (n->GetEndBeat());
                // AddPattern changes the list, so the old index can't be trusted afterwards. If
                // something was selected before, n becomes the selected child; otherwise the
                // selection is emptied again.
                const int keep = selectedChild;
                AddPattern (right.get());
                right->SetSelected (false);
                SetSelectedChild (keep >= 0 ? IndexOfChildObject (n) : -1);
            }
        }
    }
}

// A negative index stands for the selected pattern. With keepSlot the later children keep their
// indices, so the selection needs no shift.
void TrackData::RemoveChild (int index, bool keepSlot)
{
    const int target = index < 0 ? selectedChild : index;
    auto* pattern = GetTimelinePattern (target);
    if (pattern == nullptr)
        return;

    // The selection is dropped while the index still names this pattern; after the removal it
    // would name its neighbour.
    if (index >= 0 && index == selectedChild)
        SelectPattern (-1, true);

    // Stopped before the removal, because the list may hold the last reference to it.
    pattern->Stop();
    // Worked out before the list changes: with child 5 selected, removing child 2 makes the
    // selection 4.
    const bool beforeSelection = ! keepSlot && target < selectedChild;
    RemoveChildAt (target, keepSlot);
    // The selection keeps naming the same pattern when an earlier one goes (an overlap removal).
    if (beforeSelection)
        --selectedChild;
}

void TrackData::RemovePatternObject (PatternData* pattern)
{
    const int index = IndexOfChildObject (pattern);
    // The test matters: RemoveChild would take -1 for the selected pattern and remove that one
    // instead.
    if (index >= 0)
        RemoveChild (index, false);
}

// Orders the children by start beat, with entries that are not patterns at the end and equal
// starts in their old order. The selected pattern is held by reference and found again afterwards,
// since its index may have changed.
void TrackData::SortChildren()
{
    PatternData::Ptr selectedPattern = GetTimelinePattern (selectedChild);

    // A stable insertion sort: a take started in the block step sorts here, where
    // std::stable_sort would allocate its buffer.
    const auto before = [] (ServerObject* a, ServerObject* b)
    {
        // Two entries that are not patterns compare as equal, so they don't swap.
        auto* pa = dynamic_cast<PatternData*> (a);
        auto* pb = dynamic_cast<PatternData*> (b);
        if (pa == nullptr || pb == nullptr)
            return pa != nullptr && pb == nullptr;
        // An exact comparison on purpose: nearly equal is not transitive and would give no proper
        // order.
        return pa->GetStartBeat() < pb->GetStartBeat();
    };
    // Swapping the raw pointers leaves the reference counts right, as the array holds the same
    // objects before and after. Starts 8, 0, 4 become 0, 8, 4 and then 0, 4, 8.
    auto* items = children.begin();
    for (int i = 1; i < children.size(); ++i)
        for (int j = i; j > 0 && before (items[j], items[j - 1]); --j)
            std::swap (items[j], items[j - 1]);

    if (selectedPattern != nullptr)
        SelectPattern (IndexOfChildObject (selectedPattern.get()), true);
}

// Puts the list in order after starts or ends were edited. The selected pattern claims its space
// first, then the other flagged ones, so where two of them overlap the selected one wins.
void TrackData::CommitPatternChanges()
{
    // Kept as a reference, not an index: sorting, splitting and removing below all move indices.
    PatternData::Ptr remembered = GetTimelinePattern (selectedChild);

    SortChildren();

    if (auto* selectedPattern = GetTimelinePattern (selectedChild))
        resolveOverlaps (selectedPattern);

    // A list kept between calls: its storage, once grown on the message thread, serves the
    // block step too.
    auto& flagged = flaggedPatterns;
    flagged.clearQuick();
    // The flagged patterns are gathered beforehand, because resolving overlaps changes the
    // children and can't run inside a loop over them.
    for (auto* child : children)
        if (auto* pattern = dynamic_cast<PatternData*> (child); pattern != nullptr && pattern->IsSelected())
            flagged.add (pattern);
    // The index test skips a flagged pattern that an earlier pass has taken off the track.
    for (auto* pattern : flagged)
        if (pattern != remembered.get() && IndexOfChildObject (pattern) >= 0)
            resolveOverlaps (pattern);
    flagged.clearQuick();

    // Splits made above may have selected another pattern. If the remembered one is gone, the
    // index is -1 and the selection is cleared.
    if (remembered != nullptr)
        SelectPattern (IndexOfChildObject (remembered.get()), true);

    // Runs last, when starts and ends have settled.
    for (auto* child : children)
        if (auto* pattern = dynamic_cast<PatternData*> (child))
            pattern->UpdateNoteArrays (false);
}

// Keeps the track's index and the patterns' flags in step. Selecting sets both; deselecting one of
// several clears just its flag and hands the index to the first pattern still flagged.
void TrackData::SelectPattern (int index, bool select)
{
    if (select)
    {
        SetSelectedChild (index);
    }
    else if (auto* deselected = GetTimelinePattern (index); deselected != nullptr && index >= 0)
    {
        // Not SetSelectedChild (-1): that clears every pattern's flag, and the others stay
        // selected; one of them becomes the selected child.
        deselected->SetSelected (false);
        selectedChild = -1;
        for (int i = 0; i < children.size(); ++i)
            if (auto* pattern = GetTimelinePattern (i); pattern != nullptr && pattern->IsSelected())
            {
                selectedChild = i;
                break;
            }
        return;
    }
    else
    {
        // Reached for a negative index or one with no pattern behind it: the selection is emptied,
        // and a pattern still flagged after that takes it over.
        SetSelectedChild (-1);
        for (int i = 0; i < children.size(); ++i)
            if (i != index)
                if (auto* pattern = GetTimelinePattern (i); pattern != nullptr && pattern->IsSelected())
                {
                    SetSelectedChild (i);
                    break;
                }
    }

    if (auto* pattern = GetTimelinePattern (index < 0 ? selectedChild : index))
        pattern->SetSelected (select);
}

// The last pattern in the list ends up as the selected child, and the GUI is told once, after the
// loop.
void TrackData::SelectAllPatterns()
{
    for (int i = 0; i < children.size(); ++i)
        if (auto* pattern = GetTimelinePattern (i))
        {
            pattern->SetSelected (true);
            SelectPattern (i, true);
        }
    NotifyGui (DT_PATTERN, DF_SELECT);
}

// Clears the flags of the clips but leaves selectedClip as it is; DeselectAllClipPatterns resets
// that too.
void TrackData::DeselectAll()
{
    for (auto* clip : clipSlots)
        if (clip != nullptr)
            clip->SetSelected (false);
    ChildListData::DeselectAll();
}

// The range is half open: with patterns at 0 to 4 and 4 to 8, beat 4 belongs to the second. The
// first match wins, and -1 means that no pattern covers the beat.
int TrackData::IndexOfPatternAt (double beat) const
{
    for (int i = 0; i < children.size(); ++i)
        if (auto* p = GetTimelinePattern (i))
            if (IsLessOrNearlyEqual (p->GetStartBeat(), beat) && beat < p->GetEndBeat())
                return i;
    return -1;
}

// Takes the first match in list order, which is the earliest one as long as the children are
// sorted by start.
int TrackData::IndexOfPatternStartingFrom (double beat) const
{
    for (int i = 0; i < children.size(); ++i)
        if (auto* p = GetTimelinePattern (i))
            if (IsLessOrNearlyEqual (beat, p->GetStartBeat()))
                return i;
    return -1;
}

int TrackData::CountPatternsInRange (double from, double to) const
{
    // Written as a negation so that a NaN bound gives 0 as well, like an empty or reversed range.
    if (! (from < to))
        return 0;

    int count = 0;
    for (int i = 0; i < children.size(); ++i)
        if (auto* p = GetTimelinePattern (i))
            if (p->GetEndBeat() > from && p->GetStartBeat() < to)
                ++count;
    return count;
}

// Same overlap test as CountPatternsInRange, but the result is an array that allocates, so keep it
// out of the block step.
juce::Array<PatternData*> TrackData::PatternsInRange (double position, double length) const
{
    juce::Array<PatternData*> found;
    for (int i = 0; i < children.size(); ++i)
        if (auto* p = GetTimelinePattern (i))
            if (p->GetEndBeat() > position && p->GetStartBeat() < position + length)
                found.add (p);
    return found;
}

// Compares ids, not pointers, so another object with the same id matches too; searching from the
// end gives the last of them.
int TrackData::LastIndexOfChild (const ServerObject* object) const
{
    if (object == nullptr)
        return -1;
    for (int i = children.size(); --i >= 0;)
        if (auto* child = children.getObjectPointerUnchecked (i); child != nullptr && child->GetUid() == object->GetUid())
            return i;
    return -1;
}

// Places a copy of each selected pattern right behind its source, and leaves the copies selected
// instead of the sources.
void TrackData::DuplicateSelectedPatterns()
{
    // References are needed because a copy may push a later source off the track. With sources at
    // 0 to 4 and 4 to 8, the first copy covers the second source and removes it, yet that source
    // is still copied, to 8 to 12.
    juce::ReferenceCountedArray<PatternData> sources;
    for (auto* child : children)
        if (auto* pattern = dynamic_cast<PatternData*> (child); pattern != nullptr && pattern->IsSelected())
            sources.add (pattern);

    DeselectAll();

    for (auto* source : sources)
    {
        PatternData::Ptr copy = new PatternData (source->GetPatternType());
        copy->Copy (source, true);
        copy->MoveTo (source->GetEndBeat(), true);
        if (copy->GetAudioPlayer() != nullptr)
            copy->ReopenPlayer();
        copy->SetColourIndex (PatternData::NextColourIndex());
        AddPattern (copy.get());
        SelectPattern (IndexOfChildObject (copy.get()), true);
    }

    CommitPatternChanges();
}

void TrackData::StopPatterns()
{
    for (auto* child : children)
        if (auto* pattern = dynamic_cast<PatternData*> (child))
        {
            pattern->Stop();
        }
}

void TrackData::SetStartPlayingOnTransport (bool on)
{
    // At most the selected pattern gets the flag; the others lose it, and with nothing selected
    // all are cleared.
    for (int i = 0; i < children.size(); ++i)
        if (auto* pattern = GetTimelinePattern (i))
            pattern->SetStartPlayingOnTransport (i == selectedChild ? on : false);
}

// Goes through the holders of automation on this track: rack, timeline patterns, clips and
// presets. Clip slots may be null, so they are tested.
void TrackData::ResolveAutomationTargets (SongData* song)
{
    if (outputRack != nullptr)
        outputRack->GetAutomationSet()->ResolveTargets (song);
    for (auto* child : children)
        if (auto* pattern = dynamic_cast<PatternData*> (child))
            pattern->ResolveAutomationTargets (song);
    for (auto* clip : clipSlots)
        if (clip != nullptr)
            clip->ResolveAutomationTargets (song);
    for (auto* preset : patternPresets)
        preset->ResolveAutomationTargets (song);
}

// Hands the current tempo to the timeline patterns' automation, so tempo must already have its new
// value.
void TrackData::RefreshAutomationCurves()
{
    for (auto* child : children)
        if (auto* pattern = dynamic_cast<PatternData*> (child))
            pattern->GetAutomationSet()->SetTempo (tempo);
}

// Turns automation that points into the source track towards the matching objects here. Matching
// goes by position: a target that is processor 2 of chain 1 in the source becomes processor 2 of
// chain 1 in this rack. A target with no counterpart is left alone.
void TrackData::RetargetAutomationFrom (const TrackData* source)
{
    if (source == nullptr)
        return;

    auto* sourceRack = source->GetOutputRack();
    auto retarget = [this, source, sourceRack] (AutomationSetData* set)
    {
        for (int i = 0; i < set->GetNumCurves(); ++i)
        {
            auto* curve = set->GetCurve (i);
            auto* target = curve != nullptr ? curve->GetTargetObject() : nullptr;
            if (target == nullptr)
                continue;

            const auto& id = target->GetUid();
            ServerObject* replacement = nullptr;
            if (id == source->GetUid() || id == originUid)
                replacement = this;
            else if (sourceRack != nullptr && outputRack != nullptr)
            {
                if (id == sourceRack->GetUid() || id == outputRack->GetOriginUid())
                    replacement = outputRack.get();
                for (int c = 0; c < sourceRack->GetCount() && replacement == nullptr; ++c)
                    if (auto* sourceChain = sourceRack->GetSignalChain (c))
                    {
                        auto* ownChain = outputRack->GetSignalChain (c);
                        // This rack may have fewer chains than the source; there is then nothing
                        // to map to.
                        if (ownChain == nullptr)
                            continue;
                        if (id == sourceChain->GetUid())
                            replacement = ownChain;
                        for (int j = 0; j < sourceChain->GetCount() && replacement == nullptr; ++j)
                            if (auto* slot = sourceChain->GetProcessor (j); slot != nullptr && slot->GetUid() == id)
                                replacement = ownChain->GetProcessor (j);
                    }
            }

            // Just the object changes; kind, function and parameter still say what is being
            // automated on it.
            if (replacement != nullptr)
                curve->SetTarget (replacement, curve->GetTargetKind(), curve->GetFunction(), curve->GetParameter());
        }
    };

    if (outputRack != nullptr)
        retarget (outputRack->GetAutomationSet());
    for (auto* child : children)
        if (auto* pattern = dynamic_cast<PatternData*> (child))
            retarget (pattern->GetAutomationSet());
}

void TrackData::PrintAllPatternAutomation()
{
    auto* selectedPattern = GetTimelinePattern (selectedChild);
    if (selectedPattern == nullptr)
        return;
    // Counts down, since each call removes the curve at its index from the patterns it prints.
    for (int i = selectedPattern->GetAutomationSet()->GetNumCurves(); --i >= 0;)
        PrintPatternAutomation (i);
}

// Moves the curve at this index from each selected pattern into the rack's automation, at the
// pattern's place on the timeline. Patterns without a curve there are passed over.
void TrackData::PrintPatternAutomation (int curveIndex)
{
    if (outputRack == nullptr)
        return;

    auto* rackSet = outputRack->GetAutomationSet();
    for (auto* child : children)
    {
        auto* pattern = dynamic_cast<PatternData*> (child);
        if (pattern == nullptr || ! pattern->IsSelected())
            continue;

        auto* set = pattern->GetAutomationSet();
        auto* curve = set->GetCurve (curveIndex);
        if (curve == nullptr)
            continue;

        // Looked up by what the curve controls, because the rack's curves have an order of their
        // own.
        const int found = rackSet->FindCurve (curve->GetTargetObject(), curve->GetTargetKind(), curve->GetFunction(), curve->GetParameter());
        AutomationCurveData::Ptr rackCurve = found >= 0 ? rackSet->GetCurve (found) : nullptr;
        if (rackCurve == nullptr)
        {
            // A new rack curve starts with a point at beat 0 holding the parameter's current
            // value, provided the server answers with a real or a bool.
            rackCurve = new AutomationCurveData (rackSet->GetCurveKind());
            rackCurve->SetTarget (curve->GetTargetObject(), curve->GetTargetKind(), curve->GetFunction(), curve->GetParameter());
            const auto value = CallServerDirect (curve->GetTargetKind(), curve->GetFunction(), ServerValue::FromInt (curve->GetParameter()));
            if (value.GetKind() == ServerValue::kindReal || value.GetKind() == ServerValue::kindBool)
                rackCurve->AddPoint (0.0, value.GetDouble(), false, false);
            rackSet->AddCurve (rackCurve.get());
        }

        rackCurve->PasteSegment (*curve, pattern->GetStartBeat(), pattern->GetEndBeat(), pattern->GetLoop(),
                                 pattern->GetLoopLength(), pattern->GetLoopPlayStart());
        // The curve belongs to this set, so it is removed after its content has been pasted.
        set->RemoveChildAt (curveIndex, false);
    }
}

void TrackData::ReleaseAutomationTargets()
{
    for (auto* child : children)
        if (auto* pattern = dynamic_cast<PatternData*> (child))
            pattern->ClearAutomationTargets();
}

//==============================================================================
// Clip slots.

ClipPatternData* TrackData::GetClipPattern (int slot) const
{
    // A negative slot stands for the selected clip. Empty slots and slots out of range both give
    // null.
    const int index = slot < 0 ? selectedClip : slot;
    return juce::isPositiveAndBelow (index, clipSlots.size()) ? clipSlots.getObjectPointerUnchecked (index) : nullptr;
}

int TrackData::CountClipPatterns() const
{
    int count = 0;
    for (auto* clip : clipSlots)
        count += clip != nullptr ? 1 : 0;
    return count;
}

// Gives a clip the song's swing and scale lock under the same conditions addPattern uses for
// timeline patterns.
void TrackData::adaptClip (ClipPatternData& clip)
{
    if (auto* song = GetSong())
    {
        if (song->IsSwingOn())
            clip.SetSwingPreset (song->GetSwingPreset());
        if (song->IsScaleLockOn() && ! IsDrumTrack() && song->GetScaleLock() != nullptr)
        {
            clip.SetScaleLock (*song->GetScaleLock());
            clip.SetScaleLockActive (true);
        }
    }
}

// Puts the clip in the slot in place of what was there. The slot number is settled first, because
// the scene index and the selection are written from it.
void TrackData::SetClipPattern (int slot, ClipPatternData* clip, bool select)
{
    if (clip == nullptr)
        return;

    // A slot from a file may be negative or past the end: the clip then takes a new last slot.
    if (slot < 0 || slot >= clipSlots.size())
        slot = clipSlots.size();

    clip->SetParent (this);
    clip->SetSceneIndex (slot);
    clip->SetTrackIndex (trackIndex);
    if (tempo > 0.0)   // as a timeline pattern: the clip plays at once at the track's tempo
        clip->SetTempo (tempo);
    if (clip->GetAudioPlayer() != nullptr)
        clip->ReopenPlayer();
    adaptClip (*clip);

    // Adding at the end grows the list by one: with 8 slots, a request for slot 12 became slot 8,
    // the ninth.
    if (slot == clipSlots.size())
        clipSlots.add (clip);
    else
        clipSlots.set (slot, clip);

    if (select)
        SetSelectedClipIndex (slot, true);
}

// Makes an empty looped clip whose loop, end and view all stop at length. Its slot keeps it alive
// after the return.
ClipPatternData* TrackData::AddClipPattern (int slot, double length, int kind)
{
    ClipPatternData::Ptr clip = new ClipPatternData (kind);
    clip->SetViewportUpperBound (length);
    clip->SetLoopEnd (length);
    clip->SetEndBeat (length);
    clip->SetViewportEnd (length);
    clip->SetLoop (true);
    clip->SetTrackIndex (trackIndex);
    if (auto* song = GetSong())
        clip->SetTimeSignature (song->GetTimeSignatureNumerator(), song->GetTimeSignatureDenominator());
    SetClipPattern (slot, clip.get(), true);
    return clip.get();
}

// The clip is built from a copy, so the pattern given stays where it is.
void TrackData::CopyClipIntoSlot (int slot, const PatternData* pattern)
{
    if (pattern == nullptr)
        return;
    ClipPatternData::Ptr copy = new ClipPatternData (pattern->GetPatternType());
    copy->CopyFromPattern (pattern);
    SetClipPattern (slot, copy.get(), true);
}

// Opens a new slot and moves the later ones up; a null clip makes it an empty slot. An index
// outside the list appends instead.
void TrackData::InsertClipSlot (int slot, ClipPatternData* clip)
{
    // A selection left at the top of the int range by a hostile call stays where it is.
    if (0 <= slot && slot < selectedClip && selectedClip < std::numeric_limits<int>::max())
        ++selectedClip;

    if (clip != nullptr)
    {
        if (clip->GetAudioPlayer() != nullptr)
            clip->ReopenPlayer();
        clip->SetSceneIndex (slot);
        clip->SetParent (this);
    }

    if (slot < 0 || slot >= clipSlots.size())
        clipSlots.add (clip);
    else
        clipSlots.insert (slot, clip);
}

void TrackData::RemoveClipPattern (int slot, bool shift)
{
    if (! juce::isPositiveAndBelow (slot, clipSlots.size()))
        return;

    if (slot < selectedClip)
        --selectedClip;

    if (auto* clip = clipSlots.getObjectPointerUnchecked (slot))
    {
        clip->Stop();
    }

    // With shift the later slots move down by one; without it the slot stays in place, empty, and
    // the others keep their index.
    if (shift)
        clipSlots.remove (slot);
    else
        clipSlots.set (slot, nullptr);
}

// Moves a slot and lets the selected and playing indices follow their clips. Moving 1 to 3 turns 1
// into 3, 2 into 1 and 3 into 2; moving 3 to 1 turns 3 into 1, 1 into 2 and 2 into 3.
void TrackData::MoveClipSlot (int from, int to)
{
    const int count = clipSlots.size();
    if (! juce::isPositiveAndBelow (from, count) || ! juce::isPositiveAndBelow (to, count) || from == to)
        return;

    auto follow = [from, to] (int slot)
    {
        if (slot == from)
            return to;
        if (from < slot && slot <= to)
            return slot - 1;
        if (to <= slot && slot < from)
            return slot + 1;
        return slot;
    };
    selectedClip = selectedClip >= 0 ? follow (selectedClip) : selectedClip;
    playingClip = playingClip >= 0 ? follow (playingClip) : playingClip;

    // Slots outside the span from one index to the other don't move, so just the clips inside it
    // need a new scene index.
    clipSlots.move (from, to);
    for (int i = juce::jmin (from, to); i <= juce::jmax (from, to); ++i)
        if (auto* clip = clipSlots.getObjectPointerUnchecked (i))
            clip->SetSceneIndex (i);
}

// The song's scene list follows, so its selected row agrees with the track.
void TrackData::SetSelectedClipIndex (int slot, bool select)
{
    selectedClip = slot;
    if (auto* song = GetSong())
        song->GetClipSceneList()->SetSelectedChild (slot);
    // The slot test is there because GetClipPattern reads a negative slot as the selected one.
    if (auto* clip = GetClipPattern (slot); clip != nullptr && slot >= 0)
        clip->SetSelected (select);
}

void TrackData::DeselectAllClipPatterns()
{
    selectedClip = -1;
    for (auto* clip : clipSlots)
        if (clip != nullptr)
            clip->SetSelected (false);
}

// Releases the clips and rebuilds the list with numClipSlots empty slots, whatever its size was.
void TrackData::ResetClipSlots()
{
    clipSlots.clear();
    selectedClip = -1;
    for (int i = 0; i < numClipSlots; ++i)
        clipSlots.add (nullptr);
}

// Empties the slots but keeps their number and the selected index, unlike ResetClipSlots.
void TrackData::ClearClips()
{
    for (int i = 0; i < clipSlots.size(); ++i)
        clipSlots.set (i, nullptr);
}

// Launches the clips marked for it, but just when no clip is launched or playing yet. That check
// finishes before the first launch; in one shared loop the first clip launched would hold back the
// next.
void TrackData::StartClipsOnTransport (double position)
{
    for (auto* clip : clipSlots)
        if (clip != nullptr && (clip->IsLaunched() || clip->IsPlaying()))
            return;

    for (auto* clip : clipSlots)
        if (clip != nullptr && clip->GetStartPlayingOnTransport())
            clip->Launch (position, 0.0);
}
