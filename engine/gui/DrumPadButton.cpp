/*
 * Turns mouse presses on a pad into MIDI notes sent through the server, and draws the pad. The
 * pressed flag ties it together: mouseDown sets it after sending the note, and Release clears it
 * and sends the ending message. Mouse release, hiding and destruction all go through Release, so a
 * held note is ended once whichever comes first.
 */
#include "engine/gui/DrumPadButton.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/UiScheme.h"

#include <cmath>

namespace
{
// 144 is the MIDI status byte for note-on on channel 1, and a note-on with velocity 0 ends the
// note. Pad 0 pressed at its centre sends "144 36 127".
void SendNote (int note, int velocity)
{
    CallServer (DT_GLOBAL, DF_MIDI_INPUT_MESSAGE,
                ServerValue::FromMidiText ("144 " + juce::String (note) + " " + juce::String (velocity)));
}
} // namespace

// Notes run upwards from 36 while labels count from 1: pad index 3 plays note 39 and is first
// labelled "4".
DrumPadButton::DrumPadButton (int padIndex) : label (juce::String (padIndex + 1)), note (36 + padIndex)
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("DrumPadButton");
    SetOwnerComponent (this);
    SetTarget (DT_ONSCREEN_MIDI_INPUT, DF_PROPERTIES, -1);
}

DrumPadButton::~DrumPadButton()
{
    Release();
}

// Each axis is scored by its distance from the centre and the lower score wins, so a press near
// any edge is soft. On a pad 100 wide, x = 75 is halfway out and gives 0.5 * 62 + 65 = 96.
int DrumPadButton::VelocityAt (juce::Point<float> p, juce::Rectangle<float> pad)
{
    const auto axis = [] (float centre, float position, float half) {
        // A pad without size counts as pressed at its edge, which avoids dividing by zero. Points
        // outside a pad score below 65, down to the floor of 5.
        const float distance = half > 0.0f ? std::abs (centre - position) / half : 1.0f;
        return juce::jmax (5.0f, (1.0f - distance) * 62.0f + 65.0f);
    };
    const float v = juce::jmin (axis (pad.getCentreX(), p.x, pad.getWidth() * 0.5f),
                                axis (pad.getCentreY(), p.y, pad.getHeight() * 0.5f));
    return (int) std::lround (v);
}

void DrumPadButton::SetLabel (const juce::String& text)
{
    if (label != text)
    {
        label = text;
        repaint();
    }
}

void DrumPadButton::SetColours (juce::Colour pad, juce::Colour second)
{
    padColour = pad;
    secondColour = second;
    repaint();
}

// Does nothing unless a note is held, so callers need not check first.
void DrumPadButton::Release()
{
    if (! pressed)
        return;
    pressed = false;
    SendNote (note, 0);
    repaint();
}

void DrumPadButton::mouseDown (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The menu and learn handling sees the press first, even on a disabled pad; a press it takes
    // plays no note.
    if (HandleMenuOrLearnPress (e) || ! IsLeftClick (e) || ! isEnabled())
        return;
    // A second pointer on a held pad restarts its note rather than stacking another.
    Release();
    const int v = VelocityAt (e.position, getLocalBounds().toFloat());
    SendNote (note, v);
    lastVelocity = v;
    pressed = true;
    repaint();
    // Subtracting 36 turns the note back into the pad's index, which is also the drum sound's
    // index.
    CallServer (DT_DRUM_SOUND, DF_SELECT, ServerValue::FromInt (note - 36));
}

void DrumPadButton::mouseUp (const juce::MouseEvent&)
{
    Release();
}

// A pad hidden while held may not get its mouse release, which would leave the note sounding.
void DrumPadButton::visibilityChanged()
{
    if (! isVisible())
        Release();
}

void DrumPadButton::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const auto& r = GetDrawingPalette().GetRoles();
    auto area = getLocalBounds().toFloat().reduced ((float) m.borderUnit);
    // Softer presses look darker: velocity 127 darkens by 0, and 65 by about 0.98.
    auto fill = pressed ? padColour.darker (2.0f * (1.0f - (float) lastVelocity / 127.0f)) : padColour;
    if (! isEnabled())
        fill = fill.withMultipliedAlpha (SchemeMetrics::disabledAlpha);
    // While pressed, both gradient ends are the same colour, so the pad looks flat.
    g.setGradientFill (juce::ColourGradient (pressed ? fill : secondColour, area.getTopLeft(), fill, area.getBottomLeft(), false));
    g.fillRoundedRectangle (area, m.cornerSize);
    g.setColour (pressed ? r.text : fill.brighter (0.3f));
    g.drawRoundedRectangle (area, m.cornerSize, m.outlineThickness);
    // Dark text on the light pads, the scheme's text on the others.
    auto text = fill.getPerceivedBrightness() > 0.5f ? r.background : r.text;
    g.setColour (isEnabled() ? text : text.withMultipliedAlpha (SchemeMetrics::disabledTextAlpha));
    g.setFont (GetSchemeFont (2));
    g.drawFittedText (label, area.reduced ((float) m.borderUnit).toNearestInt(), juce::Justification::centred, 2);
}
