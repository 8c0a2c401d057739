#pragma once

#include <functional>
#include <memory>
#include <string>

/** An auto-reset event that other processes can open by name, as the links to the scanner,
    container and watcher programs need. Built on Boost.Interprocess shared memory holding a
    flag and a wake count, on which waiters sleep through the kernel's futex; the layout is the
    same for 32- and 64-bit processes, so either can open the other's event. The block is
    created owner-only (0600).

    Signal wakes one waiter (or the next one to wait); a successful Wait consumes the signal.
    The creating side removes the name when it is destroyed; processes that already opened
    the event keep working. Thread-safe. */
class NamedEvent
{
public:
    enum class Mode { create, open };

    NamedEvent (const std::string& name, Mode mode);
    ~NamedEvent();

    NamedEvent (const NamedEvent&) = delete;
    NamedEvent& operator= (const NamedEvent&) = delete;

    bool IsValid() const noexcept;
    const std::string& GetName() const noexcept { return name; }

    void Signal();
    void Reset();

    /** Waits for the event; timeoutMs < 0 waits for ever. Returns true when signalled. */
    bool Wait (int timeoutMs);

    enum class WaitResult { signalled, aborted, timedOut };

    /** Waits for the event or until shouldAbort() holds; the predicate is checked whenever the
        event's waiters are woken (WakeWaiters or Signal), so it must only read flags, and a flag
        it reads must be set before WakeWaiters is called. An abort does not consume a pending
        signal. */
    WaitResult WaitUnless (int timeoutMs, const std::function<bool()>& shouldAbort);

    /** Wakes every waiter of this process and others to re-check their abort predicates,
        without signalling the event. */
    void WakeWaiters();

    /** The name as the operating system sees it: no slashes, bounded length. */
    static std::string ToSystemName (const std::string& name);

private:
    struct Impl;
    std::string name;
    std::unique_ptr<Impl> impl;
};
