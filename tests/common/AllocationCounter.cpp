/*
 * Routes heap calls to the counter that is active on the calling thread. Each counter remembers
 * the one before it, so nested instances form a stack for each thread. Sanitizer builds learn of
 * the calls through hooks, and other builds replace the malloc family and forward to glibc. Both
 * ways end in the same two static functions.
 */
#include "tests/common/AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>

namespace
{
// A plain pointer: constant-initialised thread-local storage needs no allocation of its own.
thread_local ScopedAllocationCounter* activeCounter = nullptr;
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : previous (activeCounter)
{
    activeCounter = this;
}

ScopedAllocationCounter::~ScopedAllocationCounter() noexcept
{
    // Hands counting back to the enclosing instance, so counters must end in reverse order and on
    // the thread that made them.
    activeCounter = previous;
}

void ScopedAllocationCounter::NoteAllocation (std::size_t size) noexcept
{
    // Without an active counter on this thread the call passes uncounted.
    if (auto* c = activeCounter)
    {
        ++c->allocations;
        c->bytes += size;
    }
}

void ScopedAllocationCounter::NoteFree() noexcept
{
    if (auto* c = activeCounter)
        ++c->frees;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// The sanitizers own malloc; they call these hooks for every allocation and free.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
void MallocHook (const volatile void*, std::size_t size) { ScopedAllocationCounter::NoteAllocation (size); }
void FreeHook (const volatile void* p)
{
    if (p != nullptr)
        ScopedAllocationCounter::NoteFree();
}

// The initialiser does the installing at program start; the value itself is only a place to hang
// the call on.
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (MallocHook, FreeHook);
} // namespace

#else

// glibc allows the program to interpose the malloc family; its own entry points stay
// reachable under these names. operator new and delete reach the heap through them.
extern "C"
{
void* __libc_malloc (std::size_t) noexcept;
void* __libc_calloc (std::size_t, std::size_t) noexcept;
void* __libc_realloc (void*, std::size_t) noexcept;
void* __libc_memalign (std::size_t, std::size_t) noexcept;
void __libc_free (void*) noexcept;

void* malloc (std::size_t size) noexcept
{
    ScopedAllocationCounter::NoteAllocation (size);
    // Calling malloc here would come straight back to this function, so the forward uses glibc's
    // own name.
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    ScopedAllocationCounter::NoteAllocation (count * size);
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size) noexcept
{
    // Counts as one allocation of the new size and not as a free, even if the block moves.
    ScopedAllocationCounter::NoteAllocation (size);
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    ScopedAllocationCounter::NoteAllocation (size);
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    ScopedAllocationCounter::NoteAllocation (size);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    // A power of two shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16 and
    // is refused.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    ScopedAllocationCounter::NoteAllocation (size);
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

void free (void* p) noexcept
{
    // Freeing null is allowed and releases nothing, so it is not counted.
    if (p != nullptr)
        ScopedAllocationCounter::NoteFree();
    __libc_free (p);
}
}

#endif
