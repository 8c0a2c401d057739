#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A plain opaque panel in the scheme's background colour: the area behind the track rows,
    which takes no clicks itself. Message thread. */
class OpaqueComponent : public juce::Component
{
public:
    OpaqueComponent();
    void paint (juce::Graphics& g) override;
};
