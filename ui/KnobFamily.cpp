/*
 * Builds, lays out and paints the labelled knobs, the linear sliders and the pan control on top of
 * KnobControl. Layout feeds the rest: resized() works out the drawing box, the label's place or
 * the drag range, and painting and drags then read them, so a new label height has to run
 * resized() again. The sliders show their own knobValue, while PanControl reads the pan from the
 * server at each paint and holds only the value found at the press. Some constructors repeat a
 * layout or colour step, because a virtual call made in a base constructor runs the base's
 * version.
 */
#include "ui/KnobFamily.h"

#include "app/AppState.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/UiScheme.h"

namespace
{
// Fetched at each call and not kept, so painting uses the palette that is current at that moment.
const SchemePalette::Roles& SliderRoles()
{
    return GetDrawingPalette().GetRoles();
}

/** A text over a control that leaves every press to the control. */
void SetUpOverlayLabel (juce::Component& owner, juce::Label& label)
{
    label.setJustificationType (juce::Justification::centred);
    label.setFont (GetSchemeFont (2));
    label.setInterceptsMouseClicks (false, false);
    // Adding by reference takes no ownership: the label stays a member of the control that shows
    // it.
    owner.addAndMakeVisible (label);
}
}

//==================================================================================================
KnobWithLabel::KnobWithLabel() : KnobWithLabel ("Knob")
{
}

KnobWithLabel::KnobWithLabel (const juce::String& labelText)
{
    label = std::make_unique<NameAndValueLabel> (*this, "Knob Label", labelText);
    // The label shows only its text, never the knob's value.
    removeListener (label.get());
    label->setColour (juce::Label::textColourId, SliderRoles().text);
    label->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*label);
    const auto& m = GetDrawingMetrics();
    labelHeight = m.labelHeight;
    // Must come last: setSize() calls resized(), which dereferences the label and subtracts
    // labelHeight.
    setSize (m.knobSize, m.knobSize + labelHeight);
}

KnobWithLabel::~KnobWithLabel()
{
    label.reset();
}

// The component's own bounds do not change here, so JUCE would not call resized(); it is called
// directly to move the label and the drawing box.
void KnobWithLabel::SetLabelHeight (int height)
{
    labelHeight = height;
    resized();
}

// An empty text leaves labelHeight as it is, so clearing the text alone does not give the label's
// space back to the knob.
void KnobWithLabel::SetLabelText (const juce::String& text)
{
    label->SetName (text);
    if (text.isNotEmpty())
        labelHeight = GetDrawingMetrics().labelHeight;
    resized();
}

// Fits a square box above the label, centred across when the space is wide. At 60 x 70 with a
// label of 15 and no margin, the height is 55, the width shrinks from 60 to 55 and x is 30 - 27 =
// 3. In a tall space the height shrinks to the width and the box stays at the top.
void KnobWithLabel::resized()
{
    int height = getHeight() - labelHeight, width = getWidth() - 2 * margin, x = margin;
    if (width > height)
    {
        width = height;
        x = getWidth() / 2 - height / 2;
    }
    height = juce::jmin (height, width);
    drawingBox = { x, 0, width, height };
    label->setBounds (0, getHeight() - labelHeight, getWidth(), labelHeight);
}

//==================================================================================================
EncoderWithLabel::EncoderWithLabel()
{
    Construct();
}

EncoderWithLabel::EncoderWithLabel (const juce::String& labelText) : KnobWithLabel (labelText)
{
    Construct();
}

void EncoderWithLabel::Construct()
{
    SetEndless();
    gapAngle = 0.0f;
    // Steps are sent, never read back: an encoder has no value to poll.
    stopTimer();
}

//==================================================================================================
SliderControl::SliderControl()
{
    Construct();
}

SliderControl::SliderControl (const juce::String& labelText) : KnobWithLabel (labelText)
{
    Construct();
}

// Shared by both constructors. Being called from a constructor, RefreshSkinColours() resolves to
// SliderControl's version even in a derived slider, so a subclass with other colours has to set
// them itself.
void SliderControl::Construct()
{
    thumbSize = (int) (24.0 * GetInterfaceScale());
    SetVertical (false);
    knobValue = dragValue = 0.5;
    resetValue = 0.5f;
    RefreshSkinColours();
}

// Changes only the direction and the drag axis. dragRange and the drawing box still belong to the
// old direction until the next resized().
void SliderControl::SetVertical (bool isVertical)
{
    vertical = isVertical;
    SetDragAxis (vertical ? 2 : 1);
}

void SliderControl::SetDragSpeed (float speed)
{
    // Divides the thumb's travel by the speed: a length of 200 with a thumb of 24 gives 176 px, so
    // speed 2 crosses the range in 88 px. Speeds of 0.05 or less are ignored, which also keeps
    // zero and negative divisors out. resized() computes dragRange afresh, so a speed holds until
    // the next layout.
    if (speed > 0.05f)
        dragRange = (int) ((float) (DrawingLength() - thumbSize) / speed);
}

float SliderControl::GetDragRangeScale() const
{
    const int length = DrawingLength();
    // Before the first layout the length can be 0; the scale is then 0 instead of a division by
    // zero.
    return length > 0 ? (float) dragRange / (float) length : 0.0f;
}

void SliderControl::SetKnobColour (juce::Colour colour)
{
    // This flag is what makes RefreshSkinColours() leave trackColour alone.
    customColour = true;
    trackColour = colour;
    limitColour = colour.contrasting (0.75f);
    repaint();
}

void SliderControl::RefreshSkinColours()
{
    const auto& r = SliderRoles();
    thumbColour = r.button;
    levelColour = r.accent;
    bodyColour = r.button;
    // A track colour the owner set survives.
    if (! customColour)
        trackColour = r.sliderTrack;
    valueColour = levelColour;
    // Derived from trackColour, so it has to follow the choice between the skin's track colour and
    // the owner's.
    limitColour = trackColour.contrasting (0.75f);
}

void SliderControl::resized()
{
    // Counts the whole height or width, label included; VerticalSlider replaces this with a range
    // that leaves its label out.
    dragRange = (vertical ? getHeight() : getWidth()) - thumbSize;
    KnobWithLabel::resized();
}

//==================================================================================================
VerticalSlider::VerticalSlider (const juce::String& text)
{
    SetVertical (true);
    thumbColour = SliderRoles().button;
    if (text.isNotEmpty())
        label->SetName (text);
    else
        labelHeight = 0;
    // The setSize() in the KnobWithLabel constructor ran that class's resized(). This call applies
    // the fader's own layout, with the thumb size, direction and label height settled above.
    resized();
}

void VerticalSlider::SetThumbText (const juce::String& text)
{
    // An unchanged text costs no repaint, so an owner may set it repeatedly.
    if (text == thumbText)
        return;
    thumbText = text;
    repaint();
}

void VerticalSlider::HideLevelLine()
{
    levelLine = false;
    repaint();
}

// Replaces the base layouts altogether: the box takes the full width and is not made square. At
// height 200 with a label of 20 and a thumb of 24, the box starts at y 1 with height 179 and
// dragRange is 155.
void VerticalSlider::resized()
{
    drawingBox = { 0, 1, getWidth(), getHeight() - labelHeight - 1 };
    dragRange = getHeight() - labelHeight - thumbSize - 1;
    label->setBounds (0, getHeight() - labelHeight, getWidth(), labelHeight);
}

// Reads knobValue as a position from 0 at the bottom to 1 at the top, whatever the minimum and
// maximum are. With a box at y 1 of height 179 and a thumb of 24, h is 178 and the travel 154:
// value 0.5 puts the centre at 1 + 12 + 77 = 90, and value 1 puts it at 13, with the thumb's top
// on the box's top.
juce::Rectangle<int> VerticalSlider::GetThumbBounds() const
{
    const int h = drawingBox.getHeight() - 1, t = thumbSize;
    const int thumbWidth = juce::jmin (drawingBox.getWidth(), juce::roundToInt (50.0 * GetInterfaceScale()));
    const int centreY = drawingBox.getY() + t / 2 + (int) ((1.0 - knobValue) * (h - t));
    return { (drawingBox.getWidth() - thumbWidth) / 2, centreY - t / 2, thumbWidth, t };
}

void VerticalSlider::paint (juce::Graphics& g)
{
    const int y = drawingBox.getY(), h = drawingBox.getHeight() - 1, t = thumbSize;
    // With no room for the thumb to travel nothing is drawn, as the positions below would turn
    // negative.
    if (h <= t)
        return;
    const bool held = isMouseButtonDown(), over = isMouseOver();
    const float amount = held ? 0.2f : over ? 0.1f : 0.0f;

    const float trackWidth = (float) (6.0 * GetInterfaceScale());
    const juce::Rectangle<float> track ((float) drawingBox.getWidth() / 2.0f - trackWidth / 2.0f, (float) y, trackWidth, (float) h);
    g.setColour (amount > 0.0f ? trackColour.contrasting (amount) : trackColour);
    g.fillRoundedRectangle (track, 2.0f);
    g.setColour (SliderRoles().outline);
    g.drawRoundedRectangle (track, 2.0f, 1.0f);

    const auto thumb = GetThumbBounds();
    if (levelLine)
    {
        const float x = (float) thumb.getX() + (float) (thumb.getWidth() / 2 + 2);
        // The level line starts at the bottom, or at the top when filling from the end, and runs
        // to the thumb's centre. The thumb is painted later and covers that end.
        const float from = fillFromEnd ? (float) y : (float) (y + h);
        const float level = held ? 0.3f : over ? 0.1f : 0.0f;
        g.setColour (level > 0.0f ? levelColour.contrasting (level) : levelColour);
        g.drawLine (x, from, x, (float) thumb.getCentreY(), 2.0f);
    }

    const auto shade = trackColour.contrasting (held ? 1.0f : 0.7f);
    const float shadeX = track.getX() - 2.0f, shadeWidth = trackWidth + 4.0f;
    g.setColour (shade);
    // The shaded parts stop at the thumb's edges at the limits. With h 178, a thumb of 24 and y 1,
    // a minimum of 0.25 starts the lower shade at 1 + 24 + 115 = 140, the thumb's bottom edge at
    // that value. A maximum of 0.75 ends the upper shade at 1 + 38 = 39, its top edge there.
    if (knobMinimum > 0.0)
    {
        const float top = (float) (y + t + (int) ((1.0 - knobMinimum) * (h - t)));
        if (top < (float) (y + h))
            g.fillRoundedRectangle ({ shadeX, top, shadeWidth, (float) (y + h) - top }, 2.0f);
    }
    if (knobMaximum < 1.0)
        g.fillRoundedRectangle ({ shadeX, (float) y, shadeWidth, (float) (int) ((1.0 - knobMaximum) * (h - t)) }, 2.0f);

    auto style = MakePanelStyle (thumb.getX(), thumb.getY(), thumb.getWidth(), thumb.getHeight(), thumbColour,
                                 thumbColour.contrasting (0.2f));
    style.gradient = true;
    DrawPanel (g, style);
    if (thumbText.isNotEmpty())
    {
        g.setColour (thumbColour.contrasting (1.0f));
        g.setFont (GetSchemeFont (2));
        g.drawText (thumbText, thumb, juce::Justification::centred, false);
    }
    DrawLearnBadge (g, getWidth(), getHeight(), {}, 0);
}

//==================================================================================================
HorizontalFillSlider::HorizontalFillSlider()
{
    SetDragAxis (1);
    SetUpOverlayLabel (*this, label);
    RefreshSkinColours();
    const auto& m = GetDrawingMetrics();
    // Last, because it runs resized(), which sizes the label and sets dragRange to the width.
    setSize (m.wideControlWidth, m.buttonHeight);
}

void HorizontalFillSlider::HideOutline()
{
    outline = false;
    repaint();
}

void HorizontalFillSlider::RefreshSkinColours()
{
    // The base runs first so that the fill colour chosen below is the one that stays.
    KnobControl::RefreshSkinColours();
    // The skin's fill-slider colour is its knob fill.
    if (! customColour)
        bodyColour = SliderRoles().knobFill;
}

void HorizontalFillSlider::resized()
{
    KnobControl::resized();
    label.setBounds (getLocalBounds());
    // A whole width of drag crosses the range. The floor of 1 keeps the division in mouseDrag()
    // valid at zero width.
    dragRange = juce::jmax (1, getWidth());
}

void HorizontalFillSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (! isEnabled() || ! event.mods.isLeftButtonDown())
        return;
    // The difference is taken backwards and subtracted below, so moving right raises the value. On
    // a width of 200 and a range of 0 to 1, 10 px to the right gives a delta of -0.05 and adds
    // 0.05, or 0.01 with Alt.
    double delta = (double) (lastX - event.x) / (double) dragRange * (knobMaximum - knobMinimum);
    if (event.mods.isAltDown())
        delta /= 5.0;
    // The value is clamped while lastX keeps following the pointer, so after overshooting an end
    // the bar answers as soon as the pointer turns back.
    dragValue = juce::jlimit (knobMinimum, knobMaximum, dragValue - delta);
    lastX = event.x;
    // With sendOnRelease set the server hears nothing during the drag, but the shown value and the
    // listeners still follow it.
    if (! sendOnRelease)
        SendValue (dragValue);
    SetValue (dragValue);
    TellListeners ([&] (KnobListener& l) { l.KnobValueChanged (this, event); });
}

juce::Rectangle<int> HorizontalFillSlider::GetBarBounds() const
{
    const auto& m = GetDrawingMetrics();
    const auto inner = getLocalBounds().reduced (m.skinUnit);
    const double range = knobMaximum - knobMinimum;
    const double proportion = range > 0.0 ? (knobValue - knobMinimum) / range : 0.0;
    const int width = juce::roundToInt (proportion * inner.getWidth());
    // Pulled in by the outline's thickness so the bar does not lie under it. For a range of -1 to
    // 1, value 0 fills half the inner width; an empty range gives proportion 0 and an empty bar.
    return inner.withWidth (width).reduced ((int) m.outlineThickness);
}

void HorizontalFillSlider::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const auto inner = getLocalBounds().reduced (m.skinUnit);
    const auto shown = [this] (juce::Colour c) {
        // The disabled look wins over the hover tint.
        if (! isEnabled())
            return c.withAlpha (SchemeMetrics::disabledAlpha);
        return isMouseOver() ? c.contrasting (0.05f) : c;
    };
    const auto panel = shown (SliderRoles().button);
    DrawPanelInRect (g, inner, panel, panel);
    const auto bar = GetBarBounds();
    if (! bar.isEmpty())
    {
        g.setColour (shown (bodyColour));
        g.fillRect (bar);
    }
    if (outline)
    {
        g.setColour (SliderRoles().outline);
        g.drawRoundedRectangle (inner.toFloat(), m.cornerSize, m.outlineThickness);
    }
    DrawLearnBadge (g, getWidth(), getHeight(), {}, 0);
}

//==================================================================================================
PanControl::PanControl()
{
    SetTarget (DT_TRACK, DF_PAN_LOGARITHMIC, -1);
    SetMidiLearn (true, true);
    SetMinimum (-1.0);
    SetMaximum (1.0);
    SetValueAndReset (0.0);
    SetUpOverlayLabel (*this, label);
}

// The area under the label; its top has to match the place resized() gives the label.
juce::Rectangle<int> PanControl::GetPanelBounds() const
{
    const auto& m = GetDrawingMetrics();
    const int top = m.skinUnit + m.labelHeight;
    return { m.skinUnit, top, getWidth() - 2 * m.skinUnit, getHeight() - top - m.skinUnit };
}

// Keeps the whole thumb inside the panel at both ends. At width 100, panel x 2 and thumb width 10
// the travel is 100 - 2 * 7 = 86: pan -1 gives x 2, pan 0 gives 45 and pan 1 gives 88, so the
// thumb ends at 98. The caller clamps the pan.
juce::Rectangle<int> PanControl::GetThumbBounds (double pan) const
{
    const auto panel = GetPanelBounds();
    const int thumbWidth = GetDrawingMetrics().panThumbWidth, width = getWidth();
    const int x = juce::roundToInt ((width - 2 * (panel.getX() + thumbWidth / 2)) * pan * 0.5) + width / 2 - thumbWidth / 2;
    return { x, panel.getY(), thumbWidth, panel.getHeight() };
}

void PanControl::resized()
{
    KnobControl::resized();
    const auto& m = GetDrawingMetrics();
    label.setBounds (0, m.skinUnit, getWidth(), m.labelHeight);
}

void PanControl::SendPan (double pan)
{
    CallServer (dataType, function, ServerValue::FromInt (index), ServerValue::FromDouble (pan));
}

void PanControl::mouseDown (const juce::MouseEvent& event)
{
    // Cleared first, so a press that ends in a menu, a learn action, a double click or another
    // button cannot go on as a drag.
    JUCE_ASSERT_MESSAGE_THREAD
    dragging = false;
    CallServer (dataType, DF_SELECT, ServerValue::FromInt (index), ServerValue::FromBool (true));
    if (HandleMenuOrLearnPress (event))
        return;
    if (IsDoubleClick (event, lastClick))
    {
        SendPan (0.0);
        repaint();
        return;
    }
    if (! IsLeftClick (event))
        return;
    pressX = event.x;
    // Read once at the press; mouseDrag() measures from this value and the press point, so nothing
    // accumulates between events.
    startPan = CallServerDirect (dataType, function, ServerValue::FromInt (index)).GetDouble();
    dragging = true;
}

void PanControl::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragging || ! event.mods.isLeftButtonDown() || getWidth() <= 0)
        return;
    // A full width moves the pan by 1, half of its range: at width 100, 30 px to the right of the
    // press takes 0.2 to 0.5. Past an end, the pointer must come back to where the limit was
    // reached before the pan moves again.
    SendPan (juce::jlimit (-1.0, 1.0, (double) (event.x - pressX) / (double) getWidth() + startPan));
    repaint();
}

void PanControl::paint (juce::Graphics& g)
{
    const auto& r = SliderRoles();
    const auto panel = GetPanelBounds();
    if (panel.isEmpty())
        return;
    DrawPanelInRect (g, panel, r.button, r.button);
    // The pan shown is the server's, read at each paint.
    const double pan = juce::jlimit (-1.0, 1.0, CallServerDirect (dataType, function, ServerValue::FromInt (index)).GetDouble());
    g.setColour (r.accent);
    g.fillRect (GetThumbBounds (pan));
    // The centre mark is painted after the thumb so that it stays visible when the pan is near the
    // middle.
    g.setColour (r.shade);
    g.fillRect (getWidth() / 2 - 1, panel.getY(), 2, panel.getHeight());
    DrawLearnBadge (g, getWidth(), getHeight(), {}, 0);
}
