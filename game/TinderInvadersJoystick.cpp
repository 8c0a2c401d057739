/*
 * Turns the mouse's horizontal place into a signed offset from the strip's centre, drawn as the
 * knob's place and read by callers as a fraction of the travel. Layout sets the travel first;
 * until then it is 0, so the offset cannot leave 0.
 */
#include "game/TinderInvadersJoystick.h"

#include "app/OptionsData.h"
#include "game/MiniGameImages.h"
#include "platform/Threading.h"

TinderInvadersJoystick::TinderInvadersJoystick() : knob (MiniGameImages::Load ("TI-JS.png"))
{
    setOpaque (true);
}

double TinderInvadersJoystick::GetPosition() const noexcept
{
    return travel == 0 ? 0.0 : (double) offset / travel;
}

// The options clamp on reading the file; a value set since is clamped here again.
double TinderInvadersJoystick::GetWidthFactor()
{
    return juce::jlimit (1.5, 3.0, GetOptions().joystick_width.load());
}

double TinderInvadersJoystick::GetDeadSpace()
{
    return juce::jlimit (0.0, 0.75, GetOptions().joystick_dead_space.load());
}

void TinderInvadersJoystick::resized()
{
    scaledKnob = MiniGameImages::ToSize (knob, getHeight(), getHeight());
    // Half the strip less half the knob, so the knob stops at the edge: a 200 wide strip with a 40
    // wide knob gives 80. MoveTo(150) then sets offset 50, position 0.625. A knob wider than the
    // strip gives 0, which GetPosition must not divide by.
    travel = juce::jmax (0, getWidth() / 2 - scaledKnob.getWidth() / 2);
    offset = juce::jlimit (-travel, travel, offset);
}

void TinderInvadersJoystick::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    if (scaledKnob.isValid())
        g.drawImageAt (scaledKnob, getWidth() / 2 + offset - scaledKnob.getWidth() / 2, 0);
}

void TinderInvadersJoystick::MoveTo (int x)
{
    offset = juce::jlimit (-travel, travel, x - getWidth() / 2);
    repaint();
}

void TinderInvadersJoystick::mouseDown (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    pressed = true;
    MoveTo (event.x);
}

void TinderInvadersJoystick::mouseDrag (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (pressed && event.x - getWidth() / 2 != offset)
        MoveTo (event.x);
}

void TinderInvadersJoystick::mouseUp (const juce::MouseEvent&)
{
    TB_ASSERT_MESSAGE_THREAD;
    pressed = false;
    offset = 0;
    repaint();
}
