/*
 * Buttons that act on the press rather than the release and can mirror a value held by the server.
 * mouseDown selects the target if asked, lets a menu or learn press take over, and then either
 * triggers the framework's click or sends a value to the server. For a toggle that sends, the
 * server's answer decides the state shown, and timerCallback keeps following it afterwards. States
 * taken over from the server or a parameter are set without notification, so click listeners don't
 * mistake them for a press.
 */
#include "ui/ButtonControl.h"

#include "app/AppState.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/CustomLookAndFeel.h"

namespace
{
juce::Image Desaturated (const juce::Image& source)
{
    if (! source.isValid())
        return {};
    auto copy = source.createCopy();
    copy.desaturate();
    return copy;
}

// Compares the pixel data pointers, not the pixels: two handles to one image match, a createCopy()
// result does not. Two null images match as well, since both pointers are null.
bool SameImage (const juce::Image& a, const juce::Image& b)
{
    return a.getPixelData() == b.getPixelData();
}
}

ButtonControl::ButtonControl() : juce::TextButton()
{
    Construct();
}

ButtonControl::ButtonControl (const juce::String& text) : juce::TextButton (text)
{
    Construct();
}

// Shared by both constructors. Colours, font and size are copied from the current palette and
// metrics, so a derived constructor can override them simply by setting its own afterwards.
void ButtonControl::Construct()
{
    SetOwnerComponent (this);
    SetMidiLearn (false, true);
    const auto& m = GetDrawingMetrics();
    const auto& r = GetDrawingPalette().GetRoles();
    font = juce::Font (GetDefaultFontName(), m.buttonFontHeight, juce::Font::bold);
    setColour (CustomLookAndFeel::buttonBorderOffColourId, juce::Colours::transparentBlack);
    setColour (CustomLookAndFeel::buttonBorderOnColourId, r.accent);
    setColour (buttonColourId, r.button);
    setColour (buttonOnColourId, r.button);
    setColour (textColourOffId, r.text);
    setColour (textColourOnId, r.text);
    setSize (m.standardControlWidth, m.buttonHeight);
    startTimer (pollPeriodMs);
}

ButtonControl::~ButtonControl()
{
    // Timer and listener links are cut while the object is still whole, so that no callback
    // reaches a half-destroyed button.
    stopTimer();
    ClearAsynchronousListenerReferences();
}

void ButtonControl::SetSendsServerValue (bool sends)
{
    sendsServerValue = sends;
    if (! sends)
        SetMidiLearn (false, true);
}

void ButtonControl::ShowToggleText()
{
    // An empty text for the current state leaves the button's text as it is, so buttons without
    // toggle texts can come through here unchanged.
    const auto& text = getToggleState() ? onText : offText;
    if (text.isNotEmpty())
        setButtonText (text);
}

void ButtonControl::SetToggleTexts (const juce::String& on, const juce::String& off)
{
    setClickingTogglesState (true);
    onText = on;
    offText = off;
    ShowToggleText();
}

void ButtonControl::SetToggleImages (const juce::Image& on, const juce::Image& off, int xOffset)
{
    setClickingTogglesState (true);
    imageX = xOffset;
    imageY = 0;
    // With both texts empty, ShowToggleText does nothing, and a state change swaps the images
    // alone.
    onText.clear();
    offText.clear();
    if (SameImage (on, image))
        return;
    image = on;
    offImage = off;
    disabledImage = Desaturated (on);
    repaint();
}

void ButtonControl::SetImage (const juce::Image& newImage, int xOffset, int yOffset)
{
    imageX = xOffset;
    imageY = yOffset;
    if (SameImage (newImage, image))
        return;
    image = newImage;
    disabledImage = Desaturated (newImage);
    repaint();
}

// Renders the path into a button-sized image and uses it as the on image, with a half-transparent
// copy as the off image. The text colour is read now, so set the button's colours before calling
// this.
void ButtonControl::SetIconPath (const juce::Path& path)
{
    const auto& m = GetDrawingMetrics();
    const float w = (float) m.standardControlWidth, h = (float) m.buttonHeight;
    juce::Image rendered (juce::Image::ARGB, m.standardControlWidth, m.buttonHeight, true);
    const auto bounds = path.getBounds();
    // Guards the divisions below. A path without width or height, such as a straight horizontal
    // line, gives a fully transparent icon.
    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
    {
        juce::Graphics g (rendered);
        g.setColour (findColour (textColourOnId));
        // Fits the path into the middle 80% of the width and 50% of the height. For a 100 x 20
        // button and a 10 x 10 path starting at the origin, the scales are 8 and 1 and the icon
        // covers x 10 to 90 and y 5 to 15.
        const auto transform = juce::AffineTransform::scale (0.8f * w / bounds.getWidth(), 0.5f * h / bounds.getHeight())
                                   .translated (0.1f * w, 0.25f * h);
        g.strokePath (path, juce::PathStrokeType (2.0f * (float) GetInterfaceScale()), transform);
    }
    auto off = rendered.createCopy();
    off.multiplyAllAlphas (0.5f);
    SetToggleImages (rendered.createCopy(), off, 0);
}

void ButtonControl::SetButtonColour (juce::Colour colour)
{
    setColour (buttonColourId, colour);
    setColour (textColourOffId, colour.contrasting (0.6f));
    const auto darker = colour.darker (0.95f);
    setColour (buttonOnColourId, darker);
    setColour (textColourOnId, darker.contrasting (1.0f));
    repaint();
}

void ButtonControl::ClearBorderColours()
{
    setColour (CustomLookAndFeel::buttonBorderOnColourId, juce::Colours::transparentBlack);
    setColour (CustomLookAndFeel::buttonBorderOffColourId, juce::Colours::transparentBlack);
}

void MakeButtonTransparent (juce::Button& button)
{
    button.setColour (CustomLookAndFeel::buttonBorderOffColourId, juce::Colours::transparentBlack);
    button.setColour (CustomLookAndFeel::buttonBorderOnColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
}

void ButtonControl::mouseDown (const juce::MouseEvent& event)
{
    // Selection comes before the other tests, so a right press or a press on a disabled button
    // selects too.
    JUCE_ASSERT_MESSAGE_THREAD
    if (selectsOnClick)
        CallServer (dataType, DF_SELECT, ServerValue::FromInt (index), ServerValue::FromBool (true));
    if (HandleMenuOrLearnPress (event))
        return;
    if (! IsLeftClick (event) || ! isEnabled())
        return;

    setState (buttonDown);
    if (! sendsServerValue)
    {
        // The framework's click runs asynchronously, after this handler has returned.
        triggerClick();
        return;
    }
    const bool toggles = getClickingTogglesState();
    // A toggle asks for the opposite of its present state; a plain button sends true on each
    // press.
    const bool value = toggles ? ! getToggleState() : true;
    const auto result = CallServer (dataType, function, ServerValue::FromInt (index), ServerValue::FromBool (value));
    if (toggles)
    {
        // The server may refuse: if an off button sends true and the answer is false, it stays
        // off. This branch returns without triggerClick, whose own toggling would flip the state a
        // second time.
        if (result.GetBool() != getToggleState())
            setToggleState (result.GetBool(), juce::dontSendNotification);
        ShowToggleText();
        return;
    }
    triggerClick();
}

// The base class is not called, so the release can't fire a second click after the one from
// mouseDown. The modifiers of a release still hold the button that was let go.
void ButtonControl::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isLeftButtonDown() || ! event.mods.isAnyMouseButtonDown())
        setState (buttonNormal);
}

void ButtonControl::paint (juce::Graphics& g)
{
    juce::TextButton::paint (g);
    g.setOpacity (isEnabled() ? 1.0f : SchemeMetrics::disabledAlpha);
    const juce::Image* shown = nullptr;
    // The off image is used only by a toggle that has one; otherwise the main image serves both
    // states. A disabled button shows the grey version of the main image whatever its state.
    if (isEnabled())
        shown = getClickingTogglesState() && offImage.isValid() ? (getToggleState() ? &image : &offImage) : &image;
    else
        shown = &disabledImage;
    if (shown != nullptr && shown->isValid())
        DrawImageInComponent (g, *shown, *this, imageX, imageY);
    g.setOpacity (1.0f);
    if (isVisible())
        DrawLearnBadge (g, getWidth(), getHeight(), {}, 0);
}

void ButtonControl::timerCallback()
{
    // Polling is for toggles that send. Both settings must be in place before the first tick, 100
    // ms after construction, because this stop is final: the class starts the timer only in
    // Construct.
    if (! sendsServerValue || ! getClickingTogglesState())
    {
        stopTimer();
        return;
    }
    // A hidden button saves the server call but keeps its timer, so it catches up within about one
    // period of being shown again.
    if (! isShowing())
        return;
    const bool state = GetServerValue().GetBool();
    if (state == getToggleState())
        return;
    setToggleState (state, juce::dontSendNotification);
    ShowToggleText();
}

void ButtonControl::ServerValueChanged (const ServerNotification& notification)
{
    if (notification.target == dataType && notification.function == function)
        repaint();
}

void ButtonControl::SetParameterTarget (int parameterIndex)
{
    BaseGuiControl::SetParameterTarget (parameterIndex);
    repaint();
}

void ButtonControl::AsynchronousValueChanged (ParameterValueObject* parameter)
{
    const auto value = parameter->GetValue();
    if (value.isBool())
        setToggleState ((bool) value, juce::dontSendNotification);
}

//==================================================================================================
WindowButtonControl::WindowButtonControl()
{
    const auto& m = GetDrawingMetrics();
    setSize (m.narrowControlWidth, m.buttonHeight);
}

void WindowButtonControl::paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown)
{
    // Draws the text without the background; the image is added by ButtonControl::paint, which
    // calls this first.
    getLookAndFeel().drawButtonText (g, *this, mouseOver, buttonDown);
}

//==================================================================================================
CloseEditorButton::CloseEditorButton() : ButtonControl ("Close")
{
    const auto& m = GetDrawingMetrics();
    setSize (m.standardControlWidth, m.buttonHeight);
    SetTarget (DT_SONG, DF_SHOW_TRACKS, -1);
    addListener (this);
}

CloseEditorButton::~CloseEditorButton()
{
    removeListener (this);
}

void CloseEditorButton::buttonClicked (juce::Button*)
{
    // Closes one thing per click: the first curve editor found open is deselected, hidden, and
    // ends the call. Only when neither is open are the tracks shown.
    for (int curve : { (int) DT_PATTERN_AUTOMATION_CURVE, (int) DT_DRUM_SOUND_AUTOMATION_CURVE })
        if (CallServerDirect (curve, DF_SHOW_CURVE_EDITOR).GetBool())
        {
            CallServer (curve, DF_SELECT, ServerValue::FromInt (-1));
            CallServer (curve, DF_SHOW_CURVE_EDITOR, {}, ServerValue::FromBool (false));
            return;
        }
    CallServer (DT_SONG, DF_SHOW_TRACKS, {}, ServerValue::FromBool (true));
}
