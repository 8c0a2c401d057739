/*
 * Loads and saves the program's documents, presets, sounds and lists, with one large switch over
 * the target for each direction. Load takes the file or sound index in its first argument, whereas
 * Save takes the path in its second. Small helpers turn arguments into paths and sounds, add file
 * extensions and enter saved files in the sound library. Loads take an undo point first, and those
 * that affect control input also hold a second lock. Some work is only queued or requested, so an
 * answer of true often means the call was accepted, not that the file has been read.
 */
#include "server/handlers/FileHandlers.h"

#include "app/FileHelpers.h"
#include "app/OptionsData.h"
#include "app/XmlFileHelpers.h"
#include "instruments/DrumKitList.h"
#include "instruments/DrumSampler.h"
#include "instruments/DrumSound.h"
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
#include "plugins/SoundData.h"
#include "plugins/SoundManager.h"
#include "server/ServerSongLoad.h"
#include "server/handlers/HandlerSupport.h"

#include <optional>

// Named, not anonymous: the unity build joins the families into one file.
namespace FileSteps
{
using namespace HandlerSupport;

inline bool IsText (const ServerValue& v) noexcept { return v.GetKind() == ServerValue::kindString; }

/** The path a call carries: a text, else empty. */
juce::String PathOf (const ServerValue& v) { return IsText (v) ? v.GetString() : juce::String(); }

/** An exported part's file: the extension is added only when the path lacks it, so "Bass" and
    "Bass.rack" both write Bass.rack. */
juce::File WithExtension (const juce::String& path, const char* extension)
{
    // The extension is appended, never swapped in: "Bass.v2" becomes "Bass.v2.rack". An empty
    // extension leaves the path as given.
    const juce::File file (path);
    if (*extension == 0 || file.hasFileExtension (extension))
        return file;
    return juce::File (path + extension);
}

const char* ProcessorExtension (int processorType) noexcept
{
    switch (processorType)
    {
        case 2:  return ".midifx";
        case 3:  return ".audiofx";
        case 4:  return ".generator";
        // An unlisted type gives an empty text, not null, because WithExtension reads the first
        // character.
        default: return "";
    }
}

void AddSavedFile (Server& server, const juce::String& path, bool addToCatalogue)
{
    // Without a sound manager the file stays saved but is not entered anywhere. Most callers come
    // here only once their save has reported success, so a failed write adds no entry.
    if (auto* sounds = server.GetSoundManager())
        sounds->AddTemplateFromFile (path, addToCatalogue);
}

SoundData* SoundAt (Server& server, const ServerValue& index)
{
    // Null covers a missing manager, a value that is no int and a negative index alike, so callers
    // need a single test.
    auto* sounds = server.GetSoundManager();
    // The manager reads a negative index as its selected sound; a call names one by its place.
    return sounds != nullptr && ArgIsInt (index) && index.GetInt() >= 0 ? sounds->GetSound (index.GetInt()) : nullptr;
}

/** A1 as a sound's file (an int: sound a1 of the library's current category) or as a path. */
juce::String SoundFileOrPath (Server& server, const ServerValue& a1)
{
    if (ArgIsInt (a1))
    {
        // An index without a sound gives an empty text, which callers treat as "no file".
        auto* sound = SoundAt (server, a1);
        return sound != nullptr ? sound->GetFilename() : juce::String();
    }
    return PathOf (a1);
}

//==================================================================================================
// Loads.

void LoadTrackForSound (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* song = server.GetSong (-1);
    if (song == nullptr || ! ArgIsInt (a1) || ! ArgIsInt (a2))
        return;
    // The sound is found before the track is made, so a bad index leaves no empty track in the
    // song.
    auto* sound = SoundAt (server, a1);
    if (sound == nullptr)
        return;

    // The second argument is the kind of plug-in. It decides the type of the new track, and only
    // an instrument passes its name on to the track and rack.
    const bool instrument = a2.GetInt() == DT_INSTRUMENT_PLUGIN;
    auto* track = song->AddNewTrack (instrument ? 1 : 3, {});
    auto* rack = track != nullptr ? track->GetOutputRack() : nullptr;
    auto* chain = rack != nullptr ? rack->GetSignalChain (0) : nullptr;
    if (chain == nullptr)
        return;
    chain->AddProcessorForSound (a2.GetInt(), sound, true);
    if (instrument)
    {
        track->SetName (sound->GetName(), false);
        rack->SetName (sound->GetName(), false);
    }
    NotifyViews (server, DT_TRACK, DF_ADD);
}

ServerValue LoadProcessorForSound (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* chain = server.GetSignalChain (-1);
    auto* sound = SoundAt (server, a1);
    if (chain == nullptr || sound == nullptr || ! ArgIsInt (a2))
        return {};

    chain->AddProcessorForSound (a2.GetInt(), sound, true);
    // An instrument renames its track after itself, unless the user has named the track. Effects
    // leave the name alone.
    if (a2.GetInt() == DT_INSTRUMENT_PLUGIN)
        if (auto* track = server.GetTrack (-1); track != nullptr && ! track->IsNameSetByUser())
        {
            track->SetName (sound->GetName(), false);
            NotifyViews (server, DT_TRACK, DF_SELECT);
        }
    return ServerValue::FromBool (chain->IsAuditioning());
}

/** An effect for the selected pad of the current drum sampler, on the pad's own chain. */
void LoadDrumSoundEffect (Server& server, const ServerValue& a1)
{
    auto* sampler = server.GetCurrentDrumSampler();
    // An empty value addresses the selected pad. The pad's chain is reached through its base
    // object, hence the cast, which gives null when the object is of another type.
    auto* pad = sampler != nullptr ? server.GetDrumSound (ServerValue()) : nullptr;
    auto* sound = SoundAt (server, a1);
    auto* chain = pad != nullptr && pad->GetSignalChain() != nullptr ? dynamic_cast<SignalChainData*> (&pad->GetSignalChain()->GetPadChainObject()) : nullptr;
    if (chain == nullptr || sound == nullptr)
        return;
    chain->AddProcessorForSound (DT_AUDIO_EFFECT_PLUGIN, sound, true);
    // The effect is part of the kit, so the sampler is marked as changed; HasBeenSaved bases its
    // answer for the sampler on that state.
    sampler->SetModified();
}

void LoadAudioFile (Server& server, const ServerValue& a1)
{
    auto* song = server.GetSong (-1);
    auto* track = server.GetTrack (-1);
    // The path is settled before anything is touched: if it is empty, the selection stays and no
    // undo point is taken here.
    const auto path = SoundFileOrPath (server, a1);
    if (song == nullptr || track == nullptr || path.isEmpty())
        return;

    song->DeselectAllPatterns();
    // The visible view decides where the audio goes. The undo point is taken here under the
    // matching pattern kind, since the target of the call does not tell which view is shown.
    if (song->IsClipViewShown())
    {
        TakeUndoPoint (server, DT_CLIP_PATTERN, DF_UNDO);
        track->QueueLoadToClip (juce::File (path));
    }
    else
    {
        TakeUndoPoint (server, DT_PATTERN, DF_UNDO);
        // The paste marker is read now and handed over with the file, because the load itself is
        // only queued.
        track->QueueLoadToTimeline (juce::File (path), song->GetPasteMarker());
    }
}

ServerValue Load (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    // Every load first takes the snapshot point of its kind; kinds without a snapshot take none.
    TakeUndoPoint (server, target, DF_UNDO);

    const auto path = PathOf (a1);
    // The loads that replace what control input reaches hold its lock besides the server's.
    const bool controlInput = target == DT_LIVE_CONTROL || target == DT_LIVE_CONTROL_SURFACE || target == DT_SET
                              || target == DT_FXP || target == DT_FXB || target == DT_AUDIO_FILE_SOUND;
    // Optional, so that the lock can be taken on a condition and still be held until Load returns.
    // A plain lock inside the if would be released at the end of that statement.
    std::optional<ServerLock::ScopedLockType> controlInputLock;
    if (controlInput)
        controlInputLock.emplace (server.GetControlInputLock());
    switch (target)
    {
        case DT_SONG:
            // An empty text makes a new song (the start-up without a file); a value that is no
            // text names nothing and changes nothing.
            if (IsText (a1))
                server.OpenSong (DT_SONG, path);
            return ServerValue::FromBool (true);

        case DT_AUTOSAVE_SONG:
            // The file is fixed by the program, so the first argument plays no part.
            server.OpenSong (DT_AUTOSAVE_SONG, GetAutoSaveSongFile());
            return ServerValue::FromBool (true);

        case DT_TRACK:
            LoadTrackForSound (server, a1, a2);
            NotifyViews (server, DT_TRACK, DF_ADD);
            return {};

        case DT_STREAM_PROCESSOR:
            return LoadProcessorForSound (server, a1, a2);

        case DT_PLUGIN_LIST:
            if (auto* sounds = server.GetSoundManager())
                sounds->Load();
            return {};

        case DT_LIVE_CONTROL:
        case DT_LIVE_CONTROL_SURFACE:
        {
            auto* song = server.GetSong (-1);
            // Without a song or path the answer is false. Otherwise it reports the result of the
            // load, unlike the many cases that answer true regardless.
            if (song == nullptr || path.isEmpty())
                return ServerValue::FromBool (false);
            const bool loaded = song->GetLiveControlList()->LoadFile (juce::File (path), song);
            // The new controls' oscillators take the song's tempo.
            song->SetBpm (song->GetBpm());
            return ServerValue::FromBool (loaded);
        }

        case DT_SET:
        {
            if (auto* set = server.GetCurrentSet())
                set->SetSongListMode (GetOptions().show_set_list.load());
            return ServerValue::FromBool (server.GetSetManager().LoadSet (path));
        }

        case DT_FXP:
        case DT_FXB:
            // The slot and the path are both needed, but the answer below is true either way.
            if (auto* slot = server.GetStreamProcessor (-1); slot != nullptr && path.isNotEmpty())
            {
                if (target == DT_FXP)
                    slot->LoadFxp (juce::File (path));
                else
                    slot->LoadFxb (juce::File (path));
            }
            return ServerValue::FromBool (true);

        case DT_AUDIO_FILE_SOUND:
            LoadAudioFile (server, a1);
            return ServerValue::FromBool (true);

        case DT_SWING_PRESET:
            if (auto* set = server.GetCurrentSet())
                set->GetSwingPresetList().Load();
            NotifyViews (server, DT_SWING_PRESET, DF_LOAD);
            return {};

        case DT_DRUM_SOUND:
        case DT_DRUM_AUDIO_FILE_SOUND:
            if (auto* sampler = server.GetCurrentDrumSampler())
            {
                const auto file = SoundFileOrPath (server, a1);
                // A true second argument adds a sound before the file is loaded. The two steps are
                // independent: with no file, the added sound stays and nothing is loaded into it.
                if (ArgIsTrue (a2))
                    sampler->AddSound();
                if (file.isNotEmpty())
                    sampler->LoadSoundFile (file);
            }
            return ServerValue::FromBool (true);

        case DT_DRUM_SOUND_STREAM_PROCESSOR:
            LoadDrumSoundEffect (server, a1);
            return {};

        case DT_DRUM_KIT:
            // Only leaves a request with the generator; the kit is not read within this call.
            if (auto* generator = server.GetGenerator(); generator != nullptr && path.isNotEmpty())
                generator->SetLoadRequest (path);
            return ServerValue::FromBool (true);

        case DT_MIDI_FILE:
            // The import runs asynchronously, so true does not mean that the notes are already in
            // the song.
            if (auto* song = server.GetSong (-1); song != nullptr && path.isNotEmpty())
                song->LoadMidiFileAsync (path);
            return ServerValue::FromBool (true);

        default:
            return {};
    }
}

//==================================================================================================
// Saves.

void SaveSong (Server& server, const ServerValue& a2)
{
    auto* song = server.GetSong (-1);
    if (song == nullptr)
        return;
    const auto chosen = PathOf (a2);
    if (chosen.isEmpty())
    {
        // Without a path the song is left to choose its own file, and neither the sound library
        // nor the recent list is touched.
        song->SaveAsync ({});
        return;
    }

    // The resolved path, not the typed one, goes to the save, the library and the recent list, so
    // that all three name the same file.
    const auto path = ResolveDocumentSaveFile (chosen, ".song");
    song->SaveAsync (path);
    AddSavedFile (server, path, true);
    if (auto* sounds = server.GetSoundManager())
        sounds->ReselectCurrent();
    server.GetSetManager().AddRecentlyOpened (path);
}

void SavePattern (Server& server, int target, const juce::String& chosen)
{
    auto* pattern = server.GetPatternOfKind (target, -1);
    if (pattern == nullptr)
        return;
    // A MIDI pattern's file is the path as chosen; an audio pattern lives in a folder of its own.
    const auto path = pattern->GetPatternType() == PatternData::audioPattern ? ResolveDocumentSaveFile (chosen, ".audiopattern") : chosen;
    if (pattern->SaveToFile (juce::File (path)))
        AddSavedFile (server, path, true);
}

/** The live-control list as the file its load reads: root "live_control_list" with its
    version and the controls. */
bool SaveLiveControls (Server& server, const juce::String& path)
{
    auto* song = server.GetSong (-1);
    // juce::File expects an absolute path, so an empty or relative one is refused before any XML
    // is built.
    if (song == nullptr || ! juce::File::isAbsolutePath (path))
        return false;
    juce::XmlElement root ("live_control_list");
    song->GetLiveControlList()->WriteXml (&root);
    return SaveXmlFileSafely (root, juce::File (path), false);
}

void SaveDrumKit (Server& server, const ServerValue& a2)
{
    auto* sampler = server.GetCurrentDrumSampler();
    if (sampler == nullptr || PathOf (a2).isEmpty())
        return;
    sampler->SaveKit (PathOf (a2));
    // The kit list is read again after the save so that it can pick up the new file, and the views
    // are told only after that.
    if (auto* kits = server.GetDrumKitList())
        kits->LoadKits();
    NotifyViews (server, DT_DRUM_KIT, DF_SAVE);
    NotifyViews (server, DT_DRUM_KIT, DF_LOAD);
}

void Save (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    // Unlike in Load, the path is the second argument. The first is used only by the swing preset
    // case, to name the pattern.
    const auto path = PathOf (a2);
    const bool withPath = path.isNotEmpty();
    auto* sounds = server.GetSoundManager();
    // Tested before the switch because the check covers a group of targets, all stored by the same
    // call and needing no path.
    if (IsSoundCategoryList (target))
    {
        if (sounds != nullptr)
            sounds->WriteCategories();
        return;
    }

    switch (target)
    {
        case DT_SONG:
            SaveSong (server, a2);
            return;

        case DT_TRACK:
            if (auto* track = server.GetTrack (-1); track != nullptr && withPath)
            {
                // An audio track keeps its own extension (".audiotrack"): only a missing one is added.
                const auto extension = juce::File (path).getFileExtension().equalsIgnoreCase (".audiotrack") ? ".audiotrack" : ".track";
                const auto file = ResolveDocumentSaveFile (path, extension);
                // The resolved path is used for both the export and the library entry, which is
                // made only if the export succeeds.
                if (track->ExportTrackPlusRack (juce::File (file)))
                    AddSavedFile (server, file, true);
            }
            return;

        case DT_PATTERN:
        case DT_CLIP_PATTERN:
            if (withPath)
                SavePattern (server, target, path);
            return;

        case DT_RACK:
            if (auto* rack = server.GetRack (-1); rack != nullptr && withPath)
            {
                // The same File object is written and then entered, so the library gets the name
                // with its extension: "Bass" is entered as a path ending in "Bass.rack".
                const auto file = WithExtension (path, ".rack");
                if (rack->SaveToFile (file))
                    AddSavedFile (server, file.getFullPathName(), true);
            }
            return;

        case DT_SIGNAL_CHAIN:
        case DT_SIGNAL_CHAIN_BANK:
        {
            auto* rack = server.GetRack (-1);
            auto* chain = rack != nullptr ? server.GetSignalChain (-1) : nullptr;
            // The chain is looked up only when a rack exists, because the export also needs the
            // rack's selected position. A bank needs a song as well.
            if (chain == nullptr || ! withPath || (target == DT_SIGNAL_CHAIN_BANK && server.GetSong (-1) == nullptr))
                return;
            // A single chain called "Lead" is written as "Lead.chain"; a bank called "Lead" keeps
            // exactly that path. The target also sets the catalogue flag below, true for the chain
            // and false for the bank.
            const auto file = target == DT_SIGNAL_CHAIN ? WithExtension (path, ".chain") : juce::File (path);
            if (chain->Export (file, rack->GetSelectedChildIndex()))
                AddSavedFile (server, file.getFullPathName(), target == DT_SIGNAL_CHAIN);
            return;
        }

        case DT_STREAM_PROCESSOR:
        {
            auto* chain = server.GetSignalChain (-1);
            // The slot counts only within a chain, since the chain's selected position goes into
            // the saved file's call below.
            auto* slot = chain != nullptr ? server.GetStreamProcessor (-1) : nullptr;
            if (slot == nullptr || ! withPath)
                return;
            // The extension follows the type of the processor in the slot. For a type without one,
            // the path is used as chosen.
            const auto file = WithExtension (path, ProcessorExtension (slot->GetProcessorType()));
            if (slot->SaveToFile (file, chain->GetSelectedChildIndex()))
                AddSavedFile (server, file.getFullPathName(), true);
            return;
        }

        case DT_INSTRUMENT_PLUGIN:
        case DT_AUDIO_EFFECT_PLUGIN:
        case DT_MIDI_EFFECT_PLUGIN:
        case DT_PLUGIN_LIST:
        case DT_VST_DIRECTORY:
        case DT_AUDIO_FILE_SOUND:
        case DT_DRUM_AUDIO_FILE_SOUND:
            // The lists rebuilt from what is on disk, then stored. The plug-in list is written
            // first: what a scan added lives only in memory until then.
            if (sounds != nullptr)
            {
                if (target == DT_PLUGIN_LIST)
                    sounds->SavePluginLists();
                sounds->Load();
                sounds->SavePluginLists();
            }
            return;

        case DT_OPTIONS:
            SaveOptions();
            return;

        case DT_INTERFACE_DESCRIPTIONS:
            server.WriteInterfaceDescriptions();
            return;

        case DT_LIVE_CONTROL:
        case DT_LIVE_CONTROL_SURFACE:
            if (withPath)
                SaveLiveControls (server, path);
            return;

        case DT_SET:
            // A path means "save as" and tells the views; without one the set manager saves to the
            // file it already knows.
            if (withPath)
            {
                server.GetSetManager().SaveAs (path);
                NotifyViews (server, DT_SET, DF_SAVE);
            }
            else
                server.GetSetManager().Save();
            return;

        case DT_FXP:
        case DT_FXB:
            if (auto* slot = server.GetStreamProcessor (-1); slot != nullptr && withPath)
            {
                const bool saved = target == DT_FXP ? slot->SaveFxp (juce::File (path)) : slot->SaveFxb (juce::File (path));
                // The save handler answers an empty value whatever happens, so a failure is shown
                // to the user as a status message.
                if (! saved)
                    server.ShowStatusMessage ("Could not save the preset", juce::File (path).getFileName());
            }
            return;

        case DT_PLUGIN:
            if (server.GetSignalChain (-1) != nullptr)
                if (auto* slot = server.GetStreamProcessor (-1))
                    slot->ExportPrograms();
            return;

        case DT_EMBEDDED_PLUGIN_PRESET:
        case DT_EMBEDDED_PATTERN_PRESET:
            if (auto* track = server.GetTrack (-1))
            {
                // The path goes to the track even when it is empty, as there is no withPath test
                // here.
                if (target == DT_EMBEDDED_PLUGIN_PRESET)
                    track->SaveGeneratorPreset (path);
                else
                    track->SavePatternPreset (path);
                NotifyViews (server, target, DF_SAVE);
            }
            return;

        case DT_SWING_PRESET:
        {
            auto* pattern = server.GetPattern (a1);
            auto* set = server.GetCurrentSet();
            // Everything is checked before AddPreset, since that call already creates the entry
            // which the groove then fills. Here the second argument is the preset's name, not a
            // path.
            if (pattern != nullptr && set != nullptr && ArgIsSet (a2))
            {
                // The groove is recorded at each note's nearest grid line.
                pattern->SaveGrooveToSwingPreset (set->GetSwingPresetList().AddPreset (a2.GetString()));
                NotifyViews (server, DT_SWING_PRESET, DF_SAVE);
            }
            return;
        }

        case DT_DRUM_KIT:
            SaveDrumKit (server, a2);
            return;

        case DT_AUTOSAVE_SONG:
            if (auto* song = server.GetSong (-1))
                song->AutoSave();
            return;

        default:
            return;
    }
}

ServerValue HasBeenSaved (Server& server, int target, const ServerValue& a1)
{
    // The two targets answer different questions. A song counts as saved once it has a file path,
    // even with later changes; the sampler counts as saved while it is unmodified.
    if (target == DT_SONG)
    {
        auto* song = server.GetSong (a1);
        return song != nullptr ? ServerValue::FromBool (song->HasFilePath()) : ServerValue();
    }
    if (target == DT_DRUM_SAMPLER)
    {
        auto* sampler = server.GetCurrentDrumSampler();
        return sampler != nullptr ? ServerValue::FromBool (! sampler->IsModified()) : ServerValue();
    }
    return {};
}
} // namespace FileSteps

void RegisterFileHandlers (Server& server)
{
    using namespace FileSteps;

    server.RegisterHandler (DF_LOAD, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return Load (server, target, a1, a2);
    });
    // Load answers true for a song whatever comes of the opening, so callers ask here whether it
    // has completed. Other targets get an empty value.
    server.RegisterHandler (DF_LOAD_COMPLETE, [&server] (int target, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        return target == DT_SONG ? ServerValue::FromBool (IsSongLoadComplete (server)) : ServerValue();
    });
    server.RegisterHandler (DF_SAVE, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        Save (server, target, a1, a2);
        return ServerValue();
    });
    server.RegisterHandler (DF_READ_ONLY, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        auto* song = target == DT_SONG ? server.GetSong (a1) : nullptr;
        if (song == nullptr)
            return ServerValue();
        // The flag is the second argument because the first names the song. Any other kind of
        // value just reads the state.
        if (ArgIsBoolOrInt (a2))
            song->SetReadOnly (a2.GetBool());
        return ServerValue::FromBool (song->IsReadOnly());
    });
    server.RegisterHandler (DF_HAS_BEEN_SAVED, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return HasBeenSaved (server, target, a1);
    });
}
