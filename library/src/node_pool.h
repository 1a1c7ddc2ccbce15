// The storage of nodes, attributes and short lists: each thread carves them
// from large blocks of its own and keeps the records given back in free
// lists, one per size, for the next ones of that size.
#ifndef TOVELIN_SRC_NODE_POOL_H
#define TOVELIN_SRC_NODE_POOL_H

#include <cstddef>
#include <memory>

#include "always_inline.h"

namespace tovelin {
namespace pool {

/// Storage for one record of size bytes, aligned for pointers and
/// std::string. Throws std::bad_alloc when memory runs out.
void* allocate(std::size_t size);

/// Gives back storage that allocate returned, from any thread; null is
/// ignored. The record goes back to the pool it came from.
void release(void* pointer) noexcept;

/// What the calling thread's pool holds.
struct Usage {
    std::size_t liveRecords; ///< records allocated and not yet released
    std::size_t blockBytes;  ///< storage held in blocks, in use or free
};
Usage usageOfThisThread() noexcept;

/// Frees the blocks a thread keeps once all its records are gone, so that
/// the next record asks for a new block. For tests of allocation
/// failure; does nothing while records are live.
void releaseSpareBlock() noexcept;

/// A new node or attribute, owned by the caller. Every field of a record has
/// an initialiser, so it is default-initialised: make_unique would first zero
/// the whole record as well. Always inlined: the readers make one for every
/// tag, attribute and run of text, and the HTML reader's file stands at the
/// compiler's limit of inline growth.
template <class Record> TOVELIN_ALWAYS_INLINE std::unique_ptr<Record> makeRecord() {
    return std::unique_ptr<Record>(new Record);
}

} // namespace pool
} // namespace tovelin

#endif
