#include "app/ShadowDrawing.h"

#include "app/DrawingHelpers.h"
#include "app/WindowScheme.h"

#include <vector>

namespace
{
// One pass over the values [from, to) of a line of n values that lie step apart: each value
// becomes the rounded average of itself and its neighbours as they were before the pass; the
// line's first and last values have one neighbour only. Values outside the range keep theirs.
void AveragePass (juce::uint8* data, int n, int step, int from, int to, std::vector<int>& old)
{
    if (n < 2 || from >= to)
        return;
    const int first = juce::jmax (0, from - 1), last = juce::jmin (n - 1, to);
    old.resize ((size_t) (last - first + 1));
    for (int i = first; i <= last; ++i)
        old[(size_t) (i - first)] = data[i * step];
    auto value = [&] (int i) { return old[(size_t) (i - first)]; };
    for (int i = from; i < to; ++i)
    {
        const int sum = (i > 0 ? value (i - 1) : 0) + value (i) + (i < n - 1 ? value (i + 1) : 0);
        data[i * step] = (juce::uint8) ((sum + 1) / 3);
    }
}

// The blur's passes along a line: the whole line when it is short, otherwise only its two end
// bands, the middle staying as a full pass leaves constant values.
void BandedPass (juce::uint8* data, int n, int step, int band, bool whole, std::vector<int>& old)
{
    if (whole || 2 * band >= n)
    {
        AveragePass (data, n, step, 0, n, old);
        return;
    }
    AveragePass (data, n, step, 0, band, old);
    AveragePass (data, n, step, n - band, n, old);
}

void Blur (juce::Image& image, int radius)
{
    if (! image.isValid() || radius <= 0)
        return;
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
    const int w = bitmap.width, h = bitmap.height, ps = bitmap.pixelStride, ls = bitmap.lineStride;
    // A shadow's shape lies radius + 1 inside its image; 2 x radius passes carry its edge
    // 2 x radius further in. Beyond that band every value is constant and a pass keeps it.
    const int band = 3 * radius + 2;
    std::vector<int> old;
    auto at = [&] (int x, int y) { return bitmap.data + y * ls + x * ps + (image.getFormat() == juce::Image::ARGB ? 3 : 0); };

    for (int pass = 0; pass < 2 * radius; ++pass)
    {
        for (int y = 0; y < h; ++y)
            BandedPass (at (0, y), w, ps, band, y < band || y >= h - band, old);
        for (int x = 0; x < w; ++x)
            BandedPass (at (x, 0), h, ls, band, x < band || x >= w - band, old);
    }
}
} // namespace

void BlurImage (juce::Image& image, int radius) { Blur (image, radius); }

bool DrawPathShadow (juce::Graphics& g, const juce::Path& path, int radius, juce::Point<int> offset, juce::Colour colour)
{
    const auto area = (path.getBounds().getSmallestIntegerContainer() + offset)
                          .expanded (radius + 1)
                          .getIntersection (g.getClipBounds().expanded (radius + 1));
    if (area.getWidth() < 3 || area.getHeight() < 3)
        return false;

    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics mg (mask);
        mg.setColour (juce::Colours::white);
        mg.fillPath (path, juce::AffineTransform::translation ((float) (offset.x - area.getX()), (float) (offset.y - area.getY())));
    }
    BlurImage (mask, radius);
    g.setColour (colour);
    g.drawImageAt (mask, area.getX(), area.getY(), true);
    return true;
}

void DrawWindowShadow (juce::Graphics& g, juce::Rectangle<int> r)
{
    const auto& m = GetDrawingMetrics();
    juce::Path path;
    path.addRoundedRectangle (r.expanded (m.borderUnit).toFloat(), m.cornerSize);
    DrawPathShadow (g, path, m.shadowRadius, {}, juce::Colours::black);
}

void DrawWindowPanel (juce::Graphics& g, juce::Rectangle<int> r)
{
    DrawWindowShadow (g, r);
    const auto& roles = GetDrawingPalette().GetRoles();
    DrawPanelInRect (g, r, roles.popupFill, roles.popupOutline);
}
