#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct SchemeMetrics;
class SchemePalette;

/** The drawing functions every view paints with: the rounded panel, its path, corner and arrow
    triangles, glow lines, the beat grid, images placed in components and the side arrows of the
    editors. Sizes and colours come from the window scheme (a dark scheme at scale 1 when none
    exists). Nothing keeps state. Message thread (or any thread that owns the Graphics, when no
    scheme is being rebuilt at the same time). */

/** The panel record of DrawPanel. */
struct PanelStyle
{
    int x = 0, y = 0, width = 0, height = 0;
    juce::Colour fill, outline;   // a transparent outline takes the fill
    /** Top-left, top-right, bottom-left, bottom-right in the border's top, left, bottom, right. */
    juce::BorderSize<float> cornerRadii;
    bool outerGlow = false, innerGlow = false, gradient = false;
    float lineThickness = 0.0f;   // 0 or less: the scheme's default
    juce::Colour cornerBackground;
};

/** The current language's installed font family once the language manager exists; until then
    "DejaVu Sans", the font the program ships with its packages. */
juce::String GetDefaultFontName();

/** The scheme's metrics and palette as the drawing functions read them. */
const SchemeMetrics& GetDrawingMetrics();
const SchemePalette& GetDrawingPalette();

juce::BorderSize<float> GetCornerBorder();
juce::BorderSize<float> MakeCornerRadii (float topLeft, float topRight, float bottomLeft, float bottomRight);

void DrawPanel (juce::Graphics& g, const PanelStyle& style);
/** A plain panel's style: the colours and the scheme's corners, no glow, no gradient. */
PanelStyle MakePanelStyle (int x, int y, int width, int height, juce::Colour fill, juce::Colour outline);
void DrawPanelAt (juce::Graphics& g, int x, int y, int width, int height, juce::Colour fill, juce::Colour outline);
void DrawPanelInRect (juce::Graphics& g, juce::Rectangle<int> r, juce::Colour fill, juce::Colour outline);
void DrawPanelInFloatRect (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour fill);
void BuildPanelPath (juce::Path& path, juce::Rectangle<float> r, const juce::BorderSize<float>& radii);

/** Corner 1 top-left, 2 top-right; others draw nothing. */
void DrawCornerTriangle (juce::Graphics& g, juce::Rectangle<float> r, float size, int corner, juce::Colour colour);
/** Direction 1 left, 2 right, 3 down, 4 up; others draw nothing. */
void DrawArrowTriangle (juce::Graphics& g, juce::Rectangle<int> r, int size, int direction, juce::Colour fill,
                        juce::Colour outline, float lineThickness);
void DrawArrowHead (juce::Graphics& g, juce::Point<float> base, juce::Point<float> tip, float baseWidth, juce::Colour colour);

void DrawInstrumentPanel (juce::Graphics& g, const juce::Component& component, int width, int height,
                          const juce::String& title, juce::Colour outline, juce::Colour bodyFill, juce::Colour titleFill);

void DrawVerticalGlowLine (juce::Graphics& g, int x, int top, int bottom, juce::Colour colour);
void DrawHorizontalGlowLine (juce::Graphics& g, int y, int left, int right, juce::Colour colour, bool glowAbove, bool glowBelow);

/** Bar, beat and grid lines of a view whose x is its first visible pixel. */
void DrawTimeGrid (juce::Graphics& g, juce::Rectangle<int> view, double pixelsPerBeat, double step, int numerator,
                   int denominator, bool bright);

/** The (alpha, width) of a grid line at a beat: the rule DrawTimeGrid draws with. */
std::pair<float, int> GetTimeGridLineStyle (double beat, double step, int numerator, int denominator);

/** The image at x, y in the component; an axis given as 0 centres it. */
void DrawImageInComponent (juce::Graphics& g, const juce::Image& image, const juce::Component& component, int x, int y);

/** A left arrow in a box just left of the area and a right arrow in a box just right of it. */
void DrawSideArrows (juce::Graphics& g, juce::Rectangle<int> area);
