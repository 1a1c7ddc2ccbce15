// The storage of nodes and attributes: blocks shared by the records that one
// thread makes one after the other, so that a load costs a few large
// allocations instead of one per record, and a tree lies in memory in the
// order in which it is walked.
#ifndef TOVELIN_SRC_NODE_POOL_H
#define TOVELIN_SRC_NODE_POOL_H

#include <cstddef>
#include <memory>

// Under AddressSanitizer every record gets storage of its own, so that a
// use after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define TOVELIN_POOLED_RECORDS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define TOVELIN_POOLED_RECORDS 0
#endif
#endif
#ifndef TOVELIN_POOLED_RECORDS
#define TOVELIN_POOLED_RECORDS 1
#endif

namespace tovelin {
namespace pool {

/// Whether records and short lists take their storage from the shared
/// blocks; when not, each takes a heap block of its own.
constexpr bool pooledRecords = TOVELIN_POOLED_RECORDS != 0;

/// Storage for one record of size bytes (a multiple of 8, at most a few
/// hundred). Throws std::bad_alloc when memory runs out.
void* allocate(std::size_t size);

/// Gives back storage that allocate returned. A block is freed once every
/// record in it is gone and its thread makes records from another block.
void release(void* pointer) noexcept;

/// A new node or attribute, owned by the caller. Every field of a record has
/// an initialiser, so it is default-initialised: make_unique would first zero
/// the whole record as well.
template <class Record> std::unique_ptr<Record> makeRecord() {
    return std::unique_ptr<Record>(new Record);
}

} // namespace pool
} // namespace tovelin

#endif
