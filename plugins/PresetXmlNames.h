#pragma once

/** The element and attribute names of the built-in preset files, shared by reader and writer. */
namespace PresetXmlNames
{
inline constexpr const char* presetList = "preset_list";
inline constexpr const char* preset = "preset";
inline constexpr const char* name = "name";
inline constexpr const char* preGain = "pre_gain_x";
inline constexpr const char* postGain = "post_gain_x";
inline constexpr const char* wetDryMix = "wet_dry_mix";
inline constexpr const char* extension = ".presets";
} // namespace PresetXmlNames
