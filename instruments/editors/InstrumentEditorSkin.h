/*
 * Names the colours and metrics for the instrument editors and works them out at each call from
 * the current drawing palette, keeping nothing. A palette change therefore shows at the next call,
 * while a colour already stored on a component with setColour stays as it was. The select panel's
 * grey and the panel body's black are fixed and do not follow the palette.
 */
#pragma once

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"

/** The skin the instrument editors read: the scheme's metrics and palette, and the colours of
    the synthesiser editors, tints of the scheme's own. */
namespace InstrumentEditorSkin
{
inline const SchemeMetrics& Metrics() { return GetDrawingMetrics(); }
inline const SchemePalette::Roles& Colours() { return GetDrawingPalette().GetRoles(); }

// The factor 0.3 keeps 70 percent of the background and takes 30 percent of the tint: for opaque
// colours, a channel of 20 against 220 becomes 80.
inline juce::Colour SamplerColour() { return Colours().deepBackground.interpolatedWith (Colours().spectrum[4], 0.3f); }
inline juce::Colour ComposerColour() { return Colours().deepBackground.interpolatedWith (Colours().spectrum[1], 0.3f); }
// JUCE's darker (0.5f) divides each channel by 1.5, so 90 becomes 60.
inline juce::Colour ComposerShadeColour() { return ComposerColour().darker (0.5f); }
inline juce::Colour SamplerKnobColour() { return Colours().orange; }
inline juce::Colour SamplerToggleColour() { return Colours().green; }
inline juce::Colour ChartBackgroundColour() { return Colours().meterBackground; }
inline juce::Colour OscillatorAColour() { return Colours().icon; }
inline juce::Colour OscillatorADarkColour() { return Colours().deepBackground.interpolatedWith (Colours().icon, 0.3f); }
inline juce::Colour LabelTextColour() { return Colours().text; }
inline juce::Colour OscillatorBColour() { return Colours().pink; }
inline juce::Colour MixColour() { return Colours().orange; }
inline juce::Colour EffectsColour() { return Colours().green.darker (0.4f); }
inline juce::Colour LfoColour() { return Colours().yellow.darker (0.5f); }
inline juce::Colour ToggleOnColour() { return Colours().green; }
inline juce::Colour EditorBackgroundColour() { return Colours().background; }
/** The "Select" panel's section colour: an opaque mid grey. */
inline juce::Colour SelectPanelColour() { return juce::Colour (128, 128, 128); }
inline juce::Colour PanelBodyColour() { return juce::Colours::black; }
inline juce::Colour TitleTextColour() { return Colours().panelTitle; }
inline juce::Colour ControlOutlineColour() { return Colours().outline; }
} // namespace InstrumentEditorSkin
