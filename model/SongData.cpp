/*
 * Keeps a song's tracks as an ordered child list beside a rack bank, clip scenes and live
 * controls, and runs the racks for each audio block. Tracks point at racks in the bank and racks
 * send to tracks by uid, so edits to the track list also repair sends, track numbers and
 * mute-by-solo. An index of -1 given to a getter stands for the selected child, and much of the
 * code walks that selection from track to rack, chain and slot. Code that rewrites curve targets
 * holds songLock, because the block reads them. ProcessRackPass runs racks on the calling thread
 * or hands their first chains to the signal chain pool, then finishes them in bank order.
 */
#include "model/SongData.h"

#include "app/AppState.h"
#include "app/GridHelpers.h"
#include "app/NumericHelpers.h"
#include "app/OptionsData.h"
#include "app/WorkerThreadPool.h"
#include "engine/Metronome.h"
#include "instruments/DrumSampler.h"
#include "model/ControllerMap.h"
#include "model/SignalChainPool.h"
#include "plugins/RewirePanel.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "home/lessons/LessonData.h"

#include <cmath>
#include <map>
#include <unordered_map>

namespace
{
constexpr double noPatternStart = 20122012.0; // a start no pattern reaches

// Accepts a null rack, so that a loop over the bank can pass each entry on without its own check.
ServerObject* FindInRack (RackData* rack, const juce::String& uidText, bool select)
{
    return rack != nullptr ? rack->FindObjectByUid (uidText, select) : nullptr;
}

// Rounds to the nearest integer with halves to even, on the value in single precision.
double RoundHalfEven (double value)
{
    // nearbyint follows the current rounding mode, by default to nearest with ties to even: 2.5
    // gives 2 and 3.5 gives 4. The cast to float first absorbs tiny errors of a division, so
    // 3.4999999999 becomes 3.5 and also gives 4.
    return (double) std::nearbyint ((float) value);
}
} // namespace

std::function<void (int)> SongData::onWriteTrack;
MovedFilesMap::CopyObserver SongData::onGatherFile;

SongData::SongData()
    : rackBank (new RackBankData()),
      clipScenes (new ClipSceneListData()),
      liveControls (new LiveControlListData()),
      scaleLock (std::make_unique<ScaleLockSettings>()),
      swingPreset (new SwingPreset())
{
    SetOwnerKind (DT_SONG);
    ioBox.SetNumMidiInputs (1);
    ioBox.SetNumMidiOutputs (1);
    ioBox.SetNumAudioInputs (64);
    ioBox.SetNumAudioOutputs (64);
    // The parts get their parent before the master track is made, since that step already uses the
    // rack bank.
    rackBank->SetParent (this);
    liveControls->SetParent (this);
    clipScenes->SetParent (this);
    chainJobs.ensureStorageAllocated (SignalChainPool::kCapacity); // a pass queues chains without allocating

    // Needs the rack bank, whose master rack becomes the track's output. The insert rules then
    // rely on this track being the last child.
    CreateMasterTrack();
    for (int i = 0; i < 4; ++i)
        clipScenes->AddNewScene ({}, -1);

    metronome = std::make_unique<Metronome>();
    metronome->TakeOptions();
    // Made last, when the other parts of the song it is given exist. HandleControllerMessage uses
    // the map without a null check.
    controllerMap = std::make_unique<ControllerMap> (this);
}

SongData::~SongData()
{
    // Jobs are cancelled before the tracks and racks they might use are taken apart.
    CancelJobs();
    for (auto* child : children)
        if (auto* track = dynamic_cast<TrackData*> (child))
            track->PrepareForDeletion();
    for (int r = 0; r < rackBank->GetCount(); ++r)
        if (auto* rack = rackBank->GetRack (r))
            rack->PrepareForDeletion();
    // Clears the list directly: the ClearChildren of this class would prepare the tracks for
    // deletion a second time.
    children.clear();
}

int SongData::GetDataType() const { return DT_SONG; }

void SongData::HandleControllerMessage (const juce::MidiMessage& message) noexcept
{
    if (! message.isController())
        return;
    const int channel = message.getChannel();
    // Channel and controller number are folded into one number, 128 per channel: controller 7 is 7
    // on channel 1 and 135 on channel 2. The value 0 to 127 becomes 0.0 to 1.0.
    controllerMap->HandleControllerInput (message.getControllerNumber() + 128 * (channel - 1), channel,
                                          (float) message.getControllerValue() / 127.0f);
}

// Lets the tracks prepare for deletion while they are still in the list, then drops them through
// the base class. CopyFrom relies on this to discard its old tracks.
void SongData::ClearChildren()
{
    for (auto* child : children)
        if (auto* track = dynamic_cast<TrackData*> (child))
            track->PrepareForDeletion();
    ChildListData::ClearChildren();
}

//==================================================================================================
// Tracks.

TrackData* SongData::CreateMasterTrack()
{
    // The counted pointer owns the track until the list holds it too, so the raw pointer returned
    // at the end stays valid as long as the track is a child.
    TrackData::Ptr track (new TrackData (18));
    track->SetOutputRack (rackBank->GetMasterRack());
    track->SetName ("Master Track", true);
    InsertTrack (track.get(), -1);
    return track.get();
}

// Creates a track together with a rack of its own and that rack's default chain, links the two and
// selects them. An unknown kind returns null before anything has been created or inserted.
TrackData* SongData::AddNewTrack (int kind, const juce::String& drumKitFile)
{
    int trackType = 0, rackType = 0;
    switch (kind)
    {
        case 1: trackType = 1;   rackType = RackData::instrumentRack; break;
        case 2: trackType = 97;  rackType = RackData::instrumentRack; break;
        case 3: trackType = 2;   rackType = RackData::audioRack; break;
        case 4: trackType = 130; rackType = RackData::sendRack | RackData::audioRack; break;
        default: return nullptr;
    }

    TrackData::Ptr track (new TrackData (trackType));
    RackData::Ptr rack (new RackData (rackType));
    track->SetName ("Track", false);
    InsertTrack (track.get(), -1);
    rackBank->InsertRack (rack.get(), -1);
    rack->AddDefaultSignalChain();

    if (kind == 2 && rack->GetCount() > 0)
        if (auto* chain = rack->GetSignalChain (0))
        {
            StreamProcessorData::Ptr sampler (new StreamProcessorData (4));
            auto kit = juce::File (drumKitFile);
            // The given kit is used if it is an absolute path to an existing file. An empty,
            // relative or missing path falls back to Default.drumkit in the library's drum kit
            // folder.
            sampler->SetLoadRequest (drumKitFile.isNotEmpty() && juce::File::isAbsolutePath (drumKitFile) && kit.existsAsFile()
                                         ? drumKitFile
                                         : juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::DrumKits))
                                               .getChildFile ("Default.drumkit").getFullPathName());
            // Added as the chain's instrument, so the new track plays it and the editors find
            // its sampler (a plain insert left the chain without one until a reload).
            chain->AddProcessor (sampler.get(), -1);
        }

    // The link must be set before the track is selected, because selecting a track looks up its
    // output rack to move the rack bank's selection along.
    track->SetOutputRack (rack.get());
    SetSelectedChild (IndexOfChildObject (track.get()));
    rackBank->SetSelectedChild (rackBank->IndexOfChildObject (rack.get()));
    // If another track is soloed, the new one has to start muted by that solo.
    RecomputeTrackMuteBySolo();
    return track.get();
}

void SongData::InsertTrack (TrackData* track, int index)
{
    insertTrack (track, index, true);
}

// Does the work of InsertTrack. With renumber false the tracks behind the new one keep outdated
// indexes until RenumberTracks runs.
void SongData::insertTrack (TrackData* track, int index, bool renumber)
{
    if (track == nullptr)
        return;

    if (! track->IsNameSetByUser())
        track->SetName (track->ChildListData::GetName(), false);

    // Works out the position from the track's kind. With two normal tracks, one send track and the
    // master (count 4), a send track goes to 3, a normal track with index -1 goes to 2, and index
    // 9 is limited to 3, just before the master.
    int at = index;
    const int count = GetCount();
    auto* last = GetTrack (count - 1);
    const bool lastIsMaster = last != nullptr && last->IsMasterTrack();

    if (track->IsSendTrack())
    {
        showSendTracks = true;
        at = lastIsMaster ? count - 1 : count;
    }
    else if (track->IsMasterTrack())
        at = count;
    else if (index < 0)
        at = GetNormalTrackEnd();
    else
        at = juce::jmin (index, lastIsMaster ? count - 1 : count);

    // The base's insert and selection: the selection rules of the song (notifications, the
    // rack bank following) belong to choosing a track, not to inserting one.
    children.insert (juce::jmax (0, at), track);
    ChildListData::SetSelectedChild (juce::jmax (0, at));
    track->SetParent (this);
    // SetBpm reaches the tracks that are in the list when it is called, so a newcomer has to be
    // given the current tempo here.
    track->SetTempo (bpm);
    track->SetSelectedClipIndex (0, true);
    if (renumber)
        RenumberTracks();
}

// Adds the track at the very end, without the placing rules of InsertTrack and without selecting
// it. The caller is responsible for the order of normal, send and master tracks.
TrackData* SongData::AppendTrack (const juce::String& trackName, int trackType)
{
    TrackData::Ptr track (new TrackData (trackType));
    track->SetName (trackName, false);
    track->SetTempo (bpm);
    children.add (track.get());
    track->SetParent (this);
    RenumberTracks();
    return track.get();
}

void SongData::RemoveChild (int index, bool notify)
{
    juce::ignoreUnused (notify);
    // The counted pointer keeps the track alive until the method ends, although the list lets go
    // of it on the way.
    TrackData::Ptr track = GetTrack (index);
    if (track == nullptr || track->IsMasterTrack())
        return;

    // The index may be -1 for the selected track, so the real position is looked up for the
    // removal and the new selection.
    const int at = IndexOfChildObject (track.get());
    if (track->IsSendTrack())
        for (int i = 0; i < GetCount(); ++i)
            if (auto* other = GetTrack (i); other != nullptr && other != track.get() && other->GetOutputRack() != nullptr)
            {
                auto* rack = other->GetOutputRack();
                // Runs backwards, because removing a send shifts the ones after it.
                for (int s = rack->GetSendCount(); --s >= 0;)
                    if (rack->GetSendTrack (s) == track.get())
                        rack->RemoveSend (s);
            }

    // The solo is cleared and the mutes are recomputed first; otherwise the other tracks would
    // stay muted by a solo that no longer exists.
    if (track->GetSolo())
    {
        track->SetSolo (false);
        RecomputeTrackMuteBySolo();
    }

    auto* rack = track->GetOutputRack();
    // The rack goes with its last user. This has to be asked while the track is still in the list,
    // since the check counts list members and expects exactly one.
    if (rack != nullptr && ! rack->IsMasterRack() && IsRackUsedOnlyByTrack (track.get()))
        rackBank->RemoveChildObject (rack);

    track->PrepareForDeletion();
    RemoveChildAt (at, false);
    // Selects the track that moved into the gap, or the last one if the end was removed. The base
    // class call changes the index without the notifications and input focus changes of the song's
    // own SetSelectedChild.
    if (GetCount() > 0)
        ChildListData::SetSelectedChild (juce::jmin (at, GetCount() - 1));
    RenumberTracks();
}

void SongData::DeleteTrack (int index)
{
    auto* track = GetTrack (index);
    if (track == nullptr)
        return;
    const int at = IndexOfChildObject (track);
    RemoveChild (at, false);
    // The left neighbour is selected with the song's full selection rules, replacing the plain
    // choice made in RemoveChild. At position 0 that plain choice stands.
    if (at > 0)
        SetSelectedChild (at - 1);
    if (! showMixerView)
        ReapplyTrackViewState();
}

bool SongData::MoveChildRequest (int from, int to)
{
    // The last position belongs to the master track, which neither moves nor is displaced. With
    // four tracks, both positions must lie in 0 to 2.
    if (to < 0 || to >= GetCount() - 1 || from < 0 || from >= GetCount() - 1)
        return false;
    if (! ChildListData::MoveChild (from, to))
        return false;
    RenumberTracks();
    return true;
}

void SongData::SetSelectedChild (int index)
{
    if (index >= GetCount())
        return;

    // Read before the base class changes it; the deselection and the notifications below depend on
    // the old value.
    const int previous = GetSelectedChildIndex();
    if (previous != index)
    {
        showCurveEditor = false;
        // Without the check for previous >= 0, an index of -1 would ask GetTrack for the selected
        // track instead of for none.
        if (auto* before = GetTrack (previous); before != nullptr && previous >= 0)
            if (auto* rack = before->GetOutputRack())
                rack->GetAutomationSet()->DeselectAll();
    }

    ChildListData::SetSelectedChild (index);
    for (int i = 0; i < GetCount(); ++i)
        if (auto* track = GetTrack (i))
        {
            track->SetSelected (i == index);
            // The chosen track takes live input; while recording the takes keep theirs.
            if (i != index)
                track->SetInputFocus (false);
            else if (! recording)
                track->SetInputFocus (true);
        }

    // The rack bank follows the track, so that code going from the selected rack and code going
    // from the selected track reach the same rack.
    if (auto* track = GetTrack (index))
        if (auto* rack = track->GetOutputRack())
            rackBank->SetSelectedChild (rackBank->IndexOfChildObject (rack));

    // Choosing the current track again still reapplies the flags, the input focus and the rack
    // selection above, but sends no notification.
    if (previous != index)
    {
        NotifyGui (DT_TRACK, DF_SELECT);
        NotifyGui (DT_RACK, DF_SELECT);
    }
}

// Copies the list positions into the tracks. It has to run after a change of order or count, as
// the tracks don't follow the list by themselves.
void SongData::RenumberTracks()
{
    for (int i = 0; i < GetCount(); ++i)
        if (auto* track = GetTrack (i))
            track->SetTrackIndex (i);
}

int SongData::GetNormalTrackEnd() const
{
    // From the end: only send tracks and the master follow the last normal track.
    for (int i = GetCount(); --i >= 0;)
        if (auto* track = GetTrack (i); track != nullptr && track->IsNormalTrack())
            return i + 1;
    // Without a normal track, a new one goes to the front, before send tracks and master.
    return 0;
}

int SongData::CountNormalTracks() const
{
    int n = 0;
    for (int i = 0; i < GetCount(); ++i)
        if (auto* track = GetTrack (i); track != nullptr && track->IsNormalTrack())
            ++n;
    return n;
}

int SongData::CountSendTracks() const
{
    int n = 0;
    for (int i = 0; i < GetCount(); ++i)
        if (auto* track = GetTrack (i); track != nullptr && track->IsSendTrack())
            ++n;
    return n;
}

// Counts the tracks in the list that play into the rack. The track itself must still be in the
// list to be counted: once it has been removed, a rack nobody else uses gives 0 users and the
// answer false.
bool SongData::IsRackUsedOnlyByTrack (const TrackData* track) const
{
    if (track == nullptr || track->GetOutputRack() == nullptr)
        return false;
    int users = 0;
    for (int i = 0; i < GetCount(); ++i)
        if (auto* other = GetTrack (i); other != nullptr && other->GetOutputRack() == track->GetOutputRack())
            ++users;
    return users == 1;
}

void SongData::RelinkRackSends()
{
    // Each send finds its track through an index of the tracks' uids made once (the last of
    // equal uids wins, as when every track was offered to every rack): pairing every rack with
    // every track made a song of many racks load in quadratic time.
    std::unordered_map<juce::String, TrackData*> tracksByUid;
    for (int i = 0; i < GetCount(); ++i)
        if (auto* track = GetTrack (i))
            tracksByUid[track->GetUidString()] = track;

    // The master rack is skipped. A send whose uid belongs to no track in the song is left as it
    // is.
    for (int r = 0; r < rackBank->GetCount(); ++r)
        if (auto* rack = rackBank->GetRack (r); rack != nullptr && ! rack->IsMasterRack())
            for (int s = 0; s < rack->GetSendCount(); ++s)
                if (const auto found = tracksByUid.find (rack->GetSendTrackUid (s)); found != tracksByUid.end())
                    rack->SetSendTrackByUid (found->second);
}

// Takes two passes, because whether a track is muted depends on solos anywhere in the list. With A
// soloed and B not, B is muted by solo and A isn't; with no solo the flag is cleared on both. The
// master track neither counts as soloed nor gets muted.
void SongData::RecomputeTrackMuteBySolo()
{
    bool any = false;
    for (int i = 0; i < GetCount(); ++i)
        if (auto* track = GetTrack (i); track != nullptr && ! track->IsMasterTrack() && track->GetSolo())
            any = true;
    for (int i = 0; i < GetCount(); ++i)
        if (auto* track = GetTrack (i); track != nullptr && ! track->IsMasterTrack())
            track->SetMuteBySolo (any && ! track->GetSolo());
}

void SongData::SetTrackSolo (int trackIndex, bool on)
{
    if (auto* track = GetTrack (trackIndex))
    {
        track->SetSolo (on);
        RecomputeTrackMuteBySolo();
    }
}

// The returned list counts the tracks itself, so a caller can keep walking it while the song's own
// list changes.
juce::ReferenceCountedArray<TrackData> SongData::GetTrackList() const
{
    juce::ReferenceCountedArray<TrackData> tracks;
    for (int i = 0; i < GetCount(); ++i)
        tracks.add (GetTrack (i));
    return tracks;
}

void SongData::CopyFrom (const SongData* other)
{
    if (other == nullptr || other == this)
        return;

    ChildListData::CopyFrom (other);
    // The racks are copied before the tracks, because each track copy below finds its output rack
    // in this bank by the uid of the source's rack.
    rackBank->CopyFrom (other->rackBank.get());
    // The controls come along; CopyRackLinksFrom aims their links at this song's own objects.
    liveControls->CopyFrom (other->liveControls.get());

    readOnly = other->readOnly;
    hasFile = other->hasFile;
    SetBpm (other->bpm);
    playStartMarker = other->playStartMarker;
    viewportStart = other->viewportStart;
    viewportEnd = other->viewportEnd;
    viewportLowerBound = other->viewportLowerBound;
    viewportUpperBound = other->viewportUpperBound;
    gridSize = other->gridSize;
    loopStart = other->loopStart;
    loopEnd = other->loopEnd;
    trackViewState = other->trackViewState;
    showCurveEditor = other->showCurveEditor;
    loop = other->loop;
    defaultPatternSize = other->defaultPatternSize;
    patternLaunchBeat = other->patternLaunchBeat;
    trackHeightIndex = other->trackHeightIndex;
    gain = other->gain;
    cellX = other->cellX;
    cellY = other->cellY;
    // The transport state is not taken over: the copy is stopped even if the other song plays.
    playing = false;

    ClearChildren();
    for (int i = 0; i < other->GetCount(); ++i)
        if (auto* source = other->GetTrack (i))
        {
            TrackData::Ptr track (new TrackData (source->GetTypeFlags()));
            track->CopyFrom (source);
            RackData* rack = nullptr;
            if (auto* sourceRack = source->GetOutputRack())
                rack = rackBank->GetRack (rackBank->IndexOfChildByUid (sourceRack->GetUid()));
            track->SetOutputRack (rack);
            InsertChild (track.get(), i);
            track->SetParent (this);
        }
    RenumberTracks();
    // The assignment above set just the field. This call, made once the new tracks exist, passes
    // the marker on to them and sets the paste marker as well.
    SetPlayStartMarker (playStartMarker);
    // Comes last, since selecting needs the tracks and their output racks in place.
    SetSelectedChild (other->GetSelectedChildIndex());
}

//==================================================================================================
// Searches.

ServerObject* SongData::FindObjectByUid (const juce::String& uidText, bool select) const
{
    if (uidText.isEmpty())
        return nullptr;
    if (HasUidText (uidText))
        return const_cast<SongData*> (this);

    // With select, what holds the object is selected on the way.
    auto* self = const_cast<SongData*> (this);
    // The search goes through tracks with their timeline patterns and clips, then racks, scenes
    // and live controls, and the first match ends it. With select, the containers are selected
    // after the match, from the song's track down to the pattern or clip slot.
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
        {
            if (track->HasUidText (uidText))
            {
                if (select)
                    self->SetSelectedChild (t);
                return track;
            }
            for (int i = 0; i < track->GetCount(); ++i)
                if (auto* p = track->GetTimelinePattern (i))
                    if (auto* found = p->FindObjectByUid (uidText, select))
                    {
                        if (select)
                        {
                            self->SetSelectedChild (t);
                            track->SelectPattern (i, true);
                        }
                        return found;
                    }
            for (int s = 0; s < track->GetClipSlotCount(); ++s)
                if (auto* clip = track->GetClipPattern (s))
                    if (auto* found = clip->FindObjectByUid (uidText, select))
                    {
                        if (select)
                        {
                            self->SetSelectedChild (t);
                            track->SetSelectedClipIndex (s, true);
                        }
                        return found;
                    }
        }

    for (int r = 0; r < rackBank->GetCount(); ++r)
        if (auto* found = FindInRack (rackBank->GetRack (r), uidText, select))
        {
            if (select)
                rackBank->SetSelectedChild (r);
            return found;
        }

    const int scene = clipScenes->IndexOfChildByUidText (uidText);
    if (scene >= 0)
    {
        if (select)
            clipScenes->SetSelectedChild (scene);
        return clipScenes->GetChild (scene);
    }

    // A live control is returned without being selected, even when select is true.
    const int control = liveControls->IndexOfChildByUidText (uidText);
    return control >= 0 ? liveControls->GetChild (control) : nullptr;
}

juce::String SongData::GetShownPluginUid() const
{
    if (! showPluginEditor || (showPluginTarget != DT_STREAM_PROCESSOR && showPluginTarget != DT_DRUM_SOUND_STREAM_PROCESSOR))
        return {};
    // Follows the selection down from track to output rack, chain and slot. A gap at one of these
    // levels gives an empty string.
    auto* track = GetTrack (-1);
    auto* rack = track != nullptr ? track->GetOutputRack() : nullptr;
    auto* chain = rack != nullptr ? rack->GetSignalChain (-1) : nullptr;
    auto* slot = chain != nullptr ? chain->GetProcessor (-1) : nullptr;
    if (slot == nullptr)
        return {};
    if (showPluginTarget == DT_STREAM_PROCESSOR)
        return slot->GetUidString();

    // A drum pad's effect: the selected slot of the selected pad's chain in that slot's sampler.
    auto* sampler = slot->GetDrumSampler();
    auto sound = sampler != nullptr ? sampler->GetSound (-1) : nullptr;
    auto* soundChain = SignalChainData::OfDrumSound (sound.get());
    auto* soundSlot = soundChain != nullptr ? soundChain->GetProcessor (-1) : nullptr;
    return soundSlot != nullptr ? soundSlot->GetUidString() : juce::String();
}

ServerObject* SongData::FindObjectOfKind (int dataType, int index) const
{
    // A negative index is refused here because the getters below would read it as the selected
    // child.
    if (index < 0)
        return nullptr;

    switch (dataType)
    {
        case DT_TRACK:        return GetTrack (index);
        case DT_RACK:         return rackBank->GetRack (index);
        case DT_LIVE_CONTROL: return liveControls->GetChild (index);
        default:              return nullptr;
    }
}

// Drops the links to the object that rack curves, timeline patterns, clips and live controls hold.
// The lock is kept over the whole walk, so the block can't see a state in which just some of them
// are gone.
void SongData::RemoveReferencesTo (ServerObject* object)
{
    if (object == nullptr)
        return;

    // The block reads the curves; they go between blocks.
    const juce::ScopedLock sl (songLock);
    for (int r = 0; r < rackBank->GetCount(); ++r)
        if (auto* rack = rackBank->GetRack (r))
            rack->GetAutomationSet()->RemoveCurvesTargeting (object);

    // The patterns and the live controls would otherwise keep the removed object counted.
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
        {
            for (int i = 0; i < track->GetCount(); ++i)
                if (auto* p = track->GetTimelinePattern (i))
                    p->RemoveAutomationOf (object);
            for (int s = 0; s < track->GetClipSlotCount(); ++s)
                if (auto* clip = track->GetClipPattern (s))
                    clip->RemoveAutomationOf (object);
        }
    liveControls->RemoveTargetsTo (object);
}

// Completes CopyFrom: curves and controls copied from the other song are aimed at the objects at
// the same places here. It depends on both songs having the same order of tracks, racks, chains
// and slots.
void SongData::CopyRackLinksFrom (const SongData* other)
{
    if (other == nullptr || other == this)
        return;

    // Each track, rack, chain and slot of the other song maps to the one at its place here, or
    // to null where this song has none there: nothing here may aim into the other song.
    std::map<const ServerObject*, ServerObject*> counterpart;
    for (int t = 0; t < other->GetCount(); ++t)
        counterpart[other->GetTrack (t)] = GetTrack (t);
    auto* otherBank = other->GetRackBank();
    for (int r = 0; r < otherBank->GetCount(); ++r)
    {
        auto* source = otherBank->GetRack (r);
        auto* rack = rackBank->GetRack (r);
        if (source == nullptr)
            continue;
        counterpart[source] = rack;
        for (int c = 0; c < source->GetCount(); ++c)
        {
            auto* sourceChain = source->GetSignalChain (c);
            auto* chain = rack != nullptr ? rack->GetSignalChain (c) : nullptr;
            if (sourceChain == nullptr)
                continue;
            counterpart[sourceChain] = chain;
            for (int i = 0; i < sourceChain->GetCount(); ++i)
                counterpart[sourceChain->GetProcessor (i)] = chain != nullptr ? chain->GetProcessor (i) : nullptr;
        }
    }
    // A null entry in the other song would leave null as a key. Curves and controls without a
    // target would then match it and be given a target of their own.
    counterpart.erase (nullptr);

    auto relinkCurves = [&counterpart] (AutomationSetData* curves)
    {
        if (curves == nullptr)
            return;
        // A target that isn't in the map, such as an object that already belongs to this song, is
        // left alone.
        for (int c = 0; c < curves->GetNumCurves(); ++c)
            if (auto* curve = curves->GetCurve (c))
                if (auto found = counterpart.find (curve->GetTargetObject()); found != counterpart.end())
                {
                    // Kind, function and parameter are handed back unchanged, so that the object
                    // is the one thing replaced.
                    if (found->second != nullptr)
                        curve->SetTarget (found->second, curve->GetTargetKind(), curve->GetFunction(), curve->GetParameter());
                    else
                        curve->ClearTarget();
                }
    };
    auto relinkPattern = [&relinkCurves] (PatternData* pattern)
    {
        if (pattern == nullptr)
            return;
        relinkCurves (pattern->GetAutomationSet());
        for (int i = 0; i < pattern->GetNumDrumSoundAutomationSets(); ++i)
            relinkCurves (pattern->GetDrumSoundAutomationSetAt (i));
    };

    // The map is built before the lock is taken, so the block waits for the relinking alone.
    const juce::ScopedLock sl (songLock);
    for (int r = 0; r < rackBank->GetCount(); ++r)
        if (auto* rack = rackBank->GetRack (r))
            relinkCurves (rack->GetAutomationSet());
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
        {
            for (int i = 0; i < track->GetCount(); ++i)
                relinkPattern (track->GetTimelinePattern (i));
            for (int s = 0; s < track->GetClipSlotCount(); ++s)
                relinkPattern (track->GetClipPattern (s));
        }
    // A control copied with the song carries no links of its own yet: it takes those of the
    // control at its place in the other song, aimed at their counterparts here.
    auto* otherControls = other->GetLiveControlList();
    for (int i = 0; i < liveControls->GetCount(); ++i)
        if (auto* control = liveControls->GetControl (i))
        {
            // The two lists may differ in length. A control with no partner in the other song is
            // still checked for targets of its own.
            const auto* source = i < otherControls->GetCount() ? otherControls->GetControl (i) : nullptr;
            // X and Y are decided separately: a control that has its own X target but no Y keeps
            // its X settings and takes Y from the source. If the place here is empty, the
            // counterpart is null and the target is set to null.
            const bool takeX = control->GetTargetX() == nullptr && source != nullptr;
            const auto* fromX = takeX ? source : control;
            if (auto found = counterpart.find (fromX->GetTargetX()); found != counterpart.end())
                control->SetTargetX (found->second, fromX->GetTargetKindX(), fromX->GetFunctionX(), fromX->GetParameterX());
            const bool takeY = control->GetTargetY() == nullptr && source != nullptr;
            const auto* fromY = takeY ? source : control;
            if (auto found = counterpart.find (fromY->GetTargetY()); found != counterpart.end())
                control->SetTargetY (found->second, fromY->GetTargetKindY(), fromY->GetFunctionY(), fromY->GetParameterY());
        }
}

//==================================================================================================
// Timeline patterns.

PatternData* SongData::GetSelectedPattern() const
{
    auto* track = GetTrack (-1);
    return track != nullptr ? track->GetTimelinePattern (-1) : nullptr;
}

void SongData::SelectPatternsInRange (double a, double b, int first, int last)
{
    for (int t = juce::jmax (0, first); t <= last && t < GetCount(); ++t)
        if (auto* track = GetTrack (t); track != nullptr && ! track->IsFrozen())
            for (int i = 0; i < track->GetCount(); ++i)
                if (auto* p = track->GetTimelinePattern (i))
                {
                    const double s = p->GetStartBeat(), e = p->GetEndBeat();
                    // Selects a pattern that starts in the range, ends in it or covers it;
                    // touching the edge isn't enough. For beats 4 to 8, patterns at 4 to 6 and 2
                    // to 10 are selected, while 0 to 4 and 8 to 12 are not.
                    if ((IsLessOrNearlyEqual (a, s) && s < b) || (a < e && IsLessOrNearlyEqual (e, b))
                        || (IsLessOrNearlyEqual (s, a) && IsLessOrNearlyEqual (b, e)))
                        track->SelectPattern (i, true);
                }
    dragRange = { a, b, first, last };
}

juce::ReferenceCountedArray<PatternData> SongData::CollectSelectedPatterns() const
{
    juce::ReferenceCountedArray<PatternData> list;
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            for (int i = 0; i < track->GetCount(); ++i)
                if (auto* p = track->GetTimelinePattern (i); p != nullptr && p->IsSelected())
                    list.add (p);
    return list;
}

double SongData::SnapToGridSize (double x) const
{
    // A grid size of zero or less turns snapping off and returns the position unchanged.
    return gridSize > 0.0 ? SnapToGrid (x, x - 1.0, gridSize) : x;
}

// Moves the selected patterns by a distance, or so that the anchor lands on x when absolute is
// true. The anchor is moved first and skipped in the loop, so it moves just once, and it also
// moves when it isn't selected itself.
bool SongData::MoveSelectedPatterns (PatternData* anchor, double x, bool absolute, bool snap)
{
    // A relative move counts as a move as soon as x isn't 0, even if the limit at beat 0 stops the
    // patterns. An absolute one counts when a start really changes.
    bool moved = absolute ? false : x != 0.0;
    const auto selected = CollectSelectedPatterns();

    // With nothing selected, m keeps this start value, but the check for an empty selection
    // returns before it is used.
    double m = noPatternStart;
    for (auto* p : selected)
        m = juce::jmin (m, p->GetStartBeat());

    // The group can't go further left once its earliest pattern is at beat 0, so such a move ends
    // here.
    const bool goesLeft = absolute ? (anchor != nullptr && x <= anchor->GetStartBeat()) : x <= 0.0;
    if (selected.isEmpty() || (m <= 0.0 && goesLeft))
        return moved;

    // One distance for the whole group, limited so that no pattern crosses beat 0: the group
    // keeps its spacing.
    double d = x;
    if (absolute)
    {
        if (anchor == nullptr)
            return moved;
        double target = juce::jmax (0.0, snap ? SnapToGridSize (x) : x);
        // The limit is -m, the way the earliest pattern has left. With starts at 2 and 5, the
        // anchor at 5 and a target of 1, the wanted distance of -4 becomes -2, and the patterns
        // land on 0 and 3.
        d = juce::jmax (target - anchor->GetStartBeat(), -m);
    }
    else
        d = juce::jmax (x, -m);

    if (anchor != nullptr && ! recording)
    {
        const double before = anchor->GetStartBeat();
        anchor->MoveTo (before + d, true);
        moved = moved || anchor->GetStartBeat() != before;
    }

    for (auto* p : selected)
        if (p != anchor)
        {
            const double before = p->GetStartBeat();
            double target = before + d;
            // With snap, each remaining pattern goes to the grid on its own after the shared
            // distance, so its gap to the anchor may change.
            if (snap)
                target = juce::jmax (0.0, SnapToGridSize (target));
            p->MoveTo (target, true);
            moved = moved || p->GetStartBeat() != before;
        }

    ExtendSongLength();
    return moved;
}

void SongData::SetSelectedPatternsStart (double x)
{
    auto* anchor = GetSelectedPattern();
    if (anchor == nullptr)
        return;
    // Taken before the anchor changes. It comes from the requested x, so the other patterns move
    // by the full distance even if the anchor is held back by its minimum length.
    const double delta = x - anchor->GetStartBeat();
    auto setStart = [this] (PatternData* p, double s)
    {
        const double end = p->GetEndBeat();
        // Keeps a pattern at least one grid step long, unless beat 0 leaves less room. With a grid
        // of 1 and a pattern from 4 to 8, a start of 7.5 would leave 0.5, so the start becomes 7.
        p->SetStartBeat (gridSize > end - s ? juce::jmax (0.0, end - gridSize) : s);
    };
    setStart (anchor, x);
    for (auto* p : CollectSelectedPatterns())
        if (p != anchor)
            setStart (p, p->GetStartBeat() + delta);
}

void SongData::SetSelectedPatternsEnd (double x)
{
    auto* anchor = GetSelectedPattern();
    if (anchor == nullptr)
        return;
    const double delta = x - anchor->GetEndBeat();
    auto setEnd = [this] (PatternData* p, double e)
    {
        const double start = p->GetStartBeat();
        // The same minimum length, measured from the start: with a grid of 1 and a start of 4, an
        // end of 4.25 becomes 5.
        p->SetEndBeat (gridSize > e - start ? start + gridSize : e);
    };
    setEnd (anchor, x);
    for (auto* p : CollectSelectedPatterns())
        if (p != anchor)
            setEnd (p, p->GetEndBeat() + delta);
    ExtendSongLength();
}

void SongData::DeselectAllPatterns()
{
    if (recording)
        return;
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            track->DeselectAll();
}

void SongData::DeselectAllClips()
{
    if (recording)
        return;
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            track->DeselectAllClipPatterns();
}

void SongData::RemoveSelectedPatterns()
{
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t); track != nullptr && ! track->IsFrozen())
        {
            // Runs backwards, so that a removal doesn't shift the patterns still to be checked.
            for (int i = track->GetCount(); --i >= 0;)
                if (auto* p = track->GetTimelinePattern (i); p != nullptr && p->IsSelected())
                    track->RemoveChildAt (i, false);
            track->DeselectAll();
        }
    SortTrackPatterns();
    ReapplyTrackViewState();
}

void SongData::SortTrackPatterns()
{
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            track->SortChildren();
}

void SongData::ClearAllTimelinePatterns()
{
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
        {
            // The qualified call runs the list's own version and bypasses an override in the track
            // class.
            track->ChildListData::ClearChildren();
            // A take left out of the track would go on growing unseen, its file never finished.
            if (recording)
                track->EndRecording();
        }
}

void SongData::ClearAllClips()
{
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
        {
            track->ClearClips();
            // Otherwise the track would keep its recording clip after the slots have been cleared.
            if ((recording || clipRecording) && track->GetRecordingClip() != nullptr)
                track->SetRecordingClip (nullptr);
        }
}

void SongData::QuantizeSelectedPatterns()
{
    // Also guards the division below against a grid size of 0.
    if (gridSize <= 0.0)
        return;
    // Start positions halfway between two grid lines go to the even multiple: with a grid of 4, a
    // start of 6 is 1.5 steps and moves to 8, and a start of 10 is 2.5 steps and also moves to 8.
    for (auto* p : CollectSelectedPatterns())
        p->MoveTo (RoundHalfEven (p->GetStartBeat() / gridSize) * gridSize, true);
    NotifyGui (DT_SONG, DF_QUANTIZE);
    NotifyGui (DT_PATTERN, DF_START_POSITION);
}

juce::ReferenceCountedArray<PatternData> SongData::SplitIntoLoops()
{
    juce::ReferenceCountedArray<PatternData> pieces;
    for (int t = 0; t < GetCount(); ++t)
    {
        auto* track = GetTrack (t);
        if (track == nullptr)
            continue;
        for (int i = track->GetCount(); --i >= 0;)
        {
            // The counted pointer keeps the pattern alive after it leaves the track, since the
            // pieces are copied from it.
            PatternData::Ptr p = track->GetTimelinePattern (i);
            if (p == nullptr || ! p->IsSelected() || ! p->GetLoop())
                continue;
            const double L = p->GetLoopLength();
            if (! (L > 0.0)) // a zero or negative loop from a file would never end
                continue;

            const double c = p->GetStartBeat(), end = p->GetEndBeat(), ls = p->GetLoopStartBeat(), lp = p->GetLoopPlayStart();
            track->RemoveChildAt (i, false);

            // How far into the loop playback begins. A play start before the loop start counts as
            // 0, and one beyond the loop's end is wrapped back into it.
            const double r = std::fmod (juce::jmax (0.0, lp - ls), L);
            // The first piece is what remains of the loop from the play start. Values within
            // rounding error of 0 or of a full loop count as a full one, which avoids a sliver of
            // a piece.
            double u = std::abs (r) < 1e-9 || std::abs (r - L) < 1e-9 ? L : L - r;
            bool first = true;
            // The first step uses the shortened length, later ones the whole loop. For a pattern
            // from 0 to 10 with loop length 4, loop start 0 and play start 1, the pieces are 0 to
            // 3, 3 to 7 and 7 to 10, the last one cut at the pattern's end.
            for (double w = c; w < end; w += u, u = L)
            {
                PatternData::Ptr piece (new PatternData (p->GetPatternType()));
                piece->Copy (p.get(), true);
                piece->SetEndBeat (juce::jmin (end, w + u));
                piece->SetStartBeat (w);
                // Just the first piece keeps the original play start; the later ones begin at the
                // start of the loop.
                if (! first)
                    piece->SetLoopPlayStart (ls);
                first = false;
                track->AddPattern (piece.get());
                piece->SetSelected (true);
                pieces.add (piece);
            }
        }
    }
    SortTrackPatterns();
    NotifyGui (DT_PATTERN, DF_SPLIT);
    NotifyGui (DT_PATTERN, DF_ADD);
    return pieces;
}

void SongData::ExtendSongLength()
{
    const double x = GetLongestTrackEnd();
    if (x > viewportUpperBound)
    {
        // Grows the song with a tenth to spare: a pattern ending at 200 with a bound of 128 gives
        // 220. The bound isn't lowered here when patterns get shorter or go away.
        viewportUpperBound = x * 1.1;
        viewportEnd = viewportUpperBound;
        NotifyGui (DT_SONG, DF_VIEWPORT_END);
    }
}

void SongData::FitViewportToPatterns()
{
    // Has to come first, because it may change viewportEnd, which is read on the next line.
    ExtendSongLength();
    // Starts from the present viewport, so the result can widen the view but not narrow it.
    double first = viewportStart, last = viewportEnd;
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t); track != nullptr && track->GetCount() > 0)
        {
            for (int i = 0; i < track->GetCount(); ++i)
                if (auto* p = track->GetTimelinePattern (i))
                {
                    first = juce::jmin (first, juce::jmax (0.0, p->GetStartBeat()));
                    last = juce::jmax (last, p->GetEndBeat());
                }
        }
    viewportStart = first;
    viewportEnd = last;
}

double SongData::GetLongestTrackEnd() const
{
    double end = 0.0;
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            end = juce::jmax (end, track->GetLastPatternEnd());
    return end;
}

int SongData::CountClipPatterns() const
{
    int n = 0;
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            for (int s = 0; s < track->GetClipSlotCount(); ++s)
                n += track->GetClipPattern (s) != nullptr ? 1 : 0;
    return n;
}

// A scene and the clip slots at its index belong together across the tracks, so the slot is
// inserted in the tracks and the scene list at the same index. RemoveClipSlot undoes both in the
// same way.
void SongData::InsertClipSlot (const juce::String& sceneName, int index)
{
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            track->InsertClipSlot (index, nullptr);
    clipScenes->AddNewScene (sceneName, index);
    renumberClipScenes();
}

void SongData::RemoveClipSlot (int index)
{
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            track->RemoveClipPattern (index, true);
    clipScenes->RemoveChild (index, false);
    renumberClipScenes();
}

//==================================================================================================
// Transport, loop, viewport and view state.

void SongData::SetBpm (double value)
{
    // A ReWire host sets the tempo while it knows one.
    if (IsLoadedAsRewireDevice() && GetRewireTempo() > 0.0f)
        value = GetRewireTempo();
    // A non-finite tempo (a clock measured over no time) would never leave the range loop.
    if (std::isfinite (value) && value > 0.0 && ! IsNearlyEqual (value, bpm))
    {
        // Brings the tempo into 20 to 240 by octaves instead of cutting it off: 300 becomes 150
        // and 15 becomes 30. The range spans more than a factor of two, so halving can't drop a
        // value below 20.
        while (value > 240.0)
            value *= 0.5;
        while (value < 20.0)
            value *= 2.0;
        bpm = value;
        NotifyGui (DT_SONG, DF_BPM);
    }
    // From here on the stored tempo counts. A rejected or unchanged value therefore still passes
    // the current tempo to the tracks and live controls, but without a notification.
    value = bpm;
    rewireTempo = value;
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            track->SetTempo (value);
    for (int i = 0; i < liveControls->GetCount(); ++i)
        if (auto* control = liveControls->GetControl (i))
            control->SetOscillatorTempo (value);
}

void SongData::SetPlayStartMarker (double beats)
{
    playStartMarker = juce::jmax (0.0, beats);
    // The paste position follows whenever the play start is set.
    pasteMarker = playStartMarker;
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            track->SetPlayStartMarker (playStartMarker);
}

void SongData::SetRecordClipsToTimeline (bool on)
{
    if (on == recordClipsToTimeline)
        return;
    recordClipsToTimeline = on;
    // Looping is switched off on entry and not restored on leaving. On leaving, the song length is
    // extended to cover patterns that now end beyond it.
    if (on)
        loop = false;
    else
        ExtendSongLength();
    NotifyGui (DT_SONG, DF_RECORD_CLIPS_TO_TIMELINE);
}

bool SongData::SetLoop (bool on)
{
    if (! recording)
        loop = on;
    // The result tells whether the change was refused, not the new loop state: true means
    // recording is on and loop is unchanged.
    return recording;
}

void SongData::SetLoopStart (double x)
{
    if (recording)
        return;
    if (x < 0.0)
    {
        // A start dragged past beat 0 takes the end along by the overshoot: -2 with an end at 8
        // gives a loop from 0 to 6.
        loopEnd += x;
        x = 0.0;
    }
    loopStart = juce::jmin (x, loopEnd);
    NotifyGui (DT_SONG, DF_START_REGION);
}

void SongData::SetLoopEnd (double x)
{
    if (recording)
        return;
    // The song's upper bound grows with the loop end, so that the viewport can reach it.
    if (x > viewportUpperBound)
        viewportUpperBound = x;
    loopEnd = juce::jmax (x, loopStart);
    NotifyGui (DT_SONG, DF_END_REGION);
}

void SongData::SetViewportStart (double beats) noexcept
{
    // jlimit needs its lower limit not to exceed the upper one, which the inner jmax ensures if
    // the two bounds are ever reversed. Start and end are each limited to the bounds, not against
    // one another.
    viewportStart = juce::jlimit (viewportLowerBound, juce::jmax (viewportLowerBound, viewportUpperBound), beats);
}

void SongData::SetViewportEnd (double beats) noexcept
{
    viewportEnd = juce::jlimit (viewportLowerBound, juce::jmax (viewportLowerBound, viewportUpperBound), beats);
}

void SongData::SetTrackViewState (int state)
{
    // Playback stops when the view changes between states 1 and 2. Changes to or from another
    // state let it go on.
    if (playing && state != trackViewState && (state == 1 || state == 2) && (trackViewState == 1 || trackViewState == 2))
        Stop();
    showMixerView = false;
    patternEditorShown = false;
    SetShowPluginEditor (false, 0);
    trackViewState = state;
    SetSongEditMode (DF_SELECT_MODE);
    NotifyGui (DT_SONG, DF_SHOW_TRACKS);
}

void SongData::SetShowMixerView (bool on)
{
    showMixerView = on;
    if (! on)
        ReapplyTrackViewState();
    else
        NotifyGui (DT_SONG, DF_SHOW_MIXER_VIEW);
}

void SongData::SetShowPluginEditor (bool on, int target)
{
    if (on)
    {
        // The target is stored before the check for a frozen track, so it changes even when the
        // editor stays closed. Other targets leave the old one in place, which GetShownPluginUid
        // reads.
        if (target == DT_STREAM_PROCESSOR || target == DT_DRUM_SOUND_STREAM_PROCESSOR)
            showPluginTarget = target;
        if (auto* track = GetTrack (-1); track != nullptr && track->IsFrozen())
            return;
        showPluginEditor = true;
        NotifyGui (target, DF_SHOW_PLUGIN_EDITOR);
    }
    else if (showPluginEditor)
    {
        showPluginEditor = false;
        NotifyGui (DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR);
    }
}

void SongData::SetSongEditMode (int mode)
{
    // The mode number is also the function code sent to the user interface, so a mode must be a
    // valid notification code.
    songEditMode = mode;
    NotifyGui (DT_SONG, mode);
}

//==================================================================================================
// The block.

void SongData::ProcessRackPass (bool sendPass)
{
    // One call handles either the send racks or the other ones; the master rack belongs to
    // neither. The event is reset before queueing, because the chains queued below are counted on
    // it.
    chainCompletion.Reset();
    // clearQuick keeps the storage reserved in the constructor, so refilling the list doesn't
    // allocate.
    chainJobs.clearQuick();

    auto* pool = GetSignalChainPool();
    const bool multiCore = pool != nullptr && GetOptions().maximize_thread_use.load();
    auto inPass = [sendPass] (const RackData& rack) { return rack.IsSendRack() == sendPass && ! rack.IsMasterRack(); };

    // A chain whose job of an earlier block still runs is left alone whatever the option says:
    // its rack stays silent until the job ends, and that late job's output is never heard.
    auto available = [pool] (RackData& rack)
    {
        // Just the first chain is checked, since it is the one a rack gives to the pool.
        auto* chain = rack.GetSignalChain (0);
        if (pool == nullptr || chain == nullptr)
            return true;
        if (SignalChainPool::IsBusy (*chain))
        {
            // The rack won't run in this block, so the input it was given has to be released here.
            rack.GetIOBox().ReleaseInputParticles();
            return false;
        }
        // True once per late job. What that job left in the outputs belongs to an earlier block
        // and must go before the chain runs again.
        if (SignalChainPool::TakeLateEnd (*chain))
            chain->GetIOBox().ReleaseOutputParticles();
        return true;
    };

    if (! multiCore)
    {
        // The check for availability stands last in the condition because it releases particles
        // and must not touch racks outside this pass.
        for (int i = 0; i < rackBank->GetCount(); ++i)
            if (auto* rack = rackBank->GetRack (i); rack != nullptr && inPass (*rack) && available (*rack))
                rack->ProcessBlock();
        return;
    }

    // Racks that are bypassed, have no chain, are busy or exceed the pool's capacity are not
    // queued and are left to the last loop. Stopping at kCapacity also keeps the job list within
    // its reserved storage.
    for (int i = 0; i < rackBank->GetCount(); ++i)
        if (auto* rack = rackBank->GetRack (i); rack != nullptr && inPass (*rack) && ! rack->IsBypassed())
            if (auto* chain = rack->GetSignalChain (0); chain != nullptr && ! SignalChainPool::IsBusy (*chain)
                                                        && chainJobs.size() < SignalChainPool::kCapacity)
            {
                if (SignalChainPool::TakeLateEnd (*chain))
                    chain->GetIOBox().ReleaseOutputParticles();
                rack->QueueProcessBlock (chainCompletion, chainJobs);
            }

    if (! chainJobs.isEmpty())
        pool->RunBatch (chainJobs, chainCompletion);

    // Finished in bank order, with the racks that were not queued run here among them, so that
    // sends add up in the same order as on one core.
    for (int i = 0; i < rackBank->GetCount(); ++i)
        if (auto* rack = rackBank->GetRack (i); rack != nullptr && inPass (*rack))
        {
            auto* chain = rack->GetSignalChain (0);
            // WasQueued compares with the pool's most recent batch. If this pass queued nothing,
            // that batch is an older one and its answer would be stale, hence the check of the job
            // list first.
            if (chain != nullptr && ! chainJobs.isEmpty() && pool->WasQueued (*chain))
            {
                // A queued chain that missed the time limit may still be running, so its rack is
                // not finished and adds nothing to this block. Later blocks find it busy until the
                // job ends.
                if (pool->HasFinished (*chain))
                    rack->FinishBlock();
            }
            else if (available (*rack))
            {
                rack->ProcessBlock();
            }
        }
}
