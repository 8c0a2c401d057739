/*
 * Shows, hides and reports the program's panels, windows, track strips, menus and browsers. A
 * typical handler checks the target kind, looks up the song, track or pattern, applies the value
 * if one was sent, notifies the views and replies with the state read back. The same call without
 * a value is therefore a query, and an unsuitable target or absent object yields an empty reply.
 * The flags live in the model objects, except for the open browser, which the three browser
 * handlers share in one Browsers object. Handlers differ in whether they notify on each request or
 * only on a change, so that choice has to be checked for each panel before it is altered.
 */
#include "server/handlers/PanelToggleHandlers.h"

#include "model/PatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/handlers/HandlerSupport.h"

#include <atomic>
#include <memory>

// Named, not anonymous: the unity build joins the families into one file.
namespace PanelToggleSteps
{
using namespace HandlerSupport;

/** The one browser open at a time: 0 none, 1 plug-ins, 2 audio files, 3 drum sounds. */
struct Browsers
{
    // One number instead of three flags means two browsers can never be recorded as open together.
    std::atomic<int> open { 0 };
};

// Ties a function id to the song's getter and setter so that windowFlag can serve six windows. The
// id and both accessors must belong to the same window. As noexcept is part of the pointer type,
// an accessor without it will not fit here.
struct WindowFlag
{
    int function;
    bool (SongData::*get)() const noexcept;
    void (SongData::*set) (bool) noexcept;
};

bool toolboxShown (const SongData& song) { return song.GetShowToolboxWindow() != 0; }

ServerValue windowFlag (Server& server, int target, const WindowFlag& flag, const ServerValue& a2)
{
    if (target != DT_SONG)
        return {};
    // These windows belong to the song looked up with -1; the handler drops a1, so a caller cannot
    // choose another song.
    auto* song = server.GetSong (-1);
    if (song == nullptr)
        return {};
    // The flag is stored as a bool, but the views receive a2 as it was sent, so an int stays an
    // int. A request that repeats the current state is announced again.
    if (ArgIsBoolOrInt (a2))
    {
        (song->*flag.set) (a2.GetBool());
        server.NotifyGui (DT_SONG, flag.function, a2, {}, {});
    }
    return ServerValue::FromBool ((song->*flag.get)());
}

/** The freeze window notifies only a change; the toolbox is one flag for the song and the
    pattern editors, the add-track window one flag. Both read as int in the song. */
ServerValue intWindowFlag (Server& server, int target, int function, const ServerValue& a2)
{
    const bool toolbox = function == DF_SHOW_TOOLBOX_WINDOW, freeze = function == DF_SHOW_FREEZE_WINDOW;
    // Only the toolbox may be addressed through a pattern kind as well as through the song; the
    // other two windows refuse it.
    if (target != DT_SONG && ! (toolbox && IsPatternKind (target)))
        return {};
    auto* song = server.GetSong (-1);
    if (song == nullptr)
        return {};
    // Reads the song afresh on each call, because it is used both before the write, for the freeze
    // comparison, and after it, for the reply.
    auto get = [song, function] {
        return function == DF_SHOW_TOOLBOX_WINDOW ? song->GetShowToolboxWindow()
             : function == DF_SHOW_FREEZE_WINDOW  ? song->GetShowFreezeWindow()
                                                  : song->GetShowAddTrackWindow();
    };
    // With the freeze window stored as 1, a request of true compares equal and is skipped. The
    // same request for a toolbox already at 1 writes 1 again and notifies.
    if (ArgIsBoolOrInt (a2) && ! (freeze && (get() != 0) == a2.GetBool()))
    {
        // Reduces whatever int was sent to 1 or 0, so the stored value stays a plain flag.
        const int value = a2.GetBool() ? 1 : 0;
        if (toolbox)
            song->SetShowToolboxWindow (value);
        else if (freeze)
            song->SetShowFreezeWindow (value);
        else
            song->SetShowAddTrackWindow (value);
        // A toolbox request made through a pattern kind is announced as DT_PATTERN, whichever kind
        // it was, so views need to listen for just that one.
        server.NotifyGui (toolbox && target != DT_SONG ? DT_PATTERN : DT_SONG, function, a2, {}, {});
    }
    return ServerValue::FromBool (get() != 0);
}

ServerValue headerWide (Server& server, int target, const ServerValue& a2)
{
    auto* song = target == DT_SONG ? server.GetSong (-1) : nullptr;
    if (song == nullptr)
        return {};
    if (ArgIsBoolOrInt (a2))
    {
        song->SetShowTrackHeaderWide (a2.GetBool());
        NotifyViews (server, DT_SONG, DF_SHOW_TRACK_HEADER_WIDE);
    }
    return ServerValue::FromBool (song->GetShowTrackHeaderWide());
}

// Two separate flags sit behind this function: one for tracks, and one shared by patterns and drum
// sounds. Unlike the window flags, a1 picks the song here.
ServerValue inspector (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    const bool track = target == DT_TRACK, pattern = IsPatternKind (target) || target == DT_DRUM_SOUND;
    if (! track && ! pattern)
        return {};
    auto* song = server.GetSong (a1);
    if (song == nullptr)
        return {};
    if (track)
    {
        if (ArgIsSet (a2))
            song->SetShowTrackInspector (a2.GetBool()); // notifies a change itself
        return ServerValue::FromBool (song->GetShowTrackInspector());
    }
    // This setter is followed by an explicit notification, so the comparison is what keeps
    // repeated requests quiet. The track branch above needs neither, as its setter does both.
    if (ArgIsSet (a2) && a2.GetBool() != song->GetShowPatternInspector())
    {
        song->SetShowPatternInspector (a2.GetBool());
        // Drum sounds share the pattern flag but are announced under their own kind, so the notice
        // goes to the kind that asked.
        NotifyViews (server, target == DT_DRUM_SOUND ? DT_DRUM_SOUND : DT_PATTERN, DF_SHOW_INSPECTOR);
    }
    return ServerValue::FromBool (song->GetShowPatternInspector());
}

// Describes a strip on two levels: toggle and any act on the song as a whole, get and set on a
// single track. All five members must refer to the same strip, as nothing checks that they match.
struct Strip
{
    int function;
    void (SongData::*toggle)();
    bool (SongData::*any)() const;
    bool (TrackData::*get)() const noexcept;
    void (TrackData::*set) (bool) noexcept;
};

ServerValue strip (Server& server, int target, const Strip& s, const ServerValue& a1, const ServerValue& a2)
{
    if (target == DT_SONG)
    {
        auto* song = server.GetSong (-1);
        if (song == nullptr)
            return {};
        // The value is ignored: the song toggles every strip but the master's as one.
        if (ArgIsBoolOrInt (a2))
        {
            (song->*s.toggle)();
            NotifyViews (server, DT_SONG, s.function);
        }
        // The reply comes from the tracks' state after the toggle and can differ from a2, so a
        // caller should use the reply rather than assume its request was met.
        return ServerValue::FromBool ((song->*s.any)());
    }
    if (target == DT_TRACK)
    {
        auto* track = server.GetTrack (a1);
        if (track == nullptr)
            return {};
        // For a single track the value counts, unlike in the song branch: true shows the strip and
        // false hides it.
        if (ArgIsBoolOrInt (a2))
        {
            (track->*s.set) (a2.GetBool());
            // The index is taken from the track that was found rather than from a1, and the state
            // is read back after the write, so views get the track's own number with its real
            // state.
            server.NotifyGui (DT_TRACK, s.function, ServerValue::FromInt (track->GetTrackIndex()),
                              ServerValue::FromBool ((track->*s.get)()), {});
        }
        return ServerValue::FromBool ((track->*s.get)());
    }
    return {};
}

// Both targets reach one flag in the song, and a change is announced under DT_SONG whichever of
// them was used.
ServerValue onscreenInput (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (target != DT_SONG && target != DT_ONSCREEN_MIDI_INPUT)
        return {};
    auto* song = server.GetSong (a1);
    if (song == nullptr)
        return {};
    // Accepts whatever value is set and reads it as a bool, which is wider than the bool-or-int
    // test used for the window flags.
    if (ArgIsSet (a2))
    {
        song->SetShowOnscreenMidiInput (a2.GetBool());
        NotifyViews (server, DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT);
    }
    return ServerValue::FromBool (song->GetShowOnscreenMidiInput());
}

// Showing and hiding are two function ids over one flag, and each has its own list of targets.
// DT_GLOBAL is the only target they have in common; DT_SONG can hide the editor but not show it.
ServerValue pluginEditor (Server& server, int target, bool hide, const ServerValue& a1, const ServerValue& a2)
{
    const bool served = hide ? (target == DT_SONG || target == DT_GLOBAL)
                             : (target == DT_STREAM_PROCESSOR || target == DT_GLOBAL || target == DT_DRUM_SOUND_STREAM_PROCESSOR);
    auto* song = served ? server.GetSong (a1) : nullptr;
    if (song == nullptr)
        return {};
    if (ArgIsBoolOrInt (a2))
    {
        // When hiding, a2 matters only by being a bool or int: false hides the editor just as true
        // does. When showing, false closes it, and the target is handed on so the song knows which
        // kind of processor was meant.
        if (hide)
            song->SetShowPluginEditor (false, 0);
        else
            song->SetShowPluginEditor (a2.GetBool(), target);
    }
    return ServerValue::FromBool (song->GetShowPluginEditor());
}

// A pattern target serves only as another way in: the flag belongs to the song, and no pattern is
// looked up.
ServerValue patternEditor (Server& server, int target, const ServerValue& a2)
{
    auto* song = target == DT_SONG || IsPatternKind (target) ? server.GetSong (-1) : nullptr;
    if (song == nullptr)
        return {};
    if (ArgIsBoolOrInt (a2))
        song->ShowPatternEditor (a2.GetBool());
    return ServerValue::FromBool (song->IsPatternEditorShown());
}

ServerValue stepSequencer (Server& server, int target, const ServerValue& a2)
{
    auto* pattern = IsPatternKind (target) ? server.GetPattern (-1) : nullptr;
    if (pattern == nullptr)
        return {};
    if (ArgIsBoolOrInt (a2))
    {
        // Only a real change is announced, and it goes out twice: to the drum sampler as a pattern
        // editor change and to the pattern as a step sequencer change.
        if (a2.GetBool() != pattern->GetShowStepSequencer())
        {
            pattern->SetShowStepSequencer (a2.GetBool());
            NotifyViews (server, DT_DRUM_SAMPLER, DF_SHOW_PATTERN_EDITOR);
            NotifyViews (server, DT_PATTERN, DF_SHOW_STEP_SEQUENCER);
        }
        // The velocity and pan editors close on each valid request, even one that hides the
        // sequencer or matches its state. The old velocity state must be read before it is
        // cleared, or its closing would never be announced.
        const bool velocityWasOpen = pattern->GetShowNoteVelocityEditor();
        pattern->SetShowNoteVelocityEditor (false);
        pattern->SetShowNotePanEditor (false);
        if (velocityWasOpen)
            server.NotifyGui (DT_PATTERN, DF_SHOW_NOTE_VELOCITY_EDITOR, ServerValue::FromBool (false), {}, {});
    }
    return ServerValue::FromBool (pattern->GetShowStepSequencer());
}

ServerValue menu (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    // The targets that have a menu of their own. The check comes before the song lookup, so other
    // targets are refused with or without a song.
    switch (target)
    {
        case DT_SONG: case DT_PATTERN: case DT_GLOBAL: case DT_CLIP_PATTERN: case DT_CLIP_SCENE: case DT_SEND_TRACK: break;
        default: return {};
    }
    auto* song = server.GetSong (-1);
    // Without a song there is nowhere to store the state, so the views are told to open the menu
    // but the reply stays empty. A request to close is dropped.
    if (song == nullptr)
    {
        // The start screen's menu: only the song's menu opens without a song.
        if (target == DT_SONG && ArgIsTrue (a2))
            server.NotifyGui (DT_SONG, DF_SHOW_MENU, a1, a2, {});
        return {};
    }
    if (ArgIsBoolOrInt (a2))
    {
        // The song keeps the state by target, so the reply concerns this target's menu. The views
        // get a1 and a2 unchanged.
        song->SetShowMenu (target, a2.GetBool());
        server.NotifyGui (target, DF_SHOW_MENU, a1, a2, {});
    }
    return ServerValue::FromBool (song->IsMenuShown (target));
}

// The request's target is not passed in, so the function id alone decides between the master track
// and the send tracks.
ServerValue trackGroup (Server& server, bool master, const ServerValue& a2)
{
    auto* song = server.GetSong (-1);
    if (song == nullptr)
        return {};
    if (ArgIsBoolOrInt (a2))
    {
        // The selection moves only when a group is being hidden and the selected track belongs to
        // it. GetNormalTrackEnd is one past the last normal track, so 8 selects index 7. The test
        // for more than 0 keeps -1 from being selected when there are no normal tracks.
        const bool on = a2.GetBool();
        if (master)
            song->SetShowMasterTrack (on);
        else
            song->SetShowSendTracks (on);
        // A hidden track cannot stay selected: the last normal track takes over.
        if (auto* selected = song->GetTrack (-1);
            ! on && selected != nullptr && (master ? selected->IsMasterTrack() : selected->IsSendTrack()) && song->GetNormalTrackEnd() > 0)
            song->SetSelectedChild (song->GetNormalTrackEnd() - 1);
        // Sent last, so that views which react by reading the song find both the new flag and the
        // corrected selection.
        NotifyViews (server, DT_SONG, master ? DF_SHOW_MASTER_TRACK : DF_SHOW_SEND_TRACKS);
    }
    return ServerValue::FromBool (master ? song->GetShowMasterTrack() : song->GetShowSendTracks());
}

// An empty value counts as false without being converted, which lets callers leave out the
// optional argument.
ServerValue boolOrFalse (const ServerValue& v) { return ServerValue::FromBool (! v.IsEmpty() && v.GetBool()); }

/** Showing one browser replaces the other; hiding acts only on the open one; a request that
    matches the state sends nothing. */
ServerValue browser (Server& server, Browsers& browsers, int which, int target, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    const int function = which == 1 ? DF_SHOW_PLUGIN_BROWSER : which == 2 ? DF_SHOW_AUDIO_FILE_BROWSER : DF_SHOW_DRUM_SOUND_BROWSER;
    if (ArgIsBoolOrInt (a2))
    {
        const bool show = a2.GetBool();
        const int open = browsers.open.load();
        // With audio files open (2), showing plug-ins asks 2 != 1 and goes ahead, while hiding
        // drum sounds asks 2 == 3 and does nothing. Without the second test, a late request to
        // hide one browser would close another.
        if (show ? open != which : open == which)
        {
            // Opening the plug-in browser also closes the plug-in editor. With no song there is no
            // editor flag to clear, and the browser still opens.
            if (show && which == 1)
                if (auto* song = server.GetSong (-1))
                    song->SetShowPluginEditor (false, 0);
            // Stored before the notification, so a view that asks back at once gets the new state.
            // A browser that was replaced gets no hide message of its own.
            browsers.open.store (show ? which : 0);
            const auto shown = ServerValue::FromBool (show);
            // The messages differ in shape: the plug-in one keeps the caller's target and carries
            // a1 as an int and a3 as a bool, the audio-file one carries only the state, and the
            // drum-sound one has a3 in second place.
            if (which == 1)
                server.NotifyGui (target, function, shown, ServerValue::FromInt (a1.GetInt()), boolOrFalse (a3));
            else if (which == 2)
                server.NotifyGui (DT_SONG, function, shown, {}, {});
            else
                server.NotifyGui (DT_SONG, function, shown, boolOrFalse (a3), {});
        }
    }
    // Answers for this browser alone, so it is false when nothing is open and also when another
    // browser is.
    return ServerValue::FromBool (browsers.open.load() == which);
}

// The show value is in a1 rather than a2, because no object has to be picked; a2 and a3 travel on
// as strings. No state is kept, so the reply is true for DT_GLOBAL even when the request hides the
// store.
ServerValue store (Server& server, int target, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    if (target != DT_GLOBAL)
        return {};
    if (ArgIsBoolOrInt (a1))
        server.NotifyGui (DT_GLOBAL, DF_SHOW_STORE, ServerValue::FromBool (a1.GetBool()), ServerValue::FromString (a2.GetString()),
                          ServerValue::FromString (a3.GetString()));
    return ServerValue::FromBool (true);
}

ServerValue icon (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* track = server.GetTrack (a1);
    if (track == nullptr)
        return {};
    int index = 0;
    if (ArgIsSet (a2))
    {
        // The undo point has to come before SetIconIndex, otherwise it would capture the new icon
        // instead of the old one.
        TakeUndoPointOf (server, DT_TRACK, DF_ICON, a1);
        if (ReadIntSetting (a2, index))
        {
            track->SetIconIndex (index);
            NotifyViews (server, DT_TRACK, DF_ICON);
        }
    }
    // Read from the track rather than from index, which is still 0 when no value was sent.
    return ServerValue::FromInt (track->GetTrackIconIndex());
}

void registerAll (Server& server)
{
    // The entries are temporaries that end with the loop, so each handler captures its own copy of
    // flag.
    for (const auto& flag : { WindowFlag { DF_SHOW_EXTENDED_TRANSPORT, &SongData::GetShowExtendedTransport, &SongData::SetShowExtendedTransport },
                              WindowFlag { DF_SHOW_BPM_WINDOW, &SongData::GetShowBpmWindow, &SongData::SetShowBpmWindow },
                              WindowFlag { DF_SHOW_GRID_WINDOW, &SongData::GetShowGridWindow, &SongData::SetShowGridWindow },
                              WindowFlag { DF_SHOW_METRONOME_WINDOW, &SongData::GetShowMetronomeWindow, &SongData::SetShowMetronomeWindow },
                              WindowFlag { DF_SHOW_SCALE_LOCK_WINDOW, &SongData::GetShowScaleLockWindow, &SongData::SetShowScaleLockWindow },
                              WindowFlag { DF_SHOW_SWING_WINDOW, &SongData::GetShowSwingWindow, &SongData::SetShowSwingWindow } })
        server.RegisterHandler (flag.function, [&server, flag] (int target, int, const ServerValue&, const ServerValue& a2, const ServerValue&) {
            return windowFlag (server, target, flag, a2);
        });
    // One lambda body serves all three windows, as the function id arrives with the request and
    // tells intWindowFlag which one is meant.
    for (const int function : { DF_SHOW_FREEZE_WINDOW, DF_SHOW_ADD_TRACK_WINDOW, DF_SHOW_TOOLBOX_WINDOW })
        server.RegisterHandler (function, [&server] (int target, int id, const ServerValue&, const ServerValue& a2, const ServerValue&) {
            return intWindowFlag (server, target, id, a2);
        });
    server.RegisterHandler (DF_SHOW_TRACK_HEADER_WIDE, [&server] (int target, int, const ServerValue&, const ServerValue& a2, const ServerValue&) {
        return headerWide (server, target, a2);
    });
    server.RegisterHandler (DF_SHOW_INSPECTOR, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return inspector (server, target, a1, a2);
    });
    for (const auto& s : { Strip { DF_SHOW_CHANNEL_STRIP, &SongData::ToggleChannelStrips, &SongData::AnyChannelStripShown,
                                   &TrackData::GetShowChannelStrip, &TrackData::SetShowChannelStrip },
                           Strip { DF_SHOW_SIGNAL_CHAIN, &SongData::ToggleSignalChains, &SongData::AnySignalChainShown,
                                   &TrackData::GetShowSignalChain, &TrackData::SetShowSignalChain },
                           Strip { DF_SHOW_SENDS_INSPECTOR, &SongData::ToggleSendsInspectors, &SongData::AnySendsInspectorShown,
                                   &TrackData::GetShowSendsInspector, &TrackData::SetShowSendsInspector } })
        server.RegisterHandler (s.function, [&server, s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return strip (server, target, s, a1, a2);
        });
    server.RegisterHandler (DF_SHOW_ONSCREEN_MIDI_INPUT, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return onscreenInput (server, target, a1, a2);
    });
    // Nothing is stored for minimizing: it is passed on to the views and the reply is empty.
    server.RegisterHandler (DF_MINIMIZE, [&server] (int target, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        if (target == DT_ONSCREEN_MIDI_INPUT)
            NotifyViews (server, DT_ONSCREEN_MIDI_INPUT, DF_MINIMIZE);
        return ServerValue();
    });
    for (const bool hide : { false, true })
        server.RegisterHandler (hide ? DF_HIDE_PLUGIN_EDITOR : DF_SHOW_PLUGIN_EDITOR,
                                [&server, hide] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
                                    return pluginEditor (server, target, hide, a1, a2);
                                });
    server.RegisterHandler (DF_SHOW_PATTERN_EDITOR, [&server] (int target, int, const ServerValue&, const ServerValue& a2, const ServerValue&) {
        return patternEditor (server, target, a2);
    });
    server.RegisterHandler (DF_SHOW_STEP_SEQUENCER, [&server] (int target, int, const ServerValue&, const ServerValue& a2, const ServerValue&) {
        return stepSequencer (server, target, a2);
    });
    server.RegisterHandler (DF_SHOW_MENU, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return menu (server, target, a1, a2);
    });
    for (const bool master : { true, false })
        server.RegisterHandler (master ? DF_SHOW_MASTER_TRACK : DF_SHOW_SEND_TRACKS,
                                [&server, master] (int, int, const ServerValue&, const ServerValue& a2, const ServerValue&) {
                                    return trackGroup (server, master, a2);
                                });
    // Outlives this function because the three handlers hold it jointly. A separate Browsers in
    // each handler would let each believe its own browser was the open one.
    auto browsers = std::make_shared<Browsers>();
    for (const int which : { 1, 2, 3 })
        server.RegisterHandler (which == 1 ? DF_SHOW_PLUGIN_BROWSER : which == 2 ? DF_SHOW_AUDIO_FILE_BROWSER : DF_SHOW_DRUM_SOUND_BROWSER,
                                [&server, browsers, which] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) {
                                    return browser (server, *browsers, which, target, a1, a2, a3);
                                });
    server.RegisterHandler (DF_SHOW_STORE, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) {
        return store (server, target, a1, a2, a3);
    });
    server.RegisterHandler (DF_ICON, [&server] (int, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return icon (server, a1, a2);
    });
}
} // namespace PanelToggleSteps

void RegisterPanelToggleHandlers (Server& server)
{
    PanelToggleSteps::registerAll (server);
}
