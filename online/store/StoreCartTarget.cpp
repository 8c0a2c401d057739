/*
 * Keeps the registered target in a non-owning pointer, null until SetCurrent is called.
 */
#include "online/store/StoreCartTarget.h"

namespace
{
StoreCartTarget* current = nullptr;
}

StoreCartTarget* StoreCartTarget::GetCurrent() noexcept { return current; }
void StoreCartTarget::SetCurrent (StoreCartTarget* target) noexcept { current = target; }
