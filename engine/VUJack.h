#pragma once

#include <atomic>
#include <cstdint>

/** A connection point of an engine object: the base of audio and MIDI jacks, with the level
    that meters read.

    Jacks are emptied more than once in a block (a hand-over, then a release of what is left),
    and meters are read between blocks, when every jack is empty. So a jack keeps the level of
    what it handed on in the engine's last block, told apart from older ones by the block
    number the engine advances at the start of each block (audio thread; read anywhere). */
class VUJack
{
public:
    virtual ~VUJack() = default;
    virtual double GetLevel() const { return 0.0; }

    /** The engine starts a block: levels kept from earlier blocks read 0 from now on. */
    static void BeginBlock() noexcept { blockNumber.fetch_add (1, std::memory_order_relaxed); }

protected:
    /** Called where a particle leaves the jack (under the jack's lock): the block's level is
        the largest handed on in it. */
    void KeepLevel (double level) noexcept
    {
        const auto block = blockNumber.load (std::memory_order_relaxed);
        const auto kept = keptBlock.load (std::memory_order_relaxed) == block ? keptLevel.load (std::memory_order_relaxed) : 0.0;
        keptLevel.store (level > kept ? level : kept, std::memory_order_relaxed);
        keptBlock.store (block, std::memory_order_relaxed);
    }

    /** What the last block handed on; 0 when that was nothing. */
    double GetKeptLevel() const noexcept
    {
        return keptBlock.load (std::memory_order_relaxed) == blockNumber.load (std::memory_order_relaxed)
                   ? keptLevel.load (std::memory_order_relaxed) : 0.0;
    }

private:
    static inline std::atomic<std::uint64_t> blockNumber { 1 };
    std::atomic<std::uint64_t> keptBlock { 0 };
    std::atomic<double> keptLevel { 0.0 };
};
