#include "platform/NamedEvent.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/interprocess_condition.hpp>
#include <boost/interprocess/sync/interprocess_mutex.hpp>
#include <boost/interprocess/sync/scoped_lock.hpp>

#include <juce_core/juce_core.h>

namespace bip = boost::interprocess;

namespace
{
constexpr unsigned int kReadyMagic = 0x54424556; // "TBEV": the creator finished construction

struct SharedEventState
{
    bip::interprocess_mutex mutex;
    bip::interprocess_condition condition;
    bool signalled = false;
    volatile unsigned int ready = 0;
};

bip::permissions ownerOnly()
{
    bip::permissions p;
    p.set_permissions (0600);
    return p;
}
} // namespace

struct NamedEvent::Impl
{
    std::string systemName;
    bool owner = false;
    bip::shared_memory_object shm;
    bip::mapped_region region;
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
        if (mode == Mode::create)
        {
            bip::shared_memory_object::remove (impl->systemName.c_str());
            impl->shm = bip::shared_memory_object (bip::create_only, impl->systemName.c_str(), bip::read_write, ownerOnly());
            impl->shm.truncate (sizeof (SharedEventState));
            impl->region = bip::mapped_region (impl->shm, bip::read_write);
            impl->state = new (impl->region.get_address()) SharedEventState();
            impl->state->ready = kReadyMagic;
            impl->owner = true;
        }
        else
        {
            impl->shm = bip::shared_memory_object (bip::open_only, impl->systemName.c_str(), bip::read_write);
            impl->region = bip::mapped_region (impl->shm, bip::read_write);

            if (impl->region.get_size() >= sizeof (SharedEventState))
            {
                auto* s = static_cast<SharedEventState*> (impl->region.get_address());
                if (s->ready == kReadyMagic)
                    impl->state = s;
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
    if (impl->owner)
        bip::shared_memory_object::remove (impl->systemName.c_str());
}

bool NamedEvent::IsValid() const noexcept
{
    return impl->state != nullptr;
}

void NamedEvent::Signal()
{
    if (impl->state == nullptr)
        return;

    bip::scoped_lock<bip::interprocess_mutex> lock (impl->state->mutex);
    impl->state->signalled = true;
    impl->state->condition.notify_one();
}

void NamedEvent::Reset()
{
    if (impl->state == nullptr)
        return;

    bip::scoped_lock<bip::interprocess_mutex> lock (impl->state->mutex);
    impl->state->signalled = false;
}

bool NamedEvent::Wait (int timeoutMs)
{
    return WaitUnless (timeoutMs, [] { return false; }) == WaitResult::signalled;
}

NamedEvent::WaitResult NamedEvent::WaitUnless (int timeoutMs, const std::function<bool()>& shouldAbort)
{
    if (impl->state == nullptr)
        return WaitResult::timedOut;

    auto& s = *impl->state;
    bip::scoped_lock<bip::interprocess_mutex> lock (s.mutex);

    const auto deadline = boost::posix_time::microsec_clock::universal_time()
                          + boost::posix_time::milliseconds (juce::jmax (0, timeoutMs));

    while (! s.signalled)
    {
        if (shouldAbort())
            return WaitResult::aborted;

        if (timeoutMs < 0)
            s.condition.wait (lock);
        else if (! s.condition.timed_wait (lock, deadline) && ! s.signalled)
            return shouldAbort() ? WaitResult::aborted : WaitResult::timedOut;
    }

    s.signalled = false;
    return WaitResult::signalled;
}

void NamedEvent::WakeWaiters()
{
    if (impl->state == nullptr)
        return;

    bip::scoped_lock<bip::interprocess_mutex> lock (impl->state->mutex);
    impl->state->condition.notify_all();
}
