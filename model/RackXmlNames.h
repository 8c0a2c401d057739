#pragma once

/** Element and attribute names of a song's mixer: the rack bank, racks, signal chains and
    processor slots, and the generator preset files a slot exports. Shared by every reader and
    writer of these elements. */
namespace RackXml
{
// Rack bank.
inline constexpr const char* bank = "bank";

// Rack.
inline constexpr const char* rack = "rack";
inline constexpr const char* masterRack = "master_rack"; // read only: older songs
inline constexpr const char* forceMono = "force_mono";
inline constexpr const char* filterLowCut = "filter_low_cut";
inline constexpr const char* filterHighCut = "filter_high_cut";
inline constexpr const char* filterLowHighCut = "filter_low_high_cut"; // read only: one control for both
inline constexpr const char* transpose = "transpose";
inline constexpr const char* muteBySolo = "mute_by_solo";
inline constexpr const char* audioOutputLeft = "audio_output_left";
inline constexpr const char* audioOutputRight = "audio_output_right";
inline constexpr const char* audioOutputAux1Left = "audio_output_aux1_left";
inline constexpr const char* audioOutputAux1Right = "audio_output_aux1_right";
inline constexpr const char* rackType = "rack_type";
inline constexpr const char* preSend = "pre_send";
inline constexpr const char* postSend = "post_send"; // written, never read: post is the default
inline constexpr const char* sendTrack = "send_track";
inline constexpr const char* sendTrackUid = "send_track_uid";
inline constexpr const char* sendAmount = "send_amount";

// Attributes that racks and chains share.
inline constexpr const char* gain = "gain";
inline constexpr const char* pan = "pan";
inline constexpr const char* solo = "solo";
inline constexpr const char* mute = "mute";
inline constexpr const char* index = "index";

// Signal chain.
inline constexpr const char* signalChain = "signal_chain";
inline constexpr const char* chainTranspose = "tranpose"; // the chain's own spelling, read and written
inline constexpr const char* lowKeyRange = "low_key_range";
inline constexpr const char* highKeyRange = "high_key_range";
inline constexpr const char* inputMidiChannel = "input_midi_channel";
inline constexpr const char* targetSignalChainUid = "target_signal_chain_uid";
inline constexpr const char* targetSignalChain = "target_signal_chain"; // read only: the target's name
inline constexpr const char* targetMidiChannel = "target_midi_channel";
inline constexpr const char* signalChainType = "signal_chain_type";
inline constexpr const char* midiCompressionLow = "midi_compression_low";
inline constexpr const char* midiCompressionHigh = "midi_compression_high";
inline constexpr const char* midiCompressionRatio = "midi_compression_ratio";
inline constexpr const char* midiCompressionFullOn = "midi_compression_full_on";

// Processor slot ("plugin_block_data", "frozen_plugin_data" and "frozen_drum_sample" are FileNames).
inline constexpr const char* streamProcessor = "stream_processor";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* wetDryMix = "wet_dry_mix";
inline constexpr const char* preGain = "pre_gain";
inline constexpr const char* postGain = "post_gain";
inline constexpr const char* streamProcessorType = "stream_processor_type";
inline constexpr const char* programIndex = "program_index";
inline constexpr const char* showEditorPreference = "show_editor_preference";
inline constexpr const char* plugin = "PLUGIN"; // the framework's plug-in description element
inline constexpr const char* pluginXmlData = "plugin_xml_data"; // read only
inline constexpr const char* frozen = "frozen";
inline constexpr const char* frozenName = "frozen_name";
inline constexpr const char* fileName = "filename";

// Generator preset files written by a slot's program export.
inline constexpr const char* generatorPreset = "generator_preset";
inline constexpr const char* pluginName = "plugin_name";
inline constexpr const char* presetName = "preset_name";
} // namespace RackXml
