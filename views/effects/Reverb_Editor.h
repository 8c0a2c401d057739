#pragma once

#include "effects/ReverbProcessor.h"
#include "ui/CustomKnob.h"
#include "views/effects/FilterControlStrip.h"

#include <array>
#include <memory>

/** The reverb's editor: Size, Damping, Width and Pre-Delay knobs in a square, the cut strip over
    the reverb's analyser, and the High Cut and Low Cut knobs beside it. Message thread. */
class Reverb_Editor : public juce::AudioProcessorEditor
{
public:
    explicit Reverb_Editor (ReverbProcessor& processor);
    ~Reverb_Editor() override;

    CustomKnob& GetKnob (int index) noexcept        { return *knobs[(size_t) index]; }
    FilterControlStrip& GetStrip() noexcept         { return *strip; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::array<std::unique_ptr<CustomKnob>, ReverbProcessor::numParameters> knobs;
    std::unique_ptr<FilterControlStrip> strip;
};
