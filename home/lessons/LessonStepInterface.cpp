// A step's interface snapshot: recorded from the running program when the step is added and
// restored on the lesson thread before the step is shown, both only through the command server,
// so the views follow the restore exactly as they follow the user.

#include "home/lessons/LessonStepData.h"

#include "app/CustomMessage.h"
#include "app/OptionsData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerHost.h"
#include "server/ServerLock.h"

namespace
{
// These readers serve the capture, which already runs inside a server call on the message thread.
// The restore must read through Restorer instead, so that it can be stopped.
bool BoolOf (int target, int function) { return CallServerDirect (target, function).GetBool(); }
int IntOf (int target, int function) { return CallServerDirect (target, function).GetInt(); }
double DoubleOf (int target, int function) { return CallServerDirect (target, function).GetDouble(); }

ServerValue Int (int value) { return ServerValue::FromInt (value); }
ServerValue Bool (bool value) { return ServerValue::FromBool (value); }
ServerValue Real (double value) { return ServerValue::FromDouble (value); }
ServerValue Text (const juce::String& text) { return ServerValue::FromString (text); }

/** The lesson thread's way to the server. It never blocks on the server lock: the song that owns
    the lesson may be released under that lock, and releasing waits for this thread, which then
    sees its stop instead of the lock. Every call, and each pause, ends early once stopped. */
class Restorer
{
public:
    // Binds to the thread that constructs it, so it must be created on the thread that will use
    // it. Off a JUCE thread the pointer is null: Stopped is then always false and pauses are plain
    // sleeps.
    Restorer() : thread (juce::Thread::getCurrentThread()) {}

    bool Stopped() const { return thread != nullptr && thread->threadShouldExit(); }

    void Pause (int milliseconds) const
    {
        // The test for a positive time matters: a JUCE thread wait with a negative timeout would
        // last until it is notified.
        if (milliseconds > 0 && ! Stopped())
        {
            if (thread != nullptr)
                thread->wait (milliseconds); // the stop wakes it
            else
                juce::Thread::sleep (milliseconds);
        }
    }

    ServerValue Call (int target, int function, ServerValue a1 = {}, ServerValue a2 = {}, ServerValue a3 = {}) const
    {
        // Capturing by reference is sound because Run calls the lambda before it returns, or not
        // at all.
        return Run ([&] { return CallServer (target, function, a1, a2, a3); });
    }

    ServerValue Read (int target, int function, ServerValue a1 = {}, ServerValue a2 = {}) const
    {
        return Run ([&] { return CallServerDirect (target, function, a1, a2); });
    }

    // Wraps the kind in a ServerValue so that it can go through Run and its lock. When stopped the
    // result means nothing, but the calls that would use it are then dropped too.
    int PatternKind() const
    {
        return Run ([] { return ServerValue::FromInt (GetCurrentPatternKind()); }).GetInt();
    }

    /** Changes the flag only when it reads otherwise, so that undo and the views hear of real
        changes only. */
    void SetBoolIfDifferent (int target, int function, bool value) const
    {
        if (Stopped())
            return;
        // The lock is released between the read and the call, so the two are not one atomic step.
        if (Read (target, function).GetBool() != value)
            Call (target, function, {}, Bool (value), {});
    }

private:
    // Runs one function with the server lock held and returns its result, or an empty value when
    // there is no host or the thread is told to stop. A caller cannot tell that empty value from
    // an empty answer, so code that depends on the difference has to ask Stopped.
    template <typename Function>
    ServerValue Run (Function&& function) const
    {
        auto* host = GetServerHost();
        if (host == nullptr || Stopped())
            return {};
        const auto& lock = host->GetServerLock();
        // Polls about once a millisecond instead of blocking, so a stop is noticed while another
        // thread keeps the lock.
        while (! lock.tryEnter())
        {
            if (Stopped())
                return {};
            Pause (1);
        }
        // Unlocks on every way out, an exception included. The return value is built before this
        // destructor runs, so it is still produced under the lock. As the function may lock again,
        // the lock has to be re-entrant.
        struct Release
        {
            const ServerLock& held;
            ~Release() { held.exit(); }
        } release { lock }; // the call takes the lock again itself
        return function();
    }

    juce::Thread* const thread;
};
} // namespace

// Reads the track kind and the visible views first, because they decide which of the later values
// are asked for. Fields outside the chosen branches keep what they held, and ApplyUiState branches
// on the same flags, so a value recorded under one condition has to be restored under the same
// one.
void LessonStepData::CaptureUiState()
{
    const int kind = IntOf (DT_TRACK, DF_TYPE);
    // Bit 6 marks a drum track and bit 0 a MIDI track, tested separately: a kind of 64 is drum
    // only, 1 is MIDI only and 65 is both.
    drumTrack = (kind & (1 << 6)) != 0;
    midiTrack = (kind & 1) != 0;

    if (BoolOf (DT_SONG, DF_SHOW_TRACKS))
    {
        showClipView = BoolOf (DT_SONG, DF_SHOW_CLIP_VIEW);
        showTimelineView = BoolOf (DT_SONG, DF_SHOW_TIMELINE_VIEW);
    }
    else
    {
        // With the tracks hidden neither view counts as shown, whatever their own flags say.
        showClipView = showTimelineView = false;
    }
    showMixerView = BoolOf (DT_SONG, DF_SHOW_MIXER_VIEW);
    showPatternEditor = BoolOf (DT_PATTERN, DF_SHOW_PATTERN_EDITOR);

    if (showPatternEditor)
    {
        // The inspector has one flag here but two sources, the pattern's or the track's; the
        // restore picks its target by the same test.
        showInspector = BoolOf (DT_PATTERN, DF_SHOW_INSPECTOR);
    }
    else
    {
        showInspector = BoolOf (DT_TRACK, DF_SHOW_INSPECTOR);
        UpdatePanelFlags();
    }

    showStepSequencer = BoolOf (DT_PATTERN, DF_SHOW_STEP_SEQUENCER);
    showPluginEditor = BoolOf (DT_SONG, DF_SHOW_PLUGIN_EDITOR);
    showTrackHeaderWide = BoolOf (DT_SONG, DF_SHOW_TRACK_HEADER_WIDE);
    showOnscreenMidiInput = BoolOf (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT);

    trackIndex = IntOf (DT_TRACK, DF_SELECT);
    // Clip and timeline patterns are selected separately, so showClipView must already be known
    // here. The restore makes the same choice.
    patternIndex = IntOf (showClipView ? DT_CLIP_PATTERN : DT_PATTERN, DF_SELECT);
    streamProcessorIndex = IntOf (DT_STREAM_PROCESSOR, DF_SELECT);

    if (drumTrack)
    {
        drumSoundIndex = IntOf (DT_DRUM_SOUND, DF_SELECT);
        drumSoundStreamProcessorIndex = IntOf (DT_DRUM_SOUND_STREAM_PROCESSOR, DF_SELECT);
        showNoteVelocityEditor = BoolOf (DT_PATTERN, DF_SHOW_NOTE_VELOCITY_EDITOR);
        showNotePanEditor = BoolOf (DT_PATTERN, DF_SHOW_NOTE_PAN_EDITOR);
    }

    showTransportOptionsWindow = BoolOf (DT_SONG, DF_SHOW_EXTENDED_TRANSPORT);
    showGridWindow = BoolOf (DT_SONG, DF_SHOW_GRID_WINDOW);
    showBpmWindow = BoolOf (DT_SONG, DF_SHOW_BPM_WINDOW);
    showScaleLockWindow = BoolOf (DT_SONG, DF_SHOW_SCALE_LOCK_WINDOW);
    showSwingWindow = BoolOf (DT_SONG, DF_SHOW_SWING_WINDOW);
    showFreezeWindow = BoolOf (DT_SONG, DF_SHOW_FREEZE_WINDOW);
    showMetronomeWindow = BoolOf (DT_SONG, DF_SHOW_METRONOME_WINDOW);

    // The toolbox is one song flag that either editor's request reads.
    showToolboxWindow = BoolOf (showPatternEditor ? DT_SONG : DT_PATTERN, DF_SHOW_TOOLBOX_WINDOW);
    showPatternMenu = BoolOf (DT_PATTERN, DF_SHOW_MENU);

    if (showPatternEditor)
    {
        const int pattern = GetCurrentPatternKind();
        // The step sequencer has its own horizontal range, and only its lowest note is recorded;
        // highNote keeps its value.
        if (drumTrack && showStepSequencer)
        {
            viewportStart = DoubleOf (pattern, DF_STEP_SEQUENCER_VIEWPORT_START);
            viewportEnd = DoubleOf (pattern, DF_STEP_SEQUENCER_VIEWPORT_END);
            lowNote = IntOf (pattern, DF_VIEWPORT_NOTE_LOW);
            browserType = 2;
            showDrumSoundBrowser = BoolOf (DT_SONG, DF_SHOW_DRUM_SOUND_BROWSER);
        }
        else
        {
            viewportStart = DoubleOf (pattern, DF_VIEWPORT_START);
            viewportEnd = DoubleOf (pattern, DF_VIEWPORT_END);
            if (midiTrack)
            {
                lowNote = IntOf (pattern, DF_VIEWPORT_NOTE_LOW);
                highNote = IntOf (pattern, DF_VIEWPORT_NOTE_HIGH);
            }
        }
        // The note is remembered by pitch and start, not by its index among the notes. A negative
        // semitone means that there is none to select again.
        noteSemitone = IntOf (DT_NOTE, DF_POSITION_Y);
        noteStart = DoubleOf (DT_NOTE, DF_POSITION_X);
    }
    else
    {
        firstVisibleTrack = DoubleOf (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX);
        if (showTimelineView)
        {
            viewportStart = DoubleOf (DT_SONG, DF_VIEWPORT_START);
            viewportEnd = DoubleOf (DT_SONG, DF_VIEWPORT_END);
        }
        // Comes after the timeline block on purpose: if both views are shown the clip range
        // overwrites the timeline range, and the restore also prefers the clip view.
        if (showClipView)
        {
            viewportStart = DoubleOf (DT_CLIP_SCENE, DF_VIEWPORT_START);
            viewportEnd = DoubleOf (DT_CLIP_SCENE, DF_VIEWPORT_END);
        }
        showAddTrackWindow = BoolOf (DT_SONG, DF_SHOW_ADD_TRACK_WINDOW);
        // The index doubles as the open flag: it is written only while the menu is open, and the
        // restore opens the menu for 0 and above.
        if (BoolOf (DT_CLIP_SCENE, DF_SHOW_MENU))
            showClipSceneMenuIndex = IntOf (DT_CLIP_SCENE, DF_SELECT);
        if (BoolOf (DT_SEND_TRACK, DF_SHOW_MENU))
            showAddSendMenuTrackIndex = IntOf (DT_TRACK, DF_SELECT);

        // The selected chain answers with its selected processor (-1 none), and nothing without a chain.
        const auto processor = CallServerDirect (DT_STREAM_PROCESSOR, DF_SELECT);
        // A selected processor, index 0 included, gives 2; -1 or an empty answer gives 1. The
        // restore uses the number to choose the plugin kind.
        browserType = ! processor.IsEmpty() && processor.GetInt() >= 0 ? 2 : 1;
        showPluginBrowser = BoolOf (DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_BROWSER);
        showAudioFileBrowser = BoolOf (DT_SONG, DF_SHOW_AUDIO_FILE_BROWSER);
    }

    UpdateInputTarget();
}

// Works from the outside in: views, selection, editors, scroll ranges, windows, and browsers last.
// Each server call takes the lock for itself, so the user or another thread can act between two of
// them. After a stop the remaining calls fall through without effect and no message is posted.
void LessonStepData::ApplyUiState()
{
    // Raised before anything changes; it comes down in ShowHighlight, after the posted message has
    // been handled.
    applying = true;
    const Restorer r;

    // The first and last steps leave the interface as it is and go straight to the message.
    if (! firstStep && ! lastStep)
    {
        NotifyGui (DT_LESSON_STEP, DF_CLOSE); // the overlay fades the current highlight out
        // Clamped so that an odd option value cannot stall the lesson: 1500 waits 1000 ms, and -1
        // does not wait.
        r.Pause (juce::jlimit (0, 1000, GetOptions().animation_fade_in_out_time.load()));

        // Views are only switched on here, never off, and the clip view wins if both flags are
        // set.
        if (showClipView)
            r.SetBoolIfDifferent (DT_SONG, DF_SHOW_CLIP_VIEW, true);
        else if (showTimelineView)
            r.SetBoolIfDifferent (DT_SONG, DF_SHOW_TIMELINE_VIEW, true);
        if (showMixerView)
            r.SetBoolIfDifferent (DT_SONG, DF_SHOW_MIXER_VIEW, true);

        // The track goes first because the pattern, processor and drum sound selections below
        // carry no track index and so depend on what is selected.
        r.Call (DT_TRACK, DF_SELECT, Int (trackIndex));
        if (showClipView || showTimelineView)
            r.Call (showClipView ? DT_CLIP_PATTERN : DT_PATTERN, DF_SELECT, Int (patternIndex), Bool (true), Bool (true));
        r.Call (DT_STREAM_PROCESSOR, DF_SELECT, Int (streamProcessorIndex));
        if (drumTrack)
        {
            r.Call (DT_DRUM_SOUND, DF_SELECT, Int (drumSoundIndex));
            r.Call (DT_DRUM_SOUND_STREAM_PROCESSOR, DF_SELECT, Int (drumSoundStreamProcessorIndex));
        }

        r.SetBoolIfDifferent (DT_SONG, DF_SHOW_TRACK_HEADER_WIDE, showTrackHeaderWide);
        r.SetBoolIfDifferent (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, showOnscreenMidiInput);

        // Inside the pattern editor of a drum track the plugin editor belongs to the drum sound's
        // own chain, not the track's.
        const int editorKind = showPatternEditor && drumTrack ? DT_DRUM_SOUND_STREAM_PROCESSOR : DT_STREAM_PROCESSOR;
        // Showing and hiding are two separate functions, so the flag picks the function and the
        // call is made without comparing first.
        r.Call (editorKind, showPluginEditor ? DF_SHOW_PLUGIN_EDITOR : DF_HIDE_PLUGIN_EDITOR, {}, Bool (true));

        r.SetBoolIfDifferent (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, showPatternEditor);

        if (showPatternEditor)
        {
            r.SetBoolIfDifferent (DT_PATTERN, DF_SHOW_STEP_SEQUENCER, showStepSequencer);
            r.SetBoolIfDifferent (DT_PATTERN, DF_SHOW_INSPECTOR, showInspector);
            if (drumTrack)
            {
                r.SetBoolIfDifferent (DT_PATTERN, DF_SHOW_NOTE_VELOCITY_EDITOR, showNoteVelocityEditor);
                r.SetBoolIfDifferent (DT_PATTERN, DF_SHOW_NOTE_PAN_EDITOR, showNotePanEditor);
            }
        }
        else
        {
            r.SetBoolIfDifferent (DT_TRACK, DF_SHOW_INSPECTOR, showInspector);
            r.SetBoolIfDifferent (DT_SONG, DF_SHOW_ADD_TRACK_WINDOW, showAddTrackWindow);
            // At most one panel opens, the first flag set in this order; 0 stands for none and
            // sends nothing.
            const int panel = opensChannelStrip     ? DF_SHOW_CHANNEL_STRIP
                              : opensSignalChain    ? DF_SHOW_SIGNAL_CHAIN
                              : opensSendsInspector ? DF_SHOW_SENDS_INSPECTOR
                                                    : 0;
            if (panel != 0)
                r.Call (DT_TRACK, panel, Int (trackIndex), Bool (true));
        }

        if (showPatternEditor)
        {
            // Asked only now, since the kind belongs to the current pattern and the selection
            // above may have changed it.
            const int pattern = r.PatternKind();
            if (drumTrack && showStepSequencer)
            {
                r.Call (pattern, DF_STEP_SEQUENCER_VIEWPORT_START, {}, Real (viewportStart));
                r.Call (pattern, DF_STEP_SEQUENCER_VIEWPORT_END, {}, Real (viewportEnd));
                r.Call (pattern, DF_VIEWPORT_NOTE_LOW, {}, Int (lowNote));
            }
            else
            {
                r.Call (pattern, DF_VIEWPORT_START, {}, Real (viewportStart));
                r.Call (pattern, DF_VIEWPORT_END, {}, Real (viewportEnd));
                if (midiTrack)
                {
                    r.Call (pattern, DF_VIEWPORT_NOTE_LOW, {}, Int (lowNote));
                    r.Call (pattern, DF_VIEWPORT_NOTE_HIGH, {}, Int (highNote));
                }
            }
            if (noteSemitone >= 0)
            {
                r.Call (DT_NOTE, DF_DESELECT_ALL);
                // Looks the index up again from the recorded position, as it may differ from the
                // time of recording. For semitone 60 at 4.0, an answer of 2 leads to selecting
                // (60, 2).
                const int note = r.Read (DT_NOTE, DF_FIND_INDEX_BY_XY, Int (noteSemitone), Real (noteStart)).GetInt();
                r.Call (DT_NOTE, DF_SELECT, Int (noteSemitone), Int (note), Bool (true));
            }
        }
        else
        {
            r.Call (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX, {}, Real (firstVisibleTrack));
            if (showClipView || showTimelineView)
            {
                // Picks the owner of the range by the test used when recording; with neither view
                // shown no range was recorded and none is sent.
                const int view = showClipView ? DT_CLIP_SCENE : DT_SONG;
                r.Call (view, DF_VIEWPORT_START, {}, Real (viewportStart));
                r.Call (view, DF_VIEWPORT_END, {}, Real (viewportEnd));
            }
        }

        r.SetBoolIfDifferent (DT_SONG, DF_SHOW_EXTENDED_TRANSPORT, showTransportOptionsWindow);
        r.SetBoolIfDifferent (DT_SONG, DF_SHOW_METRONOME_WINDOW, showMetronomeWindow);
        r.SetBoolIfDifferent (DT_SONG, DF_SHOW_BPM_WINDOW, showBpmWindow);
        r.SetBoolIfDifferent (DT_SONG, DF_SHOW_GRID_WINDOW, showGridWindow);
        r.SetBoolIfDifferent (DT_SONG, DF_SHOW_SCALE_LOCK_WINDOW, showScaleLockWindow);
        r.SetBoolIfDifferent (DT_SONG, DF_SHOW_SWING_WINDOW, showSwingWindow);
        r.SetBoolIfDifferent (DT_SONG, DF_SHOW_FREEZE_WINDOW, showFreezeWindow);

        // Both editors' toolbox requests address one song flag: one request, from the editor shown,
        // so that the second does not clear what the first set.
        r.SetBoolIfDifferent (showPatternEditor ? DT_PATTERN : DT_SONG, DF_SHOW_TOOLBOX_WINDOW, showToolboxWindow);
        r.SetBoolIfDifferent (DT_PATTERN, DF_SHOW_MENU, showPatternMenu);

        // These menus are only opened here; an index of -1 sends nothing and so does not close
        // one.
        if (showClipSceneMenuIndex >= 0)
            r.Call (DT_CLIP_SCENE, DF_SHOW_MENU, Int (showClipSceneMenuIndex), Bool (true));
        if (showAddSendMenuTrackIndex >= 0)
            r.Call (DT_SEND_TRACK, DF_SHOW_MENU, Int (showAddSendMenuTrackIndex), Bool (true));

        // One browser at most is opened, in this order of preference. Each branch sets the search
        // query before showing its browser, so that the browser opens on the step's search.
        if (showPluginBrowser)
        {
            static constexpr int pluginKinds[] = { DT_INSTRUMENT_PLUGIN, DT_AUDIO_EFFECT_PLUGIN, DT_MIDI_EFFECT_PLUGIN };
            static constexpr int categories[] = { DT_BUILT_IN_INSTRUMENT_SOUND_CATEGORY, DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY,
                                                  DT_BUILT_IN_MIDI_EFFECT_SOUND_CATEGORY };
            // The two tables run in parallel and are indexed from 0: type 2 takes entry 1 of both,
            // the audio effects. The range check keeps the initial 0, or a stray value, from
            // indexing outside them.
            if (browserType >= 1 && browserType <= 3)
            {
                r.Call (pluginKinds[browserType - 1], DF_BUILD_SEARCH_QUERY, Int (categories[browserType - 1]), Text (search));
                r.Call (DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_BROWSER, Int (browserType), Bool (true));
            }
        }
        else if (showAudioFileBrowser)
        {
            r.Call (DT_AUDIO_FILE_SOUND, DF_BUILD_SEARCH_QUERY, Text (search));
            r.Call (DT_SONG, DF_SHOW_AUDIO_FILE_BROWSER, {}, Bool (true));
        }
        else if (showDrumSoundBrowser)
        {
            r.Call (DT_DRUM_AUDIO_FILE_SOUND, DF_BUILD_SEARCH_QUERY, Text (search));
            r.Call (DT_SONG, DF_SHOW_DRUM_SOUND_BROWSER, {}, Bool (true), Bool (true));
        }

        // The views animate into the restored state before the step is pointed at.
        r.Pause (settleMilliseconds.load());
    }

    // A stopped restore stays silent, which leaves the applying flag set until SetApplying clears
    // it.
    if (! r.Stopped())
        PostCustomMessage (this, restoredMessageId, 0, {});
}

// Atomic because the lesson thread reads it while another thread may set it.
std::atomic<int> LessonStepData::settleMilliseconds { 450 };

void LessonStepData::SetRestoreSettleTime (int milliseconds)
{
    // A negative time becomes 0, for which Pause returns at once.
    settleMilliseconds = juce::jmax (0, milliseconds);
}

namespace
{
// A local static is built on first use, so a handler can be registered during static
// initialisation too. Nothing locks it, hence the message thread rule.
LessonStepData::HighlightHandler& Handler()
{
    static LessonStepData::HighlightHandler handler;
    return handler;
}
} // namespace

void LessonStepData::SetHighlightHandler (HighlightHandler handler)
{
    Handler() = std::move (handler);
}

void LessonStepData::ShowHighlight()
{
    // Cleared before the check below, so that a step which is no longer current does not stay
    // marked as applying.
    applying = false;
    // The restore of a step that is no longer current (Next was pressed meanwhile) shows nothing:
    // the lesson thread restores the current one after it.
    if (GetLessonStep (-1) != this)
        return;
    auto& handler = Handler();
    // With no handler, or one that returns false, the lesson moves on by itself; several such
    // steps in a row are passed over one after another, each when its own message arrives.
    if (handler == nullptr || ! handler (*this))
        CallServer (DT_LESSON_STEP, DF_NEXT_ITEM); // its control is not on screen: passed over
}
