#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A strip that shows how regularly the message thread runs a 20 ms timer: every second's
    worth of ticks it writes "fps target T avg A low L" (the timer's rate, the rate of the mean
    interval and of the longest one). The main window content shows it only when its
    show-frame-rate switch is on.

    Threads: message thread. */
class FPSControl : public juce::Component,
                   private juce::Timer
{
public:
    /** The clock in milliseconds; the framework's high-resolution counter by default. */
    using Clock = std::function<double()>;

    explicit FPSControl (Clock clock = {});
    ~FPSControl() override;

    static constexpr int timerIntervalMs = 20;

    /** One timer step (the timer calls it). */
    void Tick();
    const juce::String& GetText() const noexcept { return text; }

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override { Tick(); }

    Clock clock;
    double lastTick = 0.0, longestInterval = 0.0, intervalSum = 0.0;
    int tickCount = 0;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE (FPSControl)
};
