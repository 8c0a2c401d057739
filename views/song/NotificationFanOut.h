#pragma once

#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The children of a view that hear its notifications, in the order they hear them. A view
    keeps its children as concrete members; this list is the one place that hands them each
    notification, so a test can watch the order. Message thread. */
class NotificationFanOut
{
public:
    using Hear = std::function<void (const ServerNotification&)>;

    /** Appends a child and how it is handed a notification. */
    void Add (juce::Component& child, Hear hear);

    /** Hands the notification to every child, in the order they were added. */
    void Pass (const ServerNotification& notification) const;

    /** When set, called with each child just before it hears a notification. */
    std::function<void (const juce::Component& child, const ServerNotification&)> onChildNotified;

private:
    struct Hearer
    {
        juce::Component* child;
        Hear hear;
    };
    std::vector<Hearer> hearers;
};
