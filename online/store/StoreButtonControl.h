#pragma once

#include "ui/ButtonControl.h"

/** The store's drop-down-style button: a small arrow at its right, white while it has keyboard
    focus, and Return clicks it while it is enabled. */
class StoreButtonControl : public ButtonControl
{
public:
    StoreButtonControl();
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
};
