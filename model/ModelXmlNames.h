#pragma once

/** Element and attribute names of the song model's XML files, shared by every reader and
    writer of the model. */
namespace ModelXml
{
// Attributes every model object writes.
inline constexpr const char* version = "version";
inline constexpr const char* name = "name";
inline constexpr const char* nameSetByUser = "name_set_by_user";
inline constexpr const char* description = "description";
inline constexpr const char* colour = "color";
inline constexpr const char* uid = "uid";
inline constexpr const char* selected = "selected"; // read, never written
inline constexpr const char* selectedChild = "selected_child";
}
