/*
 * Keeps the one installed service in an atomic pointer, which starts null and owns nothing.
 */
#include "game/HighScoreService.h"

#include <atomic>

namespace
{
std::atomic<HighScoreService*> instance { nullptr };
}

HighScoreService* HighScoreService::GetInstance() noexcept
{
    return instance.load();
}

void HighScoreService::SetInstance (HighScoreService* service) noexcept
{
    instance.store (service);
}
