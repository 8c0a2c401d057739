#include "engine/EngineHost.h"

#include <atomic>
#include <thread>

namespace
{
std::atomic<EngineHost*> currentHost { nullptr };
std::atomic<int> hostUsers { 0 };

// Counted before the host is read and withdrawn before the count is read (both sequentially
// consistent): a user either sees no host or is seen by the withdrawal.
void waitForUsers() noexcept
{
    while (hostUsers.load() != 0)
        std::this_thread::yield();
}
}

EngineHostUse::EngineHostUse() noexcept
{
    hostUsers.fetch_add (1);
    host = currentHost.load();
    if (host == nullptr)
        hostUsers.fetch_sub (1);
}

EngineHostUse::~EngineHostUse()
{
    if (host != nullptr)
        hostUsers.fetch_sub (1);
}

EngineHostUse GetEngineHost() noexcept { return {}; }

void SetEngineHost (EngineHost* host) noexcept
{
    currentHost.store (host);
    if (host == nullptr)
        waitForUsers();
}

EngineHost::~EngineHost()
{
    // A host that forgot to withdraw must not be called once it is gone.
    auto* self = this;
    if (currentHost.compare_exchange_strong (self, nullptr))
        waitForUsers();
}
