#pragma once

/** The names the built-in effects write into their plug-in state beyond their parameters. */
namespace EffectXmlNames
{
inline constexpr const char* enabled = "enabled";               // an automator's switch
inline constexpr const char* lfoProcessor = "LFOProcessor";      // the LFO's own child
inline constexpr const char* quantize = "Quantize";
inline constexpr const char* filterType = "filterType";
} // namespace EffectXmlNames
