/*
 * Shows a track's spectrum under a curve for the low and high cut, and lets a horizontal drag move
 * either flank. Both cuts are fractions of the width from 0 to 1. Data goes round through the
 * server: mouseDrag writes a cut there, and timerCallback reads both back into currentLow and
 * currentHigh, from which the curve is drawn. The curve thus follows changes made elsewhere as
 * well. In lesson mode the menu stores a step that HighlightLessonStep can later recognise.
 */
#include "views/song/SubtractiveFilterControl.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/MainWindowContent.h"
#include "ui/PopupWindow.h"
#include "ui/UiScheme.h"

#include <cmath>

namespace
{
const SchemePalette& Palette() { return GetDrawingPalette(); }
juce::Colour PanelFill() { return Palette().GetColour (34); }
juce::Colour OutlineColour() { return Palette().GetColour (35); }
juce::Colour FilteringColour() { return Palette().GetRoles().accent; }
} // namespace

SubtractiveFilterControl::SubtractiveFilterControl() : target (DT_TRACK)
{
    SetOwnerComponent (this);
    SetTarget (DT_TRACK, DF_FILTER_LOW_HIGH_CUT, -1);
    SetMidiLearn (true, true);
    labelHeight = GetDrawingMetrics().labelHeight;
    title.setInterceptsMouseClicks (false, false);
    title.setJustificationType (juce::Justification::centred);
    title.setFont (GetSchemeFont (2));
    title.setColour (juce::Label::textColourId, Palette().GetRoles().text);
    addAndMakeVisible (title);
    // The spectrum lets presses through, so this control handles drags that start on it.
    spectrum.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (spectrum);
    startTimer (pollMs);
}

SubtractiveFilterControl::~SubtractiveFilterControl()
{
    stopTimer();
}

// The spectrum is told its track separately, so both must change together or the curve would lie
// over another track's spectrum.
void SubtractiveFilterControl::SetIndex (int trackIndex)
{
    BaseGuiControl::SetIndex (trackIndex);
    spectrum.SetTrackIndex (trackIndex);
}

void SubtractiveFilterControl::SetOutline (bool on)
{
    outline = on;
    repaint();
}

double SubtractiveFilterControl::Read (int function) const
{
    return CallServerDirect (target, function, ServerValue::FromInt (index)).GetDouble();
}

void SubtractiveFilterControl::resized()
{
    const auto& m = GetDrawingMetrics();
    const int b = m.borderUnit, inner = m.innerMargin, w = getWidth(), h = getHeight();
    title.setBounds (0, b, w, labelHeight);
    spectrum.setBounds (b + inner, title.getBottom(), w - 2 * (b + inner), h - b - title.getBottom());
}

void SubtractiveFilterControl::paint (juce::Graphics& g)
{
    const int b = GetDrawingMetrics().borderUnit;
    const auto r = juce::Rectangle<int> (0, labelHeight, getWidth(), getHeight() - labelHeight).reduced (b);
    DrawPanelInRect (g, r, PanelFill(), outline ? OutlineColour() : juce::Colours::transparentBlack);
}

// Maps a cut to the drawn range, inset on both sides by the border and twice the inner margin. At
// a width of 200, a border of 2 and a margin of 4 the range is 180 wide: 0 gives 10, 0.5 gives 100
// and 1 gives 190. GetHighX must use the same mapping, or equal cuts would be drawn apart.
int SubtractiveFilterControl::GetLowX() const
{
    const auto& m = GetDrawingMetrics();
    const int width = getWidth() - 4 * m.innerMargin - 2 * m.borderUnit;
    return juce::roundToInt (width * currentLow + m.borderUnit + 2 * m.innerMargin);
}

int SubtractiveFilterControl::GetHighX() const
{
    const auto& m = GetDrawingMetrics();
    const int width = getWidth() - 4 * m.innerMargin - 2 * m.borderUnit;
    return juce::roundToInt (width * currentHigh + m.borderUnit + 2 * m.innerMargin);
}

// The curve is drawn here because the spectrum is a child and would cover it if paint drew it.
void SubtractiveFilterControl::paintOverChildren (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const int inner = m.innerMargin;
    const int lowX = GetLowX(), highX = GetHighX();
    const int r = juce::roundToInt (m.cornerSize);
    const float top = (float) (labelHeight + 2 * inner), bottom = (float) (getHeight() - m.borderUnit);
    // The top corners are pulled in by the corner radius. When they would cross, both meet in the
    // middle: with flanks at 100 and 108 and a radius of 6, 102 lies left of 106, so both become
    // 104.
    int topLeft = lowX + r, topRight = highX - r;
    if (highX - r < lowX + r)
        topLeft = topRight = (lowX + highX) / 2;

    juce::Path path;
    path.startNewSubPath ((float) (lowX - inner), bottom);
    path.quadraticTo ((float) (lowX - inner), top, (float) topLeft, top);
    path.lineTo ((float) topRight, top);
    path.quadraticTo ((float) (highX + inner), top, (float) (highX + inner), bottom);
    const bool filtering = currentLow > 0.0 || currentHigh < 1.0;
    g.setColour (filtering ? FilteringColour() : OutlineColour());
    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

void SubtractiveFilterControl::mouseDown (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    CallServer (target, DF_SELECT, ServerValue::FromInt (index), ServerValue::FromBool (true));
    // The values at the press are the base for the whole drag. The press takes the nearer flank:
    // with a span of 200 and a margin of 4, cuts of 0.25 and 0.75 stand at 58 and 158, so x 90
    // takes the low one.
    lowAtPress = Read (DF_FILTER_LOW_CUT);
    highAtPress = Read (DF_FILTER_HIGH_CUT);
    const auto& m = GetDrawingMetrics();
    const int span = getWidth() - 4 * m.innerMargin;
    const int xLow = juce::roundToInt (span * lowAtPress + 2 * m.innerMargin);
    const int xHigh = juce::roundToInt (span * highAtPress + 2 * m.innerMargin);
    // A press exactly between the flanks takes the high one.
    dragLow = std::abs (e.x - xLow) < std::abs (e.x - xHigh);
    dragHigh = ! dragLow;
    if (IsRightClick (e))
        ShowContextMenu();
}

void SubtractiveFilterControl::mouseDrag (const juce::MouseEvent& e)
{
    if (! IsLeftClick (e) || spectrum.getWidth() <= 0)
        return;
    // The distance counts from the press, so rounding errors do not add up over many moves. At a
    // spectrum width of 200, 50 pixels to the right are 0.25: a low cut of 0.2 becomes 0.45. The
    // width test above keeps this from dividing by zero.
    const double d = (double) e.getDistanceFromDragStartX() / (double) spectrum.getWidth();
    if (dragLow)
        CallServer (target, DF_FILTER_LOW_CUT, ServerValue::FromInt (index), ServerValue::FromDouble (juce::jlimit (0.0, 1.0, lowAtPress + d)));
    else if (dragHigh)
        CallServer (target, DF_FILTER_HIGH_CUT, ServerValue::FromInt (index), ServerValue::FromDouble (juce::jlimit (0.0, 1.0, highAtPress + d)));
    repaint();
}

void SubtractiveFilterControl::timerCallback()
{
    const double low = Read (DF_FILTER_LOW_CUT), high = Read (DF_FILTER_HIGH_CUT);
    // An idle filter causes no repaint; the tolerance is so small that in effect the values must
    // be equal.
    if (std::abs (low - currentLow) < 1e-16 && std::abs (high - currentHigh) < 1e-16)
        return;
    currentLow = low;
    currentHigh = high;
    repaint();
}

void SubtractiveFilterControl::ShowContextMenu()
{
    TB_ASSERT_MESSAGE_THREAD;
    // Lesson mode replaces the base menu rather than adding to it.
    if (! GetOptions().lesson_editor_mode.load())
    {
        BaseGuiControl::ShowContextMenu();
        return;
    }
    juce::PopupMenu menu;
    menu.addItem (filterStepItem, TRANS ("Add Lesson Filter Lesson Step"));
    menu.addItem (lowCutStepItem, TRANS ("Add Lesson Low Cut Lesson Step"));
    menu.addItem (highCutStepItem, TRANS ("Add Lesson High Cut Lesson Step"));
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (menu, this, nullptr, PopupWindow::placeAtMouse);
}

void SubtractiveFilterControl::modalStateFinished (int result)
{
    BaseGuiControl::modalStateFinished (result);
    // Picks from the base menu arrive here too, so the mode is tested again. Below, 0 means that
    // none of the three step items was picked.
    if (! GetOptions().lesson_editor_mode.load())
        return;
    const int function = result == filterStepItem ? DF_FILTER_LOW_HIGH_CUT
                       : result == lowCutStepItem ? DF_FILTER_LOW_CUT
                       : result == highCutStepItem ? DF_FILTER_HIGH_CUT : 0;
    if (function != 0)
        CallServer (DT_LESSON_STEP, DF_ADD, ServerValue::FromInt (target), ServerValue::FromInt (function), ServerValue::FromInt (index));
}

bool SubtractiveFilterControl::HighlightLessonStep (const LessonStepAddress& step)
{
    if (! isShowing() || step.dataType != target || step.index != index)
        return false;
    if (step.function != DF_FILTER_LOW_HIGH_CUT && step.function != DF_FILTER_LOW_CUT && step.function != DF_FILTER_HIGH_CUT)
        return false;
    // Reads the server afresh, as the cached cuts may be one poll old. With the spectrum at 10,
    // 180 wide and cuts of 0.2 and 0.8, the flanks are 46 and 154 and the split is at 100: the low
    // cut step marks the part left of it, the high cut step the part right of it, and the combined
    // step the whole control.
    const double low = Read (DF_FILTER_LOW_CUT), high = Read (DF_FILTER_HIGH_CUT);
    const int lx = juce::roundToInt (spectrum.getWidth() * low + spectrum.getX());
    const int hx = juce::roundToInt (spectrum.getWidth() * high + spectrum.getX());
    const int mid = lx + (hx - lx) / 2;
    auto area = getScreenBounds();
    if (step.function == DF_FILTER_LOW_CUT)
        area = { area.getX(), area.getY() + labelHeight, mid, juce::jmax (0, area.getHeight() - labelHeight) };
    else if (step.function == DF_FILTER_HIGH_CUT)
        area = { area.getX() + mid, area.getY() + labelHeight, juce::jmax (0, area.getWidth() - mid),
                 juce::jmax (0, area.getHeight() - labelHeight) };
    if (auto* content = GetMainWindowContent())
        content->ShowLessonHighlight (area, area.getCentre());
    return true;
}
