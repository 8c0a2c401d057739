#pragma once

#include "ui/CustomKnob.h"

#include <functional>

/** A parameter's vertical slider that doubles as a meter: behind the slider, one bar per channel
    from the bottom up to the level's place on a 60 dB scale. The levels are read through readers
    the owning editor sets (the right one may stay unset for a mono meter; without a left one no
    meter is drawn). A 33 ms timer repaints. Message thread. */
class LevelIndicator : public CustomKnob,
                       public juce::Timer
{
public:
    static constexpr int repaintMs = 33;
    using LevelReader = std::function<double()>;

    LevelIndicator (const juce::String& name, ParameterValueObject* parameter);
    ~LevelIndicator() override;

    void SetLevelReaders (LevelReader left, LevelReader right);

    /** A level in dB, -100 for silence (0 or less) and below. */
    static double LevelToDecibels (double level) noexcept;
    /** A level's height as a fraction: 0 at -60 dB and below (and for 0 or less), 1 at 0 dB. */
    static double LevelToProportion (double level) noexcept;

    void paint (juce::Graphics& g) override;
    void timerCallback() override { repaint(); }

private:
    LevelReader left, right;
};
