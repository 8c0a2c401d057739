/*
 * Fixes the spelling of a saved track's XML in one place, so that code reading a value and code
 * writing it agree on the name. The strings belong to the file format: changing the text of one
 * leaves the value stored under the old spelling unfound in existing songs, while renaming only
 * the C++ constant does not affect files. Being inline constexpr, they can be included from many
 * source files without duplicate definitions.
 */
#pragma once

/** Element and attribute names of the "track" element, its clips and presets, and the
    "track_plus_rack" file. Shared by the track's reader and writer. */
namespace TrackXml
{
// Also the opening letters of track_plus_rack, so compare the whole tag name; a prefix test would
// accept both.
inline constexpr const char* track = "track";
inline constexpr const char* trackPlusRack = "track_plus_rack";
inline constexpr const char* type = "type";
inline constexpr const char* trackIconIndex = "track_icon_index";
inline constexpr const char* armRecord = "arm_record";
inline constexpr const char* mute = "mute";
inline constexpr const char* solo = "solo";
inline constexpr const char* muteBySolo = "mute_by_solo";
inline constexpr const char* monitor = "monitor";
inline constexpr const char* transpose = "transpose";
inline constexpr const char* inputChannel = "input_channel"; // read only: older songs
// A separate key from input_channel, which lets a reader tell the older form from this one.
inline constexpr const char* inputChannelFlags = "input_channel_flags";
inline constexpr const char* outputChannel = "output_channel";
inline constexpr const char* inputDeviceSlot = "input_device_slot";
inline constexpr const char* outputRackUid = "output_rack_uid";
inline constexpr const char* outputRackName = "output_rack_name"; // read only
inline constexpr const char* outputTrackUid = "output_track_uid";
inline constexpr const char* routeMidiNotesOutChannel = "route_midi_notes_out_channel";
inline constexpr const char* audioInputChannelLeft = "audio_input_channel_left";
inline constexpr const char* audioInputChannelRight = "audio_input_channel_right";
inline constexpr const char* midiCompressionLow = "midi_compression_low";
inline constexpr const char* midiCompressionHigh = "midi_compression_high";
inline constexpr const char* midiCompressionRatio = "midi_compression_ratio";
inline constexpr const char* midiCompressionFullOn = "midi_compression_full_on";
inline constexpr const char* frozen = "frozen";
inline constexpr const char* frozenAudioFile = "frozen_audio_file";

inline constexpr const char* clipPattern = "clip_pattern";
inline constexpr const char* sceneIndex = "scene_index";
inline constexpr const char* unfrozenPlayStartBeat = "unfrozen_play_start_beat";
inline constexpr const char* unfrozenRegionStartBeat = "unfrozen_region_start_beat";
inline constexpr const char* unfrozenRegionEndBeat = "unfrozen_region_end_beat";

inline constexpr const char* patternPreset = "pattern_preset";
inline constexpr const char* generatorPreset = "generator_preset";
inline constexpr const char* pluginName = "plugin_name";
inline constexpr const char* presetName = "preset_name";
inline constexpr const char* pluginBlockData = "plugin_block_data";

// A number among the names; as a compile-time constant, a new value reaches only code that is
// rebuilt.
inline constexpr int fileVersion = 4;
} // namespace TrackXml
