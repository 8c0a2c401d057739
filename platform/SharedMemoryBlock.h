#pragma once

#include <cstddef>
#include <memory>
#include <string>

/** A named block of shared memory (Boost.Interprocess), as the main program creates for its
    child processes. Create zero-fills a fresh block with owner-only permissions, replacing a
    stale one of the same name; Open maps an existing one. The creator removes the name when
    destroyed; processes that mapped the block keep their mapping. */
class SharedMemoryBlock
{
public:
    static std::unique_ptr<SharedMemoryBlock> Create (const std::string& name, size_t size);
    static std::unique_ptr<SharedMemoryBlock> Open (const std::string& name);

    ~SharedMemoryBlock();

    void* GetData() const noexcept;
    size_t GetSize() const noexcept;
    const std::string& GetName() const noexcept { return name; }

private:
    struct Impl;
    SharedMemoryBlock (const std::string& name, std::unique_ptr<Impl>);

    std::string name;
    std::unique_ptr<Impl> impl;
};
