/*
 * Posts messages to a given listener or to one of two registered targets, the main window and the
 * mini-game. Each target has its own lock, held during the whole post, so clearing a target waits
 * for a post in progress. The post lock is always taken last, inside a target's lock if there is
 * one. A missing target makes a post do nothing.
 */
#include "app/CustomMessage.h"

CustomMessage::CustomMessage (int i, int v, const juce::String& t, void* o)
    : id (i), value (v), text (t), object (o)
{
}

namespace
{
// The framework creates a listener's weak-reference holder lazily on the first post, which is
// not safe when two threads post to the same listener at once; posts are serialised here.
juce::SpinLock& postLock()
{
    static juce::SpinLock lock;
    return lock;
}

void post (juce::MessageListener* listener, CustomMessage* message)
{
    const juce::SpinLock::ScopedLockType sl (postLock());
    // The framework takes ownership of the message and deletes it after delivery, so callers must
    // not keep the pointer.
    listener->postMessage (message);
}
} // namespace

void PostCustomMessage (juce::MessageListener* listener, int id, int value, const juce::String& text)
{
    if (listener != nullptr)
        post (listener, new CustomMessage (id, value, text));
}

void PostObjectMessage (juce::MessageListener* listener, int id, void* object)
{
    if (listener != nullptr)
        post (listener, new CustomMessage (id, 0, {}, object));
}

namespace
{
juce::CriticalSection& mainWindowLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::MessageListener* mainWindowTarget = nullptr;
} // namespace

void SetMainWindowMessageTarget (juce::MessageListener* listener)
{
    const juce::ScopedLock sl (mainWindowLock());
    mainWindowTarget = listener;
}

bool HasMainWindowMessageTarget()
{
    const juce::ScopedLock sl (mainWindowLock());
    return mainWindowTarget != nullptr;
}

void PostMainWindowMessage (int id, int value, const juce::String& text)
{
    const juce::ScopedLock sl (mainWindowLock());
    PostCustomMessage (mainWindowTarget, id, value, text);
}

void PostMainWindowObjectMessage (int id, void* object)
{
    const juce::ScopedLock sl (mainWindowLock());
    PostObjectMessage (mainWindowTarget, id, object);
}

namespace
{
juce::CriticalSection& miniGameLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::MessageListener* miniGameTarget = nullptr;
std::function<void()> miniGamePause;
} // namespace

void SetMiniGameTarget (juce::MessageListener* listener, std::function<void()> pause)
{
    const juce::ScopedLock sl (miniGameLock());
    miniGameTarget = listener;
    // Clearing the listener also drops the function, and with it whatever it captured.
    miniGamePause = listener != nullptr ? std::move (pause) : std::function<void()>();
}

bool PauseMiniGame()
{
    const juce::ScopedLock sl (miniGameLock());
    if (miniGameTarget == nullptr || ! miniGamePause)
        return false;
    // The pause runs while the lock is held. The lock is re-entrant, so the pause may call these
    // functions on the same thread, but it must not wait for another thread that needs them.
    miniGamePause();
    return true;
}

void PostMiniGameMessage (int id, int value, const juce::String& text)
{
    const juce::ScopedLock sl (miniGameLock());
    PostCustomMessage (miniGameTarget, id, value, text);
}

bool HasMiniGameTarget()
{
    const juce::ScopedLock sl (miniGameLock());
    return miniGameTarget != nullptr;
}
