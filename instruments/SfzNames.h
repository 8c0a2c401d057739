#pragma once

/** The names of the SFZ text format and of the instrument's bank files, used by the parser,
    the builder and the bank writer alike. */
namespace SfzNames
{
// Tree roots.
inline constexpr const char* parseTree = "SFZTree";
inline constexpr const char* bankTree = "SFZPreset";

// Headers.
inline constexpr const char* control = "control";
inline constexpr const char* global = "global";
inline constexpr const char* group = "group";
inline constexpr const char* region = "region";

// Opcodes.
inline constexpr const char* defaultPath = "default_path";
inline constexpr const char* sample = "sample";
inline constexpr const char* offset = "offset";
inline constexpr const char* end = "end";
inline constexpr const char* loKey = "lokey";
inline constexpr const char* hiKey = "hikey";
inline constexpr const char* pitchKeyCenter = "pitch_keycenter";
inline constexpr const char* key = "key";
inline constexpr const char* transpose = "transpose";
inline constexpr const char* loVel = "lovel";
inline constexpr const char* hiVel = "hivel";
inline constexpr const char* volume = "volume";
inline constexpr const char* xfInLoKey = "xfin_lokey";
inline constexpr const char* xfInHiKey = "xfin_hikey";
inline constexpr const char* xfOutLoKey = "xfout_lokey";
inline constexpr const char* xfOutHiKey = "xfout_hikey";
inline constexpr const char* loopMode = "loop_mode";
inline constexpr const char* loopStart = "loop_start";
inline constexpr const char* loopStartAlias = "loopstart";
inline constexpr const char* loopEnd = "loop_end";
inline constexpr const char* loopEndAlias = "loopend";

// Values of loop_mode that loop.
inline constexpr const char* loopContinuous = "loop_continuous";
inline constexpr const char* loopSustain = "loop_sustain";

// The bank's audio: "<bank>_sample.flac" beside the bank file.
inline constexpr const char* bankSampleSuffix = "_sample";
inline constexpr const char* bankSampleExtension = ".flac";
} // namespace SfzNames
