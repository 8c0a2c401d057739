#pragma once

#include <juce_core/juce_core.h>

/** The arcade mini-game's pictures, sounds and drum kit, drawn and synthesised here from plain
    shapes, tones and noise. Everything is deterministic: two runs write the same files. */
namespace SkinGameAssets
{
/** The kit's sounds in pad order: pad i answers to note 36 + i. */
inline constexpr const char* padSounds[] = { "TI-M1.wav", "TI-M2.wav", "TI-M3.wav", "TI-M4.wav", "TI-IS.wav",
                                             "TI-IE.wav", "TI-PS.wav", "TI-PE.wav", "TI-MS.wav", "TI-ME.wav" };

/** Writes every picture, every sound and "TI.drumkit" into the folder (the skin's "About"
    folder), creating it when missing; false when a file cannot be written. */
bool WriteGameAssets (const juce::File& folder);
}
