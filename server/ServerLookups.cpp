/*
 * Finds model objects by walking down from the current set: to song, track, pattern and note, or
 * to rack, signal chain, processor and drum pad. Parents on the way are the selected ones, asked
 * for with -1, and a missing step ends the walk in null. The walks hold the reentrant server lock,
 * so nested lookups see one state of the model. They return plain pointers after releasing it, so
 * a caller that goes on using the result should hold the lock itself. The overloads taking a
 * ServerValue turn it into an index and forward, and SelectInList is the one function here that
 * changes a selection.
 */
#include "server/Server.h"

#include "instruments/DrumSampler.h"
#include "model/LiveControlData.h"
#include "model/SetManager.h"
#include "home/lessons/LessonData.h"
#include "plugins/SoundManager.h"

namespace
{
/** Only an int value selects by index; anything else means the selected child. */
int IndexOf (const ServerValue& value) noexcept
{
    // An int 3 gives 3 and an int 0 the first child, while an empty value, as an omitted call
    // argument is, gives -1.
    return value.GetKind() == ServerValue::kindInt ? value.GetInt() : -1;
}

// The list's own child lookup, where a negative index is the selected child.
AutomationCurveData* CurveOf (const AutomationSetData* set, int index)
{
    // The cast turns a child of another type into null, so callers need only one test.
    return set != nullptr ? dynamic_cast<AutomationCurveData*> (set->GetChild (index)) : nullptr;
}
}

// The walks through the model start here. Without a set manager this is null, and the lookups
// built on it answer null too.
SetData* Server::GetCurrentSet() const
{
    const ServerLock::ScopedLockType sl (serverLock);
    return setManager != nullptr ? setManager->GetSetPointer() : nullptr;
}

SongData* Server::GetSong (int index) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* set = GetCurrentSet();
    return set != nullptr ? set->GetSong (index) : nullptr;
}

// The index applies to the last step only; the song is the selected one. GetTrack (2) enters the
// lock at depth 1, GetSong at 2 and GetCurrentSet at 3, which a lock that is not reentrant could
// not do.
TrackData* Server::GetTrack (int index) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* song = GetSong (-1);
    return song != nullptr ? song->GetTrack (index) : nullptr;
}

PatternData* Server::GetTimelinePattern (int index) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* track = GetTrack (-1);
    return track != nullptr ? track->GetTimelinePattern (index) : nullptr;
}

ClipPatternData* Server::GetClipPattern (int index) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* track = GetTrack (-1);
    return track != nullptr ? track->GetClipPattern (index) : nullptr;
}

// The lock spans both calls, so the kind and the pattern come from the same state. The same index
// can therefore mean a clip or a timeline pattern, depending on the view shown.
PatternData* Server::GetPattern (int index) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    return GetPatternOfKind (GetCurrentPatternKind(), index);
}

// Lets the caller name the kind, whichever view is shown. It takes no lock itself, as both lookups
// it forwards to do, and another kind gives null.
PatternData* Server::GetPatternOfKind (int kind, int index) const
{
    switch (kind)
    {
        case DT_CLIP_PATTERN: return GetClipPattern (index);
        case DT_PATTERN:      return GetTimelinePattern (index);
        default:              return nullptr;
    }
}

// Scenes belong to the song, so the selected track plays no part here.
ClipSceneData* Server::GetClipScene (int index) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* song = GetSong (-1);
    auto* scenes = song != nullptr ? song->GetClipSceneList() : nullptr;
    return scenes != nullptr ? scenes->GetScene (index) : nullptr;
}

NoteData* Server::GetNote (int pitch, int index) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* pattern = GetPattern (-1);
    if (pattern == nullptr)
        return nullptr;

    // Either argument below 0 selects the current note: (60, 0) looks up pitch 60, but (60, -1)
    // ignores the 60.
    return pitch < 0 || index < 0 ? pattern->GetCurrentNote() : pattern->GetNoteAtPitch (pitch, index);
}

// While the master bus is selected it is the answer for every index, so GetRack (2) gives the
// master bus and not a rack of the song. Signal chains, processors, the generator and rack
// automation are reached through here and follow it.
RackData* Server::GetRack (int index) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* set = GetCurrentSet();
    if (set == nullptr)
        return nullptr;

    if (set->IsMasterBusSelected())
        return set->GetMasterBus();

    auto* song = set->GetSong (-1);
    auto* bank = song != nullptr ? song->GetRackBank() : nullptr;
    return bank != nullptr ? bank->GetRack (index) : nullptr;
}

// Null while the master bus is selected, unlike GetRack: the master bus comes from the set and not
// from a song's bank.
RackBankData* Server::GetCurrentRackBank() const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* set = GetCurrentSet();
    if (set == nullptr || set->IsMasterBusSelected())
        return nullptr;

    auto* song = set->GetSong (-1);
    return song != nullptr ? song->GetRackBank() : nullptr;
}

// Answers whether or not the master bus is selected, so it suits callers that want the bus itself.
RackData* Server::GetMasterBus() const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* set = GetCurrentSet();
    return set != nullptr ? set->GetMasterBus() : nullptr;
}

SignalChainData* Server::GetSignalChain (int index) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* rack = GetRack (-1);
    return rack != nullptr ? rack->GetSignalChain (index) : nullptr;
}

// The index counts within the selected chain of the selected rack, or of the master bus while that
// is selected.
StreamProcessorData* Server::GetStreamProcessor (int index) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* chain = GetSignalChain (-1);
    return chain != nullptr ? chain->GetProcessor (index) : nullptr;
}

// Takes the chain's instrument whichever processor is selected, so it can differ from
// GetStreamProcessor (-1).
StreamProcessorData* Server::GetGenerator() const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* chain = GetSignalChain (-1);
    return chain != nullptr ? chain->GetInstrument() : nullptr;
}

DrumSampler* Server::GetCurrentDrumSampler() const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* generator = GetGenerator();
    return generator != nullptr ? generator->GetDrumSampler() : nullptr;
}

// Takes a ServerValue and has no int form here, so callers inside the server wrap their index, as
// in FromInt (-1) for the selected pad.
DrumSound* Server::GetDrumSound (const ServerValue& index) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* sampler = GetCurrentDrumSampler();
    // Borrowed: the pad lives while the sampler holds it.
    return sampler != nullptr ? sampler->GetSound (IndexOf (index)).get() : nullptr;
}

// The index picks a processor in the selected pad's own chain; the pad itself cannot be chosen
// here.
StreamProcessorData* Server::GetDrumSoundStreamProcessor (int index) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* sound = GetDrumSound (ServerValue::FromInt (-1));
    auto* chain = SignalChainData::OfDrumSound (sound);
    return chain != nullptr ? chain->GetProcessor (index) : nullptr;
}

// A pad's automation is held by the pattern, so both a selected pattern and a selected pad are
// needed. The same pad has its own set in each pattern.
AutomationSetData* Server::GetDrumSoundAutomationSet() const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* pattern = GetPattern (-1);
    auto* sound = GetDrumSound (ServerValue::FromInt (-1));
    return pattern != nullptr && sound != nullptr ? pattern->GetDrumSoundAutomationSet (sound) : nullptr;
}

AutomationCurveData* Server::GetPatternAutomationCurve (int index) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* pattern = GetPattern (-1);
    auto* set = pattern != nullptr ? pattern->GetAutomationSet() : nullptr;
    return CurveOf (set, index);
}

AutomationCurveData* Server::GetDrumSoundAutomationCurve (int index) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* set = GetDrumSoundAutomationSet();
    return CurveOf (set, index);
}

// Follows GetRack, so this is a curve of the master bus while that is selected.
AutomationCurveData* Server::GetRackAutomationCurve (int index) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* rack = GetRack (-1);
    auto* set = rack != nullptr ? rack->GetAutomationSet() : nullptr;
    return CurveOf (set, index);
}

// Point and curve types of one family lead to the same lookup, which lets GetAutomationPoint pass
// its point type straight on to find the curve that holds the point.
AutomationCurveData* Server::GetAutomationCurve (int dataType, int index) const
{
    switch (dataType)
    {
        case DT_PATTERN_AUTOMATION_POINT:
        case DT_PATTERN_AUTOMATION_CURVE:    return GetPatternAutomationCurve (index);
        case DT_RACK_AUTOMATION_POINT:
        case DT_RACK_AUTOMATION_CURVE:       return GetRackAutomationCurve (index);
        case DT_DRUM_SOUND_AUTOMATION_CURVE:
        case DT_DRUM_SOUND_AUTOMATION_POINT: return GetDrumSoundAutomationCurve (index);
        default:                             return nullptr;
    }
}

// The data type picks the family and the index picks the point, always in the selected curve.
// DT_RACK_AUTOMATION_POINT with 3 asks the selected rack's selected curve for child 3.
AutomationPointData* Server::GetAutomationPoint (int dataType, int index) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* curve = GetAutomationCurve (dataType, -1);
    return curve != nullptr ? dynamic_cast<AutomationPointData*> (curve->GetChild (index)) : nullptr;
}

LiveControlListData* Server::GetLiveControlList() const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* song = GetSong (-1);
    return song != nullptr ? song->GetLiveControlList() : nullptr;
}

// The index counts in the current song's list, and a child of another type gives null.
LiveControlData* Server::GetLiveControl (int index) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* list = GetLiveControlList();
    return list != nullptr ? dynamic_cast<LiveControlData*> (list->GetChild (index)) : nullptr;
}

LessonStepData* Server::GetLessonStep (int index) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    auto* song = GetSong (-1);
    auto* lesson = song != nullptr ? song->GetLesson() : nullptr;
    return lesson != nullptr ? lesson->GetStep (index) : nullptr;
}

SoundData* Server::GetSoundItem (int dataType, int index) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    if (soundManager == nullptr)
        return nullptr;

    // The first five types share one lookup and the type is not passed on: index 4 asks for
    // GetSound (4) for a plugin and for an audio file alike. Quarantined plugins have an index
    // range of their own.
    switch (dataType)
    {
        case DT_INSTRUMENT_PLUGIN:
        case DT_AUDIO_EFFECT_PLUGIN:
        case DT_MIDI_EFFECT_PLUGIN:
        case DT_AUDIO_FILE_SOUND:
        case DT_DRUM_AUDIO_FILE_SOUND: return soundManager->GetSound (index);
        case DT_QUARANTINED_PLUGIN:    return soundManager->GetQuarantinedSound (index);
        default:                       return nullptr;
    }
}

// Without a song this still answers DT_PATTERN, so callers get one of two kinds; GetPattern then
// ends in null because there is no track.
int Server::GetCurrentPatternKind() const
{
    auto* song = GetSong (-1);
    return song != nullptr && song->IsClipViewShown() ? DT_CLIP_PATTERN : DT_PATTERN;
}

// The value forms: only an int selects by index.
SongData* Server::GetSong (const ServerValue& index) const                      { return GetSong (IndexOf (index)); }
TrackData* Server::GetTrack (const ServerValue& index) const                    { return GetTrack (IndexOf (index)); }
PatternData* Server::GetPattern (const ServerValue& index) const                { return GetPattern (IndexOf (index)); }
PatternData* Server::GetPatternOfKind (int kind, const ServerValue& index) const { return GetPatternOfKind (kind, IndexOf (index)); }
PatternData* Server::GetTimelinePattern (const ServerValue& index) const        { return GetTimelinePattern (IndexOf (index)); }
ClipPatternData* Server::GetClipPattern (const ServerValue& index) const        { return GetClipPattern (IndexOf (index)); }
ClipSceneData* Server::GetClipScene (const ServerValue& index) const            { return GetClipScene (IndexOf (index)); }
RackData* Server::GetRack (const ServerValue& index) const                      { return GetRack (IndexOf (index)); }
SignalChainData* Server::GetSignalChain (const ServerValue& index) const        { return GetSignalChain (IndexOf (index)); }
StreamProcessorData* Server::GetStreamProcessor (const ServerValue& index) const { return GetStreamProcessor (IndexOf (index)); }
StreamProcessorData* Server::GetDrumSoundStreamProcessor (const ServerValue& index) const { return GetDrumSoundStreamProcessor (IndexOf (index)); }
AutomationCurveData* Server::GetPatternAutomationCurve (const ServerValue& index) const   { return GetPatternAutomationCurve (IndexOf (index)); }
AutomationCurveData* Server::GetDrumSoundAutomationCurve (const ServerValue& index) const { return GetDrumSoundAutomationCurve (IndexOf (index)); }
AutomationCurveData* Server::GetRackAutomationCurve (const ServerValue& index) const      { return GetRackAutomationCurve (IndexOf (index)); }
AutomationPointData* Server::GetAutomationPoint (int dataType, const ServerValue& index) const { return GetAutomationPoint (dataType, IndexOf (index)); }
LiveControlData* Server::GetLiveControl (const ServerValue& index) const        { return GetLiveControl (IndexOf (index)); }
LessonStepData* Server::GetLessonStep (const ServerValue& index) const          { return GetLessonStep (IndexOf (index)); }

// The pitch counts only together with an int index. Any other index drops the pitch as well and
// gives the current note, as the pair (-1, -1) does.
NoteData* Server::GetNote (const ServerValue& pitch, const ServerValue& index) const
{
    if (index.GetKind() == ServerValue::kindInt)
        return GetNote (pitch.GetInt(), index.GetInt());
    return GetNote (-1, -1);
}

// Serves as both query and command: with a1 empty it returns the selected index and changes
// nothing, otherwise it selects a1. A null list gives an empty value, which differs from any
// index. It takes no lock of its own around the change.
ServerValue Server::SelectInList (int target, ChildListData* list, const ServerValue& a1, const ServerValue& a2)
{
    if (list == nullptr)
        return {};

    if (a1.IsEmpty())
        return ServerValue::FromInt (list->GetSelectedChildIndex());

    // Must be read before the change, as the test below compares the old selection with the
    // request.
    const int before = list->GetSelectedChildIndex();
    const int requested = a1.GetInt();
    list->SetSelectedChild (requested);

    // Selecting the index already selected sends nothing, and a true a2 keeps the change quiet.
    // Going from 1 to 4 with a2 empty notifies once, with the index read back from the list, while
    // the caller gets the requested 4.
    if (before != requested && (a2.IsEmpty() || ! a2.GetBool()))
        NotifyGui (target, DF_SELECT, ServerValue::FromInt (list->GetSelectedChildIndex()), {}, {});

    return ServerValue::FromInt (requested);
}
