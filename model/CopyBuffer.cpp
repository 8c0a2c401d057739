/*
 * Each Copy method ignores a null source, makes a new object of the source's type, fills it from
 * the source, sets the kind and hands the object to Add, which stores it with a count. The getters
 * reach the list through At and cast the entry back, so a wrong index or type gives null, and
 * those with a dataType also compare it with the kind. The kind describes the whole list, so an
 * append has to be of the kind already held. Pointers handed out are the buffer's own objects, not
 * further copies.
 */
#include "model/CopyBuffer.h"

#include "model/NoteData.h"
#include "model/SongData.h"
#include "model/LiveControlData.h"
#include "server/DataTypes.h"
#include "plugins/SoundGroupData.h"

#include <algorithm>

CopyBuffer::CopyBuffer() = default;

CopyBuffer::~CopyBuffer()
{
    Clear();
}

// Without append the new object replaces the list, and both steps happen under one lock so that a
// reader never meets the gap between them. A null object without append just empties the list;
// with append it changes nothing. The kind is the caller's to set.
void CopyBuffer::Add (ServerObject* object, bool append)
{
    const juce::ScopedLock sl (objects.getLock());
    if (! append)
        objects.clear();
    if (object != nullptr)
        objects.add (object);
}

void CopyBuffer::Clear()
{
    const juce::ScopedLock sl (objects.getLock());
    objects.clear();
    kind = 0;
}

bool CopyBuffer::IsEmpty() const { return objects.isEmpty(); }
int CopyBuffer::GetNumObjects() const { return objects.size(); }

ServerObject* CopyBuffer::At (int index) const
{
    // An index out of range gives null, which the getters' casts pass on. The raw pointer carries
    // no count for the caller, so it lasts only as long as the buffer or another holder keeps the
    // object.
    return objects[index].get();
}

bool CopyBuffer::CanPasteAs (int dataType) const
{
    if (IsEmpty())
        return false;
    if (dataType == kind)
        return true;
    // Holds for the two kinds in either order: with a pattern in the buffer, asking for a clip
    // pattern matches the first half, and the reverse matches the second.
    auto pair = [this, dataType] (int a, int b) { return (kind == a && dataType == b) || (kind == b && dataType == a); };
    return pair (DT_PATTERN, DT_CLIP_PATTERN) || pair (DT_STREAM_PROCESSOR, DT_DRUM_SOUND_STREAM_PROCESSOR);
}

void CopyBuffer::CopyNote (const NoteData* note, int dataType, bool append)
{
    if (note == nullptr)
        return;
    kind = dataType;
    // The new note starts with a count of 0; the array's count is what keeps it alive.
    Add (new NoteData (*note), append);
}

void CopyBuffer::CopyClipPattern (const ClipPatternData* clip, int dataType, bool full)
{
    if (clip == nullptr)
        return;
    kind = dataType;
    // The Ptr holds a count while the copy is being filled; once it goes out of scope the array's
    // count alone keeps the copy.
    ClipPatternData::Ptr copy (new ClipPatternData (clip->GetPatternType()));
    copy->Copy (clip, full);
    Add (copy.get(), false);
}

void CopyBuffer::CopyClipScene (const ClipSceneData* scene, int dataType)
{
    if (scene == nullptr)
        return;
    kind = dataType;
    ClipSceneData::Ptr copy (new ClipSceneData());
    copy->CopyFrom (scene);
    Add (copy.get(), false);
}

void CopyBuffer::CopyPattern (const PatternData* pattern, bool full, bool append)
{
    if (pattern == nullptr)
        return;
    kind = DT_PATTERN;
    PatternData::Ptr copy (new PatternData (pattern->GetPatternType()));
    copy->Copy (pattern, full);
    // Set here explicitly because the sort below orders equal starts by it.
    copy->SetTrackIndex (pattern->GetTrackIndex());

    // Add takes the same lock again, which a juce::CriticalSection allows on one thread. Holding
    // it over both steps keeps a reader from seeing the new pattern before it is sorted in.
    const juce::ScopedLock sl (objects.getLock());
    Add (copy.get(), append);
    // The sort only swaps the array's raw pointers, so the counts stay right. Patterns at (beat 4,
    // track 0), (beat 0, track 2) and (beat 0, track 1) end as (0, 1), (0, 2), (4, 0), whatever
    // the order of copying.
    std::stable_sort (objects.begin(), objects.end(), [] (ServerObject* a, ServerObject* b)
    {
        auto* pa = dynamic_cast<PatternData*> (a);
        auto* pb = dynamic_cast<PatternData*> (b);
        if (pa == nullptr || pb == nullptr)
            return false;
        if (pa->GetStartBeat() != pb->GetStartBeat())
            return pa->GetStartBeat() < pb->GetStartBeat();
        return pa->GetTrackIndex() < pb->GetTrackIndex();
    });
}

void CopyBuffer::CopyTrack (const TrackData* track, int dataType)
{
    if (track == nullptr)
        return;
    kind = dataType;
    TrackData::Ptr copy (new TrackData (track->GetTypeFlags()));
    copy->CopyFrom (track);
    Add (copy.get(), false);
}

void CopyBuffer::CopySong (const SongData* song, int dataType)
{
    if (song == nullptr)
        return;
    kind = dataType;
    SongData::Ptr copy (new SongData());
    copy->CopyFrom (song);
    copy->CopyRackLinksFrom (song);
    Add (copy.get(), false);
}

void CopyBuffer::CopyLiveControl (const LiveControlData* control, int dataType, bool append)
{
    if (control == nullptr)
        return;
    kind = dataType;
    LiveControlData::Ptr copy (new LiveControlData());
    copy->CopyFrom (control);
    Add (copy.get(), append);
}

void CopyBuffer::CopySoundGroup (const SoundGroupData* group, int dataType)
{
    if (group == nullptr)
        return;
    kind = dataType;
    SoundGroupData::Ptr copy (new SoundGroupData());
    copy->CopyGroupFrom (*group);
    Add (copy.get(), false);
}

void CopyBuffer::CopyRack (const RackData* rack, int dataType)
{
    if (rack == nullptr)
        return;
    kind = dataType;
    RackData::Ptr copy (new RackData (rack->GetRackType()));
    copy->CopyFrom (rack);
    Add (copy.get(), false);
}

void CopyBuffer::CopySignalChain (const SignalChainData* chain, int dataType)
{
    if (chain == nullptr)
        return;
    kind = dataType;
    SignalChainData::Ptr copy (new SignalChainData (chain->GetChainType()));
    copy->CopyFrom (chain);
    Add (copy.get(), false);
}

void CopyBuffer::CopyStreamProcessor (const StreamProcessorData* slot, int dataType)
{
    if (slot == nullptr)
        return;
    kind = dataType;
    StreamProcessorData::Ptr copy (new StreamProcessorData (slot->GetProcessorType()));
    copy->CopyFrom (slot);
    Add (copy.get(), false);
}

// The kind is not tested here; the cast alone decides.
NoteData* CopyBuffer::GetNote (int index) const { return dynamic_cast<NoteData*> (At (index)); }

// The caller's array is emptied first, so another kind gives an empty result rather than old
// notes. It then shares the buffer's notes: changing one changes what the next paste gets.
void CopyBuffer::GetNotes (juce::ReferenceCountedArray<NoteData>& notes) const
{
    notes.clear();
    if (kind != DT_NOTE)
        return;
    const juce::ScopedLock sl (objects.getLock());
    for (auto* object : objects)
        if (auto* note = dynamic_cast<NoteData*> (object))
            notes.add (note);
}

PatternData* CopyBuffer::GetPattern (int index) const { return dynamic_cast<PatternData*> (At (index)); }

// Takes every object that casts to a pattern, whatever the kind, in the buffer's order; as in
// GetNotes, the objects are shared.
void CopyBuffer::GetPatterns (juce::ReferenceCountedArray<PatternData>& patterns) const
{
    patterns.clear();
    const juce::ScopedLock sl (objects.getLock());
    for (auto* object : objects)
        if (auto* pattern = dynamic_cast<PatternData*> (object))
            patterns.add (pattern);
}

ClipPatternData* CopyBuffer::GetClipPattern() const { return dynamic_cast<ClipPatternData*> (At (0)); }
ClipSceneData* CopyBuffer::GetClipScene() const { return dynamic_cast<ClipSceneData*> (At (0)); }
// The kind is the one given at copy time, so a track copied under one dataType is not handed out
// for another.
TrackData* CopyBuffer::GetTrack (int dataType) const { return dataType == kind ? dynamic_cast<TrackData*> (At (0)) : nullptr; }
SongData* CopyBuffer::GetSong (int dataType) const { return dataType == kind ? dynamic_cast<SongData*> (At (0)) : nullptr; }

LiveControlData* CopyBuffer::GetLiveControl (int dataType, int index) const
{
    return dataType == kind ? dynamic_cast<LiveControlData*> (At (index)) : nullptr;
}

SoundGroupData* CopyBuffer::GetSoundGroup (int dataType) const
{
    return dataType == kind ? dynamic_cast<SoundGroupData*> (At (0)) : nullptr;
}

ServerObject* CopyBuffer::GetFirstObject (int dataType) const { return dataType == kind ? At (0) : nullptr; }

StreamProcessorData* CopyBuffer::GetStreamProcessor() const
{
    // Both slot kinds are held as the same class, so either is accepted.
    return kind == DT_STREAM_PROCESSOR || kind == DT_DRUM_SOUND_STREAM_PROCESSOR ? dynamic_cast<StreamProcessorData*> (At (0)) : nullptr;
}

// Compares rack pointers, so another rack with equal contents does not count. A song adds one for
// each track whose output is the rack (three tracks, two of them routed to it, give 2), a track
// adds at most one, and kinds other than song, track and rack give 0.
int CopyBuffer::CountUsesOf (const RackData* rack) const
{
    if (rack == nullptr)
        return 0;
    int uses = 0;
    const juce::ScopedLock sl (objects.getLock());
    for (auto* object : objects)
    {
        if (kind == DT_SONG)
        {
            if (auto* song = dynamic_cast<SongData*> (object))
                for (int t = 0; t < song->GetCount(); ++t)
                    if (auto* track = song->GetTrack (t); track != nullptr && track->GetOutputRack() == rack)
                        ++uses;
        }
        else if (kind == DT_TRACK)
        {
            if (auto* track = dynamic_cast<TrackData*> (object); track != nullptr && track->GetOutputRack() == rack)
                ++uses;
        }
        else if (kind == DT_RACK && object == rack)
            ++uses;
    }
    return uses;
}
