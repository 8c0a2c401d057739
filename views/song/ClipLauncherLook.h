#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The clip launcher's colours and amounts, taken from the window scheme's palette by role:
    the cells, the scene headers and the grid read them here, so one place maps the launcher's
    looks onto the scheme. Message thread. */
struct ClipLauncherLook
{
    juce::Colour selection, frozen, gridRow, gridLine, selectedTrack, refused, separator;
    float titleContrast = 0.0f, oddRowContrast = 0.0f;

    static const ClipLauncherLook& Get();
    /** A cell's or header's panel: a title strip of the given height in the fill contrasted by
        the title amount, top corners rounded, over the body in the fill, bottom corners rounded. */
    static void DrawTitledPanel (juce::Graphics& g, juce::Rectangle<int> inner, int titleHeight, juce::Colour fill);
    /** The selection's outline over a panel, twice the scheme's outline width. */
    static void DrawOutline (juce::Graphics& g, juce::Rectangle<int> inner, juce::Colour colour);
    /** The paste mode's cursor: the skin's paste icon, its hot spot at the top centre. */
    static juce::MouseCursor PasteCursor();
};
