// Operations on a pattern as a whole: split, unroll, glue, automation from the track, MIDI
// import, beat detection, lookups and the audio player's regions.

#include "model/PatternData.h"

#include "app/NumericHelpers.h"
#include "app/Profiler.h"
#include "engine/AudioMemoryPlayer.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "platform/Log.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>

namespace
{
// Caps the loop in CopyUnrolled. A pattern 100 beats long with a loop of 0.001 beats would ask for
// 100000 repeats; it stops after 65536.
constexpr int maxUnrolledRepeats = 65536;
} // namespace

// Shortens this pattern to end at x and returns the other part, which is on no track yet: the
// caller adds it, as SplitAndInsert does. Both edges are excluded, so a pattern from 4 to 12
// splits at 8 but returns null at 4 or 12.
PatternData::Ptr PatternData::SplitAt (double x)
{
    // Written as a negated range so that a NaN beat is refused too, before a copy is made.
    if (! (startBeat < x && x < endBeat))
        return nullptr;

    Ptr right = MakeSplitCopy();
    SplitInto (x, *right);
    return right;
}

// The step of a split that needs no split beat. It changes nothing in this pattern, so it can run
// before SplitInto and its result can be dropped.
PatternData::Ptr PatternData::MakeSplitCopy() const
{
    Ptr right = new PatternData (patternType);
    right->Copy (this, true);
    // The loop range and tempo are this pattern's, whatever the split beat: the player it
    // plays through can be chosen now.
    if (right->player != nullptr && ! right->player->IsReady())
        right->player->Load (right->player->GetFile(), right->tempo, nullptr);
    right->RefreshAudioPlayer();
    return right;
}

// Expects right to be a whole copy of this pattern, as MakeSplitCopy makes it. It tests the beat
// itself since it can be called without SplitAt; on false both patterns are unchanged.
bool PatternData::SplitInto (double x, PatternData& right)
{
    if (! (startBeat < x && x < endBeat))
        return false;

    // The two edges made by the cut get no fade. This part's fade-in and the other part's fade-out
    // are not touched, so the outer ends keep theirs.
    endBeat = x;
    fadeOut = 0.0;

    right.colourIndex = NextColourIndex();
    right.SetStartBeat (x);
    right.fadeIn = 0.0;

    // Runs once the bounds of both parts are final.
    UpdateNoteArrays (true);
    right.UpdateNoteArrays (true);
    countEdit();
    return true;
}

PatternData::Ptr PatternData::SplitAndInsert (double x)
{
    // The track is looked up before the split because SplitAt already shortens this pattern:
    // without a track the second part would have nowhere to go.
    auto* track = GetParentTrack();
    if (track == nullptr)
        return nullptr;

    Ptr right = SplitAt (x);
    if (right != nullptr)
    {
        // Reached only after a successful split, so a refused beat leaves the track and its
        // selection as they were.
        track->AddPattern (right.get());
        track->DeselectAll();
    }
    return right;
}

// Returns a pattern with looping off in which each pass of the loop has its own notes. Copy
// supplies the first pass, the loop below the others. With a length of 10 beats and a loop of 4, n
// is 2.5, so e runs over 1 and 2 and a note at 1 is repeated at 5 and 9.
PatternData::Ptr PatternData::CopyUnrolled() const
{
    Ptr copy = new PatternData (patternType);
    copy->Copy (this, true);
    if (! loop)
        return copy;

    copy->SetLoop (false);

    // A loop of no length (loop start = end in a file) has nothing to repeat.
    const double length = GetLoopLength();
    // With n at 0 the loop does not run. A loop length so small that the division overflows gives
    // infinity, which the next test turns away.
    const double n = length > 0.0 ? GetLength() / length : 0.0;
    if (std::isfinite (n))
    {
        // Collected from this pattern and not from the copy, so repeats just added are not
        // repeated again.
        NoteList all;
        notes->CollectAll (all);

        for (int e = 1; e < n && e <= maxUnrolledRepeats; ++e)
            for (auto* note : all)
            {
                if (! (note->GetStart() + startBeat < endBeat))
                    break;

                // A new note is made for each pass; the source pattern's notes stay where they
                // are.
                NoteData::Ptr repeated = new NoteData (*note);
                repeated->Move (e * length, false);
                copy->AddNoteObject (repeated.get());
            }
    }

    copy->DeselectAllNotes();
    return copy;
}

// Glues the notes of a later pattern onto this one and stretches the bounds to cover both. The
// other pattern is only read. Null, this pattern itself and one that starts earlier are ignored.
void PatternData::AppendPattern (const PatternData* next)
{
    if (next == nullptr || next == this || next->startBeat < startBeat)
        return;

    // Content past the part this pattern plays would become audible once the pattern grows, so it
    // is cut first. The limit is a content beat, hence the play start added to the length.
    notes->TruncateAt (GetLength() + loopPlayStart);

    NoteList theirs;
    next->notes->CollectAll (theirs);
    const double offset = next->startBeat - startBeat;

    for (auto* note : theirs)
    {
        // Notes that are over by the other pattern's play start were not heard there and are left
        // out.
        if (! (note->GetEnd() > next->loopPlayStart))
            continue;

        NoteData::Ptr copy = new NoteData (*note);
        if (copy->GetStart() < next->loopPlayStart)
            copy->SetStart (next->loopPlayStart);
        // Moves to an absolute beat. With this pattern at 4, the other at 12 and its play start at
        // 2, offset is 8: a note from 1 to 3 is first made to start at 2 and lands at 8, and a
        // note at 5 lands at 11.
        copy->Move (copy->GetStart() - next->loopPlayStart + offset, true);
        AddNoteObject (copy.get());
    }

    // A pattern that ends inside this one must not shorten it.
    if (next->endBeat > endBeat)
        endBeat = next->endBeat;
    // Taken after endBeat is final, since GetLength is used here and for the viewport below.
    loopEnd = GetLength();
    SetViewportStart (0.0);
    if (viewportUpperBound < GetLength())
        viewportUpperBound = GetLength();
    SetViewportEnd (GetLength());
    UpdateNoteArrays (true);
    countEdit();
}

// Runs UpdateAutomationFromTrack for each curve of the track's output rack. A pattern without a
// track, or a track without a rack, is left alone.
void PatternData::UpdateAllAutomationFromTrack()
{
    auto* track = GetParentTrack();
    auto* rack = track != nullptr ? track->GetOutputRack() : nullptr;
    if (rack == nullptr)
        return;

    for (int i = rack->GetAutomationSet()->GetNumCurves(); --i >= 0;)
        UpdateAutomationFromTrack (i);
}

// Replaces this pattern's curve for one target by a copy of the rack's curve, so edits made to
// that curve in the pattern are lost. An index without a curve does nothing.
void PatternData::UpdateAutomationFromTrack (int index)
{
    auto* track = GetParentTrack();
    auto* rack = track != nullptr ? track->GetOutputRack() : nullptr;
    if (rack == nullptr)
        return;

    AutomationCurveData::Ptr source = rack->GetAutomationSet()->GetCurve (index);
    if (source == nullptr)
        return;

    const int existing = automation->FindCurve (source->GetTargetObject(), source->GetTargetKind(), source->GetFunction(),
                                                source->GetParameter());
    // The parameter is compared again, so a curve found for another parameter is not removed.
    if (existing >= 0 && automation->GetCurve (existing)->GetParameter() == source->GetParameter())
    {
        automation->SetSelectedChild (existing);
        automation->RemoveChild (existing, false);
    }

    AutomationCurveData::Ptr curve = new AutomationCurveData (DT_PATTERN_AUTOMATION_CURVE);
    curve->CopyFrom (source.get());
    // Trims the copy, which leaves the rack's own curve whole.
    curve->TrimStart (startBeat);
    automation->AddCurve (curve.get());
}

// Stores one value at the play position while the pattern both records and plays. The object has
// to be the track, its output rack or something beneath either; values for other objects are
// dropped.
void PatternData::RecordAutomation (ServerObject* object, int dataType, int function, int parameter, double value)
{
    if (object == nullptr || ! recordingFlag || ! playing)
        return;

    auto* track = GetParentTrack();
    if (track == nullptr)
        return;

    const auto holds = [object] (const ServerObject* owner)
    {
        // Matches the object itself by uid and anything below the owner by ancestry.
        return owner != nullptr && (owner->GetUid() == object->GetUid() || owner->IsAncestorOf (object));
    };
    if (! holds (track) && ! holds (track->GetOutputRack()))
        return;

    AutomationCurveData::Ptr curve;
    for (int i = 0; i < automation->GetNumCurves() && curve == nullptr; ++i)
        if (auto* c = automation->GetCurve (i))
            if (c->GetTargetObject() == object && c->GetTargetKind() == dataType && c->GetFunction() == function
                && c->GetParameter() == parameter)
                curve = c;

    if (curve == nullptr)
    {
        // AddCurve and SetSelected work on the set's selection, so the earlier choice is noted
        // here and put back after the new curve is in.
        const int previous = automation->GetSelectedChildIndex();
        curve = automation->TakeCurveForRecording (DT_PATTERN_AUTOMATION_CURVE);
        if (curve == nullptr)
            return;
        curve->SetTarget (object, dataType, function, parameter);
        curve->SetTempo (tempo);
        automation->AddCurve (curve.get());
        curve->SetSelected (false);
        automation->SetSelectedChild (previous);
    }

    // A value of 1.3 is stored as 1. NaN is handled apart because jlimit compares with less-than
    // and would hand it through.
    curve->RecordValue (playPosition, std::isnan (value) ? 0.0 : juce::jlimit (0.0, 1.0, value));
}

// Covers the pattern's own set and then each drum sound's set, as the four methods after it do. A
// new operation on the automation has to visit both places as well.
void PatternData::ResetAutomationValues()
{
    automation->ResetLastValues();
    for (auto* set : drumSoundAutomation)
        set->ResetLastValues();
}

void PatternData::ResolveAutomationTargets (SongData* song)
{
    automation->ResolveTargets (song);
    for (auto* set : drumSoundAutomation)
        set->ResolveTargets (song);
}

void PatternData::ValidateAutomationTargets (SongData* song)
{
    automation->ValidateTargets (song);
    for (auto* set : drumSoundAutomation)
        set->ValidateTargets (song);
}

void PatternData::RemoveAutomationOf (const ServerObject* object)
{
    automation->RemoveCurvesTargeting (object);
    for (auto* set : drumSoundAutomation)
        set->RemoveCurvesTargeting (object);
}

void PatternData::ClearAutomationTargets()
{
    automation->ClearAllTargets();
    for (auto* set : drumSoundAutomation)
        set->ClearAllTargets();
}

// Matches by the drum sound's uid, not by its address. Null means that no set exists yet.
AutomationSetData* PatternData::FindDrumSoundAutomationSet (const ServerObject* drumSound) const
{
    if (drumSound == nullptr)
        return nullptr;

    for (auto* set : drumSoundAutomation)
        if (set->HasOwnerUid (drumSound->GetUid()))
            return set;
    return nullptr;
}

// Does not look for an existing set: call FindDrumSoundAutomationSet first, or a drum sound gets a
// second set that the search does not reach.
AutomationSetData* PatternData::AddDrumSoundAutomationSet (const ServerObject* drumSound)
{
    if (drumSound == nullptr)
        return nullptr;

    AutomationSetData::Ptr set = new AutomationSetData();
    set->SetTempo (tempo);
    set->SetOwnerUid (drumSound->GetUid());
    drumSoundAutomation.add (set.get());
    return set.get();
}

// Searches the pattern, its notes, the automation set, then each curve with its points. A pattern
// without a parent finds nothing, not even itself. The pointer returned holds no reference for the
// caller.
ServerObject* PatternData::FindObjectByUid (const juce::String& uidText, bool select)
{
    if (parent == nullptr)
        return nullptr;

    if (HasUidText (uidText))
        return this;

    if (auto* note = notes->FindByUid (uidText, select))
        return note;

    if (automation->HasUidText (uidText))
        return automation.get();

    for (int c = 0; c < automation->GetNumCurves(); ++c)
    {
        auto* curve = automation->GetCurve (c);
        if (curve->HasUidText (uidText))
        {
            if (select)
                automation->SetSelectedChild (c);
            return curve;
        }

        for (int p = 0; p < curve->GetNumPoints(); ++p)
            if (auto* point = curve->GetPoint (p); point->HasUidText (uidText))
            {
                if (select)
                {
                    // Selecting a point also selects its curve.
                    automation->SetSelectedChild (c);
                    curve->SetSelectedChild (p);
                }
                return point;
            }
    }
    return nullptr;
}

void PatternData::SetActive (bool on)
{
    if (on == active)
        return;

    active = on;
    NotifyGui (DT_NOTE, DF_ACTIVE);
}

//==============================================================================
bool PatternData::LoadMidi (const juce::MidiMessageSequence& sequence, double ticksPerBeat, int* leftOut)
{
    // Cleared before the checks, so a refused import reports none. It counts the note-ons left out
    // for starting at or past maxMidiImportBeats.
    if (leftOut != nullptr)
        *leftOut = 0;
    // SMPTE timing gives no ticks per beat: its times cannot be read as beats.
    if (! (ticksPerBeat > 0.0) || ! std::isfinite (ticksPerBeat))
        return false;

    const Profiler profiler ("Patterndata::LoadMidi");

    // One waiting note per pitch. A note-on parks its note here and the matching note-off gives it
    // an end and adds it, so a note that is not ended never reaches the pattern.
    NoteData::Ptr open[128];
    // These start values are crossed, so lowest above highest afterwards means that no note was
    // read.
    int lowest = 1000, highest = -1000;
    double lastNoteOff = 0.0;

    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        const auto& message = sequence.getEventPointer (i)->message;
        const int pitch = message.getNoteNumber();
        if (! juce::isPositiveAndBelow (pitch, 128))
            continue;

        // At 480 ticks a beat, time 960 is beat 2. Times past the limit are pulled back to it,
        // which lets the note-on branch recognise them while a note-off there still ends its note
        // at the limit.
        const double beat = juce::jmin (message.getTimeStamp() / ticksPerBeat, maxMidiImportBeats);
        if (! std::isfinite (beat))
            continue;

        // A note-on of velocity 0 is not a start here; the isNoteOff test below accepts it as an
        // end.
        if (message.isNoteOn (false))
        {
            if (beat >= maxMidiImportBeats)
            {
                if (leftOut != nullptr)
                    ++*leftOut;
                continue;
            }
            NoteData::Ptr note = new NoteData();
            note->SetSemitone (pitch);
            note->SetVelocity (message.getVelocity());
            note->Move (beat, true);
            lowest = juce::jmin (lowest, pitch);
            highest = juce::jmax (highest, pitch);
            open[pitch] = note; // an earlier note still open is dropped
        }
        else if (message.isNoteOff (true) && open[pitch] != nullptr)
        {
            lastNoteOff = beat;
            open[pitch]->SetEnd (beat);
            AddNoteObject (open[pitch].get());
            open[pitch] = nullptr; // a second note-off finds nothing to lengthen
        }
    }

    // Rounds up to a multiple of four beats. A last note-off at 7.5 gives 7 - 3 + 4 = 8, one
    // exactly at 8 gives 12, and a file without notes gives 4.
    const double whole = std::trunc (juce::jlimit (0.0, maxMidiImportBeats, lastNoteOff));
    endBeat = whole - std::fmod (whole, 4.0) + 4.0;

    DeselectAllNotes();
    if (lowest <= highest)
    {
        SetLowNote (lowest);
        SetHighNote (highest);
    }
    SetLoop (false);
    notes->TrimOverlaps();
    return true;
}

// Only an audio pattern whose player is an AudioMemoryPlayer with a buffer is analysed; otherwise
// the earlier beats remain.
void PatternData::DetectBeats()
{
    if (patternType != audioPattern || player == nullptr || dynamic_cast<AudioMemoryPlayer*> (player.get()) == nullptr)
        return;

    const auto audio = player->GetSourceBuffer();
    if (audio == nullptr)
        return;
    std::unique_ptr<TrackAnalyzer> analyzer;
    {
        const juce::ScopedReadLock sampleLock (audio->GetSampleLock());   // no shrink while it is analysed
        analyzer = std::make_unique<TrackAnalyzer> (*audio);
        analyzer->Analyse();
    }

    {
        // The analysis is finished before beatLock is taken, so GetBeatCount and the other readers
        // wait only for the copying.
        const auto found = analyzer->GetBeats();
        const juce::ScopedLock sl (beatLock);
        beats.clearQuick();
        for (const auto& beat : found)
            beats.add (beat);
    }
    analyzer.reset();

    const juce::ScopedLock sl (beatLock);
    for (const auto& beat : beats)
        LogLine (juce::String::formatted ("Beat info offset %d strength %2.1f bands %d %d %d", (int) beat.offset,
                                          (double) beat.strength, (int) beat.bandFlags[0], (int) beat.bandFlags[1],
                                          (int) beat.bandFlags[2]));
}

// The count can be out of date once the lock is released, which is why the two getters below check
// their index under the lock and answer 0 for one that is gone.
int PatternData::GetBeatCount() const
{
    const juce::ScopedLock sl (beatLock);
    return beats.size();
}

double PatternData::GetBeatPosition (int i) const
{
    const juce::ScopedLock sl (beatLock);
    if (! juce::isPositiveAndBelow (i, beats.size()))
        return 0.0;
    // Beats are kept as sample offsets and converted on each call, so the position follows the
    // current tempo.
    return SamplesToBeats (beats.getReference (i).offset, tempo);
}

double PatternData::GetBeatStrength (int i) const
{
    const juce::ScopedLock sl (beatLock);
    return juce::isPositiveAndBelow (i, beats.size()) ? (double) beats.getReference (i).strength : 0.0;
}

// The jump leaves at regionEnd and lands at regionStart. It is set only if regionEnd lies within
// the pattern, edges included: for 4 to 12, an end at 12 sets it and one at 13 removes it. While
// recording, the jump is left as it is.
void PatternData::SetAudioRegion (int kind, double regionEnd, double regionStart)
{
    if (! IsAudioPatternWithPlayer() || recordingFlag)
        return;

    if (startBeat <= regionEnd && regionEnd <= endBeat)
        player->SetJump (kind, GetContentPosition (regionEnd, true), GetContentPosition (regionStart, false));
    else
        player->RemoveJump (kind);
}

// Unlike SetAudioRegion this also works while recording.
void PatternData::ClearAudioRegion (int kind)
{
    if (player != nullptr)
        player->RemoveJump (kind);
}

void PatternData::SeekAudio (double songBeat)
{
    if (player != nullptr)
        player->SetPosition (GetContentPosition (songBeat, false));
}
