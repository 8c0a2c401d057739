#pragma once

/** The names the built-in instruments write into their state beside their parameters (the
    state XML of the plug-in layer), in one place for writers and readers. */
namespace InstrumentStateNames
{
// Pulse and subtractive synthesisers.
inline constexpr const char* filterEnvelope = "FilterADSR";
inline constexpr const char* waveFilter = "waveFilter";          // followed by 0 or 1
inline constexpr const char* synth = "synth";                    // followed by 0, 1 or 2
inline constexpr const char* linkFxMix = "link_fx_mix";
inline constexpr const char* poly = "poly";
inline constexpr const char* voiceLFO = "voiceLFO";
inline constexpr const char* voiceLFOTarget = "voiceLFOTarget";
inline constexpr const char* pitchModMax = "pitchModMax";

// Voice settings.
inline constexpr const char* pitchEnv = "pitchEnv";
inline constexpr const char* volEnv = "volEnv";
inline constexpr const char* pitchBendAmount = "pitchBendAmount";
inline constexpr const char* portSpeed = "portSpeedSemisPerSec";
inline constexpr const char* waveType = "waveType";              // followed by 0, 1 or 2

// Sample-bank instrument.
inline constexpr const char* samplerFilterEnvelope = "filterADSR";
inline constexpr const char* sampleBankName = "SampleBankName";
inline constexpr const char* bankFolder = "Vararuv Irodeva Files";

// Embedded effects (their stand-ins).
inline constexpr const char* filterType = "filterType";
inline constexpr const char* gaterSteps = "numSteps";
inline constexpr const char* gaterStepRows = "steps";
} // namespace InstrumentStateNames
