/*
 * Draws the program's shared shapes: panels, triangles, glowing lines, a time grid and centred
 * images. Sizes and colours are looked up in the window scheme at each call, with default-built
 * values when there is no scheme. The panel functions fill in a style and hand it to one drawing
 * routine, which builds the outline path once and uses it for fill, stroke and glow. Drawing
 * changes the graphics context's colour and sometimes its font, and does not put them back.
 */
#include "app/DrawingHelpers.h"

#include "app/NumericHelpers.h"
#include "app/OptionsData.h"
#include "app/WindowScheme.h"
#include "home/languages/LanguageManager.h"

namespace
{
// The side arrows' size and margin, and the fixed outline they share.
constexpr int sideArrowSize = 10, sideArrowMargin = 4;
const juce::Colour sideArrowOutline (0xff191919);

// Picks black or white by brightness, with exactly 0.5 giving black. The fill's alpha is kept, so
// a translucent shape gets an equally translucent outline.
juce::Colour Contrasting (juce::Colour fill)
{
    return (fill.getPerceivedBrightness() >= 0.5f ? juce::Colours::black : juce::Colours::white).withAlpha (fill.getAlpha());
}
} // namespace

juce::String GetDefaultFontName()
{
    // Before the language manager exists, the font the program ships with its packages.
    const auto name = GetLanguageFontName();
    return name.isNotEmpty() ? name : juce::String ("DejaVu Sans");
}

const SchemeMetrics& GetDrawingMetrics()
{
    if (auto* scheme = WindowScheme::GetInstance())
        return scheme->GetMetrics();
    // Static, because a reference to it is returned and must outlive the call.
    static const SchemeMetrics fallback;
    return fallback;
}

const SchemePalette& GetDrawingPalette()
{
    if (auto* scheme = WindowScheme::GetInstance())
        return scheme->GetPalette();
    static const SchemePalette fallback;
    return fallback;
}

juce::BorderSize<float> GetCornerBorder()
{
    const float c = GetDrawingMetrics().cornerSize;
    return { c, c, c, c };
}

// A border size stands in for four corner radii. Its order is top, left, bottom, right, so the top
// right radius sits in "left" and the bottom right one in "right". Code that reads the radii must
// use the same mapping.
juce::BorderSize<float> MakeCornerRadii (float topLeft, float topRight, float bottomLeft, float bottomRight)
{
    return { topLeft, topRight, bottomLeft, bottomRight };
}

// Goes clockwise from the top left. JUCE measures arc angles clockwise from twelve o'clock, so the
// top right corner runs from 0 to pi / 2. Each arc is joined to the previous point by a straight
// line, which draws the side; a corner without a radius needs its own line instead. The top right
// has no such branch because the top line already ends in that corner.
void BuildPanelPath (juce::Path& path, juce::Rectangle<float> r, const juce::BorderSize<float>& radii)
{
    const float tl = radii.getTop(), tr = radii.getLeft(), bl = radii.getBottom(), br = radii.getRight();
    const float pi = juce::MathConstants<float>::pi;
    path.clear();
    path.startNewSubPath (r.getX() + (tl > 0.0f ? tl : 0.0f), r.getY());
    path.lineTo (r.getRight() - tr, r.getY());
    if (tr > 0.0f)
        path.addCentredArc (r.getRight() - tr, r.getY() + tr, tr, tr, 0.0f, 0.0f, pi / 2.0f);
    if (br > 0.0f)
        path.addCentredArc (r.getRight() - br, r.getBottom() - br, br, br, 0.0f, pi / 2.0f, pi);
    else
        path.lineTo (r.getRight(), r.getBottom());
    if (bl > 0.0f)
        path.addCentredArc (r.getX() + bl, r.getBottom() - bl, bl, bl, 0.0f, pi, 1.5f * pi);
    else
        path.lineTo (r.getX(), r.getBottom());
    if (tl > 0.0f)
        path.addCentredArc (r.getX() + tl, r.getY() + tl, tl, tl, 0.0f, 1.5f * pi, 2.0f * pi);
    else
        path.lineTo (r.getX(), r.getY());
    path.closeSubPath();
}

void DrawPanel (juce::Graphics& g, const PanelStyle& s)
{
    if (! (s.x + s.width > 0 && s.x < 20000 && s.height > 0))
        return;
    g.setOpacity (1.0f);
    const auto& m = GetDrawingMetrics();
    const float t = s.lineThickness > 0.0f ? s.lineThickness : m.defaultLineThickness;
    // A stroke lies half on each side of its path, so the rectangle shrinks by half the thickness.
    // With x = 10, width 100 and thickness 2 the path runs from 11 to 109 and the ink from 10 to
    // 110.
    const auto r = juce::Rectangle<float> ((float) s.x, (float) s.y, (float) s.width, (float) s.height).reduced (t * 0.5f);

    if (! s.cornerBackground.isTransparent())
    {
        g.setColour (s.cornerBackground);
        const float tl = s.cornerRadii.getTop(), tr = s.cornerRadii.getLeft(), bl = s.cornerRadii.getBottom(),
                    br = s.cornerRadii.getRight();
        if (tl > 0.0f) g.fillRect (0.0f, 0.0f, tl + 1.0f, tl + 1.0f);
        if (tr > 0.0f) g.fillRect (r.getRight() - tr, 0.0f, tr, tr);
        if (bl > 0.0f) g.fillRect (0.0f, r.getBottom() - bl, bl, bl);
        if (br > 0.0f) g.fillRect (r.getRight() - br, r.getBottom() - br, br, br);
    }

    // A panel must be wider than two corners, with that sum cut to a whole number: a corner size
    // of 3.7 gives 7.4, so the width must exceed 7. Corner backgrounds are already painted by this
    // point.
    if (! (r.getWidth() > (float) (int) (2.0f * m.cornerSize)))
        return;

    juce::Path path;
    BuildPanelPath (path, r, s.cornerRadii);

    if (! s.fill.isTransparent())
    {
        if (s.gradient)
        {
            const float k = (float) GetOptions().control_gradient_amount.load();
            g.setGradientFill (juce::ColourGradient (s.fill.brighter (k), r.getCentreX(), r.getY(), s.fill, r.getCentreX(),
                                                     0.9f * r.getBottom(), false));
        }
        else
        {
            g.setColour (s.fill);
        }
        g.fillPath (path);
    }

    // Without an outline colour the edge is stroked in the fill colour, so the panel still covers
    // its full size despite the shrunken path.
    const auto outline = s.outline.isTransparent() ? s.fill : s.outline;
    const juce::PathStrokeType stroke (t, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    g.setColour (outline);
    g.strokePath (path, stroke);

    // An outline that is transparent or equal to the fill gets no glow, nor does a palette with
    // glow switched off.
    if ((s.outerGlow || s.innerGlow) && ! s.outline.isTransparent() && s.outline != s.fill && GetDrawingPalette().IsGlowOn())
    {
        const int n = (int) m.glowStepCount;
        const float a0 = m.glowStartAlpha;
        float a = a0;
        auto outer = r.expanded (1.0f), inner = r.reduced (1.0f);
        for (int i = 0; i < n; ++i)
        {
            g.setColour (s.outline.withAlpha (juce::jmax (0.0f, a)));
            if (s.outerGlow)
            {
                // Each ring is scaled afresh from the original path, so scaling errors do not add
                // up. The target grows by one pixel per side at each step, and the inner rings
                // shrink likewise.
                auto copy = path;
                copy.scaleToFit (outer.getX(), outer.getY(), outer.getWidth(), outer.getHeight(), false);
                g.strokePath (copy, stroke);
                outer = outer.expanded (1.0f);
            }
            if (s.innerGlow)
            {
                auto copy = path;
                copy.scaleToFit (inner.getX(), inner.getY(), inner.getWidth(), inner.getHeight(), false);
                g.strokePath (copy, stroke);
                inner = inner.reduced (1.0f);
            }
            // With 4 steps and a start of 0.4 the alphas are 0.4, 0.3, 0.2 and 0.1. The clamp to 0
            // above catches rounding below zero.
            a -= a0 / (float) n;
        }
    }
    g.setOpacity (1.0f);
}

PanelStyle MakePanelStyle (int x, int y, int width, int height, juce::Colour fill, juce::Colour outline)
{
    PanelStyle s;
    s.x = x;
    s.y = y;
    s.width = width;
    s.height = height;
    s.fill = fill;
    s.outline = outline;
    s.cornerRadii = GetCornerBorder();
    return s;
}

void DrawPanelAt (juce::Graphics& g, int x, int y, int width, int height, juce::Colour fill, juce::Colour outline)
{
    // DrawPanel tests x + width, so a width of 0 at x = 100 would get past it; such sizes are
    // stopped here.
    if (width <= 0 || height <= 0)
        return;
    DrawPanel (g, MakePanelStyle (x, y, width, height, fill, outline));
}

void DrawPanelInRect (juce::Graphics& g, juce::Rectangle<int> r, juce::Colour fill, juce::Colour outline)
{
    PanelStyle s;
    s.x = r.getX();
    s.y = r.getY();
    s.width = r.getWidth();
    s.height = r.getHeight();
    s.fill = fill;
    s.outline = outline;
    s.cornerRadii = GetCornerBorder();
    DrawPanel (g, s);
}

void DrawPanelInFloatRect (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour fill)
{
    // Position and size are rounded separately, so the right edge can be a pixel off: x = 0.4 with
    // width 10.4 ends at 10, though the exact edge is 10.8.
    DrawPanelInRect (g, { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()),
                          juce::roundToInt (r.getHeight()) },
                     fill, juce::Colours::transparentBlack);
}

void DrawCornerTriangle (juce::Graphics& g, juce::Rectangle<float> r, float size, int corner, juce::Colour colour)
{
    // The size is limited to the rectangle. A corner other than 1 (top left) or 2 (top right)
    // leaves the path empty and nothing is painted.
    size = juce::jmin (size, r.getWidth(), r.getHeight());
    juce::Path p;
    if (corner == 1)
        p.addTriangle (r.getX(), r.getY(), r.getX() + size, r.getY(), r.getX(), r.getY() + size);
    else if (corner == 2)
        p.addTriangle (r.getRight() - size, r.getY(), r.getRight(), r.getY(), r.getRight(), r.getY() + size);
    g.setColour (colour);
    g.fillPath (p);
}

void DrawArrowTriangle (juce::Graphics& g, juce::Rectangle<int> r, int size, int direction, juce::Colour fill,
                        juce::Colour outline, float lineThickness)
{
    size = juce::jmin (size, r.getWidth(), r.getHeight());
    const int h = size / 2;
    const float cx = (float) (r.getX() + r.getWidth() / 2), cy = (float) (r.getY() + r.getHeight() / 2);
    const float fh = (float) h, fs = (float) size;
    juce::Path p;
    // Directions 1 to 4 point left, right, down and up; another value returns before the context
    // is touched. The half size is a whole number, so size 9 gives h = 4 and a left arrow from cx
    // - 4 to cx + 5.
    switch (direction)
    {
        case 1: p.addTriangle (cx - fh, cy, cx - fh + fs, cy - fh, cx - fh + fs, cy + fh); break;
        case 2: p.addTriangle (cx - fh, cy + fh, cx - fh, cy - fh, cx - fh + fs, cy); break;
        case 3: p.addTriangle (cx - fh, cy - fh, cx - fh + fs, cy - fh, cx, cy + fh); break;
        case 4: p.addTriangle (cx - fh, cy + fh, cx, cy - fh, cx - fh + fs, cy + fh); break;
        default: return;
    }
    g.setColour (fill);
    g.fillPath (p);
    g.setColour (outline.isTransparent() ? Contrasting (fill) : outline);
    g.strokePath (p, juce::PathStrokeType (lineThickness));
}

void DrawArrowHead (juce::Graphics& g, juce::Point<float> base, juce::Point<float> tip, float baseWidth, juce::Colour colour)
{
    const auto d = tip - base;
    const float length = d.getDistanceFromOrigin();
    // A zero length has no direction and would divide by zero below.
    if (length <= 0.0f)
        return;
    // This is half the base, at right angles to the arrow. From (0,0) to (10,0) with base width 6
    // it is (0,3), so the base corners are (0,3) and (0,-3).
    const juce::Point<float> p (-d.y / length * baseWidth / 2.0f, d.x / length * baseWidth / 2.0f);
    juce::Path path;
    path.addTriangle (tip, base + p, base - p);
    g.setColour (colour);
    g.fillPath (path);
    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt));
}

// The component's position is relative to its parent, so the context must use the parent's
// coordinates. The frame surrounds the component: a title bar with rounded top corners, then a
// body with rounded bottom corners.
void DrawInstrumentPanel (juce::Graphics& g, const juce::Component& component, int width, int height,
                          const juce::String& title, juce::Colour outline, juce::Colour bodyFill, juce::Colour titleFill)
{
    const auto& m = GetDrawingMetrics();
    const int cx = component.getX(), cy = component.getY(), margin = m.marginSize, titleHeight = m.spacingSize;
    const float c = m.cornerSize;

    PanelStyle top;
    top.x = cx - margin;
    top.y = cy - margin - titleHeight;
    top.width = width;
    top.height = titleHeight;
    top.fill = titleFill;
    top.outline = outline;
    top.cornerRadii = MakeCornerRadii (c, c, 0.0f, 0.0f);
    DrawPanel (g, top);

    g.setFont (juce::Font (GetDefaultFontName(), m.fontHeights[1], juce::Font::plain));
    g.setColour (GetDrawingPalette().GetRoles().panelTitle);
    g.drawText (title, juce::Rectangle<int> (top.x, top.y, top.width, top.height), juce::Justification::centred, false);

    PanelStyle body;
    body.x = cx - margin;
    // The body starts one pixel inside the title bar so that their outlines overlap, and its
    // height makes up for that. For a component at y = 60, margin 5, title height 20 and height
    // 200, the title covers 35 to 55 and the body 54 to 235, which is 200 in all.
    body.y = cy - margin - 1;
    body.width = width;
    body.height = height - titleHeight + 1;
    body.fill = bodyFill;
    body.outline = outline;
    body.cornerRadii = MakeCornerRadii (0.0f, 0.0f, c, c);
    DrawPanel (g, body);
}

namespace
{
// The glow of a 1-pixel line: n steps of falling alpha, drawn by the caller at each offset.
template <typename DrawAtOffset>
void DrawGlowSteps (juce::Graphics& g, juce::Colour colour, DrawAtOffset drawAtOffset)
{
    const auto& m = GetDrawingMetrics();
    if (GetDrawingPalette().IsGlowOn())
    {
        const int n = (int) m.glowStepCount;
        float a = m.glowStartAlpha;
        // Offsets start at 1 because the caller has already drawn the line itself at offset 0.
        for (int i = 1; i <= n; ++i)
        {
            g.setColour (colour.withAlpha (juce::jmax (0.0f, a)));
            drawAtOffset (i);
            a -= m.glowStartAlpha / (float) n;
        }
    }
    g.setOpacity (1.0f);
}
} // namespace

void DrawVerticalGlowLine (juce::Graphics& g, int x, int top, int bottom, juce::Colour colour)
{
    g.setColour (colour);
    // The bottom is exclusive: top 10 and bottom 30 cover rows 10 to 29.
    g.fillRect (x, top, 1, bottom - top);
    DrawGlowSteps (g, colour, [&] (int i)
    {
        g.fillRect (x - i, top, 1, bottom - top);
        g.fillRect (x + i, top, 1, bottom - top);
    });
}

void DrawHorizontalGlowLine (juce::Graphics& g, int y, int left, int right, juce::Colour colour, bool glowAbove, bool glowBelow)
{
    g.setColour (colour);
    g.fillRect (left, y, right - left, 1);
    DrawGlowSteps (g, colour, [&] (int i)
    {
        if (glowAbove)
            g.fillRect (left, y - i, right - left, 1);
        if (glowBelow)
            g.fillRect (left, y + i, right - left, 1);
    });
}

// Chooses alpha and width for a grid line at position o with grid step s. Longer periods are
// tested first, since a multiple of 64·q is also one of 16·q and 4·q. With 3/4, q is 0.75 and u is
// 0.25; at s = 0.25, position 3 gives 0.8 and width 2, 0.75 gives 0.75 and width 1, and 0.25 gives
// 0.3 and width 2.
std::pair<float, int> GetTimeGridLineStyle (double o, double s, int numerator, int denominator)
{
    const double q = (double) numerator / (double) denominator, u = 1.0 / (double) denominator;
    // The small offset lifts a position that rounding left just below a multiple to just above it,
    // where the remainder is near 0 and not near the period. The absolute value styles negative
    // positions like positive ones.
    const double t = std::abs (o) + 0.00001;
    auto on = [t] (double period) { return period > 0.0 && PositiveModulo (t, period) <= 0.0001; };

    if (q >= s)
    {
        if (on (4.0 * q))
            return { 0.8f, 2 };
        if (on (q))
            return { std::abs (s - q) < 1.0e-12 ? 0.55f : 0.75f, 1 };
        if (u >= s && on (u))
            return { 0.3f, 2 };
        return { 0.4f, 1 };
    }
    if (on (64.0 * q))
        return { 1.0f, 2 };
    if (on (16.0 * q))
        return { 0.75f, 2 };
    if (on (4.0 * q))
        return { 0.5f, 1 };
    return { 0.4f, 1 };
}

void DrawTimeGrid (juce::Graphics& g, juce::Rectangle<int> view, double p, double s, int numerator, int denominator, bool bright)
{
    // A step of zero or less would keep the loop below from ever reaching the right edge.
    if (p <= 0.0 || s <= 0.0 || denominator <= 0)
        return;
    const double left = view.getX() / p, right = (view.getX() + view.getWidth()) / p;
    if (! (right - left > 0.0))
        return;

    const auto colour = GetDrawingPalette().GetRoles().gridLine;
    const auto clip = g.getClipBounds();
    // Truncation goes towards zero, so positive positions need one more step. With s = 0.5, a left
    // edge of 2.3 gives k = 5 and a first line at 2.5, while -2.3 gives k = -4 and a first line at
    // -2.
    const double k0 = left >= 0.0 ? std::trunc (left / s) + 1.0 : std::trunc (left / s);
    for (double k = k0;; k += 1.0)
    {
        // Multiplying afresh keeps rounding errors from adding up across many lines.
        const double o = k * s;
        if (o >= right)
            break;
        auto [alpha, width] = GetTimeGridLineStyle (o, s, numerator, denominator);
        if (! bright)
            alpha *= 0.25f;
        g.setColour (colour.withAlpha (alpha));
        // The view's x serves as the scroll position and is taken off again here. With p = 100 and
        // a view x of 230, the line at 2.5 lands at pixel 20.
        juce::Rectangle<int> line (juce::roundToInt ((o - left) * p), view.getY(), width, view.getHeight());
        if (! clip.isEmpty())
            line = line.getIntersection (clip);
        g.fillRect (line);
    }
}

void DrawImageInComponent (juce::Graphics& g, const juce::Image& image, const juce::Component& component, int x, int y)
{
    // Zero asks for centring on that axis, so an exact 0 cannot be requested. An image 40 wide in
    // a component 100 wide goes to 30; a larger image gets a negative position.
    if (x == 0)
        x = juce::roundToInt (component.getWidth() / 2.0 - image.getWidth() / 2.0);
    if (y == 0)
        y = juce::roundToInt (component.getHeight() / 2.0 - image.getHeight() / 2.0);
    g.drawImageAt (image, x, y);
}

void DrawSideArrows (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    // Each box is 10 + 2 * 4 = 18 pixels wide and lies outside the area, so the context's clip
    // must reach that far on both sides. In an area lower than 10 pixels the arrows shrink to its
    // height.
    const int boxWidth = sideArrowSize + 2 * sideArrowMargin;
    const auto fill = GetDrawingPalette().GetColour (29);
    DrawArrowTriangle (g, { area.getX() - boxWidth, area.getY(), boxWidth, area.getHeight() }, sideArrowSize, 1, fill,
                       sideArrowOutline, 1.0f);
    DrawArrowTriangle (g, { area.getRight(), area.getY(), boxWidth, area.getHeight() }, sideArrowSize, 2, fill,
                       sideArrowOutline, 1.0f);
}
