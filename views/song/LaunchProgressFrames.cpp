/*
 * Draws the frames of the launch progress rings once and serves them from a cache. Both public
 * getters go through Current, which compares the cached frame size and accent colour with the
 * present scheme and redraws the two strips together on a mismatch. The strips live in one static
 * object that is used without locking, hence the message thread assertion.
 */
#include "views/song/LaunchProgressFrames.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"

namespace
{
struct Strips
{
    // No real frame size is negative, so the first call to Current finds a mismatch and draws the
    // strips.
    int size = -1;
    juce::uint32 ringColour = 0;
    CircularProgressMeter::Frames progress, end;
};

Strips& TheStrips()
{
    static Strips strips;
    return strips;
}

juce::Image DrawRing (int size, float share, juce::Colour track, juce::Colour arc, float thickness)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    // A stroke is centred on its path and reaches half its width outwards. The inset of one full
    // thickness leaves room for that, even for the end mark at 1.5 times the thickness, which
    // reaches 0.75.
    const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, (float) size, (float) size).reduced (thickness);
    if (! track.isTransparent())
    {
        g.setColour (track);
        g.drawEllipse (bounds, thickness * 0.5f);
    }
    if (share > 0.0f)
    {
        juce::Path path;
        path.addCentredArc (bounds.getCentreX(), bounds.getCentreY(), bounds.getWidth() / 2.0f, bounds.getHeight() / 2.0f,
                            0.0f, 0.0f, juce::MathConstants<float>::twoPi * share, true);
        g.setColour (arc);
        g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }
    return image;
}

/** Frame i of the end strip marks a queued stop at i / frameCount of the ring; frame 0 (no stop
    queued) is empty, as it is drawn over the progress ring. */
juce::Image DrawEndMark (int size, int i, float thickness, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    if (i == 0)
        return image;
    juce::Graphics g (image);
    const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, (float) size, (float) size).reduced (thickness);
    const float angle = juce::MathConstants<float>::twoPi * (float) i / (float) LaunchProgressFrames::frameCount;
    const float width = juce::MathConstants<float>::twoPi / (float) LaunchProgressFrames::frameCount;
    juce::Path mark;
    // Angles run clockwise from the top. The mark spans one frame step to each side of its centre:
    // with 32 frames, frame 8 is centred at 90 degrees and covers 22.5 degrees.
    mark.addCentredArc (bounds.getCentreX(), bounds.getCentreY(), bounds.getWidth() / 2.0f, bounds.getHeight() / 2.0f, 0.0f,
                        angle - width, angle + width, true);
    g.setColour (colour);
    g.strokePath (mark, juce::PathStrokeType (thickness * 1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    return image;
}

const Strips& Current()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& strips = TheStrips();
    const auto& roles = GetDrawingPalette().GetRoles();
    const int size = LaunchProgressFrames::GetFrameSize();
    if (strips.size == size && strips.ringColour == roles.accent.getARGB())
        return strips;

    strips.size = size;
    strips.ringColour = roles.accent.getARGB();
    strips.progress.clear();
    strips.end.clear();
    // The stroke is an eighth of the frame, but at least 2: size 24 gives 3, size 12 gives 2
    // rather than 1.5.
    const float thickness = juce::jmax (2.0f, (float) size / 8.0f);
    for (int i = 0; i < LaunchProgressFrames::frameCount; ++i)
    {
        // Counting from i + 1 makes the last frame a closed ring; frame 0 already shows 1/32.
        const float share = (float) (i + 1) / (float) LaunchProgressFrames::frameCount;
        strips.progress.add (DrawRing (size, share, roles.shade, roles.accent, thickness));
        strips.end.add (DrawEndMark (size, i, thickness, roles.record));
    }
    return strips;
}
}

const CircularProgressMeter::Frames& LaunchProgressFrames::GetProgressFrames() { return Current().progress; }
const CircularProgressMeter::Frames& LaunchProgressFrames::GetEndFrames() { return Current().end; }

int LaunchProgressFrames::GetFrameSize()
{
    const auto& m = GetDrawingMetrics();
    return juce::jmax (4, juce::roundToInt (m.controlHeight * m.iconScale));
}
