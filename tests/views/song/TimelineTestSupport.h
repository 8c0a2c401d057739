#pragma once

#include "server/DataTypes.h"
#include "tests/ui/UiHarness.h"
#include "views/song/TimelineControl.h"

#include <memory>
#include <vector>

/** A timeline over beats 0 .. visibleBeats of the song's viewport, rows of rowHeight from the
    first, shown at the bounds; it hears the server's notifications until CloseTimeline. */
inline std::shared_ptr<TimelineControl> ShowTimeline (UiHarness& ui, double visibleBeats, int rowHeight, juce::Rectangle<int> bounds)
{
    ui.SetViewport (DT_SONG, { 0.0, 600.0, 0.0, visibleBeats });
    auto timeline = ui.Make<TimelineControl>();
    auto* view = timeline.get();
    ui.Run ([&ui, view, rowHeight] {
        ui.GetServer().GetView().onUpdate = [view] (const ServerNotification& n) { view->ServerValueChanged (n); };
        view->SetRowHeight (rowHeight);
        view->SetFirstVisibleRow (0);
    });
    ui.Show (*timeline, bounds);
    return timeline;
}

/** The timeline stops hearing the server and is deleted. */
inline void CloseTimeline (UiHarness& ui, std::shared_ptr<TimelineControl>& timeline)
{
    ui.Run ([&ui] { ui.GetServer().GetView().onUpdate = nullptr; });
    timeline.reset();
}

/** Delivers what the server posted and what the views then did, the given number of times. */
inline void SettleViews (UiHarness& ui, int rounds = 1)
{
    for (int round = 0; round < rounds; ++round)
    {
        ui.GetServer().TakeNotifications();
        ui.Flush();
    }
}

/** A press, drags through the points and a release at the last, after the toolkit's clock moved
    on so that no two gestures make a double click; then the views settle. */
inline void TimelineGesture (UiHarness& ui, juce::Component& timeline, juce::Point<int> from, const std::vector<juce::Point<int>>& through,
                             juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int settleRounds = 1)
{
    ui.Advance (2000);
    ui.Press (timeline, from, mods);
    auto last = from;
    for (auto p : through)
        ui.Drag (timeline, last = p, mods);
    ui.Release (timeline, last, mods);
    SettleViews (ui, settleRounds);
}
