/*
 * Replaces the C library's allocation functions with ones that note the call and pass it on to
 * glibc's own __libc_ entry points. A call counts only if the offline device reports that it is
 * inside its callback, and the total is one atomic shared by all threads. With the address or
 * thread sanitizer the replacements are left out, so the count stays at zero.
 */
#include "tests/engine/support/AllocationCounter.h"

#include "engine/OfflineAudioIODevice.h"

#include <atomic>
#include <cstddef>
#include <cerrno>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TB_COUNT_ALLOCATIONS 0
#else
 #define TB_COUNT_ALLOCATIONS 1
#endif

namespace
{
std::atomic<std::int64_t> allocations { 0 };

// A function of its own, so that a debugger can stop on a counted allocation.
__attribute__ ((noinline)) void counted() noexcept
{
    allocations.fetch_add (1, std::memory_order_relaxed);
}

// Runs inside malloc itself, so nothing on this path may allocate: that would enter malloc again.
inline void note() noexcept
{
    if (OfflineAudioIODevice::IsInsideCallback())
        counted();
}
}

bool AllocationCounter::IsActive() noexcept        { return TB_COUNT_ALLOCATIONS != 0; }
std::int64_t AllocationCounter::GetCount() noexcept { return allocations.load(); }
void AllocationCounter::Reset() noexcept            { allocations = 0; }

#if TB_COUNT_ALLOCATIONS
extern "C"
{
void* __libc_malloc (size_t);
void __libc_free (void*);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void* __libc_valloc (size_t);
void* __libc_pvalloc (size_t);

void* malloc (size_t n)                  { note(); return __libc_malloc (n); }
void free (void* p)                      { if (p != nullptr) note(); __libc_free (p); }
void* calloc (size_t n, size_t size)     { note(); return __libc_calloc (n, size); }
void* realloc (void* p, size_t n)        { note(); return __libc_realloc (p, n); }
void* memalign (size_t a, size_t n)      { note(); return __libc_memalign (a, n); }
void* aligned_alloc (size_t a, size_t n) { note(); return __libc_memalign (a, n); }
void* valloc (size_t n)                  { note(); return __libc_valloc (n); }
void* pvalloc (size_t n)                 { note(); return __libc_pvalloc (n); }

int posix_memalign (void** out, size_t a, size_t n)
{
    note();
    // The alignment must be a power of two: 24 & 23 is 16 and is refused, 32 & 31 is 0 and passes.
    // Errors are returned, with *out left untouched.
    if (a < sizeof (void*) || (a & (a - 1)) != 0)
        return EINVAL;
    auto* p = __libc_memalign (a, n);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
}
#endif
