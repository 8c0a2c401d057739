#pragma once

/** Element and attribute names of the controller map in the song file and in the global file,
    shared by its reader and writer. */
namespace ControllerMapXml
{
// Elements.
inline constexpr const char* controllerMap = "controller_map";   // the map's name, and the root it writes
inline constexpr const char* globalMidiMap = "global_midi_map";  // an older root, read like controller_map
inline constexpr const char* controllerAction = "controller_action";

// Action attributes, in writing order.
inline constexpr const char* controlCode = "control_code";
inline constexpr const char* channel = "channel";
inline constexpr const char* target = "target";
inline constexpr const char* function = "function";
inline constexpr const char* parameterIndex = "parameter_index";
inline constexpr const char* encoderSensitivity = "encoder_sensitivity";
inline constexpr const char* softTakeover = "soft_takeover";
inline constexpr const char* invert = "invert";
inline constexpr const char* omni = "omni";
inline constexpr const char* highRange = "high_range";
inline constexpr const char* lowRange = "low_range";
inline constexpr const char* type = "type";
inline constexpr const char* oldType = "old_type";
inline constexpr const char* productId = "product_id";
inline constexpr const char* qvType = "qv_type";
inline constexpr const char* targetObjectUid = "target_object_uid";
} // namespace ControllerMapXml
