#pragma once

// The element, attribute and file names of the sound library's catalogue: the sounds, groups
// and group lists of sound_categories.xml and sound_template_cache.xml.
namespace SoundXml
{
inline constexpr const char* soundTemplate = "sound_template";
inline constexpr const char* oldSoundTemplate = "rack_name";
inline constexpr const char* group = "group";
inline constexpr const char* groupList = "group_list";

inline constexpr const char* name = "name";
inline constexpr const char* description = "description";
inline constexpr const char* internalPlugin = "internal_plugin";
inline constexpr const char* filename = "filename";
inline constexpr const char* oldFilename = "full_filename";
inline constexpr const char* manufacturer = "manufacturer";
inline constexpr const char* templateType = "template_type";
inline constexpr const char* author = "author";
inline constexpr const char* type = "type";
inline constexpr const char* oldType = "target_type";
inline constexpr const char* hcplPlugin = "hcpl_plugin";
inline constexpr const char* timestamp = "timestamp";
inline constexpr const char* size = "size";

inline constexpr const char* hcplExtension = ".hcpl";

/** The name of the first group of every group list. */
inline constexpr const char* allGroup = "All";

// The two files in the library's "User" folder, with their roots and the category lists in the
// order they are written.
inline constexpr const char* categoriesFile = "sound_categories.xml";
inline constexpr const char* categoriesRoot = "sound_categories";
inline constexpr const char* templateCacheFile = "sound_template_cache.xml";
inline constexpr const char* templateCacheRoot = "sound_template_cache";

inline constexpr const char* categoryLists[] = {
    "instrument_category_list",
    "audio_effect_category_list",
    "midi_effect_category_list",
    "built_in_instrument_category_list",
    "built_in_audio_effect_category_list",
    "built_in_midi_effect_category_list",
    "genre_list",
};
} // namespace SoundXml
