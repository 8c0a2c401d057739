#pragma once

/** The names of the drum kit format (".drumkit", UTF-8 XML; also the drum sampler's state in a
    song) and of the folders the kits and their samples live in. */
namespace DrumKitNames
{
inline constexpr const char* root = "drumkit";
inline constexpr const char* name = "name";
inline constexpr const char* version = "version";
inline constexpr const char* kitFile = "drumkit_file";

inline constexpr const char* sound = "sound";
inline constexpr const char* uid = "uid";
inline constexpr const char* gain = "gain";
inline constexpr const char* pan = "pan2";
inline constexpr const char* legacyPan = "pan";   // 0..1, 0.5 the centre
inline constexpr const char* mute = "mute";
inline constexpr const char* solo = "solo";
inline constexpr const char* pitch = "pitch";
inline constexpr const char* lowCut = "filter_low_cut";
inline constexpr const char* highCut = "filter_high_cut";
inline constexpr const char* choke = "choke";
inline constexpr const char* timestretch = "timestretch";
inline constexpr const char* signalChain = "signal_chain";

inline constexpr const char* sample = "sample";
inline constexpr const char* fileName = "filename";
inline constexpr const char* startSample = "start_sample";
inline constexpr const char* endSample = "end_sample";
inline constexpr const char* velocityLow = "velocity_low";
inline constexpr const char* velocityHigh = "velocity_high";

inline constexpr const char* extension = ".drumkit";
inline constexpr const char* samplerFolder = "Drum Sampler Files";
} // namespace DrumKitNames
