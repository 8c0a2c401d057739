#pragma once

#include <juce_events/juce_events.h>

/** Thread ownership checks. Message-thread mutators start with TB_ASSERT_MESSAGE_THREAD;
    code that must only run on the audio thread starts with TB_ASSERT_AUDIO_THREAD.
    The engine marks its callback thread with ScopedAudioThreadMarker. */

bool IsAudioThread() noexcept;

class ScopedAudioThreadMarker
{
public:
    ScopedAudioThreadMarker() noexcept;
    ~ScopedAudioThreadMarker() noexcept;

private:
    bool previous;
};

// The message thread, or a thread that holds the message-manager lock and so stands in for it
// (the translation editors' import threads change their rows that way).
#define TB_ASSERT_MESSAGE_THREAD \
    jassert (juce::MessageManager::getInstanceWithoutCreating() == nullptr \
             || juce::MessageManager::getInstanceWithoutCreating()->currentThreadHasLockedMessageManager())

#define TB_ASSERT_AUDIO_THREAD jassert (IsAudioThread())

/** Maps the 0..10 thread priorities of the older framework (and 15, "time critical")
    onto JUCE 7's priority enum. */
juce::Thread::Priority ToThreadPriority (int legacyPriority) noexcept;
