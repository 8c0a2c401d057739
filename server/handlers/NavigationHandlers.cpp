/*
 * Serves the requests for moving about in a session: stepping to the next or previous song, track,
 * program or preset, searching in the browsers, closing, and asking for uids, generated names and
 * free slots. Each function code is bound to a lambda that passes the target and the arguments it
 * needs to one free function, which branches on the target kind. The handlers keep no state
 * between calls except two search texts, which the search handler owns. Targets that a query
 * doesn't know give an empty value, apart from the free-slot query, which then answers true.
 */
#include "server/handlers/NavigationHandlers.h"

#include "app/FileHelpers.h"
#include "app/WindowScheme.h"
#include "model/AutomationCurveData.h"
#include "model/AutomationPointData.h"
#include "model/LiveControlData.h"
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/SoundManager.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/TopLevelWindowCallback.h"
#include "server/handlers/HandlerSupport.h"

#include <memory>

// Named, not anonymous: the unity build joins the families into one file.
namespace NavigationSteps
{
using namespace HandlerSupport;

/** The browsers' file search texts; used under the server lock. */
struct SearchTexts
{
    // Kept apart so that a search in one browser leaves the text of the other as it was.
    juce::String audioFiles, drumAudioFiles;
};

// Moves one step in the list that target names. Songs, tracks and programs step only when a2 is
// set; the embedded presets step on any call. A missing set, song, slot or track makes the call do
// nothing.
void stepItem (Server& server, int target, int function, const ServerValue& a2)
{
    const bool next = function == DF_NEXT_ITEM;
    switch (target)
    {
        case DT_SONG:
        case DT_GLOBAL:
            if (auto* set = server.GetCurrentSet(); set != nullptr && ArgIsSet (a2))
            {
                if (next)
                    set->SelectNext();
                else
                    set->SelectPrevious();
                // Views are told that the song is not playing before they hear of the new
                // selection.
                server.NotifyGui (DT_SONG, DF_PLAY, {}, ServerValue::FromBool (false), {});
                NotifyViews (server, DT_SONG, DF_SELECT);
            }
            break;

        case DT_TRACK:
            // The test for at least one track also protects the wrap below, which would otherwise
            // turn a step back in an empty song into index -1.
            if (auto* song = server.GetSong (-1); song != nullptr && ArgIsSet (a2) && song->GetCount() > 0)
            {
                const int count = song->GetCount(), i = song->GetSelectedChildIndex();
                // Steps wrap at both ends. With 4 tracks, next from 3 gives 4, which becomes 0,
                // and previous from 0 gives -1, which becomes 3.
                int to = next ? i + 1 : i - 1;
                if (to < 0 || to >= count)
                    to = next ? 0 : count - 1;
                // The move goes through the registered select handler rather than straight to the
                // song, so a step has the same effects as choosing the track directly.
                server.RunHandler (DF_SELECT, DT_TRACK, ServerValue::FromInt (to), {}, {});
                NotifyViews (server, DT_SONG, function);
            }
            break;

        case DT_PLUGIN_PROGRAM:
        case DT_DRUM_SOUND_PLUGIN_PROGRAM:
        {
            auto* slot = target == DT_PLUGIN_PROGRAM ? server.GetStreamProcessor (-1) : server.GetDrumSoundStreamProcessor (-1);
            if (slot != nullptr && ArgIsSet (a2))
            {
                if (next)
                    slot->NextProgram();
                else
                    slot->PreviousProgram();
            }
            break;
        }

        case DT_EMBEDDED_PLUGIN_PRESET:
        case DT_EMBEDDED_PATTERN_PRESET:
            if (auto* track = server.GetTrack (-1))
            {
                const bool plugin = target == DT_EMBEDDED_PLUGIN_PRESET;
                if (plugin)
                    next ? track->NextEmbeddedPluginPreset() : track->PreviousEmbeddedPluginPreset();
                else
                    next ? track->NextEmbeddedPatternPreset() : track->PreviousEmbeddedPatternPreset();
                // Both kinds announce a new selection; the pattern presets also announce the step
                // itself, under the function code that was called.
                NotifyViews (server, target, DF_SELECT);
                if (! plugin)
                    NotifyViews (server, target, function);
            }
            break;

        default:
            break;
    }
}

// Works in two ways. For plug-ins the search belongs to the sound manager and the answer is empty;
// for audio files the text is only stored here, announced and given back, so a call without a
// string is a read.
ServerValue searchQuery (Server& server, SearchTexts& texts, int target, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    switch (target)
    {
        case DT_INSTRUMENT_PLUGIN:
        case DT_AUDIO_EFFECT_PLUGIN:
        case DT_MIDI_EFFECT_PLUGIN:
            if (auto* manager = server.GetSoundManager())
            {
                if (ArgIsInt (a1))
                {
                    // Parts left out keep their present state: no a2 reuses the current text and
                    // no a3 the current value. An a3 that is given but can't be read as an int
                    // ends the call before anything has changed.
                    const auto text = ArgIsSet (a2) ? a2.GetString() : manager->GetSearchText();
                    int value = manager->GetSelectionValue();
                    if (ArgIsSet (a3) && ! ReadIntArg (a3, value))
                        return {};
                    // Unchanged kind, index, text and value start no search.
                    manager->SetSearch (target, a1.GetInt(), text, value, false);
                }
                else
                {
                    // Without an int in a1 no new search is described, so the manager just selects
                    // its current one again.
                    manager->ReselectCurrent();
                }
            }
            return {};

        case DT_AUDIO_FILE_SOUND:
        case DT_DRUM_AUDIO_FILE_SOUND:
        {
            // A reference, so that the assignment below changes the shared texts and the next call
            // still finds them.
            auto& text = target == DT_AUDIO_FILE_SOUND ? texts.audioFiles : texts.drumAudioFiles;
            if (a1.GetKind() == ServerValue::kindString)
            {
                // Stored before the notification goes out, so a view that asks for the text in
                // response gets the new one. An empty string is stored too, which clears the
                // search.
                text = a1.GetString();
                server.NotifyGui (target, DF_BUILD_SEARCH_QUERY, ServerValue::FromString (text), {}, {});
            }
            return ServerValue::FromString (text);
        }

        default:
            return {};
    }
}

// Sets the value if a2 is given, then answers with the setting as the server now holds it.
ServerValue waitForInput (Server& server, int target, const ServerValue& a2)
{
    if (target == DT_GLOBAL)
    {
        if (ArgIsSet (a2))
        {
            server.SetWaitForInputSetting (a2.GetBool());
            NotifyViews (server, DT_GLOBAL, DF_WAIT_FOR_INPUT);
        }
        return ServerValue::FromBool (server.GetWaitForInputSetting());
    }
    return {};
}

void close (Server& server, int target)
{
    if (target == DT_SONG)
    {
        server.CloseSongs();
    }
    else if (target == DT_GLOBAL)
    {
        // The windows go first, so the user sees the program end while the files are written.
        if (auto* windows = server.GetTopLevelWindowCallback())
            windows->HideTopLevelWindows();
        if (auto* manager = server.GetSoundManager())
            manager->WriteTemplateCache();
        // Comes last, after the template cache is written, and runs even if there are no windows
        // or no sound manager.
        DeleteAutoSaveFolder();
    }
}

ServerValue uidOf (const ServerObject* object)
{
    return object != nullptr ? ServerValue::FromString (object->GetUidString()) : ServerValue();
}

ServerValue uid (Server& server, int target, const ServerValue& a1)
{
    switch (target)
    {
        case DT_SONG:                       return uidOf (server.GetSong (a1));
        case DT_TRACK:                      return uidOf (server.GetTrack (a1));
        case DT_PATTERN:
        case DT_CLIP_PATTERN:               return uidOf (server.GetPatternOfKind (target, a1));
        // The note is looked up with -1 for both indexes, so a1 has no effect for this kind.
        case DT_NOTE:                       return uidOf (server.GetNote (-1, -1));
        case DT_RACK:                       return uidOf (server.GetRack (a1));
        case DT_SIGNAL_CHAIN:               return uidOf (server.GetSignalChain (a1));
        case DT_STREAM_PROCESSOR:           return uidOf (server.GetStreamProcessor (a1));
        case DT_LIVE_CONTROL:               return uidOf (server.GetLiveControl (a1));
        case DT_PATTERN_AUTOMATION_POINT:
        case DT_RACK_AUTOMATION_POINT:
        case DT_DRUM_SOUND_AUTOMATION_POINT: return uidOf (server.GetAutomationPoint (target, a1));
        case DT_RACK_AUTOMATION_CURVE:
        {
            // A missing a1 means curve -1, but one that can't be read as an int gives an empty
            // value, so that a bad argument doesn't answer with the uid of some other curve.
            int index = -1;
            if (! a1.IsEmpty() && ! ReadIntArg (a1, index))
                return {};
            return uidOf (server.GetAutomationCurve (target, index));
        }
        default:                            return {};
    }
}

ServerValue nameGenerated (Server& server, int target, const ServerValue& a1)
{
    const ServerObject* object = nullptr;
    switch (target)
    {
        case DT_SONG:             object = server.GetSong (a1); break;
        case DT_TRACK:            object = server.GetTrack (a1); break;
        case DT_RACK:             object = server.GetRack (a1); break;
        case DT_SIGNAL_CHAIN:     object = server.GetSignalChain (a1); break;
        case DT_STREAM_PROCESSOR: object = server.GetStreamProcessor (a1); break;
        default:                  break;
    }
    // The flag is the reverse of the user-set mark, so a name given with SetName's true counts as
    // not generated. A missing object gives an empty value, not false.
    return object != nullptr ? ServerValue::FromBool (! object->IsNameSetByUser()) : ServerValue();
}

// A slot is empty when its child is null. A negative start counts as 0, and a start at or past the
// end finds nothing: with an instrument at index 2 the search begins at 3, so a chain of 3 slots
// has no room for effects.
bool anyEmptySlot (const ChildListData& list, int from)
{
    for (int i = juce::jmax (0, from); i < list.GetCount(); ++i)
        if (list.GetChild (i) == nullptr)
            return true;
    return false;
}

ServerValue anyOpenSlots (Server& server, int target, const ServerValue& a1)
{
    // True stands unless a list is found to be full, so a missing rack or chain and any other kind
    // of target count as open.
    bool open = true;
    if (target == DT_SONG)
    {
        // The room for songs is the size of the grid in the current metrics, read afresh on each
        // call. With 4 columns and 2 rows, 7 songs leave a slot open and 8 do not.
        const auto metrics = WindowScheme::GetCurrentMetrics();
        auto* set = server.GetCurrentSet();
        open = set == nullptr || set->GetCount() < metrics.songGridColumns * metrics.songGridRows;
    }
    else if (target == DT_SIGNAL_CHAIN)
    {
        if (auto* rack = server.GetRack (a1))
            open = anyEmptySlot (*rack, 0);
    }
    else if (target == DT_STREAM_PROCESSOR)
    {
        // Only the slots after the instrument take effects.
        if (auto* chain = server.GetSignalChain (a1))
            open = anyEmptySlot (*chain, chain->GetInstrumentIndex() + 1);
    }
    return ServerValue::FromBool (open);
}

void registerAll (Server& server)
{
    // One lambda serves both directions; it learns which was asked for from the id passed with the
    // call, not from the loop variable.
    for (const int function : { DF_PREVIOUS_ITEM, DF_NEXT_ITEM })
        server.RegisterHandler (function, [&server] (int target, int id, const ServerValue&, const ServerValue& a2, const ServerValue&) {
            stepItem (server, target, id, a2);
            return ServerValue();
        });
    // The lambda holds a share in the texts, which keeps them alive after this function returns
    // and for as long as the handler is registered.
    auto texts = std::make_shared<SearchTexts>();
    server.RegisterHandler (DF_BUILD_SEARCH_QUERY, [&server, texts] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) {
        return searchQuery (server, *texts, target, a1, a2, a3);
    });
    server.RegisterHandler (DF_WAIT_FOR_INPUT, [&server] (int target, int, const ServerValue&, const ServerValue& a2, const ServerValue&) {
        return waitForInput (server, target, a2);
    });
    server.RegisterHandler (DF_CLOSE, [&server] (int target, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        close (server, target);
        return ServerValue();
    });
    server.RegisterHandler (DF_UID, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return uid (server, target, a1);
    });
    server.RegisterHandler (DF_IS_NAME_GENERATED, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return nameGenerated (server, target, a1);
    });
    server.RegisterHandler (DF_ANY_OPEN_SLOTS, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return anyOpenSlots (server, target, a1);
    });
}
} // namespace NavigationSteps

// The server must outlive the handlers added here, as they all hold a reference to it.
void RegisterNavigationHandlers (Server& server)
{
    NavigationSteps::registerAll (server);
}
