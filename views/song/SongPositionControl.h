#pragma once

#include "ui/BaseGuiControl.h"
#include "views/song/LiveIOControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The song position display at the left of the mini timeline bar: the play position as clock
    time and as bar, beat and sixteenth, refreshed every 203 ms; a click swaps it for the live
    meters and back. Message thread. */
class SongPositionControl : public juce::Component,
                            public juce::Timer,
                            public BaseGuiControl,
                            public juce::AsyncUpdater
{
public:
    SongPositionControl();

    void resized() override;
    void timerCallback() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void handleAsyncUpdate() override;

    juce::Label& GetTimeLabel() noexcept { return timeLabel; }
    juce::Label& GetPositionLabel() noexcept { return positionLabel; }
    LiveIOControl& GetLiveMeters() noexcept { return liveMeters; }

private:
    juce::Label timeLabel, positionLabel;
    LiveIOControl liveMeters;
};
