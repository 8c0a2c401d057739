/*
 * Draws the miniature view of a pattern, its waveform, automation curves and notes, and prepares
 * the images for level meters. DrawPattern is the entry that layers the three parts, and each part
 * can also be called alone. The parts share one coordinate scheme: p is pixels per beat,
 * firstPixel is the scroll offset in pixels, and r is the target rectangle, so firstPixel / p is
 * the beat at its left edge. Curves are painted by a replaceable function kept here, and without
 * one they are left out.
 */
#include "app/PatternDrawing.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/WindowScheme.h"
#include "engine/BaseAudioPlayer.h"
#include "model/AutomationSetData.h"
#include "model/NoteArray.h"
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "model/SemitoneArray.h"
#include "model/TrackData.h"

namespace
{
AutomationCurveDrawer& CurveDrawer()
{
    // Built on first use, so SetAutomationCurveDrawer works even when called during static
    // initialisation of another file. It starts out empty, which DrawAutomationCurves tests for.
    static AutomationCurveDrawer drawer;
    return drawer;
}

juce::Colour MiniPatternColour()
{
    // The option is read afresh on each call, so a changed colour shows at the next paint.
    return GetDrawingPalette().GetMiniPatternColour (GetOptions().draw_mini_pattern_color.load());
}

// Tracks whose type has this bit list their rows from the lowest pitch at the top.
constexpr int lowestPitchOnTopBit = 32;
} // namespace

void SetAutomationCurveDrawer (AutomationCurveDrawer drawer) { CurveDrawer() = std::move (drawer); }

// The guard on p also protects the division below: with firstPixel 200 and p 50 the drawer is told
// to start at beat 4.
void DrawAutomationCurves (juce::Graphics& g, AutomationSetData* curves, double p, int firstPixel, juce::Rectangle<int> r,
                           bool includeSelected)
{
    auto& drawer = CurveDrawer();
    if (curves == nullptr || ! drawer || p <= 0.0)
        return;
    // When includeSelected is false the curve with this index is left out. An index that matches
    // no curve leaves none out.
    const int selected = curves->GetSelectedChildIndex();
    for (int i = 0; i < curves->GetNumCurves(); ++i)
        if (auto* curve = curves->GetCurve (i))
            if (includeSelected || i != selected)
                drawer (g, *curve, i, r, p, firstPixel / p);
}

void DrawPatternWaveform (juce::Graphics& g, juce::Colour colour, PeakInquisitor& source, double p, int first,
                          juce::Rectangle<int> r, bool stereo)
{
    // Peaks that are not ready are still drawn, but faintly, so the waveform appears while it is
    // being completed.
    g.setColour (source.ArePeaksReady() ? colour : colour.withAlpha (0.15f));
    const float top = (float) r.getY(), bottom = (float) r.getBottom();
    for (int i = 0; i < r.getWidth(); ++i)
    {
        float minL = 0.0f, maxL = 0.0f, minR = 0.0f, maxR = 0.0f;
        // A column without peaks stays blank and the loop goes on, as later columns may have data.
        if (! source.ReadPeaks (first + i, p, minL, maxL, minR, maxR, i == 0 ? 1 : 0))
            continue;
        const float x = (float) (r.getX() + i);
        // Maps a sample to a height: 1 is the top of the band, 0 its middle, -1 its bottom. In a
        // mono view 40 pixels high, half is 20, so peaks of 0.5 and -0.5 give 10 and 31 below the
        // top. The extra pixel on the lower end keeps silence visible as a line from 20 to 21.
        // Clamping holds loud peaks inside r, and a span that collapses there is skipped.
        auto span = [&] (float maximum, float minimum, float half, float offset)
        {
            const float y1 = juce::jlimit (top, bottom, (1.0f - maximum) * half + top + offset);
            const float y2 = juce::jlimit (top, bottom, (1.0f - minimum) * half + top + offset + 1.0f);
            if (y2 > y1)
                g.drawVerticalLine ((int) x, y1, y2);
        };
        if (stereo)
        {
            // Each channel gets half the height, and q is half of that. At 40 pixels q is 10, so
            // the left channel is centred at 10 and the right, shifted by 20, at 30.
            const float q = (float) r.getHeight() / 4.0f;
            span (maxL, minL, q, 0.0f);
            span (maxR, minR, q, 2.0f * q);
        }
        else
        {
            span (maxL, minL, (float) r.getHeight() / 2.0f, 0.0f);
        }
    }
}

// Turns notes into bars, pitch by pitch, merging those that touch on screen so that dense passages
// need few rectangles. A bar's x is relative to the left edge of r and may be negative, while its
// y is absolute.
std::vector<NoteBar> CollectNoteBars (PatternData& pattern, double p, int firstPixel, juce::Rectangle<int> r)
{
    std::vector<NoteBar> bars;
    if (p <= 0.0 || r.isEmpty() || pattern.GetNotes() == nullptr || pattern.GetNotes()->IsEmpty())
        return bars;
    const auto bounds = pattern.GetNoteBounds();
    const int rows = bounds.highRow - bounds.lowRow + 1;
    // Eight or more rows share the full height. Fewer keep an eighth each and are centred, so a
    // single pitch does not stretch: 4 rows in 40 pixels are 5 high and start 10 down.
    const float rowHeight = rows >= 8 ? (float) r.getHeight() / (float) rows : (float) r.getHeight() / 8.0f;
    const float offset = rows >= 8 ? 0.0f : ((float) r.getHeight() - rowHeight * (float) rows) / 2.0f;
    const double startBeat = firstPixel / p;
    const int minimumWidth = GetDrawingMetrics().minimumNoteWidth;
    const auto* track = pattern.GetParentTrack();
    const bool lowestOnTop = track != nullptr && (track->GetTypeFlags() & lowestPitchOnTopBit) != 0;

    // Limits the lookup to MIDI pitches 0 to 127. Row positions are still counted from the
    // unclamped bounds, so the layout does not shift.
    for (int pitch = juce::jmax (0, bounds.lowRow); pitch <= juce::jmin (127, bounds.highRow); ++pitch)
    {
        auto* row = pattern.GetNotesAtPitch (pitch);
        if (row == nullptr)
            continue;
        const int rowIndex = lowestOnTop ? pitch - bounds.lowRow : bounds.highRow - pitch;
        const float y = (float) r.getY() + offset + rowHeight * (float) rowIndex;
        bool open = false;
        NoteBar bar;
        // Stores the pending bar if it is at least partly inside r. It does not clear open, so the
        // caller must start a new bar or finish the row afterwards.
        auto close = [&]
        {
            if (open && juce::Rectangle<float> ((float) (r.getX() + bar.x), y, (float) bar.width, 2.0f).intersects (r.toFloat()))
                bars.push_back (bar);
        };
        for (int i = 0; i < row->GetCount(); ++i)
        {
            auto* note = row->GetNote (i);
            if (note == nullptr || note->GetEnd() < startBeat)
                continue;
            const int x = juce::roundToInt ((note->GetStart() - startBeat) * p);
            const int w = juce::jmax (minimumWidth, juce::roundToInt (note->GetLength() * p));
            // Stopping here relies on the notes of a row being in order of start; an unsorted row
            // would lose notes.
            if (x > r.getWidth())
                break;
            // Joins a note that overlaps the bar or leaves a gap of at most one pixel. A bar at 10
            // of width 5 takes in a note at 16 of width 4 and becomes 10 wide. The maximum keeps
            // the bar's length when the new note ends inside it.
            if (open && x <= bar.x + bar.width + 1)
            {
                bar.width = juce::jmax (bar.width, x + w - bar.x);
                continue;
            }
            close();
            bar = { x, w, y };
            open = true;
        }
        // The last bar of the row has no successor to close it, also when the loop broke off
        // early.
        close();
    }
    return bars;
}

void DrawPatternNotes (juce::Graphics& g, PatternData* pattern, double p, int firstPixel, juce::Rectangle<int> r)
{
    if (pattern == nullptr)
        return;
    const auto colour = MiniPatternColour();
    // Only a pattern with audio has peaks to wait for.
    g.setColour (pattern->IsAudioPatternWithPlayer() && ! pattern->ArePeaksReady() ? colour.withAlpha (0.1f) : colour);
    // An outline of thickness 1 on a bar 2 pixels high leaves no gap inside, so it looks solid.
    // The height is fixed and does not follow the row height.
    for (auto& bar : CollectNoteBars (*pattern, p, firstPixel, r))
        g.drawRect (juce::Rectangle<float> ((float) (r.getX() + bar.x), bar.y, (float) bar.width, 2.0f), 1.0f);
}

// Later layers cover earlier ones: waveform, then curves, then notes.
void DrawPattern (juce::Graphics& g, PatternData* pattern, double p, int firstPixel, juce::Rectangle<int> r)
{
    if (pattern == nullptr || r.isEmpty())
        return;
    const auto colour = MiniPatternColour();
    if (auto* player = pattern->GetAudioPlayer())
    {
        double pp = p;
        // Stretched audio is read at a scale corrected by the tempo ratio: with p 50, an original
        // tempo of 120 and a pattern tempo of 60, pp is 100. Both tempos must be positive, or the
        // plain scale is used.
        if (player->IsTimeStretching() && pattern->GetTempo() > 0.0 && player->GetOriginalTempo() > 0.0)
            pp *= player->GetOriginalTempo() / pattern->GetTempo();
        DrawPatternWaveform (g, colour, *pattern, pp, firstPixel, r, player->GetChannelCount() > 1);
    }
    if (auto* automation = pattern->GetAutomationSet(); automation != nullptr && automation->GetNumCurves() > 0)
        DrawAutomationCurves (g, automation, p, firstPixel, r, true);
    if (pattern->HasNotes())
        DrawPatternNotes (g, pattern, p, firstPixel, r);
}

// Only the size of source counts; both images start at 0, 0 and replace whatever the caller passed
// in.
void RenderMeterImages (juce::Rectangle<int> source, juce::Image& background, juce::Image& gradient,
                        const juce::BorderSize<float>& radii, bool centreLine, juce::Colour top, juce::Colour bottom)
{
    // An empty source still gives valid images of 1 by 1 pixel.
    const int w = juce::jmax (1, source.getWidth()), h = juce::jmax (1, source.getHeight());
    // The images start fully transparent, so the area outside the rounded panel lets the component
    // behind show through.
    background = juce::Image (juce::Image::ARGB, w, h, true);
    gradient = juce::Image (juce::Image::ARGB, w, h, true);
    const auto& m = GetDrawingMetrics();
    const auto meterBackground = GetDrawingPalette().GetRoles().meterBackground;
    const auto r = juce::Rectangle<float> ((float) w, (float) h).reduced ((float) m.borderUnit);
    juce::Path path;
    BuildPanelPath (path, r, radii);
    {
        juce::Graphics g (background);
        g.setColour (meterBackground);
        g.fillPath (path);
    }
    {
        juce::Graphics g (gradient);
        g.setColour (meterBackground);
        g.fillPath (path);
        juce::Path inner;
        // The smaller inner path leaves a rim of the background colour around the gradient, one
        // default line thick.
        BuildPanelPath (inner, r.reduced (m.defaultLineThickness), radii);
        g.setGradientFill (juce::ColourGradient (top, 0.0f, r.getY(), bottom, 0.0f, r.getHeight(), false));
        g.fillPath (inner);
        if (centreLine)
        {
            // Drawn last and in the background colour, so it appears to split the gradient into
            // two columns; at width 20 it runs at x 10.
            g.setColour (meterBackground);
            g.drawLine ((float) w / 2.0f, r.getY(), (float) w / 2.0f, r.getY() + r.getHeight());
        }
    }
}
