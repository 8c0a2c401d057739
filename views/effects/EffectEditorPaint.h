#pragma once

#include "plugins/ParameterValueObject.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Fills the editor's rounded area in its own colour 10000 (not inherited). Every effect editor's
    paint sets that colour to its skin colour first. Message thread. */
void PaintEffectEditorBackground (juce::Graphics& g, juce::Component& editor);

/** The background of the editors' graphs: the component's colour 10000, a rounded panel inset by
    one pixel in the skin's graph fill, outlined in colour 10002, 2 px. Message thread. */
void DrawGraphBackground (juce::Graphics& g, juce::Component& graph);

/** The response shapes on the filter-type buttons: 0 low pass, 1 high pass, 2 band pass, 3 band
    stop, in a 20 x 10 box, y downwards. */
juce::Path FilterShapeIcon (int shape);

/** A display's drag on a parameter: the normalised value (clamped to 0..1) goes to the
    automator while it runs, else to the parameter with every notification. */
void SetParameterFromDisplay (ParameterValueObject& parameter, double normalised);
