#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

class AutomationCurveData;
class AutomationSetData;
class PatternData;
class PeakInquisitor;

/** Miniature contents of patterns (waveform, automation and notes) as the timeline and the clip
    grid draw them. Message thread, under the command server's lock (the pattern is read as it
    is). */

/** A pattern's waveform, automation curves and notes in the rectangle; the first pixel is the
    view's first visible column. */
void DrawPattern (juce::Graphics& g, PatternData* pattern, double pixelsPerBeat, int firstPixel, juce::Rectangle<int> r);

/** One bar of DrawPatternNotes, in the rectangle's pixels. */
struct NoteBar
{
    int x = 0, width = 0;
    float y = 0.0f;
};
/** The bars of the notes: touching notes (the next starting within a pixel of the bar's end)
    make one bar; each row from the note at the view's first beat to the first beyond the
    right edge. */
std::vector<NoteBar> CollectNoteBars (PatternData& pattern, double pixelsPerBeat, int firstPixel, juce::Rectangle<int> r);

/** Note bars (touching notes merged into one bar), from the highest pitch at the top. */
void DrawPatternNotes (juce::Graphics& g, PatternData* pattern, double pixelsPerBeat, int firstPixel, juce::Rectangle<int> r);

/** Min/max columns of the source's peaks, the two channels one above the other. */
void DrawPatternWaveform (juce::Graphics& g, juce::Colour colour, PeakInquisitor& source, double pixelsPerBeat, int firstColumn,
                          juce::Rectangle<int> r, bool stereo = true);

/** The automation editor's drawing of one curve (its index in the set picks its colour),
    registered by the song view's raster. */
using AutomationCurveDrawer = std::function<void (juce::Graphics&, AutomationCurveData&, int curveIndex,
                                                  juce::Rectangle<int>, double pixelsPerBeat, double startBeat)>;
/** Message thread; an empty function removes it (the curves then draw nothing). */
void SetAutomationCurveDrawer (AutomationCurveDrawer drawer);

/** Each curve of the set (the selected one only when asked) through the registered drawer. */
void DrawAutomationCurves (juce::Graphics& g, AutomationSetData* curves, double pixelsPerBeat, int firstPixel,
                           juce::Rectangle<int> r, bool includeSelected);

/** The two cached backgrounds of a level meter: the meter background, and the same with the
    gradient over it (and a centre line when asked). */
void RenderMeterImages (juce::Rectangle<int> source, juce::Image& background, juce::Image& gradient,
                        const juce::BorderSize<float>& radii, bool centreLine, juce::Colour top, juce::Colour bottom);
