#pragma once

// The element and attribute names of the plug-in lists (plugin_info.xml, bad_plugin_list.xml)
// and of the sound descriptions import (sound_descriptions.xml and the ".plugin" files).
namespace PluginListXml
{
inline constexpr const char* list = "PluginInfoList";
inline constexpr const char* entry = "plugin_info";
inline constexpr const char* filename = "filename";
inline constexpr const char* fullFilename = "full_filename";
inline constexpr const char* quarantined = "quarantined";
inline constexpr const char* allowCcs = "allow_ccs";
inline constexpr const char* plugin64Bit = "plugin_64_bit";
inline constexpr const char* name = "name";
inline constexpr const char* format = "format";
inline constexpr const char* description = "PLUGIN";

inline constexpr const char* soundDescriptions = "sound_descriptions";
inline constexpr const char* soundDescription = "sound_description";
inline constexpr const char* descriptionText = "description";
inline constexpr const char* type = "type";
inline constexpr const char* pluginFileRoot = "Plugin";

/** Appended to sound_descriptions.xml once it has been imported. */
inline constexpr const char* importedSuffix = ".old";
/** Appended to a damaged plugin_info.xml that is kept aside before the list is written again. */
inline constexpr const char* damagedSuffix = ".damaged";
} // namespace PluginListXml
