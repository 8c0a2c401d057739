/*
 * Draws a waveform that moves left as new points arrive. The constructor registers with the meter
 * master; on a pass UpdateFromMaster pushes its entry's points into a ring with one point per
 * pixel column, adjusts the gain and asks for a repaint, and paint draws the ring from oldest to
 * newest. A resize restarts the ring with zeros.
 */
#include "ui/WaveScroller.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"

#include <cmath>

WaveScroller::WaveScroller()
{
    SetOwnerComponent (this);
    // An opaque component has to cover its whole area; paint does so with fillAll, which relies on
    // an opaque background colour.
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
    const auto& roles = GetDrawingPalette().GetRoles();
    background = roles.button;
    wave = roles.wave;
    if (auto* master = GetVUMeterMaster())
    {
        master->RegisterCallback (this);
        registered = true;
    }
}

WaveScroller::~WaveScroller()
{
    if (registered)
        if (auto* master = GetVUMeterMaster())
            master->UnregisterCallback (this);
}

void WaveScroller::Push (Point point)
{
    const juce::ScopedLock sl (ringLock);
    const int size = (int) ring.size();
    if (size == 0)
        return;
    // The oldest point makes room for the new one. Since resized leaves the ring full, count stays
    // at the width and each push shifts the picture by one column.
    if (count > 0)
    {
        readPosition = (readPosition + 1) % size;
        --count;
    }
    ring[(size_t) writePosition] = point;
    writePosition = (writePosition + 1) % size;
    ++count;
}

void WaveScroller::UpdateFromMaster (VUMeterMaster& master)
{
    {
        const juce::ScopedLock sl (ringLock);
        if (! active || count == 0)
            return;
    }
    if (! isShowing())
        return;
    const auto* entry = master.FindEntry (dataType, function, index);
    if (entry == nullptr)
        return;

    for (int i = 0; i < entry->numPoints; ++i)
    {
        const auto point = entry->points[(size_t) i];
        Push (point);
        loudest = juce::jmax (loudest, (double) std::abs (point.first), (double) std::abs (point.second));
    }

    // Measures over updatesPerMeasure + 1 passes, then moves the target halfway to 1 / loudest,
    // kept between 1 and maxGain. A loudest of 0.25 asks for 4 if maxGain allows it: from 1 the
    // target goes to 2.5, then 3.25.
    if (++updates > updatesPerMeasure)
    {
        // A silent stretch keeps the gain where it was.
        if (loudest > 0.001)
            targetGain += (juce::jmin (maxGain, juce::jmax (1.0, 1.0 / loudest)) - targetGain) / 2.0;
        loudest = 0.0;
        updates = 0;
    }

    // Limits the change per pass, so the wave's height glides towards the target and does not
    // jump.
    gain += juce::jlimit (-gainStep, gainStep, targetGain - gain);

    if (entry->numPoints > 0)
        repaint();
}

void WaveScroller::SetBackgroundColour (juce::Colour colour) { background = colour; repaint(); }
void WaveScroller::SetWaveColour (juce::Colour colour)       { wave = colour; repaint(); }

void WaveScroller::SetActive (bool shouldBeActive)
{
    if (shouldBeActive && ! active)
    {
        const juce::ScopedLock sl (ringLock);
        // Wipes the points from before the pause; the positions and count stay valid, so scrolling
        // goes on from a flat line.
        for (size_t i = 0; i < ring.size(); ++i)
            ring[i] = {};
    }
    active = shouldBeActive;
    setVisible (active);
}

std::vector<WaveScroller::Point> WaveScroller::GetPoints() const
{
    const juce::ScopedLock sl (ringLock);
    std::vector<Point> points;
    for (int i = 0; i < count; ++i)
        points.push_back (ring[(size_t) ((readPosition + i) % (int) ring.size())]);
    return points;
}

void WaveScroller::resized()
{
    const juce::ScopedLock sl (ringLock);
    // At width 0 the ring is empty and count is 0, so Push returns early and the loops in
    // GetPoints and paint never reach the modulo by the ring's size.
    ring.assign ((size_t) juce::jmax (0, getWidth()), Point {});
    readPosition = writePosition = 0;
    count = (int) ring.size();
}

void WaveScroller::paint (juce::Graphics& g)
{
    g.fillAll (background);
    g.setColour (wave);
    const int half = juce::roundToInt (getHeight() / 2.0);
    const double scale = getHeight() / 2.0 * gain;

    const int columns = juce::jmin (count, getWidth());
    for (int i = 0; i < columns; ++i)
    {
        Point point;
        {
            const juce::ScopedLock sl (ringLock);
            point = ring[(size_t) ((readPosition + i) % (int) ring.size())];
        }
        // y grows downwards, so the second value gives the top: at height 100 and gain 1 the point
        // (-0.5, 0.5) fills 50 rows from row 25.
        const int top = half - juce::roundToInt (point.second * scale);
        const int bottom = half - juce::roundToInt (point.first * scale);
        g.fillRect (i, top, 1, bottom - top);
    }
}
