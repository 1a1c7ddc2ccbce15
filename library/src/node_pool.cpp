// One pool per thread; records come from 64 KB blocks aligned to their size,
// each block serving one size class (8-byte steps up to 256 bytes) and
// starting with a header that names its pool and class. A record carries no
// header of its own: release aligns its address down to the block and reads
// pool and class there, never from a size. A record of this thread's pool
// goes onto the pool's free list for its class with plain stores (no atomic
// operation), one of another thread's pool onto that pool's remote list
// under a mutex, which the owner takes over when it next gives a record back
// or finds a free list empty. A record larger than the largest class takes
// an aligned block of its own, marked so in its header. When the pool's last
// record is released, each class keeps its current block, carved again from
// the start, and the other blocks are freed.
//
// A pool whose thread ends while records of it are alive becomes an orphan:
// the next thread to need a pool takes it over, free records and all, so
// that threads started one after another reuse the same blocks instead of
// each leaving its own behind. An orphan whose last record is released is
// freed. A thread that asks for records after its pool has ended (from the
// destructor of a thread_local object made before the pool) takes them from
// an orphan under the mutex.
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
constexpr std::size_t classCount = largestPooled / granule + 1; // class 0 marks a large record

struct Pool;

// The start of every block. cls is 0 for a block that holds one large
// record, which then has no pool.
struct alignas(64) Block {
    Pool* pool;
    std::size_t cls;
    Block* next; // the pool's blocks
};

Block* blockOf(const void* record) {
    return reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(record) & ~(blockSize - 1));
}

char* firstRecordOf(Block* block) {
    return reinterpret_cast<char*>(block) + sizeof(Block);
}

// A free record holds the next free record of its class in its first word.
struct FreeRecord {
    FreeRecord* next;
};

void link(FreeRecord* record, FreeRecord* next) noexcept {
    TOVELIN_UNPOISON(record, sizeof(FreeRecord));
    record->next = next;
    TOVELIN_POISON(record, sizeof(FreeRecord));
}

FreeRecord* nextOf(FreeRecord* record) noexcept {
    TOVELIN_UNPOISON(record, sizeof(FreeRecord));
    FreeRecord* next = record->next;
    TOVELIN_POISON(record, sizeof(FreeRecord));
    return next;
}

// Never destroyed, so that records released by static destructors at exit
// still find it.
std::mutex& remoteMutex() {
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

// The records of one class: its free list and the unused rest of its
// current block.
struct ClassSpace {
    FreeRecord* freeRecords = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    Block* current = nullptr;
};

struct Pool {
    ClassSpace classes[classCount];
    Block* blocks = nullptr;
    std::size_t blockCount = 0;
    std::size_t live = 0;
    // Released by other threads; guarded by remoteMutex, as are the
    // orphan fields and, while the pool is an orphan, all of it.
    FreeRecord* remoteRecords[classCount] = {};
    std::size_t remoteCount = 0;
    std::atomic<bool> remotePending{false};
    bool orphaned = false; // no thread owns it
    Pool* previousOrphan = nullptr;
    Pool* nextOrphan = nullptr;

    void* take(std::size_t cls) {
        ClassSpace& space = classes[cls];
        if (FreeRecord* record = space.freeRecords) {
            space.freeRecords = nextOf(record);
            return record;
        }
        if (remotePending.load(std::memory_order_relaxed)) {
            takeOverRemote();
            if (FreeRecord* record = space.freeRecords) {
                space.freeRecords = nextOf(record);
                return record;
            }
        }
        const std::size_t bytes = cls * granule;
        if (static_cast<std::size_t>(space.end - space.next) < bytes)
            enterNewBlock(space, cls);
        void* record = space.next;
        space.next += bytes;
        return record;
    }

    void enterNewBlock(ClassSpace& space, std::size_t cls) {
        void* memory = ::operator new(blockSize, std::align_val_t(blockSize));
        auto* block = new (memory) Block{this, cls, blocks};
        blocks = block;
        ++blockCount;
        carveFromStart(space, block);
    }

    static void carveFromStart(ClassSpace& space, Block* block) noexcept {
        space.current = block;
        space.next = firstRecordOf(block);
        space.end = reinterpret_cast<char*>(block) + blockSize;
        TOVELIN_POISON(space.next, static_cast<std::size_t>(space.end - space.next));
    }

    void putBack(FreeRecord* record, std::size_t cls) noexcept {
        ClassSpace& space = classes[cls];
        link(record, space.freeRecords);
        space.freeRecords = record;
        if (remotePending.load(std::memory_order_relaxed))
            takeOverRemote();
        if (--live == 0)
            keepCurrentBlocks();
    }

    // Moves what other threads released onto the free lists.
    void takeOverRemote() noexcept {
        std::lock_guard<std::mutex> lock(remoteMutex());
        moveRemoteRecords();
    }

    // As takeOverRemote, with remoteMutex held.
    void moveRemoteRecords() noexcept {
        for (std::size_t cls = 1; cls < classCount; ++cls) {
            while (FreeRecord* record = remoteRecords[cls]) {
                remoteRecords[cls] = nextOf(record);
                link(record, classes[cls].freeRecords);
                classes[cls].freeRecords = record;
            }
        }
        live -= remoteCount;
        remoteCount = 0;
        remotePending.store(false, std::memory_order_relaxed);
    }

    // With no record live, the free lists are dropped and each class's
    // current block is carved again from its start; the other blocks are
    // freed.
    void keepCurrentBlocks() noexcept {
        Block* kept = nullptr;
        blockCount = 0;
        for (Block* block = blocks; block;) {
            Block* following = block->next;
            if (classes[block->cls].current == block) {
                block->next = kept;
                kept = block;
                ++blockCount;
            } else {
                freeBlock(block);
            }
            block = following;
        }
        blocks = kept;
        for (ClassSpace& space : classes) {
            space.freeRecords = nullptr;
            if (space.current)
                carveFromStart(space, space.current);
        }
    }

    static void freeBlock(Block* block) noexcept {
        TOVELIN_UNPOISON(block, blockSize);
        ::operator delete(block, std::align_val_t(blockSize));
    }

    void freeAllBlocks() noexcept {
        while (Block* block = blocks) {
            blocks = block->next;
            freeBlock(block);
        }
        blockCount = 0;
        for (ClassSpace& space : classes)
            space = ClassSpace{};
    }

    ~Pool() { freeAllBlocks(); }
};

// The pools no thread owns, most recent first; guarded by remoteMutex.
Pool* orphans = nullptr;

void listOrphan(Pool* pool) noexcept {
    pool->orphaned = true;
    pool->previousOrphan = nullptr;
    pool->nextOrphan = orphans;
    if (orphans)
        orphans->previousOrphan = pool;
    orphans = pool;
}

void unlistOrphan(Pool* pool) noexcept {
    (pool->previousOrphan ? pool->previousOrphan->nextOrphan : orphans) = pool->nextOrphan;
    if (pool->nextOrphan)
        pool->nextOrphan->previousOrphan = pool->previousOrphan;
    pool->orphaned = false;
    pool->previousOrphan = nullptr;
    pool->nextOrphan = nullptr;
}

// Whether every record of pool waits on its remote lists, so that nothing
// of it is in use; with remoteMutex held.
bool allReleased(const Pool& pool) noexcept {
    return pool.live == pool.remoteCount;
}

thread_local Pool* currentPool = nullptr;
// Set once the thread's pool has ended with the thread; a trivial
// thread_local stays readable until the thread is gone.
thread_local bool poolEnded = false;

// Ends the thread's pool with the thread, or leaves it as an orphan to the
// records that outlive the thread.
struct PoolOwner {
    Pool* pool = nullptr;

    ~PoolOwner() {
        currentPool = nullptr;
        poolEnded = true;
        if (!pool)
            return;
        {
            std::lock_guard<std::mutex> lock(remoteMutex());
            if (!allReleased(*pool)) {
                listOrphan(pool);
                return;
            }
        }
        delete pool;
    }
};

thread_local PoolOwner poolOwner;

// Not noexcept: the thread's first pool is where remoteMutex is first
// asked for, so that its making fails here, as an allocation may, and not
// later in a release.
Pool* adoptOrphan() {
    std::lock_guard<std::mutex> lock(remoteMutex());
    Pool* pool = orphans;
    if (pool)
        unlistOrphan(pool);
    return pool;
}

// The calling thread's pool, made or taken over from an orphan on first
// use; null once it has ended with the thread.
Pool* poolOfThisThread() {
    if (Pool* pool = currentPool)
        return pool;
    if (poolEnded)
        return nullptr;
    Pool* pool = adoptOrphan();
    if (!pool)
        pool = new Pool;
    poolOwner.pool = pool;
    currentPool = pool;
    return pool;
}

// A record for a thread whose pool has ended, from an orphan (a new one
// when there is none), whose state remoteMutex guards. With the mutex held
// and the remote lists emptied, take never needs the mutex itself.
void* allocateLate(std::size_t cls) {
    std::lock_guard<std::mutex> lock(remoteMutex());
    std::unique_ptr<Pool> fresh;
    Pool* pool = orphans;
    if (pool) {
        pool->moveRemoteRecords();
    } else {
        fresh.reset(new Pool);
        pool = fresh.get();
    }
    void* record = pool->take(cls);
    ++pool->live;
    if (fresh)
        listOrphan(fresh.release());
    return record;
}

void releaseRemote(Pool* pool, FreeRecord* record, std::size_t cls) noexcept {
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(remoteMutex());
        link(record, pool->remoteRecords[cls]);
        pool->remoteRecords[cls] = record;
        ++pool->remoteCount;
        pool->remotePending.store(true, std::memory_order_relaxed);
        if (pool->orphaned && allReleased(*pool)) {
            unlistOrphan(pool);
            last = true;
        }
    }
    if (last)
        delete pool;
}

void* allocateLarge(std::size_t size) {
    void* memory = ::operator new(sizeof(Block) + size, std::align_val_t(blockSize));
    return firstRecordOf(new (memory) Block{nullptr, 0, nullptr});
}

} // namespace

void* allocate(std::size_t size) {
    const std::size_t cls = size == 0 ? 1 : (size + granule - 1) / granule;
    if (cls >= classCount)
        return allocateLarge(size);
    Pool* pool = poolOfThisThread();
    void* record;
    if (pool) {
        record = pool->take(cls);
        ++pool->live;
    } else {
        record = allocateLate(cls);
    }
    TOVELIN_UNPOISON(record, cls * granule);
    return record;
}

void release(void* pointer) noexcept {
    if (!pointer)
        return;
    Block* block = blockOf(pointer);
    const std::size_t cls = block->cls;
    if (cls == 0) {
        ::operator delete(block, std::align_val_t(blockSize));
        return;
    }
    TOVELIN_POISON(pointer, cls * granule);
    auto* record = static_cast<FreeRecord*>(pointer);
    if (block->pool == currentPool)
        block->pool->putBack(record, cls);
    else
        releaseRemote(block->pool, record, cls);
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
    pool->freeAllBlocks();
}

} // namespace pool
} // namespace tovelin
