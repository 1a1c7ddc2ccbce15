// One pool per thread. A record is carved from the pool's current 64 KB block
// behind a header word that names its pool and size class, so a load costs a
// few large requests and a tree lies in memory in the order it was built.
// release reads the header, never a size: a record of this thread's pool goes
// onto the pool's free list for its class with plain stores (no atomic
// operation), one of another thread's pool onto that pool's remote list
// under a mutex, which the owner takes over when it next gives a record back
// or finds a free list empty. Records larger than the largest class take a
// heap block of their own, marked so in their header. When the pool's last
// record is released, all its blocks but the current one are freed. Blocks
// are requested aligned to their size: with glibc, the blocks of a tree
// freed at once then stay in the heap for the next tree instead of going
// back to the system and being faulted in again. A pool whose thread ends
// while records of it are alive is kept until the last of them is released.
#include "node_pool.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TOVELIN_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVELIN_POOL_ASAN 1
#endif
#endif

#ifdef TOVELIN_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define TOVELIN_POISON(begin, size) ASAN_POISON_MEMORY_REGION(begin, size)
#define TOVELIN_UNPOISON(begin, size) ASAN_UNPOISON_MEMORY_REGION(begin, size)
#else
#define TOVELIN_POISON(begin, size) ((void)(begin), (void)(size))
#define TOVELIN_UNPOISON(begin, size) ((void)(begin), (void)(size))
#endif

namespace tovelin {
namespace pool {

namespace {

constexpr std::size_t blockSize = 64 * 1024;
constexpr std::size_t granule = 8;
constexpr std::size_t largestPooled = 256;
constexpr std::size_t classCount = largestPooled / granule + 1; // class 0 is unused
constexpr std::uintptr_t classMask = 63;
static_assert(classCount <= classMask + 1, "a class must fit in the low bits of a pool address");

// The word before every record: while the record is live, its pool's address
// with the class in the low bits (0 for a record on the heap); while it is
// free, the next free record of its class.
union Header {
    std::uintptr_t origin;
    Header* nextFree;
};
static_assert(sizeof(Header) == granule, "records must stay aligned to the granule");

// The start of every block, linking the blocks of a pool.
struct alignas(16) Block {
    Block* next;
};

std::mutex& remoteMutex() {
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

struct alignas(classMask + 1) Pool {
    Header* freeRecords[classCount] = {};
    char* next = nullptr; // the unused rest of the current block
    char* end = nullptr;
    Block* blocks = nullptr; // the current block first
    std::size_t blockCount = 0;
    std::size_t live = 0;
    // Released by other threads; guarded by remoteMutex, as is orphaned.
    Header* remoteRecords[classCount] = {};
    std::size_t remoteCount = 0;
    std::atomic<bool> remotePending{false};
    bool orphaned = false; // its thread has ended

    static std::size_t bytesOf(std::size_t cls) { return sizeof(Header) + cls * granule; }

    Header* take(std::size_t cls) {
        if (Header* record = freeRecords[cls]) {
            freeRecords[cls] = record->nextFree;
            return record;
        }
        if (remotePending.load(std::memory_order_relaxed)) {
            takeOverRemote();
            if (Header* record = freeRecords[cls]) {
                freeRecords[cls] = record->nextFree;
                return record;
            }
        }
        const std::size_t bytes = bytesOf(cls);
        if (static_cast<std::size_t>(end - next) < bytes)
            enterNewBlock();
        auto* record = reinterpret_cast<Header*>(next);
        next += bytes;
        return record;
    }

    void enterNewBlock() {
        void* memory = ::operator new(blockSize, std::align_val_t(blockSize));
        auto* block = new (memory) Block{blocks};
        blocks = block;
        ++blockCount;
        next = static_cast<char*>(memory) + sizeof(Block);
        end = static_cast<char*>(memory) + blockSize;
        TOVELIN_POISON(next, static_cast<std::size_t>(end - next));
    }

    void putBack(Header* record, std::size_t cls) noexcept {
        record->nextFree = freeRecords[cls];
        freeRecords[cls] = record;
        if (remotePending.load(std::memory_order_relaxed))
            takeOverRemote();
        if (--live == 0)
            keepOneBlock();
    }

    // Moves what other threads released onto the free lists.
    void takeOverRemote() noexcept {
        std::lock_guard<std::mutex> lock(remoteMutex());
        for (std::size_t cls = 1; cls < classCount; ++cls) {
            while (Header* record = remoteRecords[cls]) {
                remoteRecords[cls] = record->nextFree;
                record->nextFree = freeRecords[cls];
                freeRecords[cls] = record;
            }
        }
        live -= remoteCount;
        remoteCount = 0;
        remotePending.store(false, std::memory_order_relaxed);
    }

    // With no record live, the free lists are dropped and the current block
    // is carved again from its start; the other blocks are freed.
    void keepOneBlock() noexcept {
        for (Header*& list : freeRecords)
            list = nullptr;
        if (!blocks)
            return;
        freeBlocks(blocks->next);
        blocks->next = nullptr;
        blockCount = 1;
        next = reinterpret_cast<char*>(blocks) + sizeof(Block);
        end = reinterpret_cast<char*>(blocks) + blockSize;
        TOVELIN_POISON(next, static_cast<std::size_t>(end - next));
    }

    static void freeBlocks(Block* block) noexcept {
        while (block) {
            Block* following = block->next;
            TOVELIN_UNPOISON(block, blockSize);
            ::operator delete(block, std::align_val_t(blockSize));
            block = following;
        }
    }

    ~Pool() { freeBlocks(blocks); }
};

thread_local Pool* currentPool = nullptr;

// Ends the thread's pool with the thread, or leaves it to the records that
// outlive the thread.
struct PoolOwner {
    Pool* pool = nullptr;

    ~PoolOwner() {
        currentPool = nullptr;
        if (!pool)
            return;
        {
            std::lock_guard<std::mutex> lock(remoteMutex());
            pool->live -= pool->remoteCount;
            pool->remoteCount = 0;
            if (pool->live != 0) {
                pool->orphaned = true;
                return;
            }
        }
        delete pool;
    }
};

thread_local PoolOwner poolOwner;

Pool& poolOfThisThread() {
    if (Pool* pool = currentPool)
        return *pool;
    auto* pool = new Pool;
    poolOwner.pool = pool;
    currentPool = pool;
    return *pool;
}

void releaseRemote(Pool* pool, Header* record, std::size_t cls) noexcept {
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(remoteMutex());
        if (pool->orphaned) {
            last = --pool->live == 0;
        } else {
            record->nextFree = pool->remoteRecords[cls];
            pool->remoteRecords[cls] = record;
            ++pool->remoteCount;
            pool->remotePending.store(true, std::memory_order_relaxed);
        }
    }
    if (last)
        delete pool;
}

} // namespace

void* allocate(std::size_t size) {
    const std::size_t cls = size == 0 ? 1 : (size + granule - 1) / granule;
    Header* record;
    if (cls >= classCount) {
        record = static_cast<Header*>(::operator new(sizeof(Header) + size));
        record->origin = 0;
        return record + 1;
    }
    Pool& pool = poolOfThisThread();
    record = pool.take(cls);
    TOVELIN_UNPOISON(record, Pool::bytesOf(cls));
    record->origin = reinterpret_cast<std::uintptr_t>(&pool) | cls;
    ++pool.live;
    return record + 1;
}

void release(void* pointer) noexcept {
    if (!pointer)
        return;
    Header* record = static_cast<Header*>(pointer) - 1;
    const std::uintptr_t origin = record->origin;
    if (origin == 0) {
        ::operator delete(record);
        return;
    }
    auto* pool = reinterpret_cast<Pool*>(origin & ~classMask);
    const std::size_t cls = origin & classMask;
    TOVELIN_POISON(pointer, cls * granule);
    if (pool == currentPool)
        pool->putBack(record, cls);
    else
        releaseRemote(pool, record, cls);
}

Usage usageOfThisThread() noexcept {
    const Pool* pool = currentPool;
    if (!pool)
        return {0, 0};
    return {pool->live, pool->blockCount * blockSize};
}

void releaseSpareBlock() noexcept {
    Pool* pool = currentPool;
    if (!pool || pool->live != 0)
        return;
    Pool::freeBlocks(pool->blocks);
    pool->blocks = nullptr;
    pool->blockCount = 0;
    pool->next = pool->end = nullptr;
}

} // namespace pool
} // namespace tovelin
