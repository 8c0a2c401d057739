#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The store's drop-down: its outline turns white while it has keyboard focus from the tab key
    (or set directly); a click opens its list instead. Message thread. */
class StoreComboBox : public juce::ComboBox
{
public:
    StoreComboBox();
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
};
