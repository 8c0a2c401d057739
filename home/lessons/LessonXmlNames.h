/*
 * Defines the strings used as element and attribute names in lesson files, so that reading and
 * writing code can name each one through the same constant. The C++ names may change along with
 * their users, but a changed string no longer matches files saved with the old one. Being inline
 * constexpr, the constants can sit in a header included from several sources without duplicate
 * definitions. They are plain char pointers: == between two of them compares addresses, so the
 * text must be compared as strings.
 */
#pragma once

/** Element and attribute names of the ".lesson" file, shared by its reader and writer. */
namespace LessonXml
{
// Elements; the reader matches them without regard to case.
inline constexpr const char* lesson = "lesson";
inline constexpr const char* step = "step";
// Several constants, such as name, step and index, are common words; writing them with LessonXml::
// keeps them apart from local variables and parameters of the same name.
inline constexpr const char* name = "name";
inline constexpr const char* description = "description";

inline constexpr const char* version = "version";

// Step attributes, in the order in which they are written.
inline constexpr const char* firstStep = "first_step";
inline constexpr const char* lastStep = "last_step";
inline constexpr const char* target = "target";
inline constexpr const char* function = "function";
inline constexpr const char* index = "index";
inline constexpr const char* data1 = "data1";
inline constexpr const char* data2 = "data2";
inline constexpr const char* waitForInput = "wait_for_input";
inline constexpr const char* search = "search";
inline constexpr const char* trackIndex = "track_index";
inline constexpr const char* patternIndex = "pattern_index";
inline constexpr const char* streamProcessorIndex = "stream_processor_index";
inline constexpr const char* drumSoundStreamProcessorIndex = "drum_sound_stream_processor_index";
inline constexpr const char* drumSoundIndex = "drum_sound_index";
inline constexpr const char* viewportStart = "viewport_start";
inline constexpr const char* viewportEnd = "viewport_end";
inline constexpr const char* firstVisibleTrack = "first_visible_track";
inline constexpr const char* highNote = "high_note";
inline constexpr const char* lowNote = "low_note";
inline constexpr const char* noteSemitone = "note_semitone";
inline constexpr const char* noteStart = "note_start";
// The names of the sides are in justificationNames below. That table starts with value 1, so value
// v is found at index v - 1: value 4 is at index 3, "left".
inline constexpr const char* justification = "justification";
inline constexpr const char* drumTrack = "drum_track";
inline constexpr const char* midiTrack = "midi_track";
inline constexpr const char* showInspector = "show_inspector";
inline constexpr const char* showStepSequencer = "show_step_sequencer";
inline constexpr const char* showPatternEditor = "show_pattern_editor";
inline constexpr const char* showPluginEditor = "show_plugin_editor";
inline constexpr const char* showTimelineView = "show_timeline_view";
inline constexpr const char* showClipView = "show_clip_view";
inline constexpr const char* showMixerView = "show_mixer_view";
// This string begins with "m_", unlike its neighbours. It is part of the file format and has to
// stay as it is for saved lessons to match.
inline constexpr const char* showTransportOptionsWindow = "m_show_transport_options_window";
inline constexpr const char* showMetronomeWindow = "show_metronome_window";
inline constexpr const char* showBpmWindow = "show_bpm_window";
inline constexpr const char* showGridWindow = "show_grid_window";
inline constexpr const char* showScaleLockWindow = "show_scale_lock_window";
inline constexpr const char* showSwingWindow = "show_swing_window";
inline constexpr const char* showToolboxWindow = "show_toolbox_window";
inline constexpr const char* showPatternMenu = "show_pattern_menu";
inline constexpr const char* showTrackHeaderWide = "show_track_header_wide";
// Begins with "m_" as well, and for the same reason must not be tidied to look like the others.
inline constexpr const char* showOnscreenMidiInput = "m_show_onscreen_midi_input";
inline constexpr const char* showAddTrackWindow = "show_add_track_window";
inline constexpr const char* showClipSceneMenuIndex = "show_clip_scene_menu_index";
inline constexpr const char* showAddSendMenuTrackIndex = "show_add_send_menu_track_index";
inline constexpr const char* showNoteVelocityEditor = "show_note_velocity_editor";
inline constexpr const char* showNotePanEditor = "show_note_pan_editor";
inline constexpr const char* browserType = "browser_type";
inline constexpr const char* showPluginBrowser = "show_plugin_browser";
inline constexpr const char* showAudioFileBrowser = "show_audio_file_browser";
inline constexpr const char* showDrumSoundBrowser = "show_drum_sound_browser";

// Bubble sides by justification value 1..6.
inline constexpr const char* justificationNames[] = { "auto", "bottom", "top", "left", "right", "center" };

// The thumbnail of step 0, beside the lesson file.
inline constexpr const char* thumbnailFile = "lesson.png";
}
