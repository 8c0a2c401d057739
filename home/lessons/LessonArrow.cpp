/*
 * Paints a straight shaft and a filled triangular head for one of four directions, with all sizes
 * and the colour read from the lesson metrics at each paint. Setting a direction only stores it
 * and asks for a repaint.
 */
#include "home/lessons/LessonArrow.h"

#include "home/lessons/LessonMetrics.h"

LessonArrow::LessonArrow()
{
    setName ("LessonArrow");
    setInterceptsMouseClicks (false, false);
}

void LessonArrow::SetDirection (int newDirection)
{
    direction = newDirection;
    repaint();
}

void LessonArrow::paint (juce::Graphics& g)
{
    const auto m = LessonMetrics::Current();
    const float w = (float) getWidth(), h = (float) getHeight();
    const float gap = (float) m.arrowGap, s = (float) m.arrowHeadSize;
    juce::Line<float> shaft;
    juce::Rectangle<float> head;
    // The gap is left free at the head's end only. With width 100, gap 4 and head size 20,
    // direction 2 draws the shaft from 0 to 96 and puts the head's area at 76 to 96.
    switch (direction)
    {
        case 1: shaft = { gap, h / 2, w, h / 2 };         head = { gap, 0, s, h }; break;
        case 2: shaft = { 0, h / 2, w - gap, h / 2 };     head = { w - gap - s, 0, s, h }; break;
        case 3: shaft = { w / 2, 0, w / 2, h - gap };     head = { 0, h - gap - s, w, s }; break;
        case 4: shaft = { w / 2, gap, w / 2, h };         head = { 0, gap, w, s }; break;
        default: return;
    }

    g.setColour (m.outline);
    g.drawLine (shaft, 2.0f);
    // A component no larger than the head in either dimension shows the shaft alone.
    if (s >= w || s >= h)
        return;

    // A filled triangle of the head's size, centred in the head square, pointing outwards.
    const auto c = head.getCentre();
    const float r = s / 2;
    juce::Path triangle;
    switch (direction)
    {
        case 1: triangle.addTriangle (c.x - r, c.y, c.x + r, c.y - r, c.x + r, c.y + r); break;
        case 2: triangle.addTriangle (c.x + r, c.y, c.x - r, c.y - r, c.x - r, c.y + r); break;
        case 3: triangle.addTriangle (c.x, c.y + r, c.x - r, c.y - r, c.x + r, c.y - r); break;
        default: triangle.addTriangle (c.x, c.y - r, c.x - r, c.y + r, c.x + r, c.y + r); break;
    }
    g.fillPath (triangle);
    g.strokePath (triangle, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered));
}
