#pragma once

#include <juce_graphics/juce_graphics.h>

/** Drop shadows: the blurred shadow of a path, the edge blur it uses, and the shadow and
    background of floating windows, dialogs and menus. Message thread (or the thread that owns
    the Graphics). */

/** A blurred shadow of the path, offset; nothing (false) when the area left after clipping is
    below 3 x 3. */
bool DrawPathShadow (juce::Graphics& g, const juce::Path& path, int radius, juce::Point<int> offset, juce::Colour colour);

/** 2 x radius passes of a three-value average over a single-channel image (rows, then columns,
    each value rounded from its neighbours before the pass). Rows and columns within
    3 x radius + 2 of the image's border are averaged whole, the others only over that band at
    each end: a shape whose edges lie radius + 1 inside the image, as a shadow's do, comes out
    as with a full blur at a fraction of its cost. */
void BlurImage (juce::Image& image, int radius);

/** The shadow of a floating window's rectangle grown by the border unit. */
void DrawWindowShadow (juce::Graphics& g, juce::Rectangle<int> r);

/** The shadow and the rounded background of a floating window, dialog or menu panel: the
    shadow outside the rectangle, the popup fill and outline inside it. */
void DrawWindowPanel (juce::Graphics& g, juce::Rectangle<int> r);
