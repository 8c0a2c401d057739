/*
 * Holds the strings that make up the stored form of live controls, so changing one means that
 * files written with the old string no longer match. The constants are inline, so that several
 * source files can include the header and share one definition. Each identifier is the camel-case
 * form of its string, and names ending in Y or _y belong to the second axis.
 */
#pragma once

/** Element and attribute names of the live controls in songs and in live-control files, shared
    by their reader and writer. */
namespace LiveControlXml
{
// The list.
inline constexpr const char* liveControlList = "live_control_list";
inline constexpr const char* sendOscillatorsOut = "send_oscillators_out"; // a child whose text is 0 or 1

// One control.
inline constexpr const char* liveControl = "live_control";
inline constexpr const char* x = "x";
inline constexpr const char* y = "y";
inline constexpr const char* width = "width";
inline constexpr const char* height = "height";
inline constexpr const char* sensitivity = "sensitivity";
inline constexpr const char* oscillatorOffset = "oscillator_offset";
inline constexpr const char* controlType = "control_type";
inline constexpr const char* targetObjectX = "target_object_x";
inline constexpr const char* targetObjectY = "target_object_y";
inline constexpr const char* dispatchTargetX = "dispatch_target_x";
inline constexpr const char* dispatchTargetY = "dispatch_target_y";
inline constexpr const char* functionX = "function_x";
inline constexpr const char* functionY = "function_y";
inline constexpr const char* targetParameterX = "target_parameter_x";
inline constexpr const char* targetParameterY = "target_parameter_y";
inline constexpr const char* valueX = "value_x";
inline constexpr const char* valueY = "value_y";
// The oscillator moves X between these two ends and limits the result to 0..1.
inline constexpr const char* lowRangeX = "low_range_x";
inline constexpr const char* highRangeX = "high_range_x";
inline constexpr const char* lowRangeY = "low_range_y";
inline constexpr const char* highRangeY = "high_range_y";
inline constexpr const char* invert = "invert";
inline constexpr const char* linked = "linked";
inline constexpr const char* oscillatorType = "oscillator_type";
// The position from 0.03 to 1 that SetOscillatorTime keeps, not a length in seconds.
inline constexpr const char* oscillatorTime = "oscillator_time";
// With the denominator, the cycle as a note value: 1 and 8 stand for 1/8, half a beat.
inline constexpr const char* numerator = "numerator";
inline constexpr const char* denominator = "denominator";
inline constexpr const char* oscillatorUseBpm = "oscillator_use_bpm";
inline constexpr const char* oscillatorUseSequencer = "oscillator_use_sequencer";
inline constexpr const char* channel = "channel";
inline constexpr const char* midiByteOne = "midi_byte_one";
inline constexpr const char* midiByteTwo = "midi_byte_two";
// This and the two names below repeat the three above for Y; those carry no axis suffix.
inline constexpr const char* channelY = "channel_y";
inline constexpr const char* midiByteOneY = "midi_byte_one_y";
inline constexpr const char* midiByteTwoY = "midi_byte_two_y";
} // namespace LiveControlXml
