/*
 * Draws a rotary knob and turns mouse drags into values for the server, with the framework slider
 * used only to tell its own listeners. A press sets the starting dragValue, each drag moves it,
 * and SendValue passes it on while SetValue stores the knobValue that is drawn. With sendOnRelease
 * the server hears only at mouse up. A timer reads the server's value back, except for an endless
 * knob, which sends relative steps and has no position to read.
 */
#include "ui/KnobControl.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

KnobControl::KnobControl()
{
    SetOwnerComponent (this);
    SetMidiLearn (false, true);
    // The knob draws itself and takes every press: no text box of the framework's.
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    SetDragSpeed (1.0f);
    // The range must be set before the value, because the framework slider limits a value to its
    // current range.
    UpdateSliderRange();
    setValue (knobValue, juce::dontSendNotification);
    RefreshSkinColours();
    gapAngle = SchemeMetrics::knobGapAngle;
    const int size = GetDrawingMetrics().knobSize;
    // Calls resized, which sets the drawing box before the first paint.
    setSize (size, size);
    startTimer (pollPeriodMs);
}

KnobControl::~KnobControl()
{
    stopTimer();
}

void KnobControl::RefreshSkinColours()
{
    const auto& r = GetDrawingPalette().GetRoles();
    trackColour = r.knobOutline;
    valueColour = r.knobFill;
    limitColour = r.sliderTrack;
    // A colour given through SetKnobColour survives a change of scheme; the other colours follow
    // the palette.
    if (! customColour)
        bodyColour = r.knobBody;
}

void KnobControl::SetKnobColour (juce::Colour colour)
{
    customColour = true;
    RefreshSkinColours();
    bodyColour = colour;
    repaint();
}

void KnobControl::SetValue (double newValue)
{
    // The minimum must not lie above the maximum here, although UpdateSliderRange accepts them in
    // either order.
    const double clamped = juce::jlimit (knobMinimum, knobMaximum, newValue);
    if (std::abs (clamped - knobValue) >= 1e-16)
    {
        knobValue = clamped;
        repaint();
    }
    setValue (clamped, juce::sendNotificationAsync);
}

void KnobControl::SetValueAndReset (double newValue)
{
    SetValue (newValue);
    // The reset value is limited by the range in force now, so set the minimum and maximum before
    // calling this.
    resetValue = (float) juce::jlimit (knobMinimum, knobMaximum, newValue);
}

void KnobControl::UpdateSliderRange()
{
    // The framework slider only relays the value to its listeners; it must not clamp it.
    const double low = juce::jmin (knobMinimum, knobMaximum);
    // The slider needs a maximum above its minimum, so equal ends are pushed apart by a tiny
    // amount. The interval of 0 means no snapping.
    setRange (low, juce::jmax (low + 1e-9, juce::jmax (knobMinimum, knobMaximum)), 0.0);
}

void KnobControl::SetMinimum (double value)
{
    knobMinimum = value;
    UpdateSliderRange();
    repaint();
}

void KnobControl::SetMaximum (double value)
{
    knobMaximum = value;
    UpdateSliderRange();
    repaint();
}

void KnobControl::SetFillFromEnd (bool fromEnd)
{
    fillFromEnd = fromEnd;
    repaint();
}

void KnobControl::AddKnobListener (KnobListener* listener)
{
    // A listener added twice is stored once.
    if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void KnobControl::RemoveKnobListener (KnobListener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void KnobControl::ResetToDefault()
{
    // Clears the last drag step, so the release after a reset does not send it again from an
    // endless knob.
    step = 0.0f;
    SetValue (resetValue);
    SendValue (resetValue);
}

void KnobControl::SetDragSpeed (float speed)
{
    // The speed becomes the pixels needed for a full turn: 1 gives 100, 0.5 gives 200, and zero or
    // less counts as 0.02 and gives 5000. Speeds of 20 and above leave the range as it was, which
    // keeps it from reaching zero, the divisor in mouseDrag.
    if (speed <= 0.0f)
        speed = 0.02f;
    if (1.0f / speed > 0.05f)
        dragRange = (int) (100.0f / speed);
}

void KnobControl::SendValue (double value)
{
    if (! serverControlled)
        return;
    const auto indexValue = ServerValue::FromInt (index);
    if (function == DF_PLUGIN_PARAMETER)
    {
        // Plug-in parameters use a coarser tolerance than other values, and their automation is
        // recorded with the parameter index instead of -1.
        const double current = CallServerDirect (dataType, function, indexValue).GetDouble();
        if (std::abs (current - value) <= 0.001)
            return;
        CallServer (dataType, function, indexValue, ServerValue::FromDouble (value));
        RecordAutomationForCurrent (dataType, function, value, index);
        return;
    }
    // A position equal to the server's is not sent again. An endless knob sends a step, which
    // cannot be compared with a position, so only a step of zero is dropped.
    if (! endless)
    {
        if (std::abs (CallServerDirect (dataType, function, indexValue).GetDouble() - value) < 1e-16)
            return;
    }
    else if (value == 0.0)
        return;
    CallServer (dataType, function, indexValue, ServerValue::FromDouble (value));
    RecordAutomationForCurrent (dataType, function, value, -1);
}

void KnobControl::mouseDown (const juce::MouseEvent& event)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isEnabled())
    {
        repaint();
        return;
    }
    // Listeners hear of the press before it is sorted, so right and double clicks reach them too.
    TellListeners ([&] (KnobListener& l) { l.KnobPressed (this, event); });
    if (IsRightClick (event))
        ShowContextMenu();
    else if (IsDoubleClick (event, lastClick))
    {
        if (doubleClickResets)
        {
            ResetToDefault();
            TellListeners ([&] (KnobListener& l) { l.KnobValueChanged (this, event); });
        }
    }
    else if (IsLeftClick (event))
    {
        lastX = event.x;
        lastY = event.y;
        if (! endless)
        {
            if (event.mods.isCtrlDown())
            {
                ResetToDefault();
                TellListeners ([&] (KnobListener& l) { l.KnobValueChanged (this, event); });
            }
            // Starts from the server's value, as knobValue may lag behind it by up to one timer
            // period.
            dragValue = serverControlled ? GetServerValue().GetDouble() : knobValue;
        }
    }
    repaint();
}

void KnobControl::mouseDrag (const juce::MouseEvent& event)
{
    if (! isEnabled() || ! event.mods.isLeftButtonDown())
        return;
    // Axis 2 is vertical and 1 horizontal; other values give no movement. Dragging up 10 pixels
    // gives -10, with a range of 100 a delta of -0.1, and so a step of +0.1 after the sign change
    // below.
    const int pixels = dragAxis == 2 ? event.y - lastY : dragAxis == 1 ? lastX - event.x : 0;
    float delta = (float) pixels / (float) dragRange;
    if (! endless && event.mods.isCtrlDown())
        dragValue = resetValue;
    else
    {
        // Scales the step to the span: on a knob from 0 to 10 those 10 pixels move it by 1, or by
        // 0.2 with Alt held. A maximum below 1 is not scaled, so a knob from 0 to 0.5 crosses its
        // span in 50 pixels.
        if (knobMaximum >= 1.0)
            delta *= (float) (knobMaximum - knobMinimum);
        if (event.mods.isAltDown())
            delta /= 5.0f;
        step = -delta;
        dragValue += step;
        if (endless)
        {
            // Wraps by jumping to the opposite end and drops the excess: 1.03 becomes 0, not 0.03.
            if (dragValue < 0.0)
                dragValue = 1.0;
            else if (dragValue > 1.0)
                dragValue = 0.0;
        }
    }
    if (! endless)
        dragValue = juce::jlimit (knobMinimum, knobMaximum, dragValue);
    // Updated while Ctrl holds the reset value too, so letting go of Ctrl does not add the
    // distance moved meanwhile.
    lastX = event.x;
    lastY = event.y;
    if (! sendOnRelease)
        SendValue (endless ? (double) step : dragValue);
    SetValue (dragValue);
    TellListeners ([&] (KnobListener& l) { l.KnobValueChanged (this, event); });
}

void KnobControl::mouseUp (const juce::MouseEvent& event)
{
    TellListeners ([&] (KnobListener& l) { l.KnobReleased (this, event); });
    // At mouse up the framework still reports the button being released, so this is true for a
    // left release.
    if (isEnabled() && event.mods.isLeftButtonDown())
    {
        if (sendOnRelease)
            SendValue (endless ? (double) step : dragValue);
        HandleLearnClick();
        step = 0.0f;
    }
    repaint();
}

void KnobControl::timerCallback()
{
    if (! isShowing() || endless)
        return;
    gapAngle = SchemeMetrics::knobGapAngle;
    if (dataType == 0 || function == 0)
        return;
    // Until the release the server still holds the old value, and reading it would pull the knob
    // back under the mouse.
    if (sendOnRelease && isMouseButtonDown())
        return;
    // SetValue does not call SendValue, so a polled value is not sent back to the server.
    SetValue (GetServerValue().GetDouble());
}

void KnobControl::ServerValueChanged (const ServerNotification& notification)
{
    // Only a learn change needs a repaint here, as values arrive through the timer.
    if (notification.function == DF_LEARN)
        repaint();
}

void KnobControl::SetParameterTarget (int parameterIndex)
{
    BaseGuiControl::SetParameterTarget (parameterIndex);
    repaint();
}

void KnobControl::resized()
{
    int x = margin, width = getWidth() - 2 * margin;
    const int height = getHeight() - 2;
    // If the margins leave less width than height, the box becomes square at x = 1. A 40 by 40
    // knob with a margin of 5 has 30 by 38 left and gets 38 by 38.
    if (width < height)
    {
        x = 1;
        width = height;
    }
    drawingBox = { x, 1, width, height };
}

double KnobControl::GetProportion() const
{
    if (endless)
    {
        if (knobValue > 1.0)
            return knobValue - std::floor (knobValue);
        return knobValue < 0.0 ? knobValue + 1.0 : knobValue;
    }
    if (bipolar && knobMaximum > knobMinimum)
        return (knobValue - knobMinimum) / (knobMaximum - knobMinimum);
    return knobValue;
}

void KnobControl::paint (juce::Graphics& g)
{
    const float v = (float) GetProportion();
    const float x0 = (float) drawingBox.getX() + 2.0f, y0 = (float) drawingBox.getY() + 2.0f;
    const float wb = (float) drawingBox.getWidth() - 4.0f + 1.0f, hb = (float) drawingBox.getHeight() - 4.0f;
    if (wb <= 0.0f || hb <= 0.0f)
        return;
    const juce::Rectangle<float> box (x0, y0, wb, hb);
    const auto centre = box.getCentre();
    const float gap = gapAngle / 360.0f * 2.0f * 3.14156f;
    // Angles run clockwise from the top in radians. A gap of 90 degrees puts the start near 3.93,
    // at the lower left, with a sweep of about 4.71, so half of the sweep ends at the top.
    const float start = gap / 2.0f + 3.1416f, sweep = 6.2832f - gap;
    const float disabledAlpha = 0.66f * SchemeMetrics::disabledAlpha;
    const auto arc = isEnabled() ? valueColour : valueColour.withAlpha (disabledAlpha);

    juce::Path track;
    // Reaches slightly past both ends of the sweep so that the track frames a full value arc.
    track.addPieSegment (box, start - 0.06f, start + sweep + 0.06f, 0.7f);
    g.setColour (trackColour.withAlpha (0.3f));
    g.fillPath (track);

    float a = start, l = sweep * v;
    if (fillFromEnd)
    {
        a = start + sweep * v;
        l = sweep * (1.0f - v);
    }
    float from = a, to = a + l;
    if (endless)
    {
        from = a + l - 0.1f;
        to = a + l + 0.1f;
    }
    else if (bipolar)
    {
        // At the exact middle the arc would have no length, so a sliver of 2 percent of the sweep
        // is drawn instead.
        if (std::abs (knobValue - (knobMinimum + knobMaximum) * 0.5) < 1e-16)
        {
            from = start + 0.49f * sweep;
            to = start + 0.51f * sweep;
        }
        else
        {
            from = start + 0.5f * sweep;
            to = start + l;
        }
    }
    juce::Path value;
    // Below the middle a bipolar arc ends before it starts: at 0.25 it runs from 0.5 back to 0.25,
    // so the angles are put in order.
    value.addPieSegment (box, juce::jmin (from, to), juce::jmax (from, to), 0.7f);
    g.setColour (arc);
    g.fillPath (value);

    const float bodyRadius = wb * 0.5f * SchemeMetrics::knobBodyProportion;
    if (isEnabled())
    {
        g.setColour (bodyColour);
        g.fillEllipse (juce::Rectangle<float> (2.0f * bodyRadius, 2.0f * bodyRadius).withCentre (centre));
    }

    const auto pointerColour = GetDrawingPalette().GetRoles().text;
    // The dot marks the value itself and does not depend on which end the arc is filled from.
    const auto pointer = centre.getPointOnCircumference (0.53f * wb * 0.5f, start + sweep * v);
    g.setColour (isEnabled() ? pointerColour : pointerColour.withAlpha (disabledAlpha));
    g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre (pointer));

    const auto limitMark = [&] (double at, juce::Colour colour) {
        const float angle = start + sweep * (float) at;
        const auto inner = centre.getPointOnCircumference (bodyRadius, angle);
        const auto outer = centre.getPointOnCircumference (wb * 0.5f - juce::jmax (0.0f, wb / 20.0f), angle);
        g.setColour (colour);
        g.drawLine ({ inner, outer }, 1.0f);
    };
    if (knobMinimum > 0.0)
        limitMark (knobMinimum, v > knobMinimum ? valueColour.contrasting (1.0f) : limitColour.contrasting (1.0f));
    if (knobMaximum < 1.0)
        limitMark (knobMaximum, limitColour.contrasting (1.0f));

    DrawLearnBadge (g, getWidth(), getHeight(), {}, 0);
}
