/*
 * Routes controller input to the actions mapped to it, learns new mappings and stores them.
 * Actions live in two lists, the relative ones shared by all maps and the bound ones of this song,
 * and an index counts through the shared list first. Learning is armed by StartLearn and completed
 * by the next input, which uses memory set aside beforehand. Bound actions are saved in the song
 * element. The shared ones go to a global file in two steps: PrepareGlobalFile builds the XML, and
 * WritePreparedGlobalFile later does the disk work.
 */
#include "model/ControllerMap.h"

#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "app/XmlFileHelpers.h"
#include "model/ClipPatternData.h"
#include "model/ClipSceneData.h"
#include "model/ControllerMapXmlNames.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "platform/Log.h"
#include "server/ServerFacade.h"

#include <mutex>

std::function<void (const juce::File&)> ControllerMap::onWriteGlobalFile;

namespace
{
/** The global file's content made by the latest save under the server lock, waiting for a
    save's write step. */
struct PreparedGlobalFile
{
    // Null when nothing waits to be written.
    std::unique_ptr<juce::XmlElement> root;
    juce::File file;
    // Shared ownership lets a failed write set the flag again even after the preparing map is
    // gone.
    std::shared_ptr<std::atomic<bool>> changed; // the preparing map's flag
};

struct GlobalFileState
{
    std::mutex writeLock;    // one write at a time; taken outside the server lock, before preparedLock
    std::mutex preparedLock; // guards prepared; taken briefly, also under the server lock
    PreparedGlobalFile prepared;
};

GlobalFileState& globalFileState()
{
    // Never destroyed: maps released late in the program's exit still reach it.
    static auto& state = *new GlobalFileState();
    return state;
}

/** The relative actions, which every song shares: read once from the global file of the
    library in use, changed only under the server lock. */
struct SharedRelativeActions
{
    std::vector<ControllerAction::Ptr> actions;
    // Each map's constructor copies this pointer, so all maps raise and clear one flag.
    std::shared_ptr<std::atomic<bool>> changed = std::make_shared<std::atomic<bool>> (false);
    juce::File loadedFrom;
    bool loaded = false;
};

SharedRelativeActions& sharedRelative()
{
    static auto& shared = *new SharedRelativeActions();
    return shared;
}
} // namespace

ControllerMap::ControllerMap (SongData* ownerSong) : owner (ownerSong), globalActionsChanged (sharedRelative().changed)
{
    LoadGlobalFile();
}

// Writes nothing: the thread that lets a song go may be any, and the saves write the file.
ControllerMap::~ControllerMap() { actions.clear(); }

// The list is not a member: a change through one map shows in all of them, and shifts the indices
// of their bound actions too.
std::vector<ControllerAction::Ptr>& ControllerMap::relativeActions() noexcept { return sharedRelative().actions; }

const std::vector<ControllerAction::Ptr>& ControllerMap::relativeActions() const noexcept { return sharedRelative().actions; }

//==================================================================================================
// Controller input.

void ControllerMap::HandleControllerInput (int controlCode, int channel, float value) noexcept
{
    // The input that completes learning is used up by it; its value is not applied to the new
    // target.
    if (learning.load())
    {
        // With no selected object of that kind the result is null as well, and the learned action
        // becomes relative.
        ServerObject* object = pendingRelative ? nullptr : FindSelectedTargetObject (pendingTarget);
        // Removed actions wait in the retired list: nothing is freed on this thread.
        if (const int i = FindActionForControl (controlCode, channel); i >= 0)
            removeAt (i, true);
        // Searched only after the first removal, because removing shifts the indices and one
        // action may match both searches.
        if (const int i = FindAction (pendingTarget, pendingFunction, pendingIndex); i >= 0)
            removeAt (i, true);
        AddLearnedAction (controlCode, channel, object, pendingTarget, pendingFunction, pendingIndex);
        stopLearn();
        return;
    }

    // A control without an action gives index -1, for which GetAction returns null.
    if (auto* action = GetAction (FindActionForControl (controlCode, channel)))
        applyValue (*action, value);
}

void ControllerMap::applyValue (ControllerAction& action, float value) noexcept
{
    auto* object = action.GetTargetObject();
    // The server reads a processor parameter's number from the first argument (the selected
    // processor is the object there), so a relative parameter action passes its index there;
    // every other relative call leaves the first argument empty for the selected object.
    const auto selector = action.GetFunction() == DF_PLUGIN_PARAMETER ? ServerValue::FromInt (action.GetParameterIndex())
                                                                      : ServerValue();
    const auto current = object != nullptr ? object->GetProperty (action.GetFunction(), action.GetParameterIndex())
                                           : CallServerDirect (action.GetTarget(), action.GetFunction(), selector);
    ServerValue newValue;
    // The kind of the target's current value picks the mapping, so an integer target is handled as
    // on/off, and an empty value counts as off. Targets of other kinds are left alone.
    switch (current.GetKind())
    {
        case ServerValue::kindReal:
        {
            float x = 0.0f;
            if (! action.MapToRealValue (value, (float) current.GetDouble(), x))
                return;
            newValue = ServerValue::FromFloat (x);
            break;
        }
        case ServerValue::kindEmpty:
        case ServerValue::kindInt:
        case ServerValue::kindBool:
        {
            bool state = false;
            if (! action.MapToBoolValue (value, ! current.IsEmpty() && current.GetBool(), state))
                return;
            newValue = ServerValue::FromBool (state);
            break;
        }
        default:
            return;
    }

    // A bound object takes the value directly; a relative action goes through the server, which
    // resolves the empty first argument to the selected object of the kind.
    if (object != nullptr)
        object->SetProperty (action.GetFunction(), action.GetParameterIndex(), newValue);
    else
        CallServerDirect (action.GetTarget(), action.GetFunction(), selector, newValue, {}); // no undo point from the block
}

//==================================================================================================
// Learning.

void ControllerMap::StartLearn (int target, int function, int parameterIndex, bool relative)
{
    const ScopedServerLock sl;
    // Removed actions are freed here, off the audio thread, and the cleared list keeps its
    // capacity for the next two.
    releaseRetired();
    // What the completion on the audio thread adds and removes, made here.
    if (spare == nullptr)
        spare = new ControllerAction();
    // Whether the learned action will be bound or relative is settled only when the input arrives,
    // so both lists get room for one more.
    actions.reserve (actions.size() + 1);
    relativeActions().reserve (relativeActions().size() + 1);
    // Completion retires at most two actions: the control's old one and the target's old one.
    retired.reserve (2);

    pendingTarget = target;
    pendingFunction = function;
    pendingIndex = parameterIndex;
    pendingRelative = relative;
    learnUiMode.store (false);
    // Set last: HandleControllerInput tests this flag first and then relies on the pending fields
    // being filled in.
    learning.store (true);
    NotifyGui (DT_GLOBAL, DF_LEARN_HARDWARE, ServerValue::FromBool (true));
}

void ControllerMap::StopLearn()
{
    const ScopedServerLock sl;
    releaseRetired();
    stopLearn();
}

// Also runs on the audio thread when learning completes, so it must not free the retired actions;
// StopLearn does that itself before calling it.
void ControllerMap::stopLearn()
{
    learning.store (false);
    learnUiMode.store (false);
    pendingTarget = 0;
    pendingFunction = 0;
    pendingIndex = -1;
    pendingRelative = false;
    NotifyGui (DT_GLOBAL, DF_LEARN_HARDWARE, ServerValue::FromBool (false));
}

void ControllerMap::EnterLearnUiMode()
{
    const ScopedServerLock sl;
    releaseRetired();
    learnUiMode.store (true);
}

// Dropping an action may also release the last reference to its target object, so this must stay
// out of HandleControllerInput and what it calls.
void ControllerMap::releaseRetired()
{
    retired.clear();
}

//==================================================================================================
// Actions.

void ControllerMap::AddLearnedAction (int controlCode, int channel, ServerObject* object, int target, int function,
                                      int parameterIndex)
{
    // Keeps one action per control and one per target. When called from HandleControllerInput, the
    // matches found there have already moved to the retired list.
    if (const int i = FindActionForControl (controlCode, channel); i >= 0)
        removeAt (i, false);
    if (const int i = FindAction (target, function, parameterIndex); i >= 0)
        removeAt (i, false);

    // StartLearn leaves a spare, so completing a learn allocates no action; a call without one
    // creates it here.
    ControllerAction::Ptr action = spare != nullptr ? spare : ControllerAction::Ptr (new ControllerAction());
    spare = nullptr;
    action->SetControlCode (controlCode);
    action->SetChannel (channel);
    action->SetTarget (target);
    action->SetFunction (function);
    action->SetParameterIndex (parameterIndex);
    // Has to follow the removals above: removing an old action of the same code clears this flag.
    setLearnedFlag (controlCode, true);
    // Null makes the action relative, and the owning song is bound uncounted.
    action->SetTargetObject (object, object != owner);
    if (action->IsRelative())
    {
        globalActionsChanged->store (true);
        relativeActions().push_back (action);
    }
    else
    {
        actions.push_back (action);
    }
}

void ControllerMap::RemoveAction (int index)
{
    const ScopedServerLock sl;
    releaseRetired();
    // An index outside the combined list is ignored.
    if (juce::isPositiveAndBelow (index, GetNumActions()))
        removeAt (index, false);
}

// Takes an index into the combined list and finds the list it falls in: with 3 relative actions,
// index 4 is the bound action at 4 - 3 = 1. The index must be valid, as nothing is checked here.
void ControllerMap::removeAt (int index, bool onAudioThread)
{
    auto& relative = relativeActions();
    const bool isRelative = index < (int) relative.size();
    auto& list = isRelative ? relative : actions;
    const int at = isRelative ? index : index - (int) relative.size();
    // This reference keeps the action alive past the erase, since its code and binding are still
    // needed below.
    ControllerAction::Ptr action = list[(size_t) at];
    list.erase (list.begin() + at);
    setLearnedFlag (action->GetControlCode(), false);
    if (action->IsRelative())
        globalActionsChanged->store (true);

    if (onAudioThread)
    {
        retired.push_back (action);
        return;
    }
    action = nullptr;
    // Gives memory back once less than half is used: 3 actions in a capacity of 8 shrink, 4 do
    // not.
    if (actions.size() * 2 < actions.capacity())
        actions.shrink_to_fit();
}

// Only these three codes have a flag, which lets IsControllerMapped answer without searching the
// lists; for other codes it returns false.
void ControllerMap::setLearnedFlag (int controlCode, bool on) noexcept
{
    switch (controlCode)
    {
        case 1:  controller1Learned = on; break;
        case 11: controller11Learned = on; break;
        case 64: controller64Learned = on; break;
        default: break;
    }
}

int ControllerMap::GetNumActions() const noexcept { return (int) (relativeActions().size() + actions.size()); }

// Null for an index out of range, -1 included, so a search result can be passed in directly. The
// pointer is not counted and holds only while the action stays in its list.
ControllerAction* ControllerMap::GetAction (int index) const noexcept
{
    const auto& relative = relativeActions();
    if (! juce::isPositiveAndBelow (index, GetNumActions()))
        return nullptr;
    return index < (int) relative.size() ? relative[(size_t) index].get() : actions[(size_t) index - relative.size()].get();
}

// The bound object is not compared: two actions with the same kind, function and parameter index
// match even if they act on different objects.
int ControllerMap::FindAction (int target, int function, int parameterIndex) const noexcept
{
    for (int i = 0; i < GetNumActions(); ++i)
    {
        const auto& a = *GetAction (i);
        if (a.GetTarget() == target && a.GetFunction() == function && a.GetParameterIndex() == parameterIndex)
            return i;
    }
    return -1;
}

// Returns the first match, so a relative action wins over a bound one for the same control. An
// action on channel 0 matches whatever channel the input came from.
int ControllerMap::FindActionForControl (int controlCode, int channel) const noexcept
{
    for (int i = 0; i < GetNumActions(); ++i)
    {
        const auto& a = *GetAction (i);
        if (a.GetControlCode() == controlCode && (a.GetChannel() == 0 || a.GetChannel() == channel))
            return i;
    }
    return -1;
}

bool ControllerMap::IsControllerMapped (int controlCode) const noexcept
{
    return (controlCode == 1 && controller1Learned) || (controlCode == 11 && controller11Learned)
           || (controlCode == 64 && controller64Learned);
}

//==================================================================================================
// Files.

juce::File ControllerMap::GetGlobalFile()
{
    const auto user = GetUserDirectory();
    // juce::File expects an absolute path. The empty file returned instead makes saving stop early
    // and loading find nothing.
    if (user.isEmpty() || ! juce::File::isAbsolutePath (user))
        return {};
    return juce::File (user).getChildFile (FileNames::globalMidiMap);
}

void ControllerMap::ReleaseRemovedTargets()
{
    if (owner == nullptr)
        return;
    // Runs backwards so that an erase does not move the entries still to be visited.
    for (size_t i = actions.size(); i-- > 0;)
    {
        auto* object = actions[i]->GetTargetObject();
        // A target counts as removed when the song no longer finds this same object under its uid.
        // Without this step the action's reference would keep the removed object alive. The song
        // itself is exempt, being bound uncounted.
        if (object != nullptr && object != owner && owner->FindObjectByUid (object->GetUidString()) != object)
        {
            setLearnedFlag (actions[i]->GetControlCode(), false);
            actions.erase (actions.begin() + (std::ptrdiff_t) i);
        }
    }
}

void ControllerMap::WriteSongXml (juce::XmlElement& songElement)
{
    ReleaseRemovedTargets();
    // Counts the relative actions too, so the element may be written with no children.
    if (GetNumActions() > 0)
    {
        auto* element = songElement.createNewChildElement (name);
        for (const auto& action : actions)
        {
            if (GetProgressWatcherStatus())
                break;
            if (action->IsBoundToObject())
                action->WriteXml (*element);
        }
    }
    // Builds XML in memory only; the disk is left to WritePreparedGlobalFile.
    PrepareGlobalFile();
}

void ControllerMap::PrepareGlobalFile()
{
    // No action was added or removed since the last prepared copy, so the file needs no new one.
    if (! globalActionsChanged->load())
        return;
    const auto file = GetGlobalFile();
    if (file == juce::File())
        return;

    // The list is written whole or not at all: an interrupted one would leave the shared
    // file short of actions.
    if (GetProgressWatcherStatus())
        return;
    auto root = std::make_unique<juce::XmlElement> (name);
    for (const auto& action : relativeActions())
        action->WriteXml (*root);

    // Cleared before the write, not after it, so that a change made in between raises it again and
    // is saved next time. A failed write raises it too.
    globalActionsChanged->store (false);
    auto& state = globalFileState();
    const std::lock_guard<std::mutex> sl (state.preparedLock);
    // Content not yet written for another file would be lost: its map writes at its next save.
    if (state.prepared.changed != nullptr && state.prepared.file != file)
        state.prepared.changed->store (true);
    // Replacing a waiting copy for the same file loses nothing, as each copy holds the whole list.
    state.prepared = { std::move (root), file, globalActionsChanged };
}

bool ControllerMap::WritePreparedGlobalFile()
{
    auto& state = globalFileState();
    // Held through the whole write, so an older copy cannot land on disk after a newer one.
    const std::lock_guard<std::mutex> writing (state.writeLock);
    PreparedGlobalFile next;
    {
        // Held just for the swap: a thread preparing the next copy under the server lock does not
        // wait for the disk.
        const std::lock_guard<std::mutex> sl (state.preparedLock);
        std::swap (next, state.prepared);
    }
    // Nothing waiting counts as success.
    if (next.root == nullptr)
        return true;

    if (GetProgressWatcherStatus())
    {
        // The copy taken out is dropped; the raised flag makes the next save build a new one.
        next.changed->store (true);
        return false;
    }
    if (onWriteGlobalFile)
        onWriteGlobalFile (next.file);
    if (SaveXmlFileSafely (*next.root, next.file, false))
        return true;
    next.changed->store (true);
    return false;
}

// Does both steps at once. The result is not passed on, but a failed write leaves the changed flag
// set for the next save.
void ControllerMap::SaveGlobalFile()
{
    PrepareGlobalFile();
    WritePreparedGlobalFile();
}

void ControllerMap::LoadGlobalFile()
{
    auto& shared = sharedRelative();
    const auto file = GetGlobalFile();
    // A different path, as after a change of user directory, reads again and replaces the shared
    // list.
    if (shared.loaded && shared.loadedFrom == file)
        return;

    // The first map of a library reads its file; every later one shares what it read.
    const ScopedServerLock sl;
    // Set even if the file turns out to be missing or unreadable, so later maps do not try again.
    shared.loaded = true;
    shared.loadedFrom = file;
    shared.actions.clear();
    shared.changed->store (false);
    if (! file.existsAsFile())
        return;
    // Without a song no uid can be resolved, so each action in this file becomes relative.
    if (auto root = ParseWholeXmlFile (file))
        ReadXml (root.get(), nullptr);
    shared.changed->store (false);
}

void ControllerMap::ReloadGlobalFile()
{
    {
        const ScopedServerLock sl;
        // Makes the next load read the file even though its path is unchanged; shared actions not
        // yet saved are lost.
        sharedRelative().loaded = false;
    }
    // The temporary map's constructor already does the reading, and the explicit call then finds
    // it done.
    ControllerMap().LoadGlobalFile();
}

void ControllerMap::ReadSongXml (const juce::XmlElement& songElement, SongData* song)
{
    releaseRetired();
    actions.clear();
    actions.shrink_to_fit();
    // Has to come before the song is read: loading may clear the shared list, and with it relative
    // actions the song adds.
    LoadGlobalFile();
    // A song without the element passes null, which ReadXml ignores.
    ReadXml (songElement.getChildByName (name), song);
}

void ControllerMap::ReadXml (const juce::XmlElement* root, SongData* song)
{
    if (root == nullptr || ! (IsXmlTag (*root, ControllerMapXml::controllerMap) || IsXmlTag (*root, ControllerMapXml::globalMidiMap)))
        return;

    for (auto* child : root->getChildIterator())
        if (IsXmlTag (*child, ControllerMapXml::controllerAction))
        {
            ControllerAction::Ptr action (new ControllerAction());
            action->ReadXml (*child, song);
            // Three outcomes follow: a resolved uid gives a bound action, an unresolved one in a
            // song is dropped, and the rest join the shared list.
            const auto uid = child->getStringAttribute (ControllerMapXml::targetObjectUid);
            if (action->IsBoundToObject())
            {
                actions.push_back (action);
            }
            else if (uid.isNotEmpty() && song != nullptr)
            {
                // Its object is gone; as a relative action it would drive whatever is selected.
                LogLine ("Controller action dropped: no object with uid " + uid);
            }
            else
            {
                relativeActions().push_back (action);
                if (song != nullptr)
                    globalActionsChanged->store (true); // an older song's own copy joins the shared list
            }
        }
}

// Gives the object a new non-relative mapping is bound to. Kinds not listed give null, so learning
// them yields a relative action.
ServerObject* FindSelectedTargetObject (int target)
{
    switch (target)
    {
        case DT_SONG:             return GetSong (-1);
        case DT_TRACK:            return GetTrack (-1);
        case DT_RACK:             return GetCurrentRack();
        case DT_STREAM_PROCESSOR: return GetStreamProcessor (-1);
        case DT_CLIP_PATTERN:
        {
            // A pattern is reached through its track, so without a track there is no pattern
            // either.
            auto* track = GetTrack (-1);
            return track != nullptr ? track->GetClipPattern (-1) : nullptr;
        }
        case DT_CLIP_SCENE:       return GetClipScene (-1);
        default:                  return nullptr;
    }
}
