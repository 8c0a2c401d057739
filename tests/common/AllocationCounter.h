#pragma once

#include <cstddef>

/** Counts the heap allocations and frees made on the calling thread while an instance lives,
    for checks that audio-thread code does not allocate. Every path into the heap is counted:
    operator new and delete as well as the malloc family that JUCE's buffers use.

    Link the tinderbolt_test_allocations library to use it. In plain builds it replaces the
    malloc family for the whole test program (forwarding to the C library); in sanitizer
    builds it uses the sanitizer's allocation hooks instead, so the sanitizer keeps its own
    allocator. Instances nest; only the innermost one of a thread counts. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    /** Allocations (malloc, calloc, realloc, aligned forms, operator new) seen so far. */
    int GetAllocations() const noexcept  { return allocations; }

    /** Frees of non-null pointers seen so far. */
    int GetFrees() const noexcept        { return frees; }

    /** Both together: what the audio thread must keep at zero. */
    int GetTotal() const noexcept        { return allocations + frees; }

    /** The bytes those allocations asked for (a realloc counts its new size). */
    std::size_t GetBytes() const noexcept { return bytes; }

    // Called by the allocation interposers.
    static void NoteAllocation (std::size_t size) noexcept;
    static void NoteFree() noexcept;

private:
    ScopedAllocationCounter* previous;
    int allocations = 0;
    int frees = 0;
    std::size_t bytes = 0;
};
