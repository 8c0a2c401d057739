/*
 * Lays out the track rows and scene buttons from values it asks the server for, and turns
 * scrolling and drags into server requests. UpdateGui takes the notifications and picks the layout
 * pass to run. Wherever both passes run, UpdateRows comes before UpdateScenes, because it
 * refreshes clipView and sets the viewport and grid bounds that UpdateScenes reads. The scroll
 * position belongs to the song: firstVisibleRow is a copy that UpdateRows overwrites, so a new
 * position is sent before the rows are laid out. Headers and scene buttons are reused for other
 * tracks and scenes until their number no longer fits or a rebuild is forced.
 */
#include "views/song/TrackListView.h"

#include "app/DrawingHelpers.h"
#include "app/NumericHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/MainWindowContent.h"
#include "views/song/TrackRows.h"

namespace
{
// The shadow over a row cut by the viewport's top or bottom edge.
constexpr int shadowHeightAtScale1 = 6;

int ShadowHeight() { return juce::roundToInt (shadowHeightAtScale1 * GetDrawingMetrics().scale); }

ServerValue Song (int function) { return CallServerDirect (DT_SONG, function); }
ServerValue Scenes (int function) { return CallServerDirect (DT_CLIP_SCENE, function); }
// The result is a set of flag bits, tested against TrackData::sendKind and TrackData::masterKind,
// so compare it by masking and not by equality.
int TrackType (int track) { return CallServerDirect (DT_TRACK, DF_TYPE, ServerValue::FromInt (track)).GetInt(); }
// For a first row of 2.25 this is 0.25, the share of row 2 that is scrolled off the top: 10 pixels
// of a 40 pixel row.
double Fraction (double f) { return f - std::floor (f); }
}

TrackListView::TrackListView() : autoScroll (&viewport, false)
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto& roles = GetDrawingPalette().GetRoles();
    control.SetOwnerComponent (this);
    AddLessonStepCallback (this);

    addChildComponent (miniTimeline);
    addTrackButton.SetTarget (DT_SONG, DF_SHOW_ADD_TRACK_WINDOW, -1);
    addTrackButton.setColour (juce::TextButton::textColourOffId, roles.highlight);
    addTrackButton.setColour (juce::TextButton::textColourOnId, roles.highlight);
    addTrackButton.SetButtonColour (roles.addButtonFill);
    addTrackButton.addListener (this);
    addAndMakeVisible (addTrackButton);

    // The viewport only clips. UpdateRows gives trackArea the height of the viewport and scrolls
    // by placing the headers, so the viewport needs no bars of its own.
    viewport.setScrollBarsShown (false, false, false, false);
    // With false the viewport does not delete trackArea, which is a member of this class.
    viewport.setViewedComponent (&trackArea, false);
    addAndMakeVisible (viewport);
    trackArea.addAndMakeVisible (timeline);
    trackArea.addChildComponent (clipGrid);
    addChildComponent (songScrollBar);
    addChildComponent (clipViewScrollBar);

    zoomInButton.SetZoomIn (DT_TRACK);
    zoomOutButton.SetZoomOut (DT_TRACK);
    addAndMakeVisible (zoomInButton);
    addAndMakeVisible (zoomOutButton);
    rowScrollBar.SetListener (this);
    addAndMakeVisible (rowScrollBar);
}

TrackListView::~TrackListView()
{
    RemoveLessonStepCallback (this);
    addTrackButton.removeListener (this);
    rowScrollBar.SetListener (nullptr);
    // Headers and scene buttons hold a pointer to this view and are children of it or of
    // trackArea. Members go in reverse order of declaration, so without this trackArea would be
    // destroyed before the headers in it.
    headers.clear();
    sceneButtons.clear();
}

// The list size includes the master track and the sends. With 12 tracks, 2 of them sends, and both
// kinds hidden, 12 - 1 - 2 = 9 rows remain.
int TrackListView::CountRows() const
{
    const int n = CallServerDirect (DT_TRACK, DF_LIST_SIZE).GetInt();
    int rows = Song (DF_SHOW_MASTER_TRACK).GetBool() ? n : n - 1;
    if (! Song (DF_SHOW_SEND_TRACKS).GetBool())
        rows -= CallServerDirect (DT_SEND_TRACK, DF_LIST_SIZE).GetInt();
    return juce::jmax (0, rows);
}

int TrackListView::SceneRowHeight() const
{
    const auto& m = GetDrawingMetrics();
    return 2 * m.border + m.controlHeight + m.labelHeight;
}

void TrackListView::resized()
{
    const auto& m = GetDrawingMetrics();
    if (! Song (DF_SHOW_CLIP_VIEW).GetBool())
        miniTimeline.setBounds (0, 2 * m.border, getWidth() - m.baseSize, m.labelHeight + m.controlHeight);
    UpdateRows (true);
    UpdateScenes (false);
}

// Places everything that depends on the track rows. It reads the scroll position from the song,
// pulls it back if space would be left under the last row, and then spreads a small pool of
// headers over the visible rows. With force the headers are created anew.
void TrackListView::UpdateRows (bool force)
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto& m = GetDrawingMetrics();
    const int b = m.border, W = m.baseSize, H = m.controlHeight;
    double f = Song (DF_FIRST_VISIBLE_TRACK_INDEX).GetDouble();
    const bool recordingClips = Song (DF_RECORD_CLIPS_TO_TIMELINE).GetBool();
    const int h = CallServerDirect (DT_TRACK, DF_HEIGHT).GetInt();
    clipView = Song (DF_SHOW_CLIP_VIEW).GetBool();
    const int rows = CountRows();
    // The row height divides below. clipView is already up to date at this point, so UpdateScenes
    // can still rely on it.
    if (h <= 0)
        return;

    const bool miniShown = ! clipView || recordingClips;
    miniTimeline.setVisible (miniShown);
    if (miniShown && miniTimeline.getHeight() == 0)
        miniTimeline.setBounds (0, 2 * b, getWidth() - W, m.labelHeight + H);
    const int top = miniShown ? miniTimeline.getBottom() + b : 0;

    // What is left for rows after the borders, the shadow, the add button's height, the mini
    // timeline and, in the clip view, the row of scene buttons.
    const int available = getHeight() - 2 * b - ShadowHeight() - 2 * b - H - top - (clipView ? SceneRowHeight() : 0);
    // No empty space under the last row while the list is scrolled.
    if (juce::roundToInt ((rows - f) * h) < available)
    {
        // With 10 rows of 40 pixels, 300 available and first row 5, the remaining rows fill only
        // 200, so the first row becomes 10 - 7.5 = 2.5. If all rows fit, it becomes 0.
        const double scrolled = juce::jmax (0.0, rows - (double) available / h);
        if (! IsNearlyEqual (scrolled, f))
        {
            rowScrollBar.SetPosition (scrolled, false);
            // The notification of this change leads UpdateGui back into UpdateRows. That ends
            // there, because from the corrected position the rows fill the available height and
            // nothing more is sent.
            CallServer (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX, {}, ServerValue::FromDouble (scrolled), {});
            f = scrolled;
        }
    }
    firstVisibleRow = f;

    const int content = juce::jmax (0, juce::jmin (rows * h, available));
    timeline.SetRowHeight (h);
    clipGrid.SetRowHeight (h);
    viewport.setBounds (0, top + 2 * b, getWidth(), content);
    // The bar counts in rows, not pixels: 200 pixels of 40 pixel rows are a visible length of 5
    // out of all rows.
    rowScrollBar.SetRange (f, (double) content / h, rows, false);

    zoomInButton.setBounds (getWidth() - W, viewport.getY() - b, W, H);
    zoomOutButton.setBounds (getWidth() - W, zoomInButton.getBottom(), W, H);
    rowScrollBar.setBounds (getWidth() - W, zoomOutButton.getBottom(), W,
                            juce::jmax (content - 2 * H - (clipView ? 0 : b), 2 * H));
    const int areaWidth = getWidth() - W;
    trackArea.setBounds (0, 0, areaWidth, content);

    const int first = (int) std::floor (f);
    const int shift = juce::roundToInt (Fraction (f) * h);
    // One header more than the rows that fit, and another when the first row is cut. With 200
    // pixels of content, rows of 40 and first row 1.5 that is 5 + 1 + 1 = 7.
    const int wanted = (int) std::ceil (juce::jmin ((double) rows, (double) content / h)) + 1 + (Fraction (f) > 0.0 ? 1 : 0);
    // One surplus header is tolerated, because wanted changes by one whenever scrolling passes a
    // whole row. Without that slack, headers would be deleted and created again during a smooth
    // scroll.
    if (force || headers.size() < wanted || std::abs (headers.size() - wanted) > 1)
    {
        headers.clear();
        for (int i = 0; i < wanted; ++i)
            trackArea.addAndMakeVisible (headers.add (new TrackHeaderControl (this)));
    }

    const int headerWidth = GetTrackHeaderWidth();
    for (int i = 0; i < headers.size(); ++i)
    {
        const int row = first + i;
        // All headers move up by the hidden part of the first row: at 2.25 with rows of 40, header
        // 0 shows row 2 at y = -10 and header 1 shows row 3 at y = 30.
        headers[i]->setBounds (0, i * h - shift, headerWidth, h);
        // Headers past the last row stay in the pool with track -1.
        headers[i]->SetTrack (row < rows ? GetTrackIndexForRow (row) : -1);
    }

    const int belowRows = viewport.getBottom() + b;
    // The button follows the last row, and sticks to the bottom edge once less than a row's height
    // is left there.
    if (! clipView)
        addTrackButton.setBounds (0, getHeight() - h < belowRows ? getHeight() - H : belowRows, headerWidth, H);
    else
        addTrackButton.setBounds (0, getHeight() - (SceneRowHeight() + H) < belowRows ? getHeight() - (SceneRowHeight() + H) : belowRows,
                                  headerWidth, SceneRowHeight());

    songScrollBar.setBounds (headerWidth, getHeight() - H, b + areaWidth - headerWidth, H);
    // Timeline and grid are shifted up like the headers, so that rows stay aligned across the
    // view. The extra height keeps their lower edge at the end of the content.
    for (juce::Component* c : { (juce::Component*) &timeline, (juce::Component*) &clipGrid })
        c->setBounds (headerWidth, -shift, areaWidth - headerWidth, content + shift);
    timeline.SetFirstVisibleRow (f);
    clipGrid.SetFirstRow (f);
}

// Finds a width at which whole columns fill the grid exactly, close to the allowed range. For a
// grid of 500, limits of 40 and 80 and 4 scenes shown, 125 is limited to 80, 500 / 80 rounds to 6
// columns, and the result is 83.3, which may lie slightly outside the limits.
double TrackListView::ComputeClipColumnWidth (int gridWidth)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Before the first layout the grid has no width, and no column width follows from it.
    if (gridWidth <= 0)
        return 0.0;
    const auto& m = GetDrawingMetrics();
    const int scenes = Scenes (DF_LIST_SIZE).GetInt();
    const int h = CallServerDirect (DT_TRACK, DF_HEIGHT).GetInt();
    const double first = Scenes (DF_VIEWPORT_START).GetDouble(), last = Scenes (DF_VIEWPORT_END).GetDouble();
    // A column is at least as wide as a row is high. The upper limit is raised to the lower one
    // for tall rows, since jlimit needs its limits in order.
    const int lo = juce::jmax (h, 2 * m.baseSize), hi = juce::jmax (lo, 4 * m.baseSize);
    // The 1.0 keeps the division below valid when there are no scenes and the stored range is
    // empty.
    const double shown = juce::jmax ((double) scenes, juce::roundToInt (last) - first, 1.0);
    const int column = juce::jlimit (lo, hi, juce::roundToInt (gridWidth / shown));
    const int columns = juce::jmax (1, juce::roundToInt ((double) gridWidth / column));
    const double width = (double) gridWidth / columns;
    // UpdateGui does not run UpdateScenes for either of these two functions, so sending them from
    // within that layout pass does not start it again.
    CallServer (DT_CLIP_SCENE, DF_GRID_SIZE, {}, ServerValue::FromDouble (width), {});
    CallServer (DT_CLIP_SCENE, DF_VIEWPORT_END, {}, ServerValue::FromDouble (first + columns - 1), {});
    return width;
}

// Places one button for each scene from the first visible one to the last, above the grid's
// columns. It must follow UpdateRows, whose clipView, viewport and grid width it uses; outside the
// clip view it only hides its controls.
void TrackListView::UpdateScenes (bool force)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (! clipView)
    {
        for (auto* button : sceneButtons)
            button->setVisible (false);
        clipViewScrollBar.setVisible (false);
        return;
    }
    const auto& m = GetDrawingMetrics();
    const int scenes = Scenes (DF_LIST_SIZE).GetInt();
    const int headerWidth = GetTrackHeaderWidth();
    const int firstScene = juce::roundToInt (Scenes (DF_VIEWPORT_START).GetDouble());
    const double column = ComputeClipColumnWidth (clipGrid.getWidth());
    const int wanted = juce::jmax (0, scenes - firstScene);
    // The count alone decides on a rebuild, because SetScene below gives every kept button its
    // current scene.
    if (force || sceneButtons.size() != wanted)
    {
        sceneButtons.clear();
        for (int k = 0; k < wanted; ++k)
            addChildComponent (sceneButtons.add (new ClipSceneControl (this, firstScene + k)));
    }
    // Directly under the rows, but never so low that the buttons would cover the scroll bar's
    // height at the bottom.
    const int y = juce::jmin (viewport.getBottom() + m.border, getHeight() - SceneRowHeight() - m.controlHeight);
    const int gridRight = getLocalPoint (&clipGrid, juce::Point<int> (clipGrid.getWidth(), 0)).x;
    int lastRight = headerWidth;
    for (int k = 0; k < sceneButtons.size(); ++k)
    {
        // Both edges are rounded from the exact position, so a button ends where the next begins.
        // With columns of 83.3 after a header of 100, the edges are 100, 183, 267 and 350; adding
        // up a rounded width would drift away from the grid.
        const int x = juce::roundToInt (headerWidth + k * column), next = juce::roundToInt (headerWidth + (k + 1) * column);
        auto* button = sceneButtons[k];
        button->setBounds (x, y, next - x, SceneRowHeight());
        // Buttons that start beyond the grid's right edge still exist, so the loop keeps their
        // scene and position current, but they stay hidden.
        button->setVisible (x < gridRight);
        button->SetScene (firstScene + k);
        lastRight = next;
    }
    clipViewScrollBar.toBack();
    clipViewScrollBar.setBounds (headerWidth + 2 * m.border, getHeight() - m.controlHeight,
                                 trackArea.getWidth() - headerWidth - m.border, m.controlHeight);
    clipViewScrollBar.setVisible (firstScene > 0 || lastRight > getWidth());
}

// Switches between timeline and clip grid. UpdateRows runs first because UpdateScenes goes by the
// clipView it reads from the song, not by the argument here. UpdateScenes then decides again which
// buttons and whether the scroll bar are visible.
void TrackListView::Show (bool clip)
{
    TB_ASSERT_MESSAGE_THREAD;
    setVisible (true);
    UpdateRows (false);
    clipGrid.setVisible (clip);
    if (clip)
        clipViewScrollBar.UpdateVisibility();
    else
        clipViewScrollBar.setVisible (false);
    for (auto* button : sceneButtons)
        button->setVisible (clip);
    if (clip)
        UpdateScenes (false);
    timeline.setVisible (! clip);
    songScrollBar.setVisible (! clip);
}

void TrackListView::ShowTimeline() { Show (false); }
void TrackListView::ShowClipGrid() { Show (true); }

// Negative rows and changes too small to matter are ignored. There is no upper limit here: a
// position past the end is pulled back by UpdateRows.
void TrackListView::SetFirstVisibleRow (double row)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (IsNearlyEqual (row, firstVisibleRow) || row < 0.0)
        return;
    const double old = firstVisibleRow;
    firstVisibleRow = row;
    CallServer (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX, {}, ServerValue::FromDouble (row), {});
    UpdateRows (false);
    UpdateScenes (false);
    // The top shadow comes or goes.
    if (row == 0.0 || old == 0.0)
        repaint();
}

void TrackListView::ScrollBarMoved (double position, bool) { SetFirstVisibleRow (position); }

// With 12 tracks, rows of 40 and a viewport of 200, the first row becomes 12 - 5 = 7. The count
// includes a hidden master track or hidden sends; UpdateRows corrects the position when that puts
// it too far down.
void TrackListView::ShowLastRow()
{
    TB_ASSERT_MESSAGE_THREAD;
    const int h = CallServerDirect (DT_TRACK, DF_HEIGHT).GetInt();
    if (h <= 0)
        return;
    const int n = CallServerDirect (DT_TRACK, DF_LIST_SIZE).GetInt();
    const double row = juce::jmax (0.0, n - (double) viewport.getHeight() / h);
    firstVisibleRow = row;
    CallServer (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX, {}, ServerValue::FromDouble (row), {});
    UpdateRows (false);
    UpdateScenes (false);
}

void TrackListView::RefreshHeaderImages()
{
    for (auto* header : headers)
        header->GetIconButton().RefreshImage (header->GetTrackIndex());
}

void TrackListView::buttonClicked (juce::Button* button)
{
    // Only the song's flag is toggled here. The window itself opens or closes in
    // ShowAddTrackWindow, when UpdateGui receives the change.
    if (button == &addTrackButton)
        CallServer (DT_SONG, DF_SHOW_ADD_TRACK_WINDOW, {},
                    ServerValue::FromBool (! Song (DF_SHOW_ADD_TRACK_WINDOW).GetBool()), {});
}

void TrackListView::ShowAddTrackWindow (bool show)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The window is placed beside the button, so it opens only while this view is on screen;
    // hiding has no such condition.
    if (show && isShowing())
    {
        addTrackWindow.UpdateSize();
        addTrackWindow.ShowNextTo (&addTrackButton);
    }
    else if (! show)
        addTrackWindow.Hide();
}

// Draws over the child components, which would otherwise hide the shadows at the cut edges and the
// line that marks the drop position of a dragged track.
void TrackListView::paintOverChildren (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();
    const int h = CallServerDirect (DT_TRACK, DF_HEIGHT).GetInt();
    const int n = CallServerDirect (DT_TRACK, DF_LIST_SIZE).GetInt();
    if (h <= 0)
        return;

    if (viewport.getHeight() < n * h)
    {
        const int shadow = ShadowHeight(), width = viewport.getWidth() - m.baseSize;
        const auto colour = roles.overlay;
        const float top = (float) viewport.getY(), bottom = (float) viewport.getBottom();
        if (firstVisibleRow != 0.0)
        {
            g.setGradientFill (juce::ColourGradient (colour, 0.0f, top, colour.withAlpha (0.0f), 0.0f, top + shadow, false));
            g.fillRect (0, viewport.getY(), width, shadow);
        }
        if (! rowScrollBar.IsScrolledToEnd())
        {
            g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.0f), 0.0f, bottom - shadow, colour, 0.0f, bottom, false));
            g.fillRect (0, viewport.getBottom() - shadow, width, shadow);
        }
    }

    // Nothing is marked without a target, over the dragged track's own place, or at the last
    // index, which CountRows treats as the master track.
    if (trackDragImage == nullptr || dropRow < 0 || dropRow == dragSource || dropRow >= n - 1)
        return;
    // The line lies above the target row for a move up and below it for a move down. With rows of
    // 40, first row 0.5 and the viewport at 100, row 3 begins at 200, so a track dragged down from
    // row 1 gets its line at 240.
    int y = juce::roundToInt ((dropRow - firstVisibleRow) * h) + viewport.getY();
    if (dropRow > dragSource)
        y += h;
    if (y < viewport.getY() || y > viewport.getBottom())
        return;
    const int from = TrackType (dragSource), to = TrackType (GetTrackIndexForRow (dropRow));
    // A send and the master both count as not normal, so comparing that alone would miss a move
    // between them; the comparison of the send flag catches it.
    const auto normal = [] (int type) { return (type & (TrackData::sendKind | TrackData::masterKind)) == 0; };
    // A move across the kinds of tracks is for the server to refuse; the line warns of it.
    const bool acrossKinds = normal (from) != normal (to) || ((from & TrackData::sendKind) != 0) != ((to & TrackData::sendKind) != 0);
    const auto colour = acrossKinds ? juce::Colour (0xffff0000) : roles.accent;
    DrawHorizontalGlowLine (g, y, m.border, m.border + getWidth() - m.baseSize - m.border, colour, true, true);
}

void TrackListView::RemoveTrackDragImage()
{
    if (trackDragImage != nullptr)
        removeChildComponent (trackDragImage.get());
    trackDragImage.reset();
}

// Called for each mouse drag. Until the pointer has passed the threshold there is no image; the
// call that passes it creates the image and records the source, and later calls only move the
// image and update dropRow.
void TrackListView::DragTrack (const juce::MouseEvent& event, TrackHeaderControl& header)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (trackDragImage != nullptr)
    {
        trackDragImage->DragTo (event);
        const int y = event.getEventRelativeTo (this).y;
        // Outside the rows the list scrolls and dropRow is -1, so the line disappears and a
        // release there moves nothing.
        if (y < viewport.getY() || y > viewport.getBottom())
        {
            y < viewport.getY() ? autoScroll.StartScrollUp() : autoScroll.StartScrollDown();
            dropRow = -1;
            repaint();
            return;
        }
        autoScroll.Stop();
        // The height of a header can be 0 before layout, and it divides in the next line.
        const int h = juce::jmax (1, header.getHeight());
        const int row = juce::roundToInt ((double) (y - viewport.getY()) / h + firstVisibleRow);
        if (row != dropRow)
        {
            dropRow = row;
            repaint();
        }
        return;
    }

    // Only vertical movement counts, since rows are reordered up and down.
    if (std::abs (event.getDistanceFromDragStartY()) <= GetDrawingMetrics().dragThreshold)
        return;
    // The track that moves is the selected one, while the header passed in supplies the picture.
    // The master track cannot be dragged: without an image, dropRow is never set.
    const int selected = CallServerDirect (DT_TRACK, DF_SELECT).GetInt();
    if ((TrackType (selected) & TrackData::masterKind) != 0)
        return;
    // The whole row, header and timeline, at scale 1.
    const juce::Rectangle<int> row (header.getX(), header.getY(), timeline.getRight() - header.getX(), header.getHeight());
    trackDragImage = std::make_unique<DraggingControl> (trackArea.createComponentSnapshot (row, true, 1.0f));
    trackDragImage->setTopLeftPosition (getLocalPoint (&trackArea, row.getPosition()));
    addAndMakeVisible (*trackDragImage);
    trackDragImage->StartDrag (event);
    dragSource = selected;
    dropRow = -1;
}

// A dropRow of -1 means there is no target, so a plain click or a release outside the rows only
// stops the scrolling and removes the image. The move is sent once, here, and not during the drag.
void TrackListView::EndTrackDrag (const juce::MouseEvent&)
{
    TB_ASSERT_MESSAGE_THREAD;
    autoScroll.Stop();
    if (dropRow >= 0)
    {
        CallServer (DT_TRACK, DF_LIST_INDEX, ServerValue::FromInt (dragSource), ServerValue::FromInt (dropRow), {});
        dropRow = -1;
        repaint();
    }
    RemoveTrackDragImage();
}

// Works like DragTrack but keeps no target while moving; DropScene works it out from the release
// position. Movement in either direction counts towards the threshold.
void TrackListView::DragScene (const juce::MouseEvent& event, ClipSceneControl& scene)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (sceneDragImage != nullptr)
    {
        sceneDragImage->DragTo (event);
        return;
    }
    if (event.getDistanceFromDragStart() <= GetDrawingMetrics().dragThreshold)
        return;
    sceneDragImage = std::make_unique<DraggingControl> (scene.createComponentSnapshot (scene.getLocalBounds(), true, 1.0f));
    sceneDragImage->setTopLeftPosition (getLocalPoint (&scene, juce::Point<int>()));
    addAndMakeVisible (*sceneDragImage);
    sceneDragImage->toFront (false);
    sceneDragImage->StartDrag (event);
}

// Acts only if DragScene has created an image, so a click without a drag changes nothing. The
// scene that moves is the selected one; the button passed in only serves to convert the mouse
// position.
void TrackListView::DropScene (const juce::MouseEvent& event, ClipSceneControl& scene)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (sceneDragImage == nullptr)
        return;
    const double grid = Scenes (DF_GRID_SIZE).GetDouble();
    const int offset = getLocalPoint (&scene, juce::Point<int> (event.x, 0)).x - getLocalPoint (&clipGrid, juce::Point<int>()).x;
    // Left of the grid is no scene at all, and the column width may not be known yet.
    if (grid > 0.0 && std::isfinite (grid) && offset >= 0)
    {
        // With first scene 2, columns of 83.3 and a release 200 pixels into the grid, the target
        // is 2 + 2 = 4. Targets past the last scene are dropped by the check below.
        const int target = juce::roundToInt (Scenes (DF_VIEWPORT_START).GetDouble()) + (int) (offset / grid);
        const int selected = Scenes (DF_SELECT).GetInt();
        if (target < Scenes (DF_LIST_SIZE).GetInt() && target != selected)
        {
            const auto u = ServerValue::FromInt (selected), t = ServerValue::FromInt (target);
            // Shift and Ctrl without Alt replace the single move by four requests. Their order
            // matters: the scene must be copied before it is removed, and the target is selected
            // before the paste.
            if (event.mods.isShiftDown() && event.mods.isCtrlDown() && ! event.mods.isAltDown())
            {
                CallServer (DT_CLIP_SCENE, DF_DRAGGING_COPY, u);
                CallServer (DT_CLIP_SCENE, DF_REMOVE, u);
                CallServer (DT_CLIP_SCENE, DF_SELECT, t, ServerValue::FromBool (true));
                CallServer (DT_CLIP_SCENE, DF_DRAGGING_PASTE, t);
            }
            else
                CallServer (DT_CLIP_SCENE, DF_LIST_INDEX, u, t, {});
        }
    }
    removeChildComponent (sceneDragImage.get());
    sceneDragImage.reset();
}

// Passes the notification to the child controls and then runs the layout passes it calls for.
// Passes without force keep the existing headers where they can, which matters for frequent
// changes such as selection and scrolling.
void TrackListView::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    const int t = n.target, fn = n.function;
    // An undo can change tracks and scenes alike, so both are rebuilt whatever the target, before
    // the new headers receive the notification in the loop below.
    if (fn == DF_UNDO)
    {
        UpdateRows (true);
        UpdateScenes (true);
    }

    for (auto* header : headers)
        header->ServerValueChanged (n);
    // The switch of view comes before the notification reaches the timeline, the grid and the
    // scroll bars, so they handle it with their new bounds and visibility.
    if (fn == DF_SHOW_TRACKS || (t == DT_SONG && fn == DF_LOAD))
        Song (DF_SHOW_CLIP_VIEW).GetBool() ? ShowClipGrid() : ShowTimeline();
    timeline.ServerValueChanged (n);
    clipGrid.ServerValueChanged (n);
    songScrollBar.ServerValueChanged (n);
    clipViewScrollBar.ServerValueChanged (n);
    miniTimeline.UpdateGui (n);
    for (auto* button : sceneButtons)
        button->ServerValueChanged (n);

    const auto oneOf = [fn] (std::initializer_list<int> functions) {
        return std::find (functions.begin(), functions.end(), fn) != functions.end();
    };
    if (t == DT_SONG)
    {
        if (oneOf ({ DF_LOAD, DF_SHOW_SEND_TRACKS, DF_SHOW_MASTER_TRACK }))
        {
            firstVisibleRow = 0.0;
            UpdateRows (true);
            UpdateScenes (false);
        }
        else if (oneOf ({ DF_SELECT, DF_FIRST_VISIBLE_TRACK_INDEX, DF_TIME_SIGNATURE_NUMERATOR }))
            UpdateRows (false);
        else if (oneOf ({ DF_SHOW_TRACKS, DF_SHOW_TRACK_HEADER_WIDE, DF_RECORD_CLIPS_TO_TIMELINE }))
        {
            resized();
            UpdateRows (true);
            UpdateScenes (false);
        }
        else if (fn == DF_SHOW_ADD_TRACK_WINDOW)
            ShowAddTrackWindow (n.a1.GetBool());
    }
    else if (t == DT_TRACK || t == DT_RACK)
    {
        if (oneOf ({ DF_UNDO, DF_ADD, DF_REMOVE, DF_CUT, DF_PASTE, DF_LIST_INDEX, DF_AUDIO_INPUT_LEFT, DF_AUDIO_INPUT_RIGHT }))
        {
            UpdateRows (false);
            UpdateScenes (false);
            RefreshHeaderImages();
        }
        else if (fn == DF_ICON)
            RefreshHeaderImages();
        else if (oneOf ({ DF_NAME, DF_SELECT, DF_SOLO, DF_MUTE, DF_TYPE, DF_MONITOR }))
            UpdateRows (false);
        else if (fn == DF_SHOW_INSPECTOR)
            UpdateRows (true);
        else if (fn == DF_HEIGHT)
        {
            UpdateRows (true);
            UpdateScenes (false);
        }
        else if (fn == DF_SHOW_LAST_ROW)
            ShowLastRow();
    }
    else if ((t == DT_STREAM_PROCESSOR && fn == DF_ADD) || t == DT_GLOBAL_MASTER_RACK)
        UpdateRows (false);
    else if (t == DT_CLIP_SCENE && oneOf ({ DF_ADD, DF_REMOVE, DF_CUT, DF_PASTE, DF_LIST_INDEX, DF_VIEWPORT_START }))
        UpdateScenes (false);
}

// Offers the step to the selected track's header first and handles only what that leaves. False
// means this view has nothing to show for the step, as when it is not on screen.
bool TrackListView::HighlightLessonStep (const LessonStepAddress& step)
{
    if (! isShowing())
        return false;
    const int selected = CallServerDirect (DT_TRACK, DF_SELECT).GetInt();
    TrackHeaderControl* selectedHeader = nullptr;
    for (auto* header : headers)
        if (header->isVisible() && header->GetTrackIndex() == selected)
            selectedHeader = header;
    if (selectedHeader != nullptr && selectedHeader->HighlightLessonStep (step))
        return true;

    juce::Rectangle<int> area;
    if (step.dataType == DT_CLIP_SCENE && (step.function == DF_LIST_SIZE || step.function == DF_ICON))
    {
        const int scene = step.function == DF_ICON ? step.data1.GetInt() : Scenes (DF_SELECT).GetInt();
        for (auto* button : sceneButtons)
            if (button->GetScene() == scene)
                area = button->getBounds();
        // DF_ICON names one particular scene, so a scene without a button fails. DF_LIST_SIZE
        // instead falls back to the span from the first button to the last when the selected scene
        // has none.
        if (area.isEmpty() && step.function == DF_ICON)
            return false;
        if (area.isEmpty() && ! sceneButtons.isEmpty())
            area = sceneButtons.getFirst()->getBounds().withRight (sceneButtons.getLast()->getRight());
    }
    else if (step.dataType == DT_TRACK && step.function == DF_PROPERTIES && selectedHeader != nullptr)
        area = getLocalArea (&trackArea, selectedHeader->getBounds().withWidth (trackArea.getWidth()));
    else
        return false;
    if (area.isEmpty())
        return false;
    // The area is in this view's coordinates by now: scene buttons are its direct children, while
    // a header's bounds were converted from trackArea above.
    const auto screen = localAreaToGlobal (area);
    if (auto* content = GetMainWindowContent())
        content->ShowLessonHighlight (screen, screen.getCentre());
    return true;
}
