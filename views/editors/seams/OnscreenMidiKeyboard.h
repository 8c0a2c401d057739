#pragma once

// Stands in for the program's on-screen keyboard until the real class lands: a vertical framework keyboard.

#include <juce_audio_utils/juce_audio_utils.h>

class OnscreenMidiKeyboard : public juce::MidiKeyboardComponent
{
public:
    explicit OnscreenMidiKeyboard (juce::MidiKeyboardState& state)
        : juce::MidiKeyboardComponent (state, juce::MidiKeyboardComponent::verticalKeyboardFacingRight)
    {
        setScrollButtonsVisible (false);
    }
    void SetOrientation (int orientation)
    {
        if (orientation == 2)
            setOrientation (juce::MidiKeyboardComponent::verticalKeyboardFacingRight);
    }
    void SetLowestVisibleKey (int key)
    {
        lowest = juce::jlimit (0, 127, key);
        // Without scroll buttons the framework keeps the range's first key in view.
        setAvailableRange (lowest, 127);
        setLowestVisibleKey (lowest);
    }
    // The framework sizes white keys; a row per semitone makes an octave of 7 white keys 12 rows tall.
    void SetKeyWidth (float pixels, bool)
    {
        setKeyWidth (juce::jmax (1.0f, pixels * 12.0f / 7.0f));
        setLowestVisibleKey (lowest);
    }
    void RefreshScaleLock() {}

private:
    int lowest = 0;
};
