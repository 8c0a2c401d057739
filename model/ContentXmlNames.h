/*
 * Holds XML names as compile-time strings and has no behaviour of its own. The strings are part of
 * the file format: a changed value no longer matches the name in songs already saved, while
 * renaming the C++ constant leaves files alone. Being inline constexpr, each constant is one
 * object across the program, however many sources include the header. They are plain char
 * pointers, so text has to be compared through a string class; == between two pointers compares
 * addresses.
 */
#pragma once

/** Element and attribute names of a song's musical content: patterns, notes, scale lock,
    swing presets and automation. Shared by every reader and writer of these elements. */
namespace ContentXml
{
// Pattern.
inline constexpr const char* pattern = "pattern";
// The stored spelling differs from the constant's: files say color_index.
inline constexpr const char* colourIndex = "color_index";
inline constexpr const char* lowNote = "low_note";
inline constexpr const char* highNote = "high_note";
inline constexpr const char* lowNoteBounds = "low_note_bounds";
inline constexpr const char* highNoteBounds = "high_note_bounds";
inline constexpr const char* timeSignatureNumerator = "time_signature_numerator";
inline constexpr const char* timeSignatureDenominator = "time_signature_denominator";
inline constexpr const char* defaultNoteSize = "default_note_size";
inline constexpr const char* startBeat = "start_beat";
inline constexpr const char* endBeat = "end_beat";
inline constexpr const char* fadeInBeat = "fade_in_beat";
inline constexpr const char* fadeOutBeat = "fade_out_beat";
inline constexpr const char* loop = "loop";
inline constexpr const char* startPlayingOnTransport = "start_playing_on_transport";
inline constexpr const char* loopStartBeat = "loop_start_beat";
inline constexpr const char* loopEndBeat = "loop_end_beat";
inline constexpr const char* loopPlayStart = "loop_play_start";
inline constexpr const char* active = "active";
inline constexpr const char* playMutualExclusive = "play_mutual_exclusive";
inline constexpr const char* patternType = "pattern_type";
inline constexpr const char* viewportStart = "viewport_start";
inline constexpr const char* viewportEnd = "viewport_end";
inline constexpr const char* viewportLowerBound = "viewport_lower_bound";
inline constexpr const char* viewportUpperBound = "viewport_upper_bound";
inline constexpr const char* gridSize = "grid_size";
inline constexpr const char* snapToGrid = "snap_to_grid";
inline constexpr const char* showStepSequencer = "show_step_sequencer";
inline constexpr const char* useAdaptiveGrid = "use_adaptive_grid";
inline constexpr const char* useTriplets = "use_triplets";
inline constexpr const char* audioFile = "audio_file";
inline constexpr const char* audioFileOriginalBpm = "audio_file_original_bpm";
// Stored as one word, without the underscore its neighbours have.
inline constexpr const char* timeStretching = "timestretching";
inline constexpr const char* preservePitch = "preserve_pitch";
inline constexpr const char* audioPitch = "audio_pitch";
inline constexpr const char* audioGain = "audio_gain";
inline constexpr const char* automationSet = "automation_set";
inline constexpr const char* drumSoundAutomationSet = "drum_sound_automation_set";

// Notes.
inline constexpr const char* note = "note";
// One letter away from note above; mixing them up still compiles, and a lookup then just finds
// nothing.
inline constexpr const char* notes = "notes";
inline constexpr const char* count = "count";
// General words such as start, end and count rely on the namespace to stay apart from other names.
// A using-directive for it beside one for std can make end or count ambiguous.
inline constexpr const char* start = "start";
inline constexpr const char* end = "end";
inline constexpr const char* velocity = "velocity";
inline constexpr const char* semitone = "semitone";
inline constexpr const char* pan = "pan";

// Scale lock.
inline constexpr const char* scaleLock = "scale_lock";
inline constexpr const char* key = "key";
inline constexpr const char* mode = "mode";

// Automation.
inline constexpr const char* automationCurve = "automation_curve";
// target_object, target and target_uid are three separate names, and none of them is the
// target_object_uid that controller actions store.
inline constexpr const char* targetObject = "target_object";
inline constexpr const char* target = "target";
inline constexpr const char* function = "function";
inline constexpr const char* parameter = "parameter";
inline constexpr const char* automationPoints = "automation_points";
inline constexpr const char* automationCurvePoints = "automation_curve_points";
inline constexpr const char* targetUid = "target_uid";

// Swing presets.
inline constexpr const char* swingPreset = "swing_preset";
inline constexpr const char* length = "length";
// Not the pattern's loop_end_beat: reading one under the other's name finds no attribute.
inline constexpr const char* loopEndPpq = "loop_end_ppq";
inline constexpr const char* gridSizePpq = "grid_size_ppq";
inline constexpr const char* strength = "strength";
inline constexpr const char* swingBeat = "swing_beat";
// Easily confused with offset and swing_offset_ppq below, which are names of their own.
inline constexpr const char* swingBeatOffset = "swing_beat_offset";
inline constexpr const char* position = "position";
inline constexpr const char* offset = "offset";
inline constexpr const char* gridPositionPpq = "grid_position_ppq";
inline constexpr const char* swingOffsetPpq = "swing_offset_ppq";
} // namespace ContentXml
