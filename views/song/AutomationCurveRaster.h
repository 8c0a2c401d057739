#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

class AutomationCurveData;

/** What one pixel column of a drawn curve holds: the span of its levels and its first and last
    points. */
struct RasterColumn
{
    bool hasData = false, hasPoint = false;
    bool firstIsNode = true, lastIsNode = true;
    int firstY = 0, lastY = 0;
    /** The y of the point after a first handle in the same column; -1 when none. */
    int yAfterFirstHandle = -1;
    /** The last y the column held before a last handle; -1 when none. */
    int yBeforeLastHandle = -1;
    int minimumY = 2147483647, maximumY = 0;
    int firstPointIndex = -1, lastPointIndex = -1;
    bool firstSelected = false, lastSelected = false;
};

/** A curve reduced to one record per pixel column, kept after drawing so that hit-tests work on
    exactly what was drawn. Every operation takes the raster's own lock. */
class AutomationCurveRaster
{
public:
    struct SelectedPoint
    {
        int x = 0, y = 0, pointIndex = -1;
    };

    /** Column count width / column width + 1, every column reset, no selected points. */
    void Reset (int width);
    /** A level without a point. Columns outside the raster are ignored. */
    void AddLevel (int column, int y);
    /** A point at pixel (x, y); a selected one is also listed. */
    void AddPoint (int x, int y, bool node, bool selected, int pointIndex);
    /** A copy of the column; false (and nothing written) outside 0 .. count - 1. */
    bool GetColumn (int index, RasterColumn& out) const;

    int GetNumColumns() const;
    std::vector<RasterColumn> GetColumns() const;
    std::vector<SelectedPoint> GetSelectedPoints() const;
    int GetColumnWidth() const noexcept { return columnWidth; }

    void SetName (const juce::String& text);
    juce::String GetName() const;
    void SetStepCurve (bool step);
    bool IsStepCurve() const;

    juce::CriticalSection& GetLock() const noexcept { return lock; }

private:
    RasterColumn* At (int column) noexcept;
    static void AddLevelTo (RasterColumn& c, int y) noexcept;

    juce::String name;
    const int columnWidth = 1;
    std::vector<RasterColumn> columns;
    std::vector<SelectedPoint> selected;
    bool stepCurve = false;
    mutable juce::CriticalSection lock;
};

/** Fills the raster from the curve in the rectangle (left, top, width, height) for the view that
    starts at the given beat. A curve without points lies at its target's live value. Message
    thread. */
void RasterizeAutomationCurve (AutomationCurveData& curve, double pixelsPerBeat, double viewStart, juce::Rectangle<int> area,
                               AutomationCurveRaster& raster);

/** Draws the raster: spans, straight, step or spline connections in the curve's row colour and,
    with markers, the point markers and the selected points moved by the drag offset. */
void DrawAutomationCurveRaster (juce::Graphics& g, int curveIndex, const AutomationCurveRaster& raster, juce::Rectangle<int> area,
                                bool withMarkers, juce::Point<int> dragOffset);

/** Lets the shell's background drawing of automation sets draw each curve through a raster of
    its own, without markers. Safe to call more than once. */
void RegisterAutomationCurveDrawing();
