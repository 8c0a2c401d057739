#pragma once

#include "effects/EnvFollowerProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The scrolling history of an envelope follower on a 40 dB scale, with its Threshold drawn as
    a line; a drag sets Threshold from the height, as a host would. Every paint scrolls the
    history by one column; a 40 ms timer repaints. Message thread. */
class EnvHistoryGraph : public juce::Component,
                        public juce::Timer
{
public:
    static constexpr int repaintMs = 40;
    static constexpr int historySize = 100;

    explicit EnvHistoryGraph (EnvFollowerProcessor& follower);
    ~EnvHistoryGraph() override;

    /** An envelope's bar height as a fraction: 0 at -40 dB and below, 1 at 0 dB. */
    static double EnvelopeToProportion (double envelope) noexcept;

    const juce::Image& GetHistory() const noexcept { return history; }

    void paint (juce::Graphics& g) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void timerCallback() override { repaint(); }

private:
    EnvFollowerProcessor& follower;
    juce::Image history { juce::Image::RGB, historySize, historySize, true };
};
