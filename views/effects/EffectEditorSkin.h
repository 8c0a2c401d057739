#pragma once

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"

/** The skin the effect editors read: the scheme's metrics and palette as the drawing functions
    read them, and each editor's own colour, a tint of the deep background. */
namespace EffectEditorSkin
{
inline const SchemeMetrics& Metrics() { return GetDrawingMetrics(); }
inline const SchemePalette::Roles& Colours() { return GetDrawingPalette().GetRoles(); }

/** The editors that have a colour of their own; each picks a spectrum hue. */
enum class Editor { limiter, drive, bitCrusher, chorus, flanger, lfo, compressor, filter, autoWah, equalizer, filterBand, delay, reverb, autoFilter, gater };

inline juce::Colour EditorColour (Editor editor)
{
    const auto& c = Colours();
    const int hue[] = { 4, 0, 2, 5, 6, 3, 1, 4, 2, 3, 5, 6, 4, 5, 0 };
    return c.deepBackground.interpolatedWith (c.spectrum[(size_t) hue[(int) editor]], 0.22f);
}

/** A wave history's stroke and the handle on it. */
inline juce::Colour WaveStroke() { return Colours().wave; }
inline juce::Colour Handle() { return Colours().yellow; }

/** The compressor graph's operating point and gain-reduction bar. */
inline juce::Colour OperatingPoint() { return juce::Colour (0xffffd700); }

/** The fill inside a graph's outline. */
inline juce::Colour GraphFill() { return Colours().meterBackground; }

/** The editors' initial size scale: the interface scale, at least 1. */
inline float InitialScale() { return (float) juce::jmax (1.0, Metrics().scale); }
} // namespace EffectEditorSkin
