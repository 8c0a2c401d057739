/*
 * Paints the song's tracks as rows of patterns with automation, loop range, play marker and
 * selection on top, and keeps the zoom grid and the curve editor in step with the server. ReadView
 * copies the visible range into a View, and the paint helpers turn beats into pixels with that one
 * copy. Model objects are reached through raw pointers, so the server lock is held while they are
 * used. Drag offsets are added while drawing and leave the pattern's own beats alone. Server
 * notifications decide what is repainted or placed again.
 */
#include "views/song/TimelineControl.h"
#include "views/song/TrackRows.h"

#include "app/DrawingHelpers.h"
#include "app/NumericHelpers.h"
#include "app/OptionsData.h"
#include "app/PatternDrawing.h"
#include "app/ServerGridHelpers.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/AutoScrollTimer.h"
#include "ui/UiScheme.h"
#include "views/song/PatternMenuButton.h"
#include "views/song/seams/AutomationCurveEditor.h"

TimelineControl::TimelineControl()
    : style (TimelineStyle::Current())
{
    // An opaque component has to cover its whole area itself, so paint must go on starting with
    // the background fill.
    setOpaque (true);
    setBufferedToImage (true);
    addKeyListener (this);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    setWantsKeyboardFocus (true);

    menuButton = std::make_unique<PatternMenuButton> (this);
    // Added hidden; PaintSelectedPatternHandles places and shows it.
    addChildComponent (*menuButton);

    SetOwnerComponent (this);
    SetTarget (DT_SONG, DF_PROPERTIES, -1);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    curveEditor = std::make_unique<AutomationCurveEditor> (DT_RACK_AUTOMATION_CURVE);
    addChildComponent (*curveEditor);

    rowHeight = style.trackRowHeight;
    startTimer (recordingRepaintTimer, 500);
    autoScroll = std::make_unique<AutoScrollTimer> (this, true);
}

// The timer and the key listener go first, so that neither calls into a half-destroyed object. The
// scroll timer was given a pointer to this component and is destroyed while the component is still
// whole.
TimelineControl::~TimelineControl()
{
    stopTimer (recordingRepaintTimer);
    removeKeyListener (this);
    autoScroll.reset();
    removeAllChildren();
}

void TimelineControl::SetFirstVisibleRow (int row)
{
    JUCE_ASSERT_MESSAGE_THREAD
    row = juce::jmax (0, row);
    if (row == firstVisibleRow)
        return;
    firstVisibleRow = row;
    repaint();
}

// The row lookup comes before the early return, so it happens even if the first layout passes the
// height already set. The new height must be stored before PlaceCurveEditor, which computes the
// editor's bounds from it.
void TimelineControl::SetRowHeight (int height)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The selected row is known from the first layout on, not only from the next selection.
    if (selectedTrackRow < 0)
        UpdateSelectedTrackRow();
    if (height == rowHeight)
        return;
    rowHeight = height;
    PlaceCurveEditor();
    repaint();
}

// Painting counts rows while the song is asked for track indices; the helpers convert through this
// method.
int TimelineControl::GetTimelineRow (int row)
{
    return GetTrackIndexForRow (row);
}

// One lock covers all the reads, so start, end and grid belong to the same state. Without a song
// the View keeps its defaults. The scale is worked out only for a view that is not empty: 800
// pixels over 16 beats give 50 pixels per beat.
TimelineControl::View TimelineControl::ReadView() const
{
    View v;
    v.width = getWidth();
    v.height = getHeight();
    const ScopedServerLock sl;
    if (auto* song = GetSong (-1))
    {
        v.start = song->GetVisibleRangeStart();
        v.end = song->GetVisibleRangeEnd();
        v.length = v.end - v.start;
        v.grid = song->GetGridSize();
        v.numerator = song->GetTimeSignatureNumerator();
        v.denominator = song->GetTimeSignatureDenominator();
        v.trackCount = song->GetCount();
        v.firstVisibleTrack = song->GetFirstVisibleTrack();
    }
    if (! v.IsEmpty())
        v.pixelsPerBeat = v.width / v.length;
    return v;
}

//==============================================================================
void TimelineControl::UpdateGridSize()
{
    // The zoom grid follows the visible range, the width and the numerator; it is written only
    // when it changes, so that paint stays a pure read and repaints are no user commands.
    const auto v = ReadView();
    if (v.IsEmpty())
        return;
    // The first argument is beats per pixel, the inverse of pixelsPerBeat: 16 beats over 800
    // pixels give 0.02.
    const double grid = ComputeGridSizeForZoom (v.length / v.width, 0.0, v.numerator, false);
    if (grid <= 0.0 || IsNearlyEqual (grid, v.grid))
        return;
    CallServer (DT_SONG, DF_GRID_SIZE, {}, ServerValue::FromDouble (grid), {});
}

void TimelineControl::paint (juce::Graphics& g)
{
    // Read again at each paint, so a changed scheme shows at the next repaint; the helpers below
    // use this copy.
    style = TimelineStyle::Current();
    g.fillAll (style.background);
    const auto v = ReadView();
    const bool snap = CallServerDirect (DT_SONG, DF_SNAP_TO_GRID).GetBool();

    if (! v.IsEmpty())
    {
        // Held until the patterns are painted, because song and the tracks and patterns reached
        // from it are raw pointers.
        const ScopedServerLock sl;
        if (auto* song = GetSong (-1))
        {
            // Later calls cover earlier ones: row colours lie under the grid lines, and the grid
            // lies under the patterns.
            PaintRows (g, v, *song);
            DrawTimeGrid (g, { juce::roundToInt (v.start * v.pixelsPerBeat), 0, v.width, v.height }, v.pixelsPerBeat, v.grid,
                          v.numerator, v.denominator, snap);
            PaintPatterns (g, v, *song);
        }
    }

    const int w = getWidth(), h = getHeight();
    const auto clip = g.getClipBounds();
    g.setGradientFill (juce::ColourGradient (style.edgeShadow.withAlpha (0.0f), (float) (w - style.edgeShadowWidth), 0.0f,
                                             style.edgeShadow, (float) w, 0.0f, false));
    g.fillRect (w - style.edgeShadowWidth, 0, style.edgeShadowWidth, h);

    if (lasso.getWidth() > 0)
    {
        g.setColour (style.lasso);
        g.fillRect (lasso.getIntersection (clip));
    }
    // The marker is skipped if its centre line lies outside the clip. Its value is -1 while no
    // marker is shown, which this test rejects too.
    if (playMarkerX >= clip.getX() && playMarkerX < clip.getRight())
        DrawVerticalGlowLine (g, playMarkerX, 0, playMarkerHeight, style.accentText);
    // Zero or less means there is no split line.
    if (splitLineX > 0)
    {
        g.setColour (style.accentText);
        g.fillRect (juce::Rectangle<int> (splitLineX, 0, 1, h).getIntersection (clip));
    }
}

// Drawn here and not in paint, so that the lines of the selected row stay visible over the curve
// editor and the menu button.
void TimelineControl::paintOverChildren (juce::Graphics& g)
{
    if (selectedTrackRow < 0)
        return;
    const int y0 = (selectedTrackRow - firstVisibleRow) * rowHeight;
    DrawHorizontalGlowLine (g, y0, 0, getWidth(), style.selectedRowLine, false, true);
    DrawHorizontalGlowLine (g, y0 + rowHeight - juce::roundToInt (style.thumbInset), 0, getWidth(), style.selectedRowLine, true,
                            false);
}

// A new width changes the beats per pixel, and with them the grid that suits the zoom.
void TimelineControl::resized()
{
    PlaceCurveEditor();
    UpdateGridSize();
}

void TimelineControl::PaintRows (juce::Graphics& g, const View& v, SongData& song)
{
    const bool loopOn = song.GetLoop();
    // Clamping both ends to the view keeps the three fills inside the row. A loop wholly to the
    // left gives 0 and 0, so the right-hand fill covers the full width and the loop fill has none.
    const int loopStartX = juce::jlimit (0, v.width, v.X (song.GetLoopStart()));
    const int loopEndX = juce::jlimit (0, v.width, v.X (song.GetLoopEnd()));
    int y = 0;
    for (int row = firstVisibleRow; row < v.trackCount && y < v.height; ++row, y += rowHeight)
    {
        const int i = GetTimelineRow (row);
        // Taken from the track index and not the screen row, so a track keeps its shade while the
        // list scrolls.
        const bool odd = (i % 2) != 0;
        const auto rowColour = odd ? style.timelineRow.contrasting (style.alternateRowContrast) : style.timelineRow;
        g.setColour (rowColour);
        if (! loopOn)
        {
            g.fillRect (0, y, v.width, rowHeight);
            continue;
        }
        // A loop from x = 100 to 300 in a view 800 wide fills 0 to 100 and 300 to 800 in the row
        // colour, then the middle in the brighter one.
        g.fillRect (0, y, loopStartX, rowHeight);
        g.fillRect (loopEndX, y, v.width - loopEndX, rowHeight);
        auto inside = style.timelineRow.brighter (style.loopRangeBrightening);
        if (odd)
            inside = inside.contrasting (style.alternateRowContrast);
        g.setColour (inside);
        g.fillRect (loopStartX, y, loopEndX - loopStartX, rowHeight);
    }
}

void TimelineControl::PaintPatterns (juce::Graphics& g, const View& v, SongData& song)
{
    for (int row = firstVisibleRow; row < v.trackCount; ++row)
    {
        const int y = (row - firstVisibleRow) * rowHeight;
        if (y >= v.height)
            break;
        auto* track = song.GetTrack (GetTimelineRow (row));
        if (track == nullptr)
            continue;

        // Unselected patterns go first and selected ones second, so a dragged pattern is drawn
        // over those it passes in its own row.
        for (int i = 0; i < track->GetCount(); ++i)
            if (auto* pattern = dynamic_cast<PatternData*> (track->GetChild (i)); pattern != nullptr && ! pattern->IsSelected())
            {
                const auto box = ComputePatternBounds (v, *pattern, row, nullptr);
                if (! box.isEmpty())
                    PaintPattern (g, v, *pattern, box);
            }
        for (int i = 0; i < track->GetCount(); ++i)
            if (auto* pattern = dynamic_cast<PatternData*> (track->GetChild (i)); pattern != nullptr && pattern->IsSelected())
                PaintPatternTarget (g, v, song, *pattern, row);

        // Automation is drawn over the patterns, and the frozen and muted tints below then cover
        // both.
        if (auto* rack = track->GetOutputRack())
            DrawAutomationCurves (g, rack->GetAutomationSet(), v.pixelsPerBeat, juce::roundToInt (v.start * v.pixelsPerBeat),
                                  { 0, y, v.width, rowHeight }, false);
        if (track->IsFrozen())
        {
            g.setColour (style.frozenRow);
            g.fillRect (0, y, v.width, rowHeight);
            // An image is drawn with the opacity of the current colour, so a translucent row
            // colour would fade the icon too.
            g.setOpacity (1.0f);
            const auto icon = GetSchemeImage ("freeze_icon.svg");
            if (icon.isValid())
                g.drawImageWithin (icon, 0, y, v.width, rowHeight, juce::RectanglePlacement::centred
                                                                       | juce::RectanglePlacement::doNotResize);
        }
        if (auto* rack = track->GetOutputRack(); rack != nullptr && (rack->GetMute() || rack->GetMuteBySolo()))
        {
            g.setColour (style.mutedRow);
            g.fillRect (0, y, v.width, rowHeight);
        }
    }
    // Comes after the row loop, since rows painted later would otherwise cover the handle bars.
    PaintSelectedPatternHandles (g, v, song);

    if (pasteLineX > 0)
    {
        g.setColour (style.accentText);
        g.fillRect (pasteLineX, 0, 1, v.height);
    }
}

// Draws a selected pattern where the current drag would put it. A drag to another track is checked
// against the target first, and a refused one shows a red box in place of the pattern.
void TimelineControl::PaintPatternTarget (juce::Graphics& g, const View& v, SongData& song, PatternData& pattern, int row)
{
    double sd = 0.0;
    const auto box = ComputePatternBounds (v, pattern, row, &sd);
    const int trackDelta = GetTrackDelta();
    if (trackDelta != 0)
    {
        // The target is clamped to the existing tracks: row 2 moved by 3 in a song of 4 tracks
        // tests row 3.
        auto* target = song.GetTrack (GetTimelineRow (juce::jlimit (0, v.trackCount - 1, row + trackDelta)));
        if (! CanTrackHoldPattern (target, &pattern))
        {
            const auto refused = box.getIntersection (g.getClipBounds()).withTrimmedTop (2 * style.spacing)
                                                                        .withTrimmedBottom (2 * style.spacing);
            if (! refused.isEmpty())
            {
                g.setColour (juce::Colour (255, 0, 0).withAlpha (TimelineStyle::refusedFillAlpha));
                g.fillRect (refused);
                g.setColour (juce::Colour (255, 0, 0));
                g.drawRect (refused, 1);
            }
            return;
        }
    }
    if (box.isEmpty())
        return;
    PaintPattern (g, v, pattern, box);
    if (copyDrag && (! IsNearlyEqual (moveDelta, 0.0) || trackDelta != 0))
        PaintPattern (g, v, pattern, box);
}

// The lock covers the view and the pattern's beats together. ReadView takes it again inside, so
// the lock has to be re-entrant.
juce::Rectangle<int> TimelineControl::GetPatternBounds (PatternData& pattern, int trackRow)
{
    const ScopedServerLock sl;
    return ComputePatternBounds (ReadView(), pattern, trackRow, nullptr);
}

juce::Rectangle<int> TimelineControl::ComputePatternBounds (const View& v, PatternData& pattern, int trackRow,
                                                            double* startDeltaOut) const
{
    // The drag deltas apply to selected patterns alone. The move delta shifts both edges, the
    // start delta the left one and the end delta the right one.
    const bool selected = pattern.IsSelected();
    double md = selected ? moveDelta : 0.0, sd = selected ? startDelta : 0.0, ed = selected ? endDelta : 0.0;
    const int td = selected ? GetTrackDelta() : 0;
    const double start = pattern.GetStartBeat(), end = pattern.GetEndBeat(), length = end - start;
    const double grid = v.grid;

    // The drawn length never falls below one grid step, and the left edge of content that does
    // not loop stops where the content starts.
    if (sd > 0.0 && grid > length - sd)
        sd = juce::jmax (0.0, end - grid - start);
    // The mirror case: with the same pattern an end delta of -3.5 becomes 1 + 4 - 8 = -3.
    if (ed < 0.0 && grid > length + ed)
        ed = juce::jmin (0.0, grid + start - end);
    // With a play start of 1 and a start delta of -2 the sum would be -1, so the delta is cut to
    // -1.
    if (! pattern.GetLoop() && pattern.GetLoopPlayStart() + sd < 0.0)
        sd = -pattern.GetLoopPlayStart();
    // Written before the early returns, because PaintPattern wants just this corrected delta and
    // ignores the rectangle, which may be empty for the row it passes.
    if (startDeltaOut != nullptr)
        *startDeltaOut = sd;

    if (v.IsEmpty())
        return {};
    // With start 4, view start 2, a move of 1, a start delta of 0.5 and 50 pixels per beat, x is
    // 3.5 * 50 = 175. For a length of 4 the width is 3.5 * 50 = 175 too, as the start delta also
    // shortens the pattern.
    const int x = juce::roundToInt ((start - v.start + md + sd) * v.pixelsPerBeat);
    const int w = juce::roundToInt ((length + ed - sd) * v.pixelsPerBeat);
    // Clamped after the scroll offset is taken off, so a track above the first visible row yields
    // the top row and not an empty box. Callers that pass such a track have to test for it
    // themselves.
    const int row = juce::jlimit (0, juce::jmax (0, v.trackCount - 1), trackRow + td - firstVisibleRow);
    const int y = row * rowHeight;
    // An empty rectangle tells the callers that nothing of the pattern is in view.
    if (x + w <= 0 || x >= v.width || y + rowHeight <= 0 || y >= v.height)
        return {};
    return { x, y, w, rowHeight };
}

void TimelineControl::PaintPattern (juce::Graphics& g, const View& v, PatternData& pattern, juce::Rectangle<int> box)
{
    double sd = 0.0;
    // The box already contains the start delta, but the content offset needs it as well. Row 0
    // will do, because the delta does not depend on the row.
    if (pattern.IsSelected())
        ComputePatternBounds (v, pattern, 0, &sd);
    const double P = v.pixelsPerBeat;
    const auto fill = pattern.GetColour().withAlpha (style.patternFillAlpha);
    const auto outline = pattern.GetColour().withAlpha (1.0f);
    // The box is a full row high. The frame leaves a gap to the neighbouring rows, and the content
    // leaves another to the frame.
    const auto frame = box.withTrimmedTop (2 * style.spacing).withTrimmedBottom (2 * style.spacing);
    const auto content = frame.withTrimmedTop (style.doubleSpacing).withTrimmedBottom (style.doubleSpacing);

    // Cuts a stretch of content to the view. What is lost on the left is added to the offset, so
    // the content does not slide: left = -30 with offset 100 becomes left = 0 with offset 130.
    const auto drawContent = [&] (int left, int right, int offset) {
        if (left < 0)
        {
            offset -= left;
            left = 0;
        }
        right = juce::jmin (right, v.width);
        if (right > left)
            DrawPattern (g, &pattern, P, offset, { left, content.getY(), right - left, content.getHeight() });
    };
    const auto plainFrame = [&] {
        g.setColour (fill);
        g.fillRect (frame);
        g.setColour (outline);
        g.drawRect (frame, 1);
    };

    const double loopLength = pattern.GetLoopLength();
    // A loop without length is drawn as plain content, since the modulo and the segment steps
    // below need a positive length.
    if (pattern.GetLoop() && loopLength > 0.0)
    {
        const double loopStart = pattern.GetLoopStartBeat();
        // Folds the play start into the loop. With loop start 2, length 4 and play start 7, o is 2
        // + (5 mod 4) = 3, so the first pass lasts 2 + 4 - 3 = 3 beats.
        const double o = loopStart + PositiveModulo (pattern.GetLoopPlayStart() + sd - loopStart, loopLength);
        struct Segment { int left, right, offset; };
        juce::Array<Segment> segments;
        double accumulated = loopStart + loopLength - o;
        int left = content.getX();
        segments.add ({ left, juce::jmin (content.getRight(), content.getX() + juce::roundToInt (accumulated * P)),
                        juce::roundToInt (o * P) });
        // Adds the further passes up to the frame's end or the view's right edge. A loop far
        // shorter than a pixel may not advance the right edge at all, so the count is capped.
        while (segments.getLast().right < content.getRight() && segments.size() < 100000)
        {
            left = segments.getLast().right;
            if (left >= v.width)
                break;
            // Edges come from the running beat total and not from summed pixel widths, so rounding
            // errors do not pile up. A first pass of 3 beats and a loop of 4 give edges at 3, 7
            // and 11 beats.
            accumulated += loopLength;
            segments.add ({ left, juce::jmin (content.getRight(), content.getX() + juce::roundToInt (accumulated * P)),
                            juce::roundToInt (loopStart * P) });
        }

        const int n = segments.size();
        const int d = style.doubleSpacing;
        // A notch is 2 * d wide, so the passes must be wider than that on average: with d = 4 and
        // 3 passes the frame needs more than 24 pixels. Otherwise a plain rectangle is drawn.
        const bool notched = n > 1 && frame.getWidth() > 2 * d * n;
        if (notched)
        {
            juce::Path notches;
            if (pattern.IsSelected())
            {
                // Fills the corners that the outline below cuts out at each loop boundary, so the
                // notches of a selected pattern show in the accent colour.
                g.setColour (style.accentText);
                for (int i = 1; i < n; ++i)
                {
                    const float bx = (float) segments[i].left, top = (float) frame.getY(), bottom = (float) frame.getBottom();
                    juce::Path t;
                    t.addTriangle (bx - d, top, bx + d, top, bx, top + d);
                    t.addTriangle (bx - d, bottom, bx + d, bottom, bx, bottom - d);
                    g.fillPath (t);
                }
            }
            // On pixel centres, so that the 1-pixel outline covers whole pixels like drawRect's.
            const float top = frame.getY() + 0.5f, bottom = frame.getBottom() - 0.5f;
            const float left = frame.getX() + 0.5f, right = frame.getRight() - 0.5f;
            juce::Path path;
            path.startNewSubPath (left, top);
            // The top edge runs left to right and dips by d at each boundary. The bottom edge then
            // runs back right to left, which makes one closed outline for both fill and stroke.
            for (int i = 1; i < n; ++i)
            {
                const float bx = segments[i].left + 0.5f;
                path.lineTo (bx - d, top);
                path.lineTo (bx, top + d);
                path.lineTo (bx + d, top);
            }
            path.lineTo (right, top);
            path.lineTo (right, bottom);
            for (int i = n - 1; i >= 1; --i)
            {
                const float bx = segments[i].left + 0.5f;
                path.lineTo (bx + d, bottom);
                path.lineTo (bx, bottom - d);
                path.lineTo (bx - d, bottom);
            }
            path.lineTo (left, bottom);
            path.closeSubPath();
            g.setColour (fill);
            g.fillPath (path);
            g.setColour (outline);
            g.strokePath (path, juce::PathStrokeType (1.0f));
        }
        else
        {
            plainFrame();
        }
        // The content goes over the fill, and the boundary lines after it stay visible on top.
        for (const auto& s : segments)
            drawContent (s.left, s.right, s.offset);
        g.setColour (outline);
        for (int i = 1; i < n; ++i)
        {
            // With notches the line runs from tip to tip and does not cross the cut-out corners.
            const int inset = notched ? d : 0;
            g.fillRect (segments[i].left, frame.getY() + inset, 1, frame.getHeight() - 2 * inset);
        }
    }
    else
    {
        plainFrame();
        drawContent (content.getX(), content.getRight(), juce::roundToInt ((pattern.GetLoopPlayStart() + sd) * P));
    }

    if (! pattern.IsRecording())
    {
        g.setColour (pattern.GetColour().contrasting (style.fadeLineContrast));
        // Fade lengths are in beats: half a beat at 50 pixels per beat puts the end of the fade-in
        // 25 pixels from the left edge. A fade of 0 draws no line.
        const int fadeInX = frame.getX() + juce::roundToInt (pattern.GetFadeIn() * P);
        const int fadeOutX = frame.getRight() - juce::roundToInt (pattern.GetFadeOut() * P);
        if (fadeInX > frame.getX())
            g.drawLine ((float) frame.getX(), (float) frame.getBottom(), (float) fadeInX, (float) frame.getY());
        if (fadeOutX < frame.getRight())
            g.drawLine ((float) fadeOutX, (float) frame.getY(), (float) frame.getRight(), (float) frame.getBottom());
        if (pattern.IsSelected() && style.selectorWidth >= style.handleInset)
        {
            const int side = style.fadeHandleSize;
            DrawFadeHandle (g, { fadeInX, frame.getY(), side, side });
            // This handle lies left of the fade-out point and the other one right of the fade-in
            // point, so with fades of 0 both sit at the frame's edges, inside it if it is wide
            // enough.
            DrawFadeHandle (g, { fadeOutX - 1 - side, frame.getY(), side, side });
        }
    }

    if (pattern.IsSelected())
    {
        // Comes last, so that the selection frame is not covered by content, loop lines or fades.
        auto panel = MakePanelStyle (frame.getX(), frame.getY(), frame.getWidth(), frame.getHeight(),
                                     juce::Colours::transparentBlack, style.accentText);
        panel.cornerRadii = {};
        panel.lineThickness = 2.0f * style.thumbInset;
        DrawPanel (g, panel);
    }
}

void TimelineControl::DrawFadeHandle (juce::Graphics& g, juce::Rectangle<int> r) const
{
    g.setColour (style.accentText);
    g.fillRect (r);
    g.setColour (style.background);
    g.drawRect (r, 1);
}

// The bars lie outside the box on both sides and leave the pattern's content uncovered.
void TimelineControl::DrawEdgeHandleBars (juce::Graphics& g, juce::Rectangle<int> box) const
{
    const int w = style.handleBarWidth + 2 * style.doubleSpacing;
    g.setColour (style.handle);
    g.fillRect (box.getX() - w, box.getY(), w, box.getHeight());
    g.fillRect (box.getRight(), box.getY(), w, box.getHeight());
}

// Concerns the selected child of the selected track, even if more patterns are selected. It also
// places the menu button while painting, so each early exit has to hide the button, or it would
// stay at an old position.
void TimelineControl::PaintSelectedPatternHandles (juce::Graphics& g, const View& v, SongData& song)
{
    auto* track = song.GetTrack (song.GetSelectedChildIndex());
    auto* pattern = track != nullptr ? dynamic_cast<PatternData*> (track->GetChild (track->GetSelectedChildIndex())) : nullptr;
    const int trackIndex = track != nullptr ? song.IndexOfChild (track) : -1;
    // No handles while the pattern records, while a drag points at another track, or when the
    // track is scrolled out above.
    if (pattern == nullptr || ! pattern->IsSelected() || pattern->IsRecording()
        || trackIndex < juce::roundToInt (v.firstVisibleTrack) || GetTrackDelta() != 0)
    {
        menuButton->setVisible (false);
        return;
    }
    const auto box = ComputePatternBounds (v, *pattern, trackIndex, nullptr);
    if (box.isEmpty())
    {
        menuButton->setVisible (false);
        return;
    }
    DrawEdgeHandleBars (g, box);
    menuButton->setBounds (box.getRight() - menuButton->getWidth(), box.getBottom() - menuButton->getHeight(),
                           menuButton->getWidth(), menuButton->getHeight());
    // A pattern narrower than the button gets the handle bars but no button.
    menuButton->setVisible (box.getWidth() >= menuButton->getWidth());
}

//==============================================================================
void TimelineControl::PlayMarkerChanged (double x)
{
    // The argument is a beat, while playMarkerX is a pixel position with -1 for no marker. The
    // height follows the rows in view, so the line ends below the last track.
    JUCE_ASSERT_MESSAGE_THREAD
    const auto v = ReadView();
    const int trackCount = CallServerDirect (DT_TRACK, DF_LIST_SIZE).GetInt();
    const bool hasSong = GetSong (-1) != nullptr;
    const int rowsHeight = hasSong ? juce::jmin (rowHeight * (trackCount - firstVisibleRow), getHeight()) : 0;
    const int strip = 2 * style.spacing;

    if (! v.IsEmpty() && v.start <= x && x < v.end)
    {
        int newX = juce::roundToInt ((x - v.start) * v.pixelsPerBeat);
        bool playing = false;
        double upper = 0.0;
        {
            const ScopedServerLock sl;
            if (auto* song = GetSong (-1))
            {
                playing = song->IsPlaying();
                upper = song->GetViewportUpperBound();
            }
        }
        // While the song plays with follow on and more of it lies to the right, a marker that has
        // reached the middle is held there: in a view 800 wide, once it is past 399 it is drawn at
        // 400. The test uses the previous position, so the marker first has to travel to the
        // middle.
        if (GetOptions().follow_play_cursor.load() && v.end < upper && playing && playMarkerX > v.width / 2 - 1)
            newX = (int) (v.length * 0.5 * v.pixelsPerBeat);
        // Repaints a narrow strip at the old place and one at the new, because the marker moves
        // often and a full repaint would draw every pattern again.
        if (newX != playMarkerX || rowsHeight != playMarkerHeight)
        {
            if (playMarkerX >= 0)
                repaint (playMarkerX - strip / 2, 0, strip, playMarkerHeight);
            repaint (newX - strip / 2, 0, strip, playMarkerHeight);
            playMarkerX = newX;
        }
    }
    else if (playMarkerX >= 0)
    {
        repaint (playMarkerX - strip / 2, 0, strip, playMarkerHeight);
        playMarkerX = -1;
    }

    // The strips above used the old height, so a changed one needs a full repaint.
    if (rowsHeight != playMarkerHeight)
    {
        playMarkerHeight = rowsHeight;
        repaint();
    }
}

void TimelineControl::PlaceCurveEditor()
{
    if (curveEditor == nullptr)
        return;
    // The editor needs both the show flag and a selected curve; a negative index means none is
    // selected.
    if (CallServerDirect (DT_RACK_AUTOMATION_CURVE, DF_SHOW_CURVE_EDITOR).GetBool()
        && CallServerDirect (DT_RACK_AUTOMATION_CURVE, DF_SELECT).GetInt() >= 0)
    {
        const int t = CallServerDirect (DT_TRACK, DF_SELECT).GetInt();
        curveEditor->SetTrackIndex (t);
        // Covers exactly the selected track's row, so it has to be placed again when the row
        // height changes.
        curveEditor->setBounds (0, rowHeight * (t - firstVisibleRow), getWidth(), rowHeight);
        curveEditor->setVisible (true);
    }
    else
    {
        curveEditor->setVisible (false);
        repaint();
    }
}

// Repaints the old and the new row. The old index must be used before it is overwritten, or its
// glow lines would stay on screen.
void TimelineControl::UpdateSelectedTrackRow()
{
    const int a = CallServerDirect (DT_TRACK, DF_SELECT).GetInt();
    repaint (0, rowHeight * (a - firstVisibleRow), getWidth(), rowHeight);
    if (selectedTrackRow >= 0)
        repaint (0, rowHeight * (selectedTrackRow - firstVisibleRow), getWidth(), rowHeight);
    selectedTrackRow = a;
}

void TimelineControl::KeepSelectedTrackVisible()
{
    const int e = CallServerDirect (DT_TRACK, DF_SELECT).GetInt();
    const double m = CallServerDirect (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX).GetDouble();
    const int h = juce::jmax (1, rowHeight);
    double first = -1.0;
    if ((e - m) * h < 0)
        first = std::floor ((double) e);
    else if ((e - m + 1) * h > getBottom())
        first = juce::jmax (0.0, e + 1.0 - getBottom() / (double) h);
    if (first >= 0.0)
        CallServer (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX, {}, ServerValue::FromDouble (first), {});
}

void TimelineControl::ServerValueChanged (const ServerNotification& n)
{
    // The curve editor gets each notification first, whatever its target.
    JUCE_ASSERT_MESSAGE_THREAD
    curveEditor->UpdateGui (n);
    const auto in = [f = n.function] (std::initializer_list<int> functions) {
        return std::find (functions.begin(), functions.end(), f) != functions.end();
    };
    switch (n.target)
    {
        case DT_SONG:
        case DT_TRACK:
        case DT_GLOBAL:
            // The grid is brought up to date before the repaint. DF_GRID_SIZE is left out of this
            // list, because UpdateGridSize writes that value itself and would be called again by
            // its own change.
            if (in ({ DF_VIEWPORT_START, DF_VIEWPORT_END, DF_VIEWPORT_ZOOM, DF_VIEWPORT_MOVE, DF_ZOOM_SELECTED_NOTES_VIEWPORT,
                      DF_TIME_SIGNATURE_NUMERATOR, DF_LOAD }))
                UpdateGridSize();
            // The branches exclude one another: a function in this list repaints without looking
            // up the selected row, while those in the next list do both.
            if (in ({ DF_UNDO, DF_ADD, DF_REMOVE, DF_PASTE, DF_SOLO, DF_MUTE, DF_BPM, DF_POSITION_X, DF_PLAY_START_MARKER,
                      DF_VIEWPORT_START, DF_VIEWPORT_END, DF_START_REGION, DF_END_REGION, DF_LASSO_END, DF_ACTIVE, DF_SPLIT,
                      DF_RECORD, DF_LOOP, DF_COMMIT_CHANGE, DF_ZOOM_SELECTED_NOTES_VIEWPORT, DF_VIEWPORT_ZOOM, DF_VIEWPORT_MOVE,
                      DF_TIME_SIGNATURE_NUMERATOR, DF_TIME_SIGNATURE_DENOMINATOR, DF_GRID_SIZE, DF_START_POSITION,
                      DF_END_POSITION, DF_DRAW_MODE }))
                repaint();
            else if (in ({ DF_LOAD, DF_LIST_INDEX, DF_FREEZE, DF_SNAP_TO_GRID, DF_STOP, DF_SHOW_TRACKS, DF_HIDE_PLUGIN_EDITOR }))
            {
                repaint();
                UpdateSelectedTrackRow();
            }
            else if (n.function == DF_SELECT)
                UpdateSelectedTrackRow();
            else if (n.function == DF_SHOW_ONSCREEN_MIDI_INPUT && n.a2.GetBool())
                KeepSelectedTrackVisible();
            break;
        case DT_PATTERN:
            if (in ({ DF_UNDO, DF_LOAD, DF_ADD, DF_REMOVE, DF_CUT, DF_PASTE, DF_DRAGGING_PASTE, DF_POST_GAIN, DF_COLOR,
                      DF_SHOW_PATTERN_EDITOR, DF_SNAP_TO_GRID, DF_PLAY_START_MARKER, DF_START_REGION, DF_END_REGION, DF_ACTIVE,
                      DF_LOOP, DF_COMMIT_CHANGE, DF_GRID_SIZE, DF_TIMESTRETCH, DF_PEAK_DATA_UPDATE,
                      // The server's own notifications of a pattern's move, resize, fade and selection.
                      DF_POSITION_XY, DF_START_POSITION, DF_END_POSITION, DF_FADE_IN, DF_FADE_OUT, DF_SELECT, DF_SPLIT }))
                repaint();
            break;
        case DT_NOTE:
            // Patterns show their content, so note edits change the timeline too.
            if (in ({ DF_ADD, DF_REMOVE, DF_TRANSPOSE, DF_START_POSITION, DF_END_POSITION }))
                repaint();
            break;
        case DT_PATTERN_AUTOMATION_CURVE:
            if (in ({ DF_ADD, DF_REMOVE }))
                repaint();
            break;
        case DT_RACK_AUTOMATION_CURVE:
            if (in ({ DF_ADD, DF_REMOVE, DF_SELECT, DF_RECORD, DF_SHOW_CURVE_EDITOR }))
                PlaceCurveEditor();
            break;
        case DT_AUDIO_FILE_SOUND:
            if (n.function == DF_LOAD)
            {
                repaint();
                UpdateSelectedTrackRow();
            }
            break;
        default:
            break;
    }
}

// Twice a second is enough for a growing recording. The checks run under the lock and the repaint
// follows after its release; with nothing recording in a shown timeline, the tick draws nothing.
void TimelineControl::timerCallback (int timerId)
{
    if (timerId != recordingRepaintTimer)
        return;
    bool grows = false;
    {
        const ScopedServerLock sl;
        if (auto* song = GetSong (-1))
            grows = song->IsRecording() && song->IsTimelineViewShown() && song->AnyTimelinePatternRecording();
    }
    if (grows)
        repaint();
}
