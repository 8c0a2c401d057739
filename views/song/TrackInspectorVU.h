#pragma once

#include "ui/VUMeter.h"

/** The stereo level meter behind the channel strip's fader: its bars are two cached images,
    remade whenever its size changes; clicks fall through to the fader. Message thread. */
class TrackInspectorVU : public VUMeter
{
public:
    TrackInspectorVU();
    void resized() override;

private:
    juce::Rectangle<int> renderedBounds;
};
