/*
 * Turns the song position of a broadcaster tick into a pixel column and draws a line there.
 * PlayMarkerChanged maps the position into the pattern's own beats with ComputeLocalBeat, scales
 * it to the visible range and stores markerX; paint draws that column and notes it in drawnX. The
 * next tick compares the two, so a line that stays in its column asks for no repaint.
 */
#include "views/song/PlayMarkerControl.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"
#include "model/PatternData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>

namespace
{
// Positions this close to a whole loop count are at the loop's start.
constexpr double loopTolerance = 1.0e-9;
}

PlayMarkerControl::PlayMarkerControl()
{
    setName ("PlayMarkerControl");
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
    lineColour = GetDrawingPalette().GetRoles().accent;
}

void PlayMarkerControl::SetMode (int dataType)
{
    const juce::ScopedLock sl (lock);
    mode = dataType;
}

int PlayMarkerControl::GetMarkerX() const
{
    const juce::ScopedLock sl (lock);
    return markerX;
}

bool PlayMarkerControl::IsRecording() const
{
    const juce::ScopedLock sl (lock);
    return recording;
}

bool PlayMarkerControl::ComputeLocalBeat (double p, double start, double end, double offset, bool loop,
                                          double loopStart, double loopEnd, double& local) noexcept
{
    if (! (start <= p && p < end))
        return false;
    if (! loop)
    {
        // With start 8, end 16 and offset 1, position 10 gives 10 - (8 - 1) = 3.
        local = p - (start - offset);
        return true;
    }
    // The song position where the first pass of the loop begins. With start 8, offset 0 and a loop
    // from 2 to 6 it is 10: position 9 is still before the loop, at beat 1, and position 15 is
    // fmod (5, 4) = 1 into it, at beat 3.
    const double loopBegin = loopStart + start - offset;
    if (p < loopBegin)
    {
        local = p - start + offset;
        return true;
    }
    const double length = loopEnd - loopStart;
    if (! (length > 0.0))
        return false;
    double within = std::fmod (p - loopBegin, length);
    if (within < 0.0)
        within += length;
    // Rounding can leave a position a hair short of a full pass, which would put the line at the
    // loop's end instead of its start.
    if (within < loopTolerance || length - within < loopTolerance)
        within = 0.0;
    local = within + loopStart;
    return true;
}

void PlayMarkerControl::PlayMarkerChanged (double beats)
{
    TB_ASSERT_MESSAGE_THREAD;
    const juce::ScopedLock sl (lock);
    // Hidden editors do no work on ticks.
    if (! isShowing())
        return;
    if (mode != DT_PATTERN)
        return;

    int x = -1;
    bool recordFlag = false;
    {
        // Held only while the pattern is read, and taken inside the marker lock: keep that order.
        const ScopedServerLock serverLock;
        if (auto* pattern = GetPattern (-1); pattern != nullptr && pattern->IsPlaying())
        {
            const double viewStart = pattern->GetViewportStart(), viewLength = pattern->GetViewportEnd() - viewStart;
            double local = 0.0;
            if (viewLength > 0.0
                && ComputeLocalBeat (beats, pattern->GetStartBeat(), pattern->GetEndBeat(), pattern->GetLoopPlayStart(),
                                     pattern->GetLoop(), pattern->GetLoopStartBeat(), pattern->GetLoopEndBeat(), local))
            {
                // A view of beats 4 to 12 over 800 pixels puts beat 6 at 200. A beat out of view
                // gives a column that paint skips.
                x = juce::roundToInt ((local - viewStart) * (getWidth() / viewLength));
                recordFlag = pattern->IsRecording();
            }
        }
    }
    markerX = x;
    recording = recordFlag;

    if (markerX != drawnX && getWidth() > 0)
    {
        // drawnX is what paint last drew, so the right column is cleared even when several ticks
        // pass between two paints.
        repaint (drawnX, 0, lineWidth, getHeight());
        repaint (markerX, 0, lineWidth, getHeight());
    }
}

void PlayMarkerControl::paint (juce::Graphics& g)
{
    const juce::ScopedLock sl (lock);
    if (markerX >= 0 && markerX < getWidth())
    {
        const auto& roles = GetDrawingPalette().GetRoles();
        const auto base = recording ? roles.record.withAlpha (0.5f) : lineColour;
        const auto contrast = base.contrasting (1.0f);
        const auto h = (float) getHeight();
        g.setColour (contrast);
        g.fillRect (juce::Rectangle<float> ((float) markerX, 0.0f, 1.0f, h));
        g.setColour (base);
        g.fillRect (juce::Rectangle<float> ((float) markerX + 1.0f, 0.0f, 1.0f, h));
        g.setColour (contrast);
        g.fillRect (juce::Rectangle<float> ((float) markerX + 2.0f, 0.0f, 1.0f, h));
    }
    drawnX = markerX;
}
