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
    void SetLowestVisibleKey (int key) { setLowestVisibleKey (juce::jlimit (0, 127, key)); }
    void SetKeyWidth (float pixels, bool) { setKeyWidth (juce::jmax (1.0f, pixels)); }
    void RefreshScaleLock() {}
};
