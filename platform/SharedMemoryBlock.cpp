/*
 * Maps a named block of shared memory through Boost.Interprocess and hands out its address and
 * size. Create and Open each fill an Impl and wrap it in a block only after the mapping has
 * succeeded, so a block that exists has a mapped region. The owner flag, set at the end of Create
 * alone, decides whether the destructor removes the system name.
 */
#include "platform/SharedMemoryBlock.h"

#include "platform/NamedEvent.h"

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <cstring>

namespace bip = boost::interprocess;

struct SharedMemoryBlock::Impl
{
    std::string systemName;
    bool owner = false;
    bip::shared_memory_object shm;
    bip::mapped_region region;
};

namespace
{
// The first six characters of the event's system name are cut off before the block prefix goes on;
// substr throws std::out_of_range if that name is shorter.
std::string systemNameFor (const std::string& name)
{
    // Blocks and events share the name rules; a distinct prefix keeps them apart.
    return "tb_mem_" + NamedEvent::ToSystemName (name).substr (6);
}
} // namespace

SharedMemoryBlock::SharedMemoryBlock (const std::string& n, std::unique_ptr<Impl> i) : name (n), impl (std::move (i)) {}

SharedMemoryBlock::~SharedMemoryBlock()
{
    if (impl->owner)
        bip::shared_memory_object::remove (impl->systemName.c_str());
}

std::unique_ptr<SharedMemoryBlock> SharedMemoryBlock::Create (const std::string& name, size_t size)
{
    if (size == 0)
        return nullptr;

    auto impl = std::make_unique<Impl>();
    impl->systemName = systemNameFor (name);

    try
    {
        bip::permissions perms;
        perms.set_permissions (0600);
        // create_only fails while the name exists, so a leftover has to go first.
        bip::shared_memory_object::remove (impl->systemName.c_str());
        impl->shm = bip::shared_memory_object (bip::create_only, impl->systemName.c_str(), bip::read_write, perms);
        // A new object has length zero and needs its size before it can be mapped.
        impl->shm.truncate ((bip::offset_t) size);
        impl->region = bip::mapped_region (impl->shm, bip::read_write);
        std::memset (impl->region.get_address(), 0, impl->region.get_size());
        impl->owner = true;
    }
    catch (const bip::interprocess_exception&)
    {
        // Sizing or mapping can fail after the name was made, and no destructor will run to remove
        // it.
        bip::shared_memory_object::remove (impl->systemName.c_str());
        return nullptr;
    }

    return std::unique_ptr<SharedMemoryBlock> (new SharedMemoryBlock (name, std::move (impl)));
}

std::unique_ptr<SharedMemoryBlock> SharedMemoryBlock::Open (const std::string& name)
{
    auto impl = std::make_unique<Impl>();
    impl->systemName = systemNameFor (name);

    try
    {
        impl->shm = bip::shared_memory_object (bip::open_only, impl->systemName.c_str(), bip::read_write);
        impl->region = bip::mapped_region (impl->shm, bip::read_write);
    }
    catch (const bip::interprocess_exception&)
    {
        return nullptr;
    }

    return std::unique_ptr<SharedMemoryBlock> (new SharedMemoryBlock (name, std::move (impl)));
}

void* SharedMemoryBlock::GetData() const noexcept
{
    return impl->region.get_address();
}

size_t SharedMemoryBlock::GetSize() const noexcept
{
    // Mapping without a size covers the whole object, so a process that used Open learns the size
    // here.
    return impl->region.get_size();
}
