/*
 * Reduces an automation curve to per-column records and draws it from those alone.
 * RasterizeAutomationCurve resets the raster, then walks the points from left to right, because a
 * column's first and last fields depend on the order in which levels and points arrive.
 * DrawAutomationCurveRaster works on copies taken under the lock and does not need the curve any
 * more. In the raster x counts from the area's left edge while y already includes its top, so
 * drawing adds only the left offset.
 */
#include "views/song/AutomationCurveRaster.h"

#include "app/CurveSpline.h"
#include "app/DrawingHelpers.h"
#include "app/PatternDrawing.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/WindowScheme.h"
#include "model/AutomationCurveData.h"
#include "model/AutomationPointData.h"
#include "platform/Threading.h"
#include "server/ServerFacade.h"

//==============================================================================
void AutomationCurveRaster::Reset (int width)
{
    const juce::ScopedLock sl (lock);
    // Width 100 gives columns 0 to 100. A negative width counts as 0 and still leaves one column.
    columns.assign ((size_t) (juce::jmax (0, width) / columnWidth + 1), RasterColumn {});
    selected.clear();
}

// Takes no lock itself: the caller must hold it while using the pointer, because Reset can replace
// the storage. Null means a column outside the raster.
RasterColumn* AutomationCurveRaster::At (int column) noexcept
{
    return column >= 0 && column < (int) columns.size() ? &columns[(size_t) column] : nullptr;
}

// Only the first level sets firstY, so levels must arrive in drawing order: 40, 70, 55 leave
// firstY 40, lastY 55 and the span 40 to 70.
void AutomationCurveRaster::AddLevelTo (RasterColumn& c, int y) noexcept
{
    if (! c.hasData)
        c.firstY = y;
    c.minimumY = juce::jmin (c.minimumY, y);
    c.maximumY = juce::jmax (c.maximumY, y);
    c.lastY = y;
    c.hasData = true;
}

void AutomationCurveRaster::AddLevel (int column, int y)
{
    const juce::ScopedLock sl (lock);
    if (auto* c = At (column))
        AddLevelTo (*c, y);
}

void AutomationCurveRaster::AddPoint (int x, int y, bool node, bool isSelected, int pointIndex)
{
    const juce::ScopedLock sl (lock);
    auto* c = At (x / columnWidth);
    // The sign needs its own test because integer division truncates toward zero: with columns 2
    // pixels wide, x = -1 would land in column 0.
    if (c == nullptr || x < 0)
        return;
    if (! c->hasPoint)
    {
        c->firstPointIndex = pointIndex;
        c->firstSelected = isSelected;
        c->firstIsNode = node;
        c->lastIsNode = node;
    }
    else
    {
        // Keeps a handle's neighbour in the same column for the spline. A handle at y 40, then a
        // node at 60, gives yAfterFirstHandle 60; a node at 60, then a handle at 40, gives
        // yBeforeLastHandle 60. This must run before AddLevelTo overwrites lastY.
        if (! c->firstIsNode && c->yAfterFirstHandle == -1)
            c->yAfterFirstHandle = y;
        c->yBeforeLastHandle = node ? -1 : c->lastY;
    }
    c->lastPointIndex = pointIndex;
    c->lastSelected = isSelected;
    c->lastIsNode = node;
    c->hasPoint = true;
    AddLevelTo (*c, y);
    if (isSelected)
        selected.push_back ({ x, y, pointIndex });
}

bool AutomationCurveRaster::GetColumn (int index, RasterColumn& out) const
{
    const juce::ScopedLock sl (lock);
    if (index < 0 || index >= (int) columns.size())
        return false;
    out = columns[(size_t) index];
    return true;
}

int AutomationCurveRaster::GetNumColumns() const
{
    const juce::ScopedLock sl (lock);
    return (int) columns.size();
}

std::vector<RasterColumn> AutomationCurveRaster::GetColumns() const
{
    const juce::ScopedLock sl (lock);
    return columns;
}

std::vector<AutomationCurveRaster::SelectedPoint> AutomationCurveRaster::GetSelectedPoints() const
{
    const juce::ScopedLock sl (lock);
    return selected;
}

void AutomationCurveRaster::SetName (const juce::String& text)
{
    const juce::ScopedLock sl (lock);
    name = text;
}

juce::String AutomationCurveRaster::GetName() const
{
    const juce::ScopedLock sl (lock);
    return name;
}

void AutomationCurveRaster::SetStepCurve (bool step)
{
    const juce::ScopedLock sl (lock);
    stepCurve = step;
}

bool AutomationCurveRaster::IsStepCurve() const
{
    const juce::ScopedLock sl (lock);
    return stepCurve;
}

//==============================================================================
namespace
{
// A curve without points lies at its target's present value; on/off targets read as a bool.
double LiveStartValue (const AutomationCurveData& curve)
{
    const auto v = CallServerDirect (curve.GetTargetKind(), curve.GetFunction(), ServerValue::FromInt (curve.GetParameter()));
    // A bool becomes 0.9 or 0.1, which keeps the line off the area's edges; an answer of another
    // kind gives the middle.
    if (curve.IsOnOff())
        return v.GetKind() == ServerValue::kindBool ? (v.GetBool() ? 0.9 : 0.1) : 0.5;
    return v.GetKind() == ServerValue::kindReal ? v.GetDouble() : 0.5;
}
} // namespace

void RasterizeAutomationCurve (AutomationCurveData& curve, double pixelsPerBeat, double viewStart, juce::Rectangle<int> area,
                               AutomationCurveRaster& raster)
{
    const int width = area.getWidth(), height = area.getHeight(), top = area.getY();
    raster.Reset (width);

    const int count = curve.GetNumPoints();
    auto* first = count > 0 ? curve.GetPoint (0) : nullptr;
    const double startValue = first != nullptr ? first->GetValue() : LiveStartValue (curve);
    // Value 1 lies at the top: with top 10 and height 100, 0.25 gives 10 + 75 = 85. In the loop,
    // level holds the y of the point before.
    int level = top + juce::roundToInt ((1.0 - startValue) * height);

    raster.SetName (curve.GetName());
    const bool step = curve.IsOnOff();
    raster.SetStepCurve (step);

    bool anyInside = false;
    if (first == nullptr)
        raster.AddLevel (0, level);
    else
    {
        // 0 doubles as "no earlier point": until one falls inside the area, an earlier point can
        // only have a negative x.
        int previousX = 0;
        for (int i = 0; i < count; ++i)
        {
            auto* point = curve.GetPoint (i);
            if (point == nullptr)
                continue;
            const int x = juce::roundToInt ((point->GetPosition() - viewStart) * pixelsPerBeat);
            const int y = top + juce::roundToInt (height * (1.0 - point->GetValue()));
            if (x >= 0 && x < width)
            {
                if (! anyInside)
                {
                    // The level the curve has at the left edge: the line from the previous point.
                    int edge = y;
                    // With the previous point at x -50, y 100 and this one at x 50, y 20, the line
                    // crosses x 0 halfway: 100 - (-0.5 * -80) = 60. A step curve still has the
                    // previous level, 100.
                    if (previousX != 0)
                        edge = step ? level
                                    : juce::roundToInt (level - (double) previousX / (double) (x - previousX) * (double) (y - level));
                    raster.AddLevel (0, edge);
                    anyInside = true;
                }
                raster.AddPoint (x, y, point->IsNode(), point->IsSelected(), i);
            }
            if (x < width)
                level = y;
            else
            {
                // The first point at or past the right edge ends the walk, so points must come in
                // ascending position. Interpolated at pixel width - 1: for width 100, from x 49, y
                // 20 to x 149, y 120, the level is 50 / 100 * 100 + 20 = 70.
                level = juce::roundToInt ((double) (width - previousX - 1) / (double) (x - previousX) * (double) (y - level) + level);
                raster.AddLevel (width - 1, level);
                break;
            }
            previousX = x;
        }
    }
    if (! anyInside)
        raster.AddLevel (0, level);
    // After the last point the curve runs on flat. width - 1 is a pixel passed as a column index,
    // which matches only while columnWidth is 1.
    raster.AddLevel (width - 1, level);
}

//==============================================================================
namespace
{
enum class Marker { selected, node, handle };

// The skin's point markers: its generated circles (thick ring, thin ring, filled).
void DrawMarker (juce::Graphics& g, Marker kind, int x, int y)
{
    const int slot = kind == Marker::selected ? 0 : kind == Marker::handle ? 1 : 2;
    if (auto* scheme = WindowScheme::GetInstance())
    {
        const auto& circles = scheme->GetCircleImages();
        if (slot < circles.size() && circles[slot].isValid())
        {
            const auto& image = circles[slot];
            g.drawImageAt (image, x - image.getWidth() / 2, y - image.getHeight() / 2);
            return;
        }
    }
    // Drawn when there is no scheme or no valid image for the slot; borderUnit 1 gives radius 4.
    const float r = (float) juce::jmax (2, 2 * GetDrawingMetrics().borderUnit) + 2.0f;
    const auto box = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre ({ (float) x, (float) y });
    g.setColour (GetDrawingPalette().GetColour (29));
    if (kind == Marker::node)
        g.fillEllipse (box);
    else
        g.drawEllipse (box.reduced (1.0f), kind == Marker::selected ? 4.0f : 2.0f);
}

// Touching counts: 10 to 20 and 20 to 30 overlap, 10 to 20 and 21 to 30 do not.
bool Overlaps (const RasterColumn& a, const RasterColumn& b) noexcept
{
    return ! (a.minimumY > b.maximumY || a.maximumY < b.minimumY);
}
} // namespace

void DrawAutomationCurveRaster (juce::Graphics& g, int curveIndex, const AutomationCurveRaster& raster, juce::Rectangle<int> area,
                                bool withMarkers, juce::Point<int> dragOffset)
{
    const float thickness = withMarkers ? 3.0f : 1.5f;
    const auto columns = raster.GetColumns();
    const bool step = raster.IsStepCurve();
    const int columnWidth = raster.GetColumnWidth();

    // A selected point appears at its own place and again at the drag offset, so a move can be
    // shown without changing the raster.
    if (withMarkers)
        for (const auto& s : raster.GetSelectedPoints())
        {
            DrawMarker (g, Marker::selected, area.getX() + s.x, s.y);
            DrawMarker (g, Marker::selected, area.getX() + s.x + dragOffset.x, s.y + dragOffset.y);
        }

    const auto& colours = GetDrawingPalette().GetDrumPadColours();
    // The second modulo keeps negative indexes in range: with 8 colours, -1 gives 7. The colour
    // list must not be empty.
    const auto colour = colours[(size_t) (((curveIndex % (int) colours.size()) + (int) colours.size()) % (int) colours.size())];
    const auto line = [&] (int x0, int y0, int x1, int y1) {
        g.setColour (colour);
        g.drawLine ((float) x0, (float) y0, (float) x1, (float) y1, thickness);
    };
    const auto xOf = [&] (int index) { return area.getX() + index * columnWidth; };

    int previous = -1, beforePrevious = -1;
    for (int i = 0; i < (int) columns.size(); ++i)
    {
        const auto& c = columns[(size_t) i];
        if (! c.hasData)
            continue;
        const int x = xOf (i);
        if (c.minimumY != c.maximumY)
            line (x, c.maximumY, x, c.minimumY);

        if (previous >= 0)
        {
            const auto& p = columns[(size_t) previous];
            const int px = xOf (previous);
            // Neighbouring columns with overlapping spans already join on screen; only a gap or a
            // jump in y needs a connection.
            if (i - previous > 1 || ! Overlaps (c, p))
            {
                if (step)
                {
                    line (px, p.lastY, x, p.lastY);
                    line (x, p.lastY, x, c.firstY);
                }
                else if (p.lastIsNode && c.firstIsNode)
                    line (px, p.lastY, x, c.firstY);
                else
                {
                    // A handle alone in its column draws nothing when reached; the arc waits for
                    // the next column. With a node at x 10, a handle at 30 and a node at 50,
                    // column 30 matches no case and column 50 draws through all three. The first
                    // two cases serve a handle that shares its column with a neighbour. A column
                    // with only a level counts as a node, since both flags default to true.
                    PointD s0, s1, s2;
                    bool found = true;
                    const auto through = [&] (PointD a, PointD b, PointD c2) { s0 = a; s1 = b; s2 = c2; };
                    if (! c.firstIsNode && c.yAfterFirstHandle != -1)
                        through ({ (double) px, (double) p.lastY }, { (double) x, (double) c.firstY },
                                 { (double) x, (double) c.yAfterFirstHandle });
                    else if (! p.lastIsNode && p.yBeforeLastHandle != -1)
                        through ({ (double) px, (double) p.yBeforeLastHandle }, { (double) px, (double) p.lastY },
                                 { (double) x, (double) c.firstY });
                    else if (beforePrevious >= 0 && columns[(size_t) beforePrevious].lastIsNode && ! p.firstIsNode && c.firstIsNode)
                        through ({ (double) xOf (beforePrevious), (double) columns[(size_t) beforePrevious].lastY },
                                 { (double) px, (double) p.lastY }, { (double) x, (double) c.firstY });
                    else
                        found = false;
                    if (found && x > (int) s0.x)
                    {
                        g.setColour (colour);
                        DrawSplineCurve (g, (int) s0.x, (int) s0.y, x, BuildHermiteSpline (s0, s1, s2), thickness);
                    }
                }
            }
        }

        // Points between the first and last of a crowded column get no marker; comparing indexes
        // keeps a single point from being marked twice.
        if (withMarkers && c.hasPoint)
        {
            const auto kindOf = [] (bool node) { return node ? Marker::node : Marker::handle; };
            DrawMarker (g, kindOf (c.firstIsNode), x, c.firstY);
            if (c.lastPointIndex != c.firstPointIndex)
                DrawMarker (g, kindOf (c.lastIsNode), x, c.lastY);
        }
        beforePrevious = previous;
        previous = i;
    }
}

void RegisterAutomationCurveDrawing()
{
    TB_ASSERT_MESSAGE_THREAD;
    SetAutomationCurveDrawer ([] (juce::Graphics& g, AutomationCurveData& curve, int curveIndex, juce::Rectangle<int> r,
                                  double pixelsPerBeat, double startBeat) {
        AutomationCurveRaster raster;
        RasterizeAutomationCurve (curve, pixelsPerBeat, startBeat, r, raster);
        DrawAutomationCurveRaster (g, curveIndex, raster, r, false, {});
    });
}
