#pragma once

#include "effects/LimiterProcessor.h"
#include "views/effects/LevelIndicator.h"

#include <array>
#include <memory>

/** The limiter's editor: the Gain indicator showing the output levels, and the Release knob.
    Threshold has no control here. Message thread. */
class LimiterUI : public juce::AudioProcessorEditor
{
public:
    explicit LimiterUI (LimiterProcessor& processor);
    ~LimiterUI() override;

    LevelIndicator& GetGainIndicator() noexcept { return *gain; }
    CustomKnob& GetReleaseKnob() noexcept { return *knobs[1]; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    LimiterProcessor& limiter;
    std::unique_ptr<LevelIndicator> gain;
    std::array<std::unique_ptr<CustomKnob>, 2> knobs;
};
