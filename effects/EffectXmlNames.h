#pragma once

/** The names the built-in effects write into their plug-in state beyond their parameters. */
namespace EffectXmlNames
{
inline constexpr const char* enabled = "enabled";               // an automator's switch
inline constexpr const char* lfoProcessor = "LFOProcessor";      // the LFO's own child
inline constexpr const char* quantize = "Quantize";
inline constexpr const char* filterType = "filterType";

// Delay.
inline constexpr const char* linking = "linking";

// Step sequences: one property per step, this prefix and the step number.
inline constexpr const char* stepPrefix = "prob";

// Gater.
inline constexpr const char* leftMatrix = "leftMatrix";
inline constexpr const char* rightMatrix = "rightMatrix";
inline constexpr const char* numOfSteps = "numOfSteps";

// Equalizer: one child per band, this prefix and the band index from 0.
inline constexpr const char* bandPrefix = "filter";

// Glitch machine.
inline constexpr const char* repeatSeq = "repeatSeq";
inline constexpr const char* reverbSeq = "reverbSeq";
inline constexpr const char* crushSeq = "crushSeq";
inline constexpr const char* reverseSeq = "reverseSeq";
inline constexpr const char* pitchSeq = "pitchSeq";
inline constexpr const char* gateSeq = "gateSeq";
inline constexpr const char* gateDry = "gateDry";
inline constexpr const char* gateWet = "gateWet";
} // namespace EffectXmlNames
