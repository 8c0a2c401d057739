#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The mini overview of the mini timeline bar: every normal track's patterns over the
    timeline's visible range, a few pixels per track, with the play position while the song
    plays on the timeline or records clips to it. No mouse handling. Message thread. */
class MiniTimelineControl : public juce::Component,
                            public juce::Timer
{
public:
    MiniTimelineControl();

    /** Repaints every 50 ms while the overview is live, else once. */
    void Refresh();
    bool IsLive() const;

    void paint (juce::Graphics& g) override;
    void timerCallback() override { repaint(); }
};
