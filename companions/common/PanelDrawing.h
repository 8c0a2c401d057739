#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Companions
{
/** The pulse of the companions' panels, one 50 ms tick: phase steps 0.005 and wraps to 0 at
    0.34; brightness is a triangle between 1.0 and 0.83; the spinner turns 0.075 rad. */
void StepPulse (float& phase, float& brightness, float& angle) noexcept;

/** The panel body: the rounded rectangle inset by 6, a gradient of the skin's dialog colour at
    the brightness as alpha, and its contrasting outline. */
void PaintPanel (juce::Graphics&, juce::Rectangle<int> bounds, float brightness);

/** The text colour on the panel: the dialog colour's contrasting colour. */
juce::Colour GetPanelTextColour();

/** A circle in the square with a short pie segment at the angle. */
void PaintSpinner (juce::Graphics&, juce::Rectangle<int> square, float angle);

/** One centred line, shortened with an ellipsis, in the bold or plain sans-serif face. */
void DrawPanelLine (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area, float height, bool bold);
/** The panels' drag: only a press on the panel's top-level component itself (not on a button
    in it) starts or follows a drag of the panel, without constraints. */
void DragPanel (juce::ComponentDragger&, juce::Component& panel, const juce::MouseEvent&, bool starting);
} // namespace Companions
