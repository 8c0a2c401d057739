#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A label of the store drawn in its own font (the program's look draws every label in one
    font): names, descriptions and titles of the pages. Message thread. */
class StoreLabel : public juce::Label
{
public:
    void paint (juce::Graphics& g) override;
};
