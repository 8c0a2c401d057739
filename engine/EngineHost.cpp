#include "engine/EngineHost.h"

#include <atomic>

namespace
{
std::atomic<EngineHost*> currentHost { nullptr };
}

EngineHost* GetEngineHost() noexcept            { return currentHost.load (std::memory_order_acquire); }
void SetEngineHost (EngineHost* host) noexcept   { currentHost.store (host, std::memory_order_release); }

EngineHost::~EngineHost()
{
    // A host that forgot to withdraw must not be called once it is gone.
    auto* self = this;
    currentHost.compare_exchange_strong (self, nullptr);
}
