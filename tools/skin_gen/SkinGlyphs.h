#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The skin generator's drawings: one simple glyph per skin file name, and the SVG text of the
    vector icons. */
namespace SkinGlyphs
{
struct Icon
{
    juce::String name;
    float width = 100.0f, height = 100.0f;   // the drawing's size (its aspect ratio counts)
    juce::Colour colour;
};

/** Every vector icon of the skin. */
std::vector<Icon> GetIcons();

/** The glyph of a file name, in a 100 x 100 box. */
juce::Path MakeGlyph (const juce::String& name);

/** The program's mark: a bolt. */
juce::Path MakeLogoMark();

/** The icon's SVG document: its glyph scaled into its size over a transparent ground. */
juce::String MakeSvg (const Icon& icon);

/** A path as SVG path data (absolute M, L, Q, C and Z). */
juce::String ToSvgPathData (const juce::Path& path);
}
