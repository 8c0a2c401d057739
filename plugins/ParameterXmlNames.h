#pragma once

/** The property and child names of a parameter's child tree in a processor state. */
namespace ParameterXmlNames
{
inline constexpr const char* units = "units";
inline constexpr const char* min = "min";
inline constexpr const char* max = "max";
inline constexpr const char* qIndex = "QIndex";
inline constexpr const char* post24 = "Post24";
inline constexpr const char* value = "value";
inline constexpr const char* automator = "Automator";
inline constexpr const char* noName = "noname";
// The legacy state form: "Parameter" followed by the index.
inline constexpr const char* legacyParameterPrefix = "Parameter";
} // namespace ParameterXmlNames
