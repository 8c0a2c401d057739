/*
 * Small controls built on the shared button or directly on a component: a round button, a
 * record-arm switch, a view's close button, a time signature display and a pulsing image. The
 * button types mostly set themselves up in their constructors and replace paintButton, leaving the
 * rest to ButtonControl. The arm switch also replaces the press handling and works from the
 * server's state instead of its own toggle state. The time signature caches its text when notified
 * and paints from that cache, while the pulse is a phase that a timer moves and paint turns into
 * opacity.
 */
#include "ui/ButtonFamily.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/UiScheme.h"

namespace
{
const SchemePalette::Roles& ButtonRoles()
{
    return GetDrawingPalette().GetRoles();
}
}

//==================================================================================================
CircularButtonControl::CircularButtonControl()
{
    Construct();
}

CircularButtonControl::CircularButtonControl (const juce::String& text) : ButtonControl (text)
{
    Construct();
}

// Must run after the ButtonControl constructor, whose bold font and accent border it replaces.
void CircularButtonControl::Construct()
{
    SetFont (juce::Font (GetDefaultFontName(), GetDrawingMetrics().circularButtonFontHeight, juce::Font::plain));
    ClearBorderColours();
}

void CircularButtonControl::paintButton (juce::Graphics& g, bool mouseOver, bool)
{
    const auto& m = GetDrawingMetrics();
    auto fill = findColour (buttonColourId);
    if (mouseOver)
        fill = fill.withAlpha (0.8f);
    const float unit = (float) m.skinUnit;
    // The radius leaves one skin unit free around the circle. A 40 x 30 button with a unit of 2
    // gets a radius of 15 - 2 = 13. A button too small for that draws nothing.
    const float r = (float) juce::jmin (getWidth(), getHeight()) / 2.0f - unit;
    if (r <= 0.0f)
        return;
    const auto centre = getLocalBounds().toFloat().getCentre();
    const auto circle = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre);
    g.setColour (fill);
    g.fillEllipse (circle);
    // The outline is derived from the fill, so it stays visible on whatever button colour is set.
    g.setColour (fill.contrasting (0.5f));
    g.drawEllipse (circle, m.outlineThickness);
    g.setColour (findColour (getToggleState() ? textColourOnId : textColourOffId));
    g.setFont (GetFont());
    // At most two lines; the minimum scale of 1.0 keeps the letters from being squeezed
    // horizontally.
    g.drawFittedText (getButtonText(), circle.reduced (unit).getSmallestIntegerContainer(), juce::Justification::centred,
                      2, 1.0f);
}

//==================================================================================================
ArmRecordButton::ArmRecordButton()
{
    SetTarget (DT_TRACK, DF_ARM_RECORD, -1);
    setClickingTogglesState (true);
    SetSelectsOnClick();
    SetMidiLearn (true, true);
    const auto& m = GetDrawingMetrics();
    setSize (m.narrowControlWidth, m.buttonHeight);
    setColour (buttonColourId, ButtonRoles().button);
    setColour (CustomLookAndFeel::buttonBorderOnColourId, ButtonRoles().record);
    // The skin has no colour of its own for an armed button: it is the record colour's.
    setColour (buttonOnColourId, ButtonRoles().record);
}

// Replaces ButtonControl's press handling altogether, so neither its server call nor its framework
// click happens here.
void ArmRecordButton::mouseDown (const juce::MouseEvent& event)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto indexValue = ServerValue::FromInt (index);
    // Sent before the button is tested, so the context menu opens with this track already
    // selected, and a disabled button still selects.
    CallServer (DT_TRACK, DF_SELECT, indexValue, ServerValue::FromBool (true));
    if (IsRightClick (event))
    {
        ShowContextMenu();
        return;
    }
    if (! IsLeftClick (event) || ! isEnabled())
        return;
    // The server is asked at the moment of the press, so a change made elsewhere since the last
    // paint is respected: if the track is already armed, the press disarms it.
    const bool armed = CallServerDirect (DT_TRACK, DF_ARM_RECORD, indexValue).GetBool();
    CallServer (DT_TRACK, DF_ARM_RECORD, indexValue, ServerValue::FromBool (! armed));
    repaint();
}

void ArmRecordButton::paintButton (juce::Graphics& g, bool mouseOver, bool)
{
    const auto& m = GetDrawingMetrics();
    // Read from the server on each paint, so the picture doesn't depend on the button's toggle
    // state.
    const bool armed = GetServerValue().GetBool();
    auto fill = findColour (buttonColourId);
    if (mouseOver)
        fill = fill.brighter (0.05f);
    if (! isEnabled())
        fill = fill.withAlpha (SchemeMetrics::disabledAlpha);
    // The armed state shows in the border and the icon; the fill keeps the normal button colour.
    const auto border = armed ? ButtonRoles().record : findColour (CustomLookAndFeel::buttonBorderOffColourId);
    const auto panel = getLocalBounds().reduced (m.skinUnit);
    DrawPanelAt (g, panel.getX(), panel.getY(), panel.getWidth(), panel.getHeight(), fill, border);
    const auto icon = armed ? GetSchemeImage ("arm_active_icon.svg") : GetSchemeDisabledImage ("arm_active_icon.svg");
    if (icon.isValid())
    {
        g.setOpacity (isEnabled() ? 1.0f : SchemeMetrics::disabledAlpha);
        DrawImageInComponent (g, icon, *this, 0, 0);
        // Restores full opacity, so that whatever is drawn next with this context isn't faded.
        g.setOpacity (1.0f);
    }
}

//==================================================================================================
CloseViewButton::CloseViewButton()
{
    const auto& m = GetDrawingMetrics();
    SetFont (juce::Font (GetDefaultFontName(), m.smallFontHeight, juce::Font::bold));
    setColour (CustomLookAndFeel::buttonBorderOffColourId, ButtonRoles().outline);
    SetTarget (DT_GLOBAL, DF_BACK, -1);
    // Without a server value, a left press goes to triggerClick and so to the click listeners, and
    // the address above is not called.
    SetSendsServerValue (false);
    SetImage (GetSchemeImage ("close_window_icon.png"), 0, 0);
    setSize (m.narrowControlWidth, m.buttonHeight);
}

//==================================================================================================
TimeSignatureButton::TimeSignatureButton()
{
    SetOwnerComponent (this);
    SetTarget (DT_PATTERN, DF_TIME_SIGNATURE_NUMERATOR, -1);
    const auto& m = GetDrawingMetrics();
    setSize (m.standardControlWidth, m.buttonHeight);
}

// Any change of the pattern selection or of either number reads both numbers again, so the text
// can't mix an old numerator with a new denominator. With 6 and 8 it becomes "6 / 8".
void TimeSignatureButton::ServerValueChanged (const ServerNotification& notification)
{
    const bool selected = notification.target == DT_PATTERN && notification.function == DF_SELECT;
    if (! selected && notification.function != DF_TIME_SIGNATURE_NUMERATOR
        && notification.function != DF_TIME_SIGNATURE_DENOMINATOR)
        return;
    const int numerator = CallServerDirect (dataType, DF_TIME_SIGNATURE_NUMERATOR).GetInt();
    const int denominator = CallServerDirect (dataType, DF_TIME_SIGNATURE_DENOMINATOR).GetInt();
    text = juce::String (numerator) + " / " + juce::String (denominator);
}

// A left press does nothing; the control only displays and offers its context menu.
void TimeSignatureButton::mouseDown (const juce::MouseEvent& event)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (IsRightClick (event))
        ShowContextMenu();
}

void TimeSignatureButton::paint (juce::Graphics& g)
{
    DrawPanelInRect (g, getLocalBounds().reduced (GetDrawingMetrics().skinUnit), ButtonRoles().button,
                     juce::Colours::transparentBlack);
    g.setColour (ButtonRoles().text);
    g.setFont (GetSchemeFont (2));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

//==================================================================================================
PulseControl::PulseControl()
{
    SetOwnerComponent (this);
}

PulseControl::~PulseControl()
{
    stopTimer();
}

// Starts at full opacity; calling it during a pulse restarts the cycle.
void PulseControl::StartPulse()
{
    phase = 1.0f;
    repaint();
    startTimer (pulsePeriodMs);
}

void PulseControl::StopPulse()
{
    // Already at rest, so the repaint is saved. The exact comparison works because the resting
    // phase is assigned as 1.0f, not reached by arithmetic.
    if (! isTimerRunning() && phase == 1.0f)
        return;
    phase = 1.0f;
    stopTimer();
    repaint();
}

void PulseControl::SetImage (const juce::Image& newImage)
{
    // The same pixel data means the same picture, so setting it repeatedly costs no repaint.
    if (newImage.getPixelData() == image.getPixelData())
        return;
    image = newImage;
    repaint();
}

void PulseControl::timerCallback()
{
    // The phase falls from 1 to -1 and jumps back to 1. Its absolute value is the opacity, so the
    // image fades out towards 0 and in again, and the jump is invisible because both ends are
    // fully opaque. At 50 ms a tick, a cycle takes about a second.
    phase -= 0.1f;
    if (phase < -1.0f)
        phase = 1.0f;
    repaint();
}

void PulseControl::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;
    g.setOpacity (juce::jlimit (0.0f, 1.0f, std::abs (phase)));
    DrawImageInComponent (g, image, *this, 0, 0);
}
