/*
 * Keeps raw child pointers with their callbacks; children must outlive every Pass, and no callback
 * may call Add.
 */
#include "views/song/NotificationFanOut.h"

void NotificationFanOut::Add (juce::Component& child, Hear hear)
{
    hearers.push_back ({ &child, std::move (hear) });
}

void NotificationFanOut::Pass (const ServerNotification& n) const
{
    for (const auto& h : hearers)
    {
        if (onChildNotified)
            onChildNotified (*h.child, n);
        h.hear (n);
    }
}
