#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/VUMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The live input and output meters that the song position display swaps in: processing load
    ("c"), memory in use ("m"), MIDI input, audio input and output. Lets clicks through.
    Message thread. */
class LiveIOControl : public juce::Component,
                      public juce::MultiTimer,
                      public BaseGuiControl
{
public:
    enum Meter { load = 0, memory = 1, midi = 2, input = 3, output = 4 };
    enum { updateTimer = 0 };

    LiveIOControl();

    void resized() override;
    void timerCallback (int timerId) override;

    VUMeter& GetMeter (Meter which) noexcept { return meters[(size_t) which]; }
    juce::Label& GetLabel (Meter which) noexcept { return labels[(size_t) which]; }

private:
    std::array<juce::Label, 5> labels;
    std::array<VUMeter, 5> meters;
};
