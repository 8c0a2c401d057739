#pragma once

#include <cstdint>

/** Counts calls of the malloc family (which operator new and delete go through) made on any
    thread while it is inside an offline audio device's callback. Compiled into the test and
    benchmark programs only; sanitizer builds bring their own allocator, so there it counts
    nothing (IsActive is false). */
namespace AllocationCounter
{
bool IsActive() noexcept;
std::int64_t GetCount() noexcept;
void Reset() noexcept;
}
