#pragma once

#include "server/ServerValue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** What changed, for the views: the (data type, function) pair and three values, usually the
    changed object's uid text, the value and the index. The optional MIDI message is absent in
    every notification the server makes; a record that has one copies it. */
struct ServerNotification
{
    ServerNotification() = default;
    ServerNotification (int t, int f, const ServerValue& v1, const ServerValue& v2, const ServerValue& v3)
        : target (t), function (f), a1 (v1), a2 (v2), a3 (v3) {}

    ServerNotification (const ServerNotification& other)
        : target (other.target), function (other.function), spare (other.spare), a1 (other.a1), a2 (other.a2), a3 (other.a3),
          extra (other.extra != nullptr ? std::make_unique<juce::MidiMessage> (*other.extra) : nullptr) {}

    ServerNotification (ServerNotification&&) noexcept = default;
    ServerNotification& operator= (ServerNotification&&) noexcept = default;

    ServerNotification& operator= (const ServerNotification& other)
    {
        if (this != &other)
            *this = ServerNotification (other);
        return *this;
    }

    int target = 0;
    int function = 0;
    int spare = 0;
    ServerValue a1, a2, a3;
    std::unique_ptr<juce::MidiMessage> extra;
};
