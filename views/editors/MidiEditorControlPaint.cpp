// How the note grid paints itself: rows with beat or bar shading and grid lines, the notes with
// velocity shading, swing and selection marks, the current note's grab tabs, and over them the
// lasso, the drag and roll previews and the split line.

#include "views/editors/MidiEditorControl.h"

#include "app/DrawingHelpers.h"
#include "app/PatternDrawing.h"
#include "app/SchemePalette.h"
#include "app/ServerGridHelpers.h"
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "model/SemitoneArray.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"

#include <cmath>

namespace
{
constexpr float rowContrast = 0.07f;
constexpr float shadeAmount = 0.1f;
constexpr float lassoAlpha = 0.4f;

// The palette is asked again on every call, so no colour is cached here and a later paint uses
// whatever roles the palette holds then.
const SchemePalette::Roles& Roles() { return GetDrawingPalette().GetRoles(); }
juce::Colour EditorBackground() { return Roles().background; }
juce::Colour RowColour() { return Roles().deepBackground; }
} // namespace

// The painting order sets the layering: rows and notes first, then the lasso, drag and roll
// previews, and the split line on top.
void MidiEditorControl::paint (juce::Graphics& g)
{
    auto pattern = Pattern();
    if (pattern == nullptr || ! pattern->HasNotes())
    {
        g.fillAll (EditorBackground());
        return;
    }
    // Written as a negated comparison so that a NaN length is turned away as well as an empty or
    // reversed viewport.
    if (! (pattern->GetViewportEnd() - pattern->GetViewportStart() > 0.0))
        return;

    DrawBackground (g, *pattern);
    DrawLasso (g);
    DrawDragPreview (g);
    DrawRollPreview (g, *pattern);
    if (IsSplitModeActive() && hitZone != noZone)
    {
        g.setColour (Roles().accent);
        g.fillRect (splitLineX, 0, 1, getHeight());
    }
}

void MidiEditorControl::DrawBackground (juce::Graphics& g, PatternData& pattern)
{
    // The pitch range is copied into members before any row is drawn, because DrawRows starts from
    // it and DrawRollPreview places its row by it later in the same paint.
    lowNote = pattern.GetLowNote();
    highNote = pattern.GetHighNote();
    const double ppb = PixelsPerBeat (pattern);
    DrawRows (g, pattern);
    DrawAutomationCurves (g, pattern.GetAutomationSet(), ppb, (int) (pattern.GetViewportStart() * ppb), getLocalBounds(), false);
}

void MidiEditorControl::DrawRows (juce::Graphics& g, PatternData& pattern)
{
    const double a = pattern.GetViewportStart(), b = pattern.GetViewportEnd();
    if (b - a <= 0.0)
        return;
    const int w = getWidth(), h = getHeight();
    const double ppb = w / (b - a);
    // The row height stays fractional, and at least one row is assumed so that the division is
    // never by zero.
    const double rh = h / (double) juce::jmax (1, pattern.GetVisibleRowCount());

    int pitch = pianoOrientation ? highNote : lowNote;
    if (pitch <= 0)
        return;

    const double step = stepSequencerMode ? pattern.GetGridSize()
                                          : GetGridSizeForZoom (Kind(), patternIndex, 1.0 / ppb, pattern.GetTimeSignatureNumerator());
    // The first row's shade comes from its pitch, or from the count of enabled rows under scale
    // lock, not from its screen position. Shades therefore stay with their pitches when the view
    // scrolls.
    bool even = pattern.IsScaleLockActive() ? pattern.CountEnabledRows (0, pitch) % 2 == 0 : pitch % 2 == 0;
    const int numerator = pattern.GetTimeSignatureNumerator(), denominator = pattern.GetTimeSignatureDenominator();
    const bool snap = pattern.GetSnapToGrid();

    for (double y = 0.0; y < h && pitch >= 0 && pitch <= 127; y += rh)
    {
        const int top = (int) std::lround (y);
        // The height is the difference of two rounded edges, so rows meet without gaps. For
        // example, three rows in 100 pixels cover 0-33, 33-67 and 67-100.
        const juce::Rectangle<int> row (0, top, w, (int) std::lround (y + rh) - top);
        const auto colour = even ? RowColour().contrasting (rowContrast) : RowColour();
        even = ! even;
        DrawRowBackground (g, pattern, colour, row, a, ppb);
        DrawTimeGrid (g, { (int) std::lround (a * ppb), row.getY(), w, row.getHeight() }, ppb, step, numerator, denominator, snap);

        const int count = pattern.GetNoteCountAtPitch (pitch);
        if (count > 0)
        {
            bool inside = false;
            // The index found by the previous paint is passed in as a search hint and then
            // replaced by the new one. ForgetFirstVisibleNotes resets these hints. A negative
            // result skips the note loop.
            const int i0 = pattern.GetNotes()->FindIndexAt (pitch, a, inside, firstVisible[(size_t) pitch]);
            firstVisible[(size_t) pitch] = i0;
            for (int i = i0; i >= 0 && i < count; ++i)
            {
                const auto* note = pattern.GetNoteAtPitch (pitch, i);
                if (note == nullptr)
                    continue;
                // Stopping here relies on the notes of one pitch being ordered by start: the first
                // one at or past the right edge ends the row.
                if (note->GetStart() >= b)
                    break;
                DrawNote (g, pattern, *note, ppb);
            }
        }
        const int next = pianoOrientation ? pattern.FindNearestEnabledRow (pitch - 1, false)
                                          : pattern.FindNearestEnabledRow (pitch + 1, true);
        // Getting the same pitch back means there is no further row; without this exit that row
        // would be repeated down to the bottom.
        if (next == pitch)
            break;
        pitch = next;
    }

    // The tabs come after all rows so that no neighbouring row paints over them, and they are left
    // out while a move is pending.
    const auto* current = pattern.GetCurrentNote();
    if (current != nullptr && std::abs (pendingBeats) <= 1e-16 && pendingRows == 0)
        DrawGrabTabs (g, GetNoteRect (*current, true));
}

// Stripes are one beat wide if a beat exceeds U pixels, otherwise one bar wide; if even a bar does
// not exceed U, the row is a flat fill. With U at 16, 10 pixels per beat and 4 beats per bar, the
// stripes are 40-pixel bars.
void MidiEditorControl::DrawRowBackground (juce::Graphics& g, PatternData& pattern, juce::Colour c, juce::Rectangle<int> r,
                                           double a, double ppb)
{
    const int n = (int) pattern.GetBarLength();
    const auto sizes = GetSizes();
    const double barWidth = n * ppb;
    if (n <= 0 || barWidth <= sizes.U)
    {
        g.setColour (c);
        g.fillRect (r);
        return;
    }
    const double beatWidth = barWidth / n;
    const bool byBeats = beatWidth > sizes.U;
    const double unitWidth = byBeats ? beatWidth : barWidth;
    const double unitBeats = byBeats ? 1.0 : n;
    // Starts at the unit containing the left edge, so the first stripe may begin off screen. With
    // 4-beat bars, a at 5 and 10 pixels per beat, k is 1 and x is 10 pixels left of the row.
    // Counting units from beat zero keeps the shading fixed to the music while scrolling.
    double k = std::floor (a / unitBeats);
    for (double x = (k * unitBeats - a) * ppb + r.getX(); x < r.getRight(); x += unitWidth, k += 1.0)
    {
        const int left = (int) std::lround (x), right = (int) std::lround (x + unitWidth);
        const bool odd = ((long long) k) % 2 != 0;
        g.setColour (odd ? c.darker (shadeAmount) : c);
        g.fillRect (left, r.getY(), right - left, r.getHeight());
    }
}

void MidiEditorControl::DrawNote (juce::Graphics& g, PatternData&, const NoteData& note, double ppb)
{
    const auto sizes = GetSizes();
    // The rectangle leaves out the pending drag, so notes stay in place during a move and only the
    // preview outlines travel.
    auto q = GetNoteRect (note, false);
    q.removeFromTop (1);
    // The larger inset is used only if the note stays taller than tallNoteLimit after losing B at
    // both top and bottom.
    const int inset = q.getHeight() - 2 * sizes.B > sizes.tallNoteLimit ? sizes.B : 1;
    const auto d = q.reduced (0, inset);
    if (d.getRight() <= 0 || d.getX() >= getWidth())
        return;

    const int pitch = note.GetSemitone();
    // Velocity 127 leaves the row colour unchanged, while velocity 0 darkens by 1.5, which leaves
    // 40% of each colour channel.
    const auto fill = rowColours[(size_t) juce::jlimit (0, 127, pitch)].darker ((1.0f - note.GetVelocity() / 127.0f) * 1.5f);
    const double swing = note.GetStartLimitedEnd() - note.GetStart();
    // The fill starts u pixels late but keeps its right edge, while the outline keeps its full
    // width. An offset of 0.1 beats at 50 pixels per beat leaves 5 pixels unfilled.
    const int u = (int) std::lround (ppb * swing);
    g.setColour (fill);
    g.fillRect (d.getX() + u, d.getY() + 1, d.getWidth() - u, d.getHeight() - 2);

    g.setColour (std::abs (swing) > 0.0 ? juce::Colours::white : fill.brighter (0.5f));
    if (q.getWidth() > sizes.Wmin)
        g.drawRect (d, 1);
    else
    {
        // On narrow notes, side lines would hide much of the fill, so only the top and bottom
        // edges are drawn.
        g.fillRect (d.getX(), d.getY(), d.getWidth(), 1);
        g.fillRect (d.getX(), d.getBottom() - 1, d.getWidth(), 1);
    }

    if (note.IsSelected())
    {
        g.setColour (Roles().accent);
        // The selection bars occupy the strips that the inset left free above and below the note
        // body, so they do not cover its velocity shade.
        g.fillRect (q.getX(), q.getY(), q.getWidth(), d.getY() - q.getY());
        g.fillRect (q.getX(), d.getBottom(), q.getWidth(), q.getBottom() - d.getBottom());
    }
}

void MidiEditorControl::DrawGrabTabs (juce::Graphics& g, juce::Rectangle<int> r)
{
    if (r.isEmpty())
        return;
    const int tab = GetSizes().tabWidth;
    g.setColour (Roles().tab);
    // Both tabs lie outside the note's rectangle, so even a very short note keeps its body visible
    // between them.
    g.fillRect (r.getX() - tab, r.getY(), tab, r.getHeight());
    g.fillRect (r.getRight(), r.getY(), tab, r.getHeight());
}

void MidiEditorControl::DrawLasso (juce::Graphics& g)
{
    if (lasso.getWidth() <= 0)
        return;
    const auto accent = Roles().accent;
    g.setColour (accent.withMultipliedAlpha (lassoAlpha));
    g.fillRect (lasso);
}

void MidiEditorControl::DrawDragPreview (juce::Graphics& g)
{
    const auto sizes = GetSizes();
    for (const auto& entry : preview)
    {
        // Same inset rule as in DrawNote, so the outline's height follows that of the note bodies.
        const int inset = entry.area.getHeight() - 2 * sizes.B > sizes.tallNoteLimit ? sizes.B : 1;
        g.setColour (entry.colour);
        g.drawRect (entry.area.reduced (1, inset), 1);
    }
}

void MidiEditorControl::DrawRollPreview (juce::Graphics& g, PatternData& pattern)
{
    // A zero rollLength means no roll; it must be stopped here, since the loop below advances by
    // that length and would never end.
    if (! pattern.GetLoop() || ! mouseIsDown || rollLength <= 0.0)
        return;
    const double a = pattern.GetViewportStart();
    const double ppb = PixelsPerBeat (pattern);
    const double rh = GetRowHeight();
    const auto sizes = GetSizes();
    const int top = pianoOrientation ? (int) ((highNote - rollPitch) * rh) : (int) ((rollPitch - lowNote) * rh);
    g.setColour (Roles().accent.darker (1.0f - (float) rollVelocity));
    // The loop end is exclusive: a roll from beat 1 with spacing 0.5 and loop end 3 shows outlines
    // at 1, 1.5, 2 and 2.5. Each is at most a quarter beat wide, or the spacing if that is
    // shorter.
    for (double t = rollStart; t < pattern.GetLoopEndBeat(); t += rollLength)
    {
        const juce::Rectangle<int> r ((int) std::lround ((t - a) * ppb), top, (int) std::lround (juce::jmin (0.25, rollLength) * ppb),
                                      (int) std::lround (rh));
        g.drawRect (r.reduced (0, sizes.B), 1);
    }
}
