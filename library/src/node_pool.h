// The storage of nodes and attributes: blocks shared by the records that one
// thread makes one after the other, so that a load costs a few large
// allocations instead of one per record, and a tree lies in memory in the
// order in which it is walked.
#ifndef TOVELIN_SRC_NODE_POOL_H
#define TOVELIN_SRC_NODE_POOL_H

#include <cstddef>

namespace tovelin {
namespace pool {

/// Storage for one record of size bytes (a multiple of 8, at most a few
/// hundred). Throws std::bad_alloc when memory runs out.
void* allocate(std::size_t size);

/// Gives back storage that allocate returned. A block is freed once every
/// record in it is gone and its thread makes records from another block.
void release(void* pointer) noexcept;

} // namespace pool
} // namespace tovelin

#endif
