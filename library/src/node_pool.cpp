#include "node_pool.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace tovelin {
namespace pool {

namespace {

constexpr std::size_t blockSize = 64 * 1024;

// The start of every block, which is aligned to blockSize so that a record
// finds its block from its own address.
struct alignas(64) BlockHeader {
    // The records made in the block and not yet released, plus a bias while
    // the block is some thread's current block; the block is freed when it
    // drops to zero.
    std::atomic<std::uint64_t> live;
};

constexpr std::uint64_t currentBias = std::uint64_t(1) << 62;

void dropReferences(BlockHeader* block, std::uint64_t count) {
    if (block->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
        block->~BlockHeader();
        std::free(block);
    }
}

// The block a thread is filling. Records are carved from it in order; how
// many were carved is added to the block's count when the block is left.
struct CurrentBlock {
    BlockHeader* block = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    std::uint64_t made = 0;

    void leave() {
        if (!block)
            return;
        // live = bias + made - released; leaving removes the bias.
        BlockHeader* left = block;
        std::uint64_t made_ = made;
        block = nullptr;
        next = end = nullptr;
        made = 0;
        dropReferences(left, currentBias - made_);
    }

    void enterNew() {
        void* memory = std::aligned_alloc(blockSize, blockSize);
        if (!memory)
            throw std::bad_alloc();
        block = new (memory) BlockHeader;
        block->live.store(currentBias, std::memory_order_relaxed);
        next = static_cast<char*>(memory) + sizeof(BlockHeader);
        end = static_cast<char*>(memory) + blockSize;
        made = 0;
    }

    ~CurrentBlock() { leave(); }
};

thread_local CurrentBlock current;

} // namespace

void* allocate(std::size_t size) {
    CurrentBlock& here = current;
    if (static_cast<std::size_t>(here.end - here.next) < size) {
        here.leave();
        here.enterNew();
    }
    void* record = here.next;
    here.next += size;
    ++here.made;
    return record;
}

void release(void* pointer) noexcept {
    auto address = reinterpret_cast<std::uintptr_t>(pointer);
    auto* block = reinterpret_cast<BlockHeader*>(address & ~(std::uintptr_t(blockSize) - 1));
    dropReferences(block, 1);
}

} // namespace pool
} // namespace tovelin
