/*
 * Fixes the spelling of the XML names in one place, so that code reading a value and code writing
 * it cannot drift apart as long as both use the same constant. The literals, not the C++
 * identifiers, are what stands in the files: an identifier can be renamed freely, while a changed
 * literal leaves the values of existing files unfound. The constants are inline constexpr, so the
 * header can go into many sources without duplicate definitions, and they are usable before any
 * static initialisation has run.
 */
#pragma once

/** Element and attribute names of the song, set, clip scene and recently-opened files, shared
    by their readers and writers. */
namespace SongXml
{
// Elements.
inline constexpr const char* song = "song";
inline constexpr const char* set = "set";
inline constexpr const char* track = "track";
inline constexpr const char* bank = "bank";
inline constexpr const char* scaleLock = "scale_lock";
inline constexpr const char* swingPreset = "swing_preset";
inline constexpr const char* liveControlList = "live_control_list";
inline constexpr const char* controllerMap = "controller_map";
inline constexpr const char* masterBus = "master_bus";
inline constexpr const char* masterRack = "master_rack";
inline constexpr const char* rack = "rack";
// XML names are compared whole, so a search for "rack" finds neither this element nor
// "master_rack", and a search for "track" does not find it either.
inline constexpr const char* trackPlusRack = "track_plus_rack";
inline constexpr const char* clipSceneList = "clip_scene_list";
inline constexpr const char* clipScene = "clip_scene";
inline constexpr const char* recentlyOpenedList = "recently_opened_list";

// Clip scene attributes.
inline constexpr const char* followActive = "follow_active";
inline constexpr const char* followLoopCount = "follow_loop_count";
inline constexpr const char* colorIndex = "color_index";

// Song attributes, in writing order.
inline constexpr const char* readOnly = "read_only";
// Attributes are looked up by name and XML gives their order no meaning, so the order of this list
// matters for the written text but not for reading it back.
inline constexpr const char* trackViewState = "track_view_state";
inline constexpr const char* showMixerView = "show_mixer_view";
inline constexpr const char* showTrackInspector = "show_track_inspector";
inline constexpr const char* showTrackInspectorChannelStrip = "show_track_inspector_channel_strip";
inline constexpr const char* showTrackInspectorPluginChain = "show_track_inspector_plugin_chain";
inline constexpr const char* showPatternInspector = "show_pattern_inspector";
inline constexpr const char* showOnscreenMidiInput = "show_onscreen_midi_input";
inline constexpr const char* showPluginEditor = "show_plugin_editor";
inline constexpr const char* showPluginUid = "show_plugin_uid";
inline constexpr const char* showPluginTarget = "show_plugin_target";
inline constexpr const char* showTrackHeaderWide = "show_track_header_wide";
inline constexpr const char* showTrackHeaderWideInspectorOpen = "show_track_header_wide_track_inpector_open";
inline constexpr const char* gain = "gain";
inline constexpr const char* bpm = "bpm";
inline constexpr const char* x = "x";
inline constexpr const char* y = "y";
inline constexpr const char* showCurveEditor = "show_curve_editor";
inline constexpr const char* loop = "loop";
inline constexpr const char* loopStart = "loop_start";
inline constexpr const char* loopEnd = "loop_end";
inline constexpr const char* viewportStart = "viewport_start";
inline constexpr const char* viewportEnd = "viewport_end";
inline constexpr const char* viewportLowerBound = "viewport_lower_bound";
inline constexpr const char* viewportUpperBound = "viewport_upper_bound";
inline constexpr const char* inputProgramChange = "input_program_change";
inline constexpr const char* inputProgramChangeChannel = "input_program_change_channel";
inline constexpr const char* outputProgramChange = "output_program_change";
inline constexpr const char* outputProgramChangeChannel = "output_program_change_channel";
inline constexpr const char* playStartMarker = "play_start_marker";
inline constexpr const char* timeSignatureNumerator = "time_signature_numerator";
inline constexpr const char* timeSignatureDenominator = "time_signature_denominator";
inline constexpr const char* defaultPatternSize = "default_pattern_size";
inline constexpr const char* patternLaunchBeat = "pattern_launch_beat";
// Differs from "pattern_launch_beat" by the leading underscore alone, yet to XML the two are
// unrelated names: looking up one does not find a value stored under the other.
inline constexpr const char* oldPatternLaunchBeat = "_pattern_launch_beat"; // read only
inline constexpr const char* swingActive = "swing_active";
inline constexpr const char* trackHeightIndex = "track_height_index";
inline constexpr const char* showSendTracks = "show_send_tracks";
inline constexpr const char* showMasterTrack = "show_master_track";
// This name and the next three serve values in files that already carry them. Dropping one would
// raise no error on loading; the value would just be passed over.
inline constexpr const char* clipSceneFollow = "clip_scene_follow";                         // read only
inline constexpr const char* clipSceneFollowStartIndex = "clip_scene_follow_start_index";   // read only
inline constexpr const char* clipSceneFollowEndIndex = "clip_scene_follow_end_index";       // read only
inline constexpr const char* showClipView = "show_clip_view";                               // read only

// These two are upper case, unlike the element and attribute names above. XML text is
// case-sensitive, so a comparison has to use exactly this spelling.
inline constexpr const char* timelineView = "TIMELINE_VIEW";
inline constexpr const char* clipGridView = "CLIP_GRID_VIEW";
} // namespace SongXml
