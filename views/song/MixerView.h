#pragma once

#include "server/ServerNotification.h"
#include "views/song/MiniTimelineView.h"
#include "views/song/TrackInspector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The song view's mixer page: a channel strip per track in a horizontally scrolling row, the
    master's strip fixed at the right edge and, while the timeline view is on, the mini timeline
    bar across the top. Strips are made again only when the number of tracks changes; otherwise
    they are bound to their tracks in place. Message thread. */
class MixerView : public juce::Component,
                  private juce::ScrollBar::Listener
{
public:
    MixerView();
    ~MixerView() override;

    void UpdateGui (const ServerNotification& notification);
    void RebuildStrips();

    /** 6 spacings and 2 control widths: 148 pixels at scale 1. */
    static int GetStripWidth();

    int GetStripCount() const noexcept { return (int) strips.size(); }
    TrackInspector& GetStrip (int index) const { return *strips[(size_t) index]; }
    TrackInspector& GetMasterStrip() noexcept { return masterStrip; }
    MiniTimelineView& GetMiniTimeline() noexcept { return miniTimeline; }
    juce::Viewport& GetViewport() noexcept { return viewport; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

private:
    void scrollBarMoved (juce::ScrollBar*, double) override {}
    static bool IsTimelineShown();

    juce::Viewport viewport;
    std::vector<std::unique_ptr<TrackInspector>> strips;
    TrackInspector masterStrip;
    MiniTimelineView miniTimeline;
};
