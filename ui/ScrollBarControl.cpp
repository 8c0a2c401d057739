/*
 * Shows and moves a horizontal viewport whose bounds live on the server. Arrow buttons, clicks
 * beside the thumb and thumb drags all end in MoveViewport, and the subclasses repaint when a
 * viewport notification arrives; no gesture moves the thumb directly. The thumb reads the viewport
 * afresh on each paint and keeps the pixel position it drew, which the next mouse press is tested
 * against. The subclasses bind the bar to the song, the clip scenes or the selected pattern and
 * choose which notifications matter.
 */
#include "ui/ScrollBarControl.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/RowScrollBar.h"

namespace
{
bool Is (int function, std::initializer_list<int> functions)
{
    return std::find (functions.begin(), functions.end(), function) != functions.end();
}
}

//==================================================================================================
ScrollThumbControl::ScrollThumbControl (ScrollBarControl& o) : owner (o)
{
    SetOwnerComponent (this);
    // The data type is filled in later, when ScrollBarControl::SetDataType calls SetTarget again.
    SetTarget (0, DF_VIEWPORT_ZOOM, -1);
}

void ScrollThumbControl::SetIndex (int newIndex)
{
    if (newIndex == index)
        return;
    index = newIndex;
    repaint();
}

// Drawing also records thumbX and thumbWidth for mouseDown. On a 400-pixel thumb track with range
// 0 to 100 and a view from 20 to 45, a unit takes 4 pixels, so the thumb is 100 wide at x 80. The
// minimum width can exceed that share, hence the limit that keeps the thumb inside the track.
void ScrollThumbControl::paint (juce::Graphics& g)
{
    const auto v = owner.ReadViewport (ServerValue::FromInt (index));
    const double range = v.upper - v.lower, length = owner.VisibleLength (v);
    if (range <= 0.0)
        return;
    const auto& m = GetDrawingMetrics();
    const double pixelsPerUnit = getWidth() / range;
    thumbWidth = juce::jmax (m.minimumThumbWidth, juce::roundToInt (pixelsPerUnit * length));
    thumbX = juce::jlimit (0, juce::jmax (0, getWidth() - thumbWidth), juce::roundToInt ((v.start - v.lower) * pixelsPerUnit));
    auto colour = GetDrawingPalette().GetRoles().scrollThumb;
    if (! isEnabled())
        colour = colour.withMultipliedAlpha (SchemeMetrics::disabledAlpha);
    const int arrow = m.scrollBarArrowSize;
    DrawPanelInRect (g, { thumbX, getHeight() / 2 - arrow / 2, thumbWidth, arrow }, colour, juce::Colours::transparentBlack);
}

void ScrollThumbControl::mouseDown (const juce::MouseEvent& event)
{
    dragging = false;
    if (! isEnabled())
        return;
    // Drags are measured from this start, not from the last move, so rounding does not add up.
    startAtPress = CallServerDirect (dataType, DF_VIEWPORT_START).GetDouble();
    if (event.x >= thumbX && event.x < thumbX + thumbWidth)
        dragging = true;
    else if (event.x > thumbX + thumbWidth)
        owner.StepForward();
    else if (event.x < thumbX)
        owner.StepBack();
}

void ScrollThumbControl::mouseDrag (const juce::MouseEvent& event)
{
    if (! isEnabled() || ! dragging || getWidth() <= 0)
        return;
    const auto v = owner.ReadViewport ({});
    const double length = owner.VisibleLength (v);
    // Alt scales the drag by the visible length instead of the whole range, for finer movement: on
    // 400 pixels with range 100 and length 25, a drag of 40 pixels moves 2.5 units instead of 10.
    const double unit = event.mods.isAltDown() ? length : v.upper - v.lower;
    const double start = event.getDistanceFromDragStartX() * unit / getWidth() + startAtPress;
    // Handle the upper end first: a view longer than the range starts at the lower end.
    owner.MoveViewport (juce::jmax (v.lower, juce::jmin (start, v.upper - length)));
}

//==================================================================================================
ScrollBarControl::ScrollBarControl()
{
    const auto& m = GetDrawingMetrics();
    SetOwnerComponent (this);
    setOpaque (false);
    const auto left = MakeScrollBarArrowImage (ScrollArrow::left), right = MakeScrollBarArrowImage (ScrollArrow::right);
    for (auto* button : { &leftButton, &rightButton })
    {
        MakeButtonTransparent (*button);
        // This size stays, as resized only repositions the arrows.
        button->setSize (m.viewScrollBarWidth, m.menuRowHeight);
        button->addListener (this);
        addAndMakeVisible (button);
    }
    leftButton.SetImage (left, m.minimumThumbWidth - 2 * m.skinUnit - left.getWidth(), 0);
    rightButton.SetImage (right, 2 * m.skinUnit, 0);
    addAndMakeVisible (thumb);
    addAndMakeVisible (zoomInButton);
    addAndMakeVisible (zoomOutButton);
}

ScrollBarControl::~ScrollBarControl()
{
    leftButton.removeListener (this);
    rightButton.removeListener (this);
}

// The thumb and the zoom buttons hold a data type of their own; without these calls they would
// keep acting on the previous one while the arrows already use the new.
void ScrollBarControl::SetDataType (int newDataType)
{
    BaseGuiControl::SetDataType (newDataType);
    thumb.SetTarget (newDataType, DF_VIEWPORT_ZOOM, -1);
    zoomInButton.SetDataType (newDataType);
    zoomOutButton.SetDataType (newDataType);
}

void ScrollBarControl::SetIndex (int newIndex)
{
    BaseGuiControl::SetIndex (newIndex);
    thumb.SetIndex (newIndex);
}

// Makes four separate server queries and caches nothing, so callers read once per gesture or paint
// and reuse the result.
ScrollBarControl::Viewport ScrollBarControl::ReadViewport (const ServerValue& a1) const
{
    const auto read = [&] (int function) { return CallServerDirect (dataType, function, a1).GetDouble(); };
    Viewport v;
    v.lower = read (DF_VIEWPORT_LOWER_BOUND);
    v.upper = read (DF_VIEWPORT_UPPER_BOUND);
    v.start = read (DF_VIEWPORT_START);
    v.end = read (DF_VIEWPORT_END);
    return v;
}

// Clip scenes count one more than the difference: start 2 and end 5 give 4, where other data gives
// 3.
double ScrollBarControl::VisibleLength (const Viewport& v) const
{
    return v.end - v.start + (dataType == DT_CLIP_SCENE ? 1.0 : 0.0);
}

void ScrollBarControl::MoveViewport (double start)
{
    CallServer (dataType, DF_VIEWPORT_MOVE, {}, ServerValue::FromDouble (start));
}

// A step is a number of scenes for clip scenes and a share of the visible span elsewhere: from 20
// to 45, a fraction of 0.5 moves the start by 12.5, to 32.5. Negative fractions go back.
void ScrollBarControl::Step (double fraction)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto v = ReadViewport (ServerValue::FromInt (index));
    if (v.end - v.start <= 0.0)
        return;
    const double start = dataType == DT_CLIP_SCENE ? v.start + fraction : v.start + (v.end - v.start) * fraction;
    MoveViewport (juce::jmax (0.0, juce::jmin (start, v.upper - v.lower)));
}

// The thumb takes what the arrows and the visible zoom buttons leave: 500 pixels with 20-pixel
// buttons give it 420 with both zooms and 460 without. The right arrow is placed from the thumb's
// edge, so the thumb has to be laid out before it.
void ScrollBarControl::resized()
{
    const int w = GetDrawingMetrics().viewScrollBarWidth, row = GetDrawingMetrics().menuRowHeight;
    const int zooms = (zoomInButton.isVisible() ? 1 : 0) + (zoomOutButton.isVisible() ? 1 : 0);
    leftButton.setTopLeftPosition (0, 0);
    thumb.setBounds (leftButton.getRight(), 0, getWidth() - rightButton.getWidth() - leftButton.getWidth() - zooms * w,
                     getHeight());
    rightButton.setTopLeftPosition (thumb.getRight(), 0);
    if (zoomInButton.isVisible())
        zoomInButton.setBounds (getWidth() - 2 * w, 0, w, row);
    zoomOutButton.setBounds (getWidth() - w, 0, w, row);
}

void ScrollBarControl::buttonClicked (juce::Button* button)
{
    if (button == &leftButton)
        StepBack();
    else if (button == &rightButton)
        StepForward();
}

//==================================================================================================
SongScrollBar::SongScrollBar()
{
    SetDataType (DT_SONG);
    zoomInButton.SetZoomIn (DT_SONG);
    zoomOutButton.SetZoomOut (DT_SONG);
}

void SongScrollBar::ServerValueChanged (const ServerNotification& n)
{
    if (n.target != DT_SONG)
        return;
    if (Is (n.function, { DF_VIEWPORT_START, DF_VIEWPORT_END, DF_VIEWPORT_ZOOM, DF_VIEWPORT_MOVE }))
        thumb.repaint();
    else if (n.function == DF_PLAY || n.function == DF_STOP)
    {
        const bool playing = CallServerDirect (DT_SONG, DF_PLAY).GetBool();
        // While the view follows the play cursor the bar is disabled. JUCE reports a child of a
        // disabled parent as disabled too, so the thumb fades and ignores the mouse.
        const bool disabled = GetOptions().follow_play_cursor.load() && playing;
        if (isEnabled() == disabled)
            setEnabled (! disabled);
        thumb.repaint();
    }
}

//==================================================================================================
ClipViewScrollBar::ClipViewScrollBar()
{
    SetDataType (DT_CLIP_SCENE);
    step = 1.0;
    // Hidden zoom buttons give up their width to the thumb in resized.
    zoomInButton.setVisible (false);
    zoomOutButton.setVisible (false);
}

void ClipViewScrollBar::resized()
{
    ScrollBarControl::resized();
    UpdateVisibility();
}

// The bar is needed only when the scenes do not fit its own width: 8 scenes of 100 pixels need
// 800, so it shows at 600 and hides at 800.
void ClipViewScrollBar::UpdateVisibility()
{
    const int count = CallServerDirect (DT_CLIP_SCENE, DF_LIST_SIZE).GetInt();
    const int grid = CallServerDirect (DT_CLIP_SCENE, DF_GRID_SIZE).GetInt();
    const bool show = getWidth() < count * grid;
    setVisible (show);
    // A grid that fits shows whole: the view starts at the first scene again.
    if (! show && juce::roundToInt (CallServerDirect (DT_CLIP_SCENE, DF_VIEWPORT_START).GetDouble()) >= 1)
    {
        // Viewport notifications only repaint the thumb in ServerValueChanged, so these writes do
        // not lead back into UpdateVisibility.
        CallServer (DT_CLIP_SCENE, DF_VIEWPORT_START, {}, ServerValue::FromDouble (0.0));
        CallServer (DT_CLIP_SCENE, DF_VIEWPORT_END, {}, ServerValue::FromDouble ((double) count));
    }
}

void ClipViewScrollBar::ServerValueChanged (const ServerNotification& n)
{
    if (n.target != DT_CLIP_SCENE)
        return;
    if (Is (n.function, { DF_ADD, DF_REMOVE, DF_CUT, DF_PASTE }))
        UpdateVisibility();
    else if (Is (n.function, { DF_VIEWPORT_START, DF_VIEWPORT_END, DF_VIEWPORT_ZOOM, DF_VIEWPORT_MOVE, DF_ZOOM }))
        thumb.repaint();
}

//==================================================================================================
PatternScrollBar::PatternScrollBar()
{
    SetDataType (DT_PATTERN);
    zoomInButton.SetZoomIn (DT_PATTERN);
    zoomOutButton.SetZoomOut (DT_PATTERN);
}

// Kind and index belong together: the index is the selection within that kind, so both are read
// again whenever the selection changes.
void PatternScrollBar::FollowSelectedPattern()
{
    const int kind = GetCurrentPatternKind();
    SetDataType (kind);
    SetIndex (CallServerDirect (kind, DF_SELECT).GetInt());
}

void PatternScrollBar::ServerValueChanged (const ServerNotification& n)
{
    // Both kinds are accepted, because a selection in either may change which one the bar follows.
    if (n.target != DT_PATTERN && n.target != DT_CLIP_PATTERN)
        return;
    if (n.function == DF_SELECT)
        FollowSelectedPattern();
    else if (Is (n.function, { DF_VIEWPORT_START, DF_VIEWPORT_END, DF_START_REGION, DF_END_REGION, DF_LOOP,
                               DF_VIEWPORT_ZOOM, DF_VIEWPORT_MOVE, DF_START_POSITION, DF_END_POSITION }))
        repaint();
}
