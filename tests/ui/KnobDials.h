#pragma once

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "ui/CustomKnob.h"

#include <gtest/gtest.h>

/** The dials of the knobs in a view, measured in what they paint. */
namespace KnobDials
{
/** The painted dial of a rotary knob above its name: the larger of the width and the height of
    what is drawn there (a knob alone paints on a transparent image). Message thread. */
inline int Extent (CustomKnob& knob)
{
    const auto image = UiHarness::Snapshot (knob).convertedToFormat (juce::Image::ARGB);
    auto* label = knob.GetNameLabel();
    const int rows = label != nullptr && label->isVisible() ? label->getY() : image.getHeight();
    int top = rows, bottom = -1, left = image.getWidth(), right = -1;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
    return bottom < top ? 0 : juce::jmax (bottom - top + 1, right - left + 1);
}

/** The least dial a knob may draw: three quarters of the scheme's knob size (30 px at scale 1),
    where a square knob whose name took its bottom drew about 17. */
inline int Minimum() { return (int) (0.75 * GetDrawingMetrics().knobSize); }

/** Every visible rotary knob under the component draws a dial of at least Minimum(). Message
    thread. */
inline void ExpectWhole (juce::Component& component)
{
    for (auto* child : component.getChildren())
    {
        if (! child->isVisible())
            continue;
        if (auto* knob = dynamic_cast<CustomKnob*> (child); knob != nullptr && knob->isRotary())
            EXPECT_GE (Extent (*knob), Minimum())
                << knob->getName() << " at " << knob->getBounds().toString() << " in " << component.getName();
        ExpectWhole (*child);
    }
}
} // namespace KnobDials
