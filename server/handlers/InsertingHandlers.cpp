/*
 * Puts objects that already exist into the model, and gives a shared plug-in instance a slot of
 * its own. Both calls reach the server as registered handlers that answer an empty value, so
 * success shows only in the notifications that follow. InsertObject picks the receiving list from
 * the target and mostly works on the selected parent, which index -1 stands for; Incoming screens
 * the object before it goes in. AddShared builds its slot under the control input lock, makes a
 * track or chain first when the target asks for one, then places the slot in the chain selected by
 * then.
 */
#include "server/handlers/InsertingHandlers.h"

#include "instruments/DrumSampler.h"
#include "instruments/DrumSound.h"
#include "model/AutomationCurveData.h"
#include "model/AutomationPointData.h"
#include "model/AutomationSetData.h"
#include "model/LiveControlData.h"
#include "model/LiveControlListData.h"
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SetManager.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/handlers/HandlerArguments.h"
#include "server/Server.h"

namespace
{
using namespace HandlerArguments;

/** The object of the class the target names; null for another class, and for an object the
    list already holds (inserting it twice would put one object in two places). */
template <typename Object>
Object* Incoming (const ServerValue& a2, const ChildListData* list)
{
    // A value without an object ends as null too, because dynamic_cast of a null pointer is null.
    // The list may also be null, so a caller need only test the result: a non-null object proves
    // that the list exists.
    auto* object = dynamic_cast<Object*> (a2.GetServerObject());
    return object != nullptr && list != nullptr && list->IndexOfChildObject (object) < 0 ? object : nullptr;
}

// True tells the handler to notify the views. A missing parent, an object of the wrong class or a
// target without a case gives false and leaves the model as it was.
bool InsertObject (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    // Songs, tracks, chains and processor slots go in at this index, -1 meaning the end. Patterns,
    // notes, live controls and automation don't use it.
    const int index = a1.IsEmpty() ? -1 : a1.GetInt();
    switch (target)
    {
        case DT_SONG:
        {
            auto* set = server.GetCurrentSet();
            auto* song = Incoming<SongData> (a2, set);
            return song != nullptr && set->InsertSong (song, index) != nullptr;
        }
        case DT_TRACK:
        {
            // Without a selected song Incoming gets a null list and returns null, so the track
            // test below covers the song as well.
            auto* song = server.GetSong (-1);
            auto* track = Incoming<TrackData> (a2, song);
            if (track == nullptr)
                return false;
            // The track's own rack goes into the bank first, at the same index.
            if (auto* rack = track->GetOutputRack(); rack != nullptr && song->GetRackBank()->IndexOfChildObject (rack) < 0)
                song->GetRackBank()->InsertRack (rack, index);
            // The track follows its rack, so the bank already holds any output rack by the time
            // the song holds the track. A rack that was in the bank before keeps its place there,
            // whatever the index.
            song->InsertTrack (track, index);
            return true;
        }
        case DT_PATTERN:
        {
            auto* pattern = dynamic_cast<PatternData*> (a2.GetServerObject());
            auto* song = server.GetSong (-1);
            // The pattern names its own track through GetTrackIndex, so the caller must have set
            // that before the call; a1 plays no part.
            auto* track = pattern != nullptr && song != nullptr ? song->GetTrack (pattern->GetTrackIndex()) : nullptr;
            if (track == nullptr || Incoming<PatternData> (a2, track) == nullptr)
                return false;
            // The class was settled by the cast above; Incoming served here only to refuse a
            // pattern the track already holds.
            track->AddPattern (pattern);
            return true;
        }
        case DT_NOTE:
        {
            auto* pattern = server.GetPattern (-1);
            auto* note = dynamic_cast<NoteData*> (a2.GetServerObject());
            if (pattern == nullptr || note == nullptr)
                return false;
            pattern->AddNoteObject (note);
            return true;
        }
        case DT_SIGNAL_CHAIN:
        {
            auto* rack = server.GetRack (-1);
            auto* chain = Incoming<SignalChainData> (a2, rack);
            // AddSignalChain can still refuse the chain; its null result then counts as a failure
            // and the views hear nothing.
            return chain != nullptr && rack->AddSignalChain (chain, index) != nullptr;
        }
        case DT_STREAM_PROCESSOR:
        {
            auto* chain = server.GetSignalChain (-1);
            auto* slot = Incoming<StreamProcessorData> (a2, chain);
            return slot != nullptr && chain->AddProcessor (slot, index) != nullptr;
        }
        case DT_LIVE_CONTROL:
        {
            auto* list = server.GetLiveControlList();
            auto* control = Incoming<LiveControlData> (a2, list);
            if (control == nullptr)
                return false;
            list->AddControl (control);
            return true;
        }
        case DT_PATTERN_AUTOMATION_POINT:
        case DT_RACK_AUTOMATION_POINT:
        case DT_DRUM_SOUND_AUTOMATION_POINT:
        {
            // The server picks the kind of curve from the target, which lets the three kinds of
            // point share this case.
            auto* curve = server.GetAutomationCurve (target, -1);
            auto* point = Incoming<AutomationPointData> (a2, curve);
            if (point == nullptr)
                return false;
            // The index comes from the point's own position, which keeps the curve in order of
            // position: with points at 1, 3 and 5, a new one at 4 goes in at index 2, ahead of the
            // 5.
            curve->InsertChild (point, curve->IndexOfFirstPointAfter (point->GetPosition()));
            return true;
        }
        case DT_PATTERN_AUTOMATION_CURVE:
        case DT_RACK_AUTOMATION_CURVE:
        {
            // The two targets differ only in whose automation set receives the curve. If no
            // pattern or rack is selected this stays null, and Incoming then refuses the curve.
            AutomationSetData* automation = nullptr;
            if (target == DT_PATTERN_AUTOMATION_CURVE)
            {
                if (auto* pattern = server.GetTimelinePattern (-1))
                    automation = pattern->GetAutomationSet();
            }
            else if (auto* rack = server.GetRack (-1))
                automation = rack->GetAutomationSet();
            auto* curve = Incoming<AutomationCurveData> (a2, automation);
            return curve != nullptr && automation->AddCurve (curve) != nullptr;
        }
        case DT_DRUM_SOUND:
        {
            auto* sampler = server.GetCurrentDrumSampler();
            auto* sound = dynamic_cast<DrumSound*> (a2.GetServerObject());
            if (sampler == nullptr || sound == nullptr)
                return false;
            // The sampler is searched by hand, comparing object identity, to keep one sound from
            // being entered twice; Incoming does this job for the other lists.
            for (int i = 0; i < sampler->GetNumSounds(); ++i)
                if (sampler->GetSound (i).get() == sound)
                    return false;
            sampler->InsertSound (sound, a1.GetInt());
            return true;
        }
        default:
            return false;
    }
}

// Returns true once the new slot sits in a chain. The target decides only where that chain comes
// from: a new track, a new chain in the selected rack, or the chain already selected.
bool AddShared (Server& server, int target)
{
    // Held until the function returns, so everything from reading the shared instance to
    // reconnecting the master bus happens under one hold of the lock.
    const ServerLock::ScopedLockType controlInput (server.GetControlInputLock());
    auto& manager = server.GetSetManager();
    auto shared = manager.GetCollectedProcessor (manager.GetMode());
    if (shared == nullptr)
        return false;

    // The counted pointer owns the slot until a chain takes it, so each early return below also
    // releases it.
    StreamProcessorData::Ptr slot (new StreamProcessorData());
    slot->AttachPlugin (shared);
    slot->SetProcessorType (StreamProcessorData::instrument);
    slot->SetPostGain (0.56);

    // A new track or a new chain becomes the selected chain's owner; the slot goes into the
    // selected chain, at its instrument position for DT_STREAM_PROCESSOR.
    switch (target)
    {
        case DT_TRACK:
            if (auto* song = server.GetSong (-1); song == nullptr || song->AddNewTrack (1, {}) == nullptr)
                return false;
            break;
        case DT_SIGNAL_CHAIN:
            if (auto* rack = server.GetRack (-1))
                rack->AddDefaultSignalChain();
            else
                return false;
            break;
        case DT_STREAM_PROCESSOR:
            break;
        default:
            return false;
    }
    // Asked for only after the switch, because adding a track or chain changes which one is
    // selected. Fetching it earlier would put the slot into the previous chain.
    auto* chain = server.GetSignalChain (-1);
    if (chain == nullptr || chain->AddProcessor (slot.get(), target == DT_STREAM_PROCESSOR ? chain->GetInstrumentIndex() : -1) == nullptr)
        return false;

    // Comes last, when the slot is already part of its chain.
    if (auto* set = server.GetCurrentSet())
        set->ReconnectMasterBus();
    return true;
}
} // namespace

void RegisterInsertingHandlers (Server& server)
{
    // The handlers keep a reference to the server, which must therefore outlive them.
    server.RegisterHandler (DF_ADD_OBJECT, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        // The views treat an inserted object like a new one.
        if (InsertObject (server, target, a1, a2))
            server.NotifyGui (target, DF_ADD);
        return ServerValue();
    });
    server.RegisterHandler (DF_ADD_SHARED, [&server] (int target, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        if (AddShared (server, target))
        {
            server.NotifyGui (target, DF_ADD);
            // The selection is announced after the addition, so views learn of the new object
            // before they are told to follow it.
            server.NotifyGui (target, DF_SELECT);
        }
        return ServerValue();
    });
}
