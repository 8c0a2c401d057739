#include "platform/NamedEvent.h"

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <juce_core/juce_core.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace bip = boost::interprocess;

// The same 16 bytes in a 32-bit and a 64-bit process, so either kind can open the other's
// event: plain 32-bit atomics and the kernel's futex on the wake count, no pthread objects.
struct SharedEventState
{
    std::atomic<uint32_t> ready { 0 };
    std::atomic<uint32_t> signalled { 0 };
    std::atomic<uint32_t> wakes { 0 };  // bumped by every Signal and WakeWaiters; waiters sleep on it
    uint32_t reserved = 0;
};
static_assert (sizeof (SharedEventState) == 16);
static_assert (std::atomic<uint32_t>::is_always_lock_free);

namespace
{
constexpr uint32_t kReadyMagic = 0x54424556; // "TBEV": the creator finished construction


// A shared (not process-private) futex: the word lives in memory other processes map.
void futexWait (std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutNs)
{
    timespec ts {};
    timespec* timeout = nullptr;
    if (timeoutNs >= 0)
    {
        ts.tv_sec = (time_t) (timeoutNs / 1000000000);
        ts.tv_nsec = (long) (timeoutNs % 1000000000);
        timeout = &ts;
    }
    syscall (SYS_futex, reinterpret_cast<uint32_t*> (&word), FUTEX_WAIT, expected, timeout, nullptr, 0);
}

void futexWakeAll (std::atomic<uint32_t>& word)
{
    syscall (SYS_futex, reinterpret_cast<uint32_t*> (&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

bip::permissions ownerOnly()
{
    bip::permissions p;
    p.set_permissions (0600);
    return p;
}
} // namespace

// One mapping of an event's memory per process: both ends in one process then use the same
// addresses, which keeps their hand-over visible to a race checker that follows addresses.
struct EventMapping
{
    bip::shared_memory_object shm;
    bip::mapped_region region;
};

std::mutex& mappingsLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::string, std::weak_ptr<EventMapping>>& mappings()
{
    static std::map<std::string, std::weak_ptr<EventMapping>> all;
    return all;
}

struct NamedEvent::Impl
{
    std::string systemName;
    bool owner = false;
    std::shared_ptr<EventMapping> mapping;
    SharedEventState* state = nullptr;
};

std::string NamedEvent::ToSystemName (const std::string& name)
{
    std::string result = "tb_ev_";
    for (char c : name)
        result += (c == '/' || c == '\\' || c == '\0') ? '_' : c;

    // NAME_MAX is 255; long names keep a readable prefix and a hash of the whole.
    if (result.size() > 200)
        result = result.substr (0, 150) + "_" + juce::String::toHexString ((juce::int64) juce::String (name).hashCode64()).toStdString();

    return result;
}

NamedEvent::NamedEvent (const std::string& n, Mode mode) : name (n), impl (std::make_unique<Impl>())
{
    impl->systemName = ToSystemName (name);

    try
    {
        const std::lock_guard<std::mutex> sl (mappingsLock());
        if (mode == Mode::create)
        {
            bip::shared_memory_object::remove (impl->systemName.c_str());
            auto mapping = std::make_shared<EventMapping>();
            mapping->shm = bip::shared_memory_object (bip::create_only, impl->systemName.c_str(), bip::read_write, ownerOnly());
            mapping->shm.truncate (sizeof (SharedEventState));
            mapping->region = bip::mapped_region (mapping->shm, bip::read_write);
            impl->state = new (mapping->region.get_address()) SharedEventState();
            impl->state->ready.store (kReadyMagic);
            impl->owner = true;
            impl->mapping = mapping;
            mappings()[impl->systemName] = mapping;
        }
        else
        {
            auto mapping = mappings()[impl->systemName].lock();
            if (mapping == nullptr)
            {
                mapping = std::make_shared<EventMapping>();
                mapping->shm = bip::shared_memory_object (bip::open_only, impl->systemName.c_str(), bip::read_write);
                mapping->region = bip::mapped_region (mapping->shm, bip::read_write);
                mappings()[impl->systemName] = mapping;
            }

            if (mapping->region.get_size() >= sizeof (SharedEventState))
            {
                auto* s = static_cast<SharedEventState*> (mapping->region.get_address());
                if (s->ready.load() == kReadyMagic)
                {
                    impl->state = s;
                    impl->mapping = mapping;
                }
            }
        }
    }
    catch (const bip::interprocess_exception&)
    {
        impl->state = nullptr;
    }
}

NamedEvent::~NamedEvent()
{
    const std::lock_guard<std::mutex> sl (mappingsLock());
    if (impl->owner)
        bip::shared_memory_object::remove (impl->systemName.c_str());
    impl->mapping.reset();
    if (auto it = mappings().find (impl->systemName); it != mappings().end() && it->second.expired())
        mappings().erase (it);
}

bool NamedEvent::IsValid() const noexcept
{
    return impl->state != nullptr;
}

void NamedEvent::Signal()
{
    if (impl->state == nullptr)
        return;

    auto& st = *impl->state;
    st.signalled.store (1);
    st.wakes.fetch_add (1);
    // Every waiter re-checks; one of them takes the signal.
    futexWakeAll (st.wakes);
}

void NamedEvent::Reset()
{
    if (impl->state != nullptr)
        impl->state->signalled.store (0);
}

bool NamedEvent::Wait (int timeoutMs)
{
    return WaitUnless (timeoutMs, [] { return false; }) == WaitResult::signalled;
}

NamedEvent::WaitResult NamedEvent::WaitUnless (int timeoutMs, const std::function<bool()>& shouldAbort)
{
    if (impl->state == nullptr)
        return WaitResult::timedOut;

    auto& st = *impl->state;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));

    for (;;)
    {
        // The count is read before the checks: a signal or wake after them changes it, and the
        // futex then returns at once instead of sleeping through it.
        const auto seen = st.wakes.load();
        if (st.signalled.exchange (0) == 1)
            return WaitResult::signalled;
        if (shouldAbort())
            return WaitResult::aborted;

        int64_t remainingNs = -1;
        if (timeoutMs >= 0)
        {
            remainingNs = std::chrono::duration_cast<std::chrono::nanoseconds> (deadline - Clock::now()).count();
            if (remainingNs <= 0)
                return st.signalled.exchange (0) == 1 ? WaitResult::signalled
                                                       : shouldAbort() ? WaitResult::aborted : WaitResult::timedOut;
        }
        futexWait (st.wakes, seen, remainingNs);
    }
}

void NamedEvent::WakeWaiters()
{
    if (impl->state == nullptr)
        return;

    impl->state->wakes.fetch_add (1);
    futexWakeAll (impl->state->wakes);
}
