/*
 * Answers the requests that read or change an object's identifying texts: name, file name,
 * description, maker and controller links. The registration at the end binds each function code to
 * one dispatcher, which switches on the target kind, looks the object up from a1 and, for names
 * and descriptions, takes a non-empty a2 as the new text. Most writes share the path of the reads:
 * the setter runs first and the answer is then read back from the model, so the caller gets the
 * text the model really holds. A lookup that finds nothing gives an empty ServerValue. Renames
 * also ask for an undo point before the model changes, and tell the GUI after it has changed.
 */
#include "server/handlers/NameHandlers.h"

#include "engine/AudioInterfaceProcessor.h"
#include "instruments/DrumKitList.h"
#include "instruments/DrumSampler.h"
#include "instruments/DrumSound.h"
#include "model/AutomationCurveData.h"
#include "model/ClipPatternData.h"
#include "model/ClipSceneData.h"
#include "model/LiveControlData.h"
#include "model/LiveControlListData.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SetManager.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/SwingPreset.h"
#include "model/SwingPresetList.h"
#include "model/TrackData.h"
#include "plugins/PluginList.h"
#include "plugins/SoundData.h"
#include "server/DataTypes.h"
#include "server/handlers/HandlerArguments.h"
#include "server/Server.h"
#include "plugins/SoundManager.h"
#include "server/handlers/HandlerSupport.h"

namespace
{
using namespace HandlerArguments;

// A null object gives an empty value, so the callers pass a lookup's result straight in without
// testing it first.
ServerValue NameOf (const ServerObject* object)
{
    return object != nullptr ? ServerValue::FromString (object->GetName()) : ServerValue();
}

/** Renames by position, so that a namesake earlier in the list keeps its name. */
void RenameInList (ChildListData& list, ServerObject& object, const juce::String& name)
{
    // The search goes by the object's address, so the list must be the one that holds it: the bank
    // for a rack, the rack for a chain. A negative index means it is not there, and nothing is
    // renamed.
    const int index = list.IndexOfChildObject (&object);
    if (index >= 0)
        list.SetChildName (index, name, true);
}

// Runs after a rack, chain or slot has its new name and before the GUI hears of it. Without a
// current set there is no master bus to reconnect, and the call does nothing.
void Reconnect (Server& server)
{
    if (auto* set = server.GetCurrentSet())
        set->ReconnectMasterBus();
}

/** A text that the model keeps as a program-set name: set only from a text a2. */
ServerValue NameBySystem (Server& server, int target, ServerObject* object, const ServerValue& a2)
{
    if (object == nullptr)
        return {};
    // An a2 that is not text leaves the name alone, and the call turns into a plain read.
    if (IsText (a2))
    {
        // The false marks the name as not chosen by the user, where the song, track and slot cases
        // of Name pass true.
        object->SetName (a2.GetString(), false);
        server.NotifyGui (target, DF_NAME);
    }
    return NameOf (object);
}

// The slot's full plug-in path comes first, cut down to its base name: "/fx/Verb.dll" gives
// "Verb". Only when that path is empty does the answer fall back on the file name that the slot
// itself reports.
ServerValue PluginFileName (StreamProcessorData* slot)
{
    if (slot == nullptr)
        return {};
    const auto file = slot->GetPluginFile();
    return ServerValue::FromString (file.isNotEmpty() ? juce::File (file).getFileNameWithoutExtension() : slot->GetPluginFileName());
}

// Declared ahead because Name uses it for the browser rows, while its body stands further down
// beside the other library lookups.
SoundData* SoundOfCurrentCategory (Server& server, const ServerValue& a1);

// Reads or renames the object that target and a1 pick out. Kinds without a rename branch ignore a2
// and just answer with the name. Where a rename is refused, as for a master track, the answer is
// still the present name, so a caller learns the outcome by comparing it with what was sent.
ServerValue Name (Server& server, int target, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    juce::ignoreUnused (a3);
    // Worked out once for all kinds. The undo request that depends on it has to stand before the
    // switch, because the cases below change the model at once.
    const bool setting = ! a2.IsEmpty();
    // The undo point names the object the call renames, not the selected one.
    if (setting)
        RequestUndoPoint (server, target, DF_NAME, a1);

    switch (target)
    {
        case DT_SONG:
        {
            auto* song = server.GetSong (a1);
            if (song != nullptr && setting)
            {
                song->SetName (a2.GetString(), true);
                server.NotifyGui (target, DF_NAME);
            }
            return NameOf (song);
        }
        case DT_TRACK:
        {
            auto* track = server.GetTrack (a1);
            // The master track keeps its name; a rename of it falls through to the read below.
            if (track != nullptr && setting && ! track->IsMasterTrack())
            {
                track->SetName (a2.GetString(), true);
                server.NotifyGui (target, DF_NAME);
            }
            return NameOf (track);
        }
        case DT_PATTERN:      return NameBySystem (server, target, server.GetTimelinePattern (a1), a2);
        case DT_CLIP_PATTERN: return NameBySystem (server, target, server.GetClipPattern (a1), a2);
        case DT_CLIP_SCENE:   return NameBySystem (server, target, server.GetClipScene (a1), a2);

        case DT_RACK:
        {
            // While the master bus is selected the rack has a fixed text. This returns before the
            // lookup, so a rename in that state reaches no rack of the bank.
            auto* set = server.GetCurrentSet();
            if (set != nullptr && set->IsMasterBusSelected())
                return ServerValue::FromString ("Global Master Rack");
            // The bank is needed as the list in which the rename takes place, so without one the
            // rack counts as missing and the answer is empty.
            auto* bank = server.GetCurrentRackBank();
            auto* rack = bank != nullptr ? server.GetRack (a1) : nullptr;
            if (rack != nullptr && setting && ! rack->IsMasterRack())
            {
                RenameInList (*bank, *rack, a2.GetString());
                Reconnect (server);
                server.NotifyGui (target, DF_NAME);
            }
            return NameOf (rack);
        }
        case DT_GLOBAL_MASTER_RACK:
            return ServerValue::FromString ("Global Master Bus");

        case DT_SIGNAL_CHAIN:
        {
            // The rack fetched here is the list searched for the chain. If the chain that a1 finds
            // were not in it, RenameInList would leave the name as it is.
            auto* rack = server.GetRack (-1);
            auto* chain = rack != nullptr ? server.GetSignalChain (a1) : nullptr;
            // A chain with this flag set can be read but not renamed, like the master rack and the
            // master track.
            if (chain != nullptr && setting && ! chain->IsChainTypeFlag16())
            {
                RenameInList (*rack, *chain, a2.GetString());
                Reconnect (server);
                server.NotifyGui (target, DF_NAME);
            }
            return NameOf (chain);
        }
        case DT_STREAM_PROCESSOR:
        {
            auto* slot = server.GetStreamProcessor (a1);
            if (slot != nullptr && setting)
            {
                // The plug-in holder keeps a display name of its own, which would go stale if only
                // the slot were renamed. It is filled from the slot's GetName after the set, not
                // from a2, so the two agree even if the slot alters the text.
                slot->SetName (a2.GetString(), true);
                if (auto* holder = slot->GetPluginHolder())
                    holder->SetDisplayName (slot->GetName());
                Reconnect (server);
                server.NotifyGui (target, DF_NAME);
            }
            return NameOf (slot);
        }
        case DT_LIVE_CONTROL:
        case DT_LIVE_CONTROL_SURFACE:
        {
            auto* control = server.GetLiveControl (a1);
            // A name equal to the present one is dropped here, so sending a control its own name
            // back causes neither a write nor another notification.
            if (control != nullptr && setting && a2.GetString() != control->GetName())
            {
                control->SetName (a2.GetString(), false);
                // Both target kinds report as DT_LIVE_CONTROL. The message carries the new name
                // and the control's uid, so a listener can tell which control changed without
                // asking for it by index.
                server.NotifyGui (DT_LIVE_CONTROL, DF_NAME, ServerValue::FromString (control->GetName()), {},
                                  ServerValue::FromString (control->GetUidString()));
            }
            return NameOf (control);
        }
        case DT_SET:
            return NameOf (server.GetCurrentSet());

        case DT_PATTERN_AUTOMATION_CURVE:
        case DT_RACK_AUTOMATION_CURVE:
        case DT_DRUM_SOUND_AUTOMATION_CURVE:
            // An a1 that is not an int is handed on as index -1.
            return NameOf (server.GetAutomationCurve (target, IsInt (a1) ? a1.GetInt() : -1));

        case DT_PLUGIN:                     return PluginFileName (server.GetStreamProcessor (a1));
        case DT_DRUM_SOUND_PLUGIN:          return PluginFileName (server.GetDrumSoundStreamProcessor (a1));
        case DT_DRUM_SOUND_STREAM_PROCESSOR: return NameOf (server.GetDrumSoundStreamProcessor (a1));

        case DT_PLUGIN_PROGRAM:
        case DT_DRUM_SOUND_PLUGIN_PROGRAM:
        {
            // The slot is looked up with -1 for both kinds, since a1 is taken up by the program
            // number.
            auto* slot = target == DT_PLUGIN_PROGRAM ? server.GetStreamProcessor (-1) : server.GetDrumSoundStreamProcessor (-1);
            if (slot == nullptr)
                return {};
            // A missing a1 and an a1 of -1 both mean the slot's current program. With program 3
            // current, -1 reads or renames program 3, while an a1 of 5 picks program 5 and leaves
            // the current one alone. The number is fixed before the rename, so the read below it
            // concerns the same program.
            const int program = ! a1.IsEmpty() && a1.GetInt() != -1 ? a1.GetInt() : slot->GetCurrentProgram();
            if (setting)
                slot->RenamePreset (a2.GetString(), program);
            return ServerValue::FromString (slot->GetProgramName (program));
        }
        case DT_SWING_PRESET:
        {
            // An int a1 picks a preset from the current set's list; with no int the answer is the
            // preset active in the song. An int without a current set does not fall back on the
            // song: the preset stays null and the answer is empty.
            const SwingPreset* preset = nullptr;
            if (IsInt (a1))
            {
                if (auto* set = server.GetCurrentSet())
                    preset = set->GetSwingPresetList().GetPreset (a1.GetInt());
            }
            else if (auto* song = server.GetSong (-1))
                preset = song->GetActiveSwingPreset();
            return preset != nullptr ? ServerValue::FromString (preset->GetName()) : ServerValue();
        }
        case DT_DRUM_SOUND:
        {
            auto* sampler = server.GetCurrentDrumSampler();
            if (sampler == nullptr)
                return {};
            // A missing a1 becomes -1, and the same index goes to the write and to the read, so
            // the answer is about the sound that was renamed.
            const int index = a1.IsEmpty() ? -1 : a1.GetInt();
            if (setting)
            {
                sampler->SetSoundName (index, a2.GetString());
                // The row headers and the drum sound inspector show the name.
                server.NotifyGui (DT_DRUM_SOUND, DF_NAME);
            }
            return ServerValue::FromString (sampler->GetSoundName (index));
        }
        case DT_DRUM_KIT:
        {
            auto* kits = server.GetDrumKitList();
            const int index = a1.IsEmpty() ? -1 : a1.GetInt();
            // Both the write and the read below depend on this test: with 4 kits only 0 to 3 pass.
            // A missing a1 has become -1 by now and stops here too.
            if (kits == nullptr || index < 0 || index >= kits->GetNumKits())
                return {};
            if (setting)
                kits->SetKitName (index, a2.GetString());
            return ServerValue::FromString (kits->GetKitName (index));
        }
        case DT_QUARANTINED_PLUGIN:
        {
            auto* sounds = server.GetSoundManager();
            if (sounds == nullptr || a1.IsEmpty())
                return {};
            auto& list = sounds->GetPluginList();
            // The range is tested against the quarantine count, so a row that has left the list
            // since it was drawn gives an empty value.
            const int index = a1.GetInt();
            return index >= 0 && index < list.GetQuarantinedCount() ? ServerValue::FromString (list.GetQuarantinedName (index)) : ServerValue();
        }
        case DT_SHARED_PLUGIN:
        {
            // Only an int a1 looks a processor up; any other kind counts as not found.
            auto holder = IsInt (a1) ? server.GetSetManager().GetCollectedProcessor (a1.GetInt()) : nullptr;
            if (holder == nullptr)
                return {};
            // The label goes before the source file when there is one: a label "Verb" and a source
            // "verb.dll" give "Verb : verb.dll". Without a label the source stands alone, with no
            // leading colon.
            const auto label = holder->GetDisplayName();
            return ServerValue::FromString (label.isEmpty() ? holder->GetSourceFile() : label + " : " + holder->GetSourceFile());
        }
        case DT_AUDIO_INPUT_DEVICE:
        case DT_AUDIO_OUTPUT_DEVICE:
        {
            // A channel of the open device, read only; an index past its channels names none.
            auto* engine = server.GetAudioEngine();
            // An a1 that is not an int becomes -1, which fails the range test of the input and the
            // output branch alike.
            const int index = IsInt (a1) ? a1.GetInt() : -1;
            if (engine == nullptr)
                return {};
            if (target == DT_AUDIO_INPUT_DEVICE)
                return index >= 0 && index < engine->GetNumInputChannelNames()
                           ? ServerValue::FromString (engine->GetInputChannelName (index)) : ServerValue();
            return index >= 0 && index < engine->GetNumOutputChannelNames()
                       ? ServerValue::FromString (engine->GetOutputChannelName (index)) : ServerValue();
        }
        // The files the next plug-in scan probes.
        case DT_PLUGIN_LIST:
            if (auto* sounds = server.GetSoundManager(); sounds != nullptr && IsInt (a1))
            {
                // One local list serves both the range test and the read, so the index is checked
                // against the very list it is used on.
                const auto found = sounds->GetFoundPluginFiles();
                return juce::isPositiveAndBelow (a1.GetInt(), found.size()) ? ServerValue::FromString (found[a1.GetInt()]) : ServerValue();
            }
            return {};
        case DT_RECENTLY_OPENED_SONGS:
        {
            const auto& recent = server.GetSetManager().GetRecentlyOpened();
            // A missing a1 becomes -1 and so fails the range test below.
            const int index = a1.IsEmpty() ? -1 : a1.GetInt();
            return index >= 0 && index < recent.size() ? ServerValue::FromString (recent[index]) : ServerValue();
        }
        // The browsers' rows and category buttons read their names; renaming goes elsewhere.
        case DT_INSTRUMENT_PLUGIN:
        case DT_AUDIO_EFFECT_PLUGIN:
        case DT_MIDI_EFFECT_PLUGIN:
        case DT_AUDIO_FILE_SOUND:
        case DT_DRUM_AUDIO_FILE_SOUND:
            // The GUI is told only after the row has been found among all sounds (an index that is
            // not negative) and RenameSound reports success, so a refused rename redraws nothing.
            if (setting)
            {
                // The row is one of the shown category; the library renames by its place among all.
                if (auto* sounds = server.GetSoundManager(); sounds != nullptr && IsInt (a1) && a1.GetInt() >= 0)
                    if (const int all = sounds->FirstGroupIndexOf (a1.GetInt()); all >= 0 && sounds->RenameSound (all, a2.GetString()))
                        server.NotifyGui (target, DF_NAME);
                // Unlike the model objects above, a rename here answers with an empty value,
                // whether or not it succeeded. A caller that wants the new text has to read the
                // row again.
                return {};
            }
            if (auto* sound = setting ? nullptr : SoundOfCurrentCategory (server, a1))
                return ServerValue::FromString (sound->GetName());
            return {};
        default:
            // The category lists are recognised by a test rather than by case labels, so they land
            // in the default branch. Here a1 is the row of the category and must be an int from 0
            // to the category count less one; anything else gives an empty value.
            if (HandlerSupport::IsSoundCategoryList (target) && IsInt (a1))
                if (auto* sounds = server.GetSoundManager(); sounds != nullptr && a1.GetInt() >= 0
                                                                  && a1.GetInt() < sounds->GetCategoryCount (target))
                {
                    // The library keeps its first category, every sound of the kind, as it is.
                    const int index = a1.GetInt();
                    // An empty text is ignored as well, so a category can't lose its name. In both
                    // refused cases the call goes on to the read and answers with the name that
                    // was kept.
                    if (setting && index > 0 && a2.GetString().isNotEmpty())
                    {
                        sounds->RenameGroup (target, index, a2.GetString());
                        server.NotifyGui (target, DF_NAME);
                    }
                    return ServerValue::FromString (sounds->GetGroupName (target, index));
                }
            return {};
    }
}

// Read only: an a2 sent with the request never gets this far. Paths come back whole, not cut down
// to a base name as in PluginFileName.
ServerValue FileName (Server& server, int target, const ServerValue& a1)
{
    switch (target)
    {
        case DT_SONG:
            // The song is looked up with -1 whatever a1 holds.
            if (auto* song = server.GetSong (-1))
                return ServerValue::FromString (song->GetFilePath());
            return {};
        case DT_AUDIO_FILE_SOUND:
            // Only an audio pattern that has its player can name a file; any other pattern gives
            // an empty value.
            if (auto* pattern = server.GetPattern (a1); pattern != nullptr && pattern->IsAudioPatternWithPlayer())
                return ServerValue::FromString (pattern->GetAudioFile());
            return {};
        case DT_DRUM_SOUND:
        case DT_DRUM_AUDIO_FILE_SOUND:
            if (auto* sound = server.GetDrumSound (a1))
                return ServerValue::FromString (sound->GetSampleFilePath());
            return {};
        default:
            return {};
    }
}

/** Sound a1 of the sound library's current category; a1 must be given. */
SoundData* SoundOfCurrentCategory (Server& server, const ServerValue& a1)
{
    // No sound manager, a missing a1 and a negative a1 all come back as null, so the callers need
    // just one test.
    auto* sounds = server.GetSoundManager();
    return sounds != nullptr && ! a1.IsEmpty() && a1.GetInt() >= 0 ? sounds->GetSound (a1.GetInt()) : nullptr;
}

// Writes the text if a2 is given, then reads it back. It tells no view of the change; the cases of
// Description that need a notification send it themselves.
ServerValue DescriptionOf (ServerObject* object, const ServerValue& a2)
{
    if (object == nullptr)
        return {};
    if (! a2.IsEmpty())
        object->SetDescription (a2.GetString());
    return ServerValue::FromString (object->GetDescription());
}

ServerValue Description (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    switch (target)
    {
        case DT_SONG:              return DescriptionOf (server.GetSong (a1), a2);
        case DT_TRACK:             return DescriptionOf (server.GetTrack (a1), a2);
        case DT_RACK:              return DescriptionOf (server.GetRack (a1), a2);
        case DT_SIGNAL_CHAIN:      return DescriptionOf (server.GetSignalChain (a1), a2);
        case DT_STREAM_PROCESSOR:  return DescriptionOf (server.GetStreamProcessor (a1), a2);
        case DT_PATTERN:           return DescriptionOf (server.GetTimelinePattern (a1), a2);
        case DT_CLIP_PATTERN:      return DescriptionOf (server.GetClipPattern (a1), a2);
        // The surface's description belongs to the list of controls as a whole, so a1 plays no
        // part, whereas Name treats the surface kind as a single control picked by a1.
        case DT_LIVE_CONTROL_SURFACE: return DescriptionOf (server.GetLiveControlList(), a2);
        case DT_SET:               return DescriptionOf (server.GetCurrentSet(), a2);
        case DT_RECORDING_CALIBRATION:
            // a1 int 1 asks for why the last run failed (empty after a good one), else the
            // button's text for the run's state.
            if (auto* engine = server.GetAudioEngine())
                return ServerValue::FromString (a1.GetKind() == ServerValue::kindInt && a1.GetInt() == 1
                                                    ? engine->GetCalibrationProcessor().GetFailureText()
                                                    : engine->GetCalibrationProcessor().GetButtonText());
            return {};
        case DT_LIVE_CONTROL:
        {
            // The control is held in a variable because the notification below needs its uid. The
            // write happens inside DescriptionOf, so the text sent to the GUI is already the new
            // one.
            auto* control = server.GetLiveControl (a1);
            auto result = DescriptionOf (control, a2);
            if (control != nullptr && ! a2.IsEmpty())
                server.NotifyGui (DT_LIVE_CONTROL, DF_DESCRIPTION, ServerValue::FromString (control->GetDescription()), {},
                                  ServerValue::FromString (control->GetUidString()));
            return result;
        }
        case DT_INSTRUMENT_PLUGIN:
        case DT_AUDIO_EFFECT_PLUGIN:
        case DT_MIDI_EFFECT_PLUGIN:
        case DT_AUDIO_FILE_SOUND:
        {
            // A sound found here also proves that the sound manager exists and that a1 is given
            // and not negative. The write below relies on that and does not test again.
            auto* sound = SoundOfCurrentCategory (server, a1);
            if (sound == nullptr)
                return {};
            if (! a2.IsEmpty())
            {
                // Through the library, which keeps the text in the sound's file (a plug-in's in
                // its description file), so that it is there at the next start.
                server.GetSoundManager()->SetSoundDescription (a1.GetInt(), a2.GetString());
                server.NotifyGui (target, DF_DESCRIPTION);
            }
            return ServerValue::FromString (sound->GetDescription());
        }
        default:
            return {};
    }
}

// Shares the lookup of the browser rows, so a1 counts within the category now shown, not within
// the whole library.
ServerValue Manufacturer (Server& server, int target, const ServerValue& a1)
{
    switch (target)
    {
        case DT_INSTRUMENT_PLUGIN:
        case DT_AUDIO_EFFECT_PLUGIN:
        case DT_MIDI_EFFECT_PLUGIN:
        case DT_AUDIO_FILE_SOUND:
            if (auto* sound = SoundOfCurrentCategory (server, a1))
                return ServerValue::FromString (sound->GetManufacturer());
            return {};
        default:
            return {};
    }
}

// Builds the text for one axis of a controller link: the function's short text, then the parameter
// if there is one. The object may be null only when parameter is negative, since its name is read
// otherwise; LinkDescription sees to that by skipping axes without an object.
juce::String DescribeLink (Server& server, ServerObject* object, int kind, int function, int parameter, bool isX)
{
    juce::String text;
    if (auto* description = server.FindInterfaceDescription (kind, function))
        text << description->shortText;
    // Parameters count from 0 inside and from 1 in the text, and a negative one means that the
    // link has none. For a slot "Verb" and parameter 2, the X axis adds "Verb", "Param:3" and the
    // parameter's own name; the Y axis adds just "Verb param 3".
    if (parameter >= 0)
    {
        if (auto* slot = dynamic_cast<StreamProcessorData*> (object); isX && slot != nullptr)
            text << slot->GetName() << " " << " Param:" << (parameter + 1) << " " << slot->GetParameterName (parameter);
        else
            text << object->GetName() << " param " << (parameter + 1);
    }
    return text;
}

ServerValue LinkDescription (Server& server, int target, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    // All three arguments must be given, although only a3, the control's uid, is read below.
    if (target != DT_LIVE_CONTROL || a1.IsEmpty() || a2.IsEmpty() || a3.IsEmpty())
        return {};
    auto* song = server.GetSong (-1);
    // The uid may belong to any object of the song, so the cast turns one that is not a live
    // control into null.
    auto* control = song != nullptr ? dynamic_cast<LiveControlData*> (song->FindObjectByUid (a3.GetString())) : nullptr;
    // An unknown control answers with an empty text, where the malformed call above gives an empty
    // value.
    if (control == nullptr)
        return ServerValue::FromString ({});

    juce::String text;
    // Joins the axes that have a target. The separator goes in only once something has been
    // written, so X "A" and Y "B" give "A + B", while a control with only a Y target gives "B"
    // with no leading plus.
    auto add = [&] (ServerObject* object, int kind, int function, int parameter, bool isX) {
        if (object == nullptr)
            return;
        if (text.isNotEmpty())
            text << " + ";
        text << DescribeLink (server, object, kind, function, parameter, isX);
    };
    add (control->GetTargetX(), control->GetTargetKindX(), control->GetFunctionX(), control->GetParameterX(), true);
    add (control->GetTargetY(), control->GetTargetKindY(), control->GetFunctionY(), control->GetParameterY(), false);
    return ServerValue::FromString (text);
}
} // namespace

// Every handler keeps a reference to the server, so the server must outlive its registrations. The
// unnamed int in each signature is the function code, which is not needed here because each code
// has a handler of its own.
void RegisterNameHandlers (Server& server)
{
    server.RegisterHandler (DF_NAME, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) {
        return Name (server, target, a1, a2, a3);
    });
    server.RegisterHandler (DF_FILENAME, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return FileName (server, target, a1);
    });
    server.RegisterHandler (DF_DESCRIPTION, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return Description (server, target, a1, a2);
    });
    server.RegisterHandler (DF_MANUFACTURER, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return Manufacturer (server, target, a1);
    });
    server.RegisterHandler (DF_LINK_DESCRIPTION, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) {
        return LinkDescription (server, target, a1, a2, a3);
    });
}
