/*
 * Draws and handles one octave scroll button of the on-screen keyboard. A click reads the
 * keyboard's lowest visible key, works out the next multiple of twelve in the button's direction
 * and hands it back to the keyboard. Painting takes its colours and the arrow's axis from the
 * keyboard too, so the button needs its owner alive for as long as it exists.
 */
#include "engine/gui/OnscreenMidiKeyboardUpDownButton.h"

#include "engine/gui/OnscreenMidiKeyboard.h"

#include <juce_audio_utils/juce_audio_utils.h>

OnscreenMidiKeyboardUpDownButton::OnscreenMidiKeyboardUpDownButton (OnscreenMidiKeyboard& k, int d)
    : juce::Button ({}), owner (k), direction (d)
{
    setTooltip (direction < 0 ? TRANS ("Octave down") : TRANS ("Octave up"));
}

void OnscreenMidiKeyboardUpDownButton::clicked()
{
    const int lowest = (int) owner.GetLowestVisibleKey();
    // Down from 50 gives 48, but from 48 the minus one makes it 47 / 12 = 3, so 36; up gives 60
    // from both. At 0, -1 / 12 truncates to 0, so a click down stays there.
    owner.SetLowestVisibleKey ((float) (direction < 0 ? 12 * ((lowest - 1) / 12) : 12 * (lowest / 12 + 1)));
}

void OnscreenMidiKeyboardUpDownButton::paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown)
{
    auto background = owner.findColour (juce::MidiKeyboardComponent::upDownButtonBackgroundColourId);
    g.fillAll (mouseOver ? background.brighter (0.1f) : background);
    const auto area = getLocalBounds().toFloat().reduced (getWidth() * 0.25f, getHeight() * 0.3f);
    juce::Path arrow;
    // The arrow points along the keys: toward the lower or the higher notes.
    const bool alongX = owner.getWidth() >= owner.getHeight();
    const bool towardStart = direction < 0;
    if (alongX)
        arrow.addTriangle (towardStart ? area.getRight() : area.getX(), area.getY(),
                           towardStart ? area.getRight() : area.getX(), area.getBottom(),
                           towardStart ? area.getX() : area.getRight(), area.getCentreY());
    else
        arrow.addTriangle (area.getX(), towardStart ? area.getBottom() : area.getY(),
                           area.getRight(), towardStart ? area.getBottom() : area.getY(),
                           area.getCentreX(), towardStart ? area.getY() : area.getBottom());
    auto colour = owner.findColour (juce::MidiKeyboardComponent::upDownButtonArrowColourId);
    g.setColour (buttonDown ? colour.darker (0.3f) : colour);
    g.fillPath (arrow);
}
