#pragma once

#include "effects/BitCrusherProcessor.h"
#include "ui/CustomKnob.h"

#include <array>
#include <memory>

/** The bit crusher's editor: one knob per parameter (Bits, Rate, Noise). Message thread. */
class BitCrusherUI : public juce::AudioProcessorEditor
{
public:
    explicit BitCrusherUI (BitCrusherProcessor& processor);
    ~BitCrusherUI() override;

    CustomKnob& GetKnob (int index) noexcept { return *knobs[(size_t) index]; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::array<std::unique_ptr<CustomKnob>, 3> knobs;
};
