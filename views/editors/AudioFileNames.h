#pragma once

// The names of the ".sad" sample description format and of the properties other code reads from
// an audio file entry.
namespace AudioFileNames
{
inline constexpr const char* sadExtension = ".sad";
inline constexpr const char* sadWildcard = "*.sad";
inline constexpr const char* rootTag = "TinderboltFiles";
inline constexpr const char* fileTag = "File";

inline constexpr const char* fileName = "FileName";
inline constexpr const char* fullPath = "FullPath";
inline constexpr const char* name = "Name";
inline constexpr const char* pack = "Pack";
inline constexpr const char* genre = "Genre";
inline constexpr const char* instrumentType = "InstrumentType";
inline constexpr const char* key = "Key";
inline constexpr const char* bpm = "BPM";

/** The prefix of the genre and instrument type keys that stand for every pack. */
inline constexpr const char* allPrefix = "All:";
} // namespace AudioFileNames
