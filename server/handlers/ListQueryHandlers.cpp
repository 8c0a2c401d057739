/*
 * Answers the views' questions about lists: how long one is, whether a slot or its parent exists,
 * and which object sits at an index. Each registered function id leads to one function here, which
 * switches on the target type and asks the server for the owning object. A missing owner mostly
 * gives an empty value instead of a zero, so a caller can tell no list from an empty list. Nothing
 * is cached, and each answer reflects the model at the time of the call.
 */
#include "server/handlers/ListQueryHandlers.h"

#include "engine/AudioInterfaceProcessor.h"
#include "instruments/DrumKitList.h"
#include "instruments/DrumSampler.h"
#include "instruments/DrumSound.h"
#include "model/AutomationCurveData.h"
#include "model/AutomationSetData.h"
#include "model/ClipSceneListData.h"
#include "model/ControllerMap.h"
#include "model/LiveControlListData.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SetManager.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/SwingPresetList.h"
#include "model/TrackData.h"
#include "plugins/PluginList.h"
#include "server/DataTypes.h"
#include "server/handlers/HandlerArguments.h"
#include "server/handlers/HandlerSupport.h"
#include "server/Server.h"
#include "plugins/SoundManager.h"

namespace
{
using namespace HandlerArguments;

// Keeps two cases apart: a list with no children answers 0, and a missing list answers with an
// empty value.
ServerValue CountOf (const ChildListData* list)
{
    return list != nullptr ? ServerValue::FromInt (list->GetCount()) : ServerValue();
}

// Turns a null pointer into an empty value, so the lookups below can be passed in without a check
// of their own.
ServerValue ObjectValue (ServerObject* object)
{
    return object != nullptr ? ServerValue().SetServerObject (object) : ServerValue();
}

// Answers true or nothing, never an explicit false. Callers have to treat an empty value as no.
ServerValue Yes (bool condition) { return condition ? ServerValue::FromBool (true) : ServerValue(); }

// The two overloads let a null pattern or rack pass through as a null set. ListSize can then chain
// lookup, set and CountOf, and a gap at any stage ends as an empty value.
AutomationSetData* AutomationOf (const PatternData* pattern) { return pattern != nullptr ? pattern->GetAutomationSet() : nullptr; }
AutomationSetData* AutomationOf (const RackData* rack) { return rack != nullptr ? rack->GetAutomationSet() : nullptr; }

// Counts the children of the owner one level up, so where a1 is used it mostly names that owner
// and not an item of the list: for DT_TRACK it is the song, for DT_PATTERN the track. Several
// cases ignore a1 and use the current owner.
ServerValue ListSize (Server& server, int target, const ServerValue& a1)
{
    switch (target)
    {
        case DT_SONG:        return CountOf (server.GetCurrentSet());
        // May run on the audio device's thread, so keep this path a plain lookup and count, with
        // no waiting or allocation added to it.
        case DT_TRACK:       return CountOf (server.GetSong (a1));
        // The song counts these itself, because CountOf on the song gives the number for DT_TRACK.
        case DT_SEND_TRACK:
            if (auto* song = server.GetSong (a1))
                return ServerValue::FromInt (song->CountSendTracks());
            return {};
        case DT_PATTERN:     return CountOf (server.GetTrack (a1));
        case DT_CLIP_PATTERN:
            if (auto* track = server.GetTrack (a1))
                return ServerValue::FromInt (track->GetClipSlotCount());
            return {};
        case DT_CLIP_SCENE:
            if (auto* song = server.GetSong (-1))
                return CountOf (song->GetClipSceneList());
            return {};
        case DT_RACK:
            // While the master bus is selected the rack list has one row, whatever the bank holds.
            // The test has to come before the bank is counted.
            if (auto* set = server.GetCurrentSet(); set != nullptr && set->IsMasterBusSelected())
                return ServerValue::FromInt (1);
            return CountOf (server.GetCurrentRackBank());
        // A constant, given even without a current set. DF_SERVER_OBJECT for the same target can
        // still come back empty.
        case DT_GLOBAL_MASTER_RACK:           return ServerValue::FromInt (1);
        case DT_SIGNAL_CHAIN:                 return CountOf (server.GetRack (a1));
        case DT_STREAM_PROCESSOR:             return CountOf (server.GetSignalChain (a1));
        // Takes the chain at -1 and ignores a1, unlike DT_STREAM_PROCESSOR above, where a1 picks
        // the chain.
        case DT_AUDIO_EFFECT_STREAM_PROCESSOR: return CountOf (server.GetSignalChain (-1));
        // The length is the number of parameters of the slot that a1 picks. The two targets differ
        // in where the slot is looked up: among the stream processors or among those of the drum
        // sound.
        case DT_PLUGIN:
        case DT_DRUM_SOUND_PLUGIN:
        {
            auto* slot = target == DT_PLUGIN ? server.GetStreamProcessor (a1) : server.GetDrumSoundStreamProcessor (a1);
            return slot != nullptr ? ServerValue::FromInt (slot->GetNumParameters()) : ServerValue();
        }
        // Programs are counted for the slot at -1; a1 plays no part.
        case DT_PLUGIN_PROGRAM:
        case DT_DRUM_SOUND_PLUGIN_PROGRAM:
        {
            auto* slot = target == DT_PLUGIN_PROGRAM ? server.GetStreamProcessor (-1) : server.GetDrumSoundStreamProcessor (-1);
            return slot != nullptr ? ServerValue::FromInt (slot->GetNumPrograms()) : ServerValue();
        }
        case DT_PATTERN_AUTOMATION_POINT:
        case DT_RACK_AUTOMATION_POINT:
        case DT_DRUM_SOUND_AUTOMATION_POINT:
            // The target goes along with the index because it tells the server which kind of curve
            // to look up. An absent curve gives an empty value through CountOf.
            return CountOf (server.GetAutomationCurve (target, IndexOrSelected (a1)));
        case DT_PATTERN_AUTOMATION_CURVE: return CountOf (AutomationOf (server.GetPattern (a1)));
        case DT_RACK_AUTOMATION_CURVE:    return CountOf (AutomationOf (server.GetRack (a1)));
        // Needs two owners, as a pattern keeps a separate automation set for each drum sound. a1
        // picks the pattern, while the sound is the one at -1; if either is missing the answer is
        // empty.
        case DT_DRUM_SOUND_AUTOMATION_CURVE:
        {
            auto* pattern = server.GetPattern (a1);
            auto* sound = server.GetDrumSound (ServerValue::FromInt (-1));
            return pattern != nullptr && sound != nullptr ? CountOf (pattern->GetDrumSoundAutomationSet (sound)) : ServerValue();
        }
        // Both targets are views of one list, so their lengths always agree.
        case DT_LIVE_CONTROL:
        case DT_LIVE_CONTROL_SURFACE:     return CountOf (server.GetLiveControlList());
        case DT_CONTROLLER_ACTION:
            if (auto* song = server.GetSong (-1))
                return ServerValue::FromInt (song->GetControllerMap().GetNumActions());
            return {};
        case DT_SWING_PRESET:
            if (auto* set = server.GetCurrentSet())
                return ServerValue::FromInt (set->GetSwingPresetList().GetNumPresets());
            return {};
        // The sampler and its sounds share one count, taken from the current sampler.
        case DT_DRUM_SAMPLER:
        case DT_DRUM_SOUND:
            if (auto* sampler = server.GetCurrentDrumSampler())
                return ServerValue::FromInt (sampler->GetNumSounds());
            return {};
        case DT_DRUM_SOUND_SIGNAL_CHAIN:
            // The cast gives null for a null chain and for one that is not a SignalChainData, and
            // CountOf turns both into an empty value.
            if (auto* sound = server.GetDrumSound (ServerValue::FromInt (-1)))
                return CountOf (dynamic_cast<SignalChainData*> (sound->GetSignalChain()));
            return {};
        case DT_DRUM_KIT:
            if (auto* kits = server.GetDrumKitList())
                return ServerValue::FromInt (kits->GetNumKits());
            return {};
        case DT_PLUGIN_LIST:
            if (auto* sounds = server.GetSoundManager())
                return ServerValue::FromInt (sounds->GetFoundPluginFiles().size());
            return {};
        case DT_QUARANTINED_PLUGIN:
            if (auto* sounds = server.GetSoundManager())
                return ServerValue::FromInt (sounds->GetPluginList().GetQuarantinedCount());
            return {};
        // The browsers' rows: a category's sounds, or (a1 empty) those of the selected results.
        case DT_INSTRUMENT_PLUGIN:
        case DT_AUDIO_EFFECT_PLUGIN:
        case DT_MIDI_EFFECT_PLUGIN:
        case DT_AUDIO_FILE_SOUND:
        case DT_DRUM_AUDIO_FILE_SOUND:
            if (auto* sounds = server.GetSoundManager())
                return ServerValue::FromInt (sounds->GetGroupSoundCount (target, a1.IsEmpty() ? -1 : a1.GetInt()));
            return {};
        case DT_SHARED_PLUGIN:
            return ServerValue::FromInt (server.GetSetManager().GetNumCollectedProcessors());
        case DT_RECENTLY_OPENED_SONGS:
            return ServerValue::FromInt (server.GetSetManager().GetRecentlyOpened().size());
        case DT_BUFFER_SIZE:
            if (auto* engine = server.GetAudioEngine())
                return ServerValue::FromInt (engine->GetNumBufferSizes());
            return {};
        // The open device's channels; none while no device is open.
        case DT_AUDIO_INPUT_DEVICE:
            if (auto* engine = server.GetAudioEngine())
                return ServerValue::FromInt (engine->GetNumInputChannelNames());
            return {};
        case DT_AUDIO_OUTPUT_DEVICE:
            if (auto* engine = server.GetAudioEngine())
                return ServerValue::FromInt (engine->GetNumOutputChannelNames());
            return {};
        default:
            // Sound categories are recognised by a helper instead of by case labels, so a target
            // with its own case above does not get here. Any target that is not a category falls
            // through to the empty answer.
            if (HandlerSupport::IsSoundCategoryList (target))
                if (auto* sounds = server.GetSoundManager())
                    return ServerValue::FromInt (sounds->GetCategoryCount (target));
            return {};
    }
}

// Tells whether a row can be used, with the argument that matters depending on the target. Apart
// from DT_CLIP_PATTERN, the answer is true or empty, as Yes gives it.
ServerValue IsSlotUsed (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    switch (target)
    {
        case DT_SONG:
        case DT_LIVE_CONTROL:
        case DT_LIVE_CONTROL_SURFACE:        return Yes (server.GetSong (a1) != nullptr);
        case DT_TRACK:                       return Yes (server.GetTrack (a1) != nullptr);
        // The track in a2 decides; a1 is not read, so the answer says nothing about one particular
        // pattern.
        case DT_PATTERN:                     return Yes (server.GetTrack (a2) != nullptr);
        case DT_RACK:                        return Yes (server.GetRack (a1) != nullptr);
        case DT_SIGNAL_CHAIN:
        case DT_AUDIO_EFFECT_SIGNAL_CHAIN:   return Yes (server.GetSignalChain (a1) != nullptr);
        case DT_STREAM_PROCESSOR:            return Yes (server.GetStreamProcessor (a1) != nullptr);
        case DT_DRUM_SOUND_STREAM_PROCESSOR: return Yes (server.GetDrumSoundStreamProcessor (a1) != nullptr);
        // These targets answer true without a lookup. A caller that needs the object itself must
        // still check what DF_SERVER_OBJECT returns.
        case DT_NOTE:
        case DT_PATTERN_AUTOMATION_POINT:
        case DT_RACK_AUTOMATION_POINT:
        case DT_PATTERN_AUTOMATION_CURVE:
        case DT_RACK_AUTOMATION_CURVE:
        case DT_GLOBAL_MASTER_RACK:
        case DT_DRUM_SOUND_AUTOMATION_CURVE:
        case DT_DRUM_SOUND_AUTOMATION_POINT: return Yes (true);
        // Signed, as the views expect: a negative index counts as used.
        case DT_SHARED_PLUGIN:               return Yes (a1.GetInt() < server.GetSetManager().GetNumCollectedProcessors());
        // Answers an explicit false for a free clip slot, where the other cases leave the value
        // empty. A caller that tests only for emptiness would take the free slot for a used one.
        case DT_CLIP_PATTERN:                return ServerValue::FromBool (server.GetClipPattern (a1) != nullptr);
        default:                             return {};
    }
}

// Takes no index: it asks whether the owner at -1 exists, which is what a view needs before it
// offers to add a child.
ServerValue DoesParentExist (Server& server, int target)
{
    // Categories are answered first, since they have no owner in the song to look up.
    if (HandlerSupport::IsSoundCategoryList (target))
        return Yes (true);
    switch (target)
    {
        case DT_SONG:
        case DT_AUDIO_EFFECT_CHANNEL:          return Yes (true);
        case DT_TRACK:
        case DT_RACK:
        case DT_LIVE_CONTROL:
        case DT_LIVE_CONTROL_SURFACE:           return Yes (server.GetSong (-1) != nullptr);
        case DT_SIGNAL_CHAIN:                   return Yes (server.GetRack (-1) != nullptr);
        case DT_STREAM_PROCESSOR:               return Yes (server.GetSignalChain (-1) != nullptr);
        default:                                return {};
    }
}

// Accepts two ways to name a processor. With DT_STREAM_PROCESSOR, a1 is the processor itself; with
// DT_SIGNAL_CHAIN, a1 is the chain and a2 the position in it, which must be given.
ServerValue GetStreamProcessor (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (target == DT_STREAM_PROCESSOR)
        return ObjectValue (server.GetStreamProcessor (a1));
    if (target != DT_SIGNAL_CHAIN || a2.IsEmpty())
        return {};
    auto* chain = server.GetSignalChain (a1);
    // Every negative position is folded into -1, so an a2 of -5 asks the chain for -1 and an a2 of
    // 3 for 3.
    return chain != nullptr ? ObjectValue (chain->GetProcessor (a2.GetInt() < 0 ? -1 : a2.GetInt())) : ServerValue();
}

// Gives the position of the instrument within a chain. An answer of -1 means the target is known
// but has no such position, while an empty value means the question does not apply to the target.
ServerValue GeneratorIndex (Server& server, int target, const ServerValue& a1)
{
    SignalChainData* chain = nullptr;
    switch (target)
    {
        case DT_TRACK:
        // Both targets use the chain at -1; a1 counts only for DT_SIGNAL_CHAIN.
        case DT_STREAM_PROCESSOR:            chain = server.GetSignalChain (-1); break;
        case DT_SIGNAL_CHAIN:                chain = server.GetSignalChain (a1); break;
        // Answered without a lookup: for this target the index is -1 whatever the chain holds.
        case DT_DRUM_SOUND_STREAM_PROCESSOR: return ServerValue::FromInt (-1);
        default:                             return {};
    }
    // A missing chain and one without the type flag both give -1, so GetInstrumentIndex is asked
    // only of a flagged chain.
    return ServerValue::FromInt (chain != nullptr && chain->IsChainTypeFlag1() ? chain->GetInstrumentIndex() : -1);
}

// Hands out the model object behind a row. The result is empty when the target is unknown or the
// lookup finds nothing, so callers must check it before use.
ServerValue GetServerObject (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    switch (target)
    {
        case DT_SONG:             return ObjectValue (server.GetSong (a1));
        case DT_TRACK:            return ObjectValue (server.GetTrack (a1));
        case DT_RACK:             return ObjectValue (server.GetRack (a1));
        case DT_SIGNAL_CHAIN:     return ObjectValue (server.GetSignalChain (a1));
        case DT_LIVE_CONTROL:     return ObjectValue (server.GetLiveControl (a1));
        case DT_PATTERN:          return ObjectValue (server.GetTimelinePattern (a1));
        // The one target here that needs a2, as GetNote takes both arguments.
        case DT_NOTE:             return ObjectValue (server.GetNote (a1, a2));
        // A plugin and its programs have no object of their own here; all three targets give the
        // stream processor that a1 picks.
        case DT_STREAM_PROCESSOR:
        case DT_PLUGIN:
        case DT_PLUGIN_PROGRAM:   return ObjectValue (server.GetStreamProcessor (a1));
        case DT_DRUM_SOUND_STREAM_PROCESSOR: return ObjectValue (server.GetDrumSoundStreamProcessor (a1));
        case DT_GLOBAL:
        case DT_SET:              return ObjectValue (server.GetCurrentSet());
        case DT_GLOBAL_MASTER_RACK:
            if (auto* set = server.GetCurrentSet())
                return ObjectValue (set->GetMasterBus());
            return {};
        case DT_PATTERN_AUTOMATION_POINT:
        case DT_RACK_AUTOMATION_POINT:
        case DT_DRUM_SOUND_AUTOMATION_POINT:
            return ObjectValue (server.GetAutomationPoint (target, a1));
        case DT_PATTERN_AUTOMATION_CURVE:
        case DT_RACK_AUTOMATION_CURVE:
            return ObjectValue (server.GetAutomationCurve (target, IndexOrSelected (a1)));
        case DT_DRUM_SOUND:
            // An empty a1 becomes index -1. GetSound returns a smart pointer, and get() passes the
            // raw pointer on while that temporary is still alive.
            if (auto* sampler = server.GetCurrentDrumSampler())
                return ObjectValue (sampler->GetSound (a1.IsEmpty() ? -1 : a1.GetInt()).get());
            return {};
        case DT_QUARANTINED_PLUGIN:
            // Has no fallback for an empty a1, unlike the drum sound above. The entry is packed
            // with SetSoundItem and not as a server object, so the caller has to read it back as a
            // sound item.
            if (auto* sounds = server.GetSoundManager(); sounds != nullptr && ! a1.IsEmpty())
                if (auto* entry = sounds->GetQuarantinedSound (a1.GetInt()))
                    return ServerValue().SetSoundItem (entry);
            return {};
        default:
            return {};
    }
}
} // namespace

// Registers each id for all targets and leaves it to the functions above to answer unknown ones
// with an empty value. The handlers hold a reference to the server, so they must not be called
// after it is gone.
void RegisterListQueryHandlers (Server& server)
{
    server.RegisterHandler (DF_LIST_SIZE, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return ListSize (server, target, a1);
    });
    server.RegisterHandler (DF_SELECTED_LIST_SIZE, [&server] (int target, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        // Patterns are the one list with a selected size; for another target the song stays null
        // and the answer is empty.
        auto* song = target == DT_PATTERN ? server.GetSong (-1) : nullptr;
        // Collects the selected patterns anew on each call just to count them, so the cost grows
        // with the song.
        return song != nullptr ? ServerValue::FromInt (song->CollectSelectedPatterns().size()) : ServerValue();
    });
    server.RegisterHandler (DF_IS_SLOT_USED, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return IsSlotUsed (server, target, a1, a2);
    });
    server.RegisterHandler (DF_DOES_PARENT_EXIST, [&server] (int target, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        return DoesParentExist (server, target);
    });
    server.RegisterHandler (DF_GET_STREAM_PROCESSOR, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return GetStreamProcessor (server, target, a1, a2);
    });
    server.RegisterHandler (DF_GENERATOR_INDEX, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return GeneratorIndex (server, target, a1);
    });
    server.RegisterHandler (DF_SERVER_OBJECT, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return GetServerObject (server, target, a1, a2);
    });
}
